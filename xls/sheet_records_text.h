// Cell and comment records that carry text: LABEL, RSTRING and NOTE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xls/biff_string.h"
#include "platform/mempool.h"
#include "xls/sheet_records_base.h"
#include "xls/sheet_records_cells.h"

namespace celvo {

// A string cell whose text is held in the record itself: a LABEL, or an
// RSTRING, which is a LABEL with the formatting runs of its text after it
// (Gnumeric writes its rich texts so, in BIFF8 as in BIFF5). The runs are
// only carried: kept as read and written back.
//
// A run list that does not fit its record (bytes after the runs, a count
// of more runs than the record holds, no count at all) costs the cell only
// its runs: the runs that read whole are kept, with their count made the
// number kept, and `runsCut` tells the sheet so that the load can warn of
// it. A cell that keeps no run is a LABEL from then on, which is what is
// saved for it.
//
// A text too long for one record goes on in the CONTINUE records that
// follow it: in BIFF5 as the rest of its bytes; in BIFF8 each CONTINUE that
// carries characters on starts with their option byte, as in the string
// table, unless the record is laid out as Gnumeric writes it, with the rest
// of its bytes (the one form that its length fits is read). Such a record
// is written back in the BIFF8 form, each CONTINUE opened by the option
// byte, no character split.
class Label : public SheetRecordT<0x0204>, public CellPos {
public:
    static constexpr std::uint16_t kRichId = 0x00D6;  // RSTRING

    explicit Label(MemPool& pool) : pool_(&pool) {}
    std::uint16_t recordId() const override { return rich ? kRichId : kId; }
    const char* name() const override { return rich ? "RString" : "Label"; }
    std::size_t write(BiffOutput& out) const override;

    XLUnicodeString text;  // in the book's pool
    bool biff5 = false;  // the string has its 16-bit count and no option byte
    bool rich = false;   // an RSTRING
    // The runs of an RSTRING as read, in the book's pool: their count (16
    // bits in BIFF8, 8 in BIFF5) and the runs (first character and font,
    // 16 bits each in BIFF8, 8 in BIFF5).
    const std::uint8_t* runs = nullptr;
    std::uint32_t runsSize = 0;
    // The run list read did not fit its record: some of it was dropped.
    bool runsCut = false;

protected:
    void readBody(RecordCursor& in) override;
    void writeBody(ByteWriter& out) const override;

private:
    // The text and runs of a record that goes on in CONTINUE records, read
    // from here to the end of the last of them.
    void readContinued(RecordCursor& in);
    // The text and runs from the bytes of the record and its CONTINUE
    // records after the cell's place, `breaks` being where each CONTINUE's
    // bytes begin; false, nothing changed, unless they hold them exactly.
    // `optionBytes`: each CONTINUE that carries characters on starts with
    // their option byte.
    // `wholeRuns`: the bytes after the text need not be exactly a run
    // list; the runs that read whole are taken (see takeRuns).
    bool takeText(const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& breaks, bool optionBytes,
                  CodePageText* codePage, bool wholeRuns);
    // The run list of an RSTRING from the n bytes after its text: the runs
    // that read whole, their count made the number taken; the cell becomes
    // a LABEL when none does.
    void takeRuns(const std::uint8_t* p, std::size_t n);
    const std::uint8_t* keepRuns(const std::uint8_t* p, std::size_t n);

    MemPool* pool_;
};

// The anchor of a cell comment.
class Note : public SheetRecordT<0x001C> {
public:
    explicit Note(MemPool& pool) : pool_(&pool) {}
    const char* name() const override { return "Note"; }
    std::uint16_t row = 0;
    std::uint16_t col = 0;
    std::uint16_t options = 0;
    std::uint16_t objId = 0;
    XLUnicodeString author;
    std::uint8_t padding = 0;
    bool hasPadding = true;  // some writers end the record with the author
    bool biff5 = false;        // read in the BIFF5 layout
    std::u16string biff5Text;  // note text of a BIFF5 record, in the book's code page

protected:
    void readBody(RecordCursor& in) override;
    void writeBody(ByteWriter& out) const override;

private:
    MemPool* pool_;
};

}  // namespace celvo
