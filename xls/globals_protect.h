// Small records of the workbook globals: the workbook protection group and
// EXTERNSHEET, the table of sheet ranges that 3-D references point into.
// Password verifiers are carried as read (a new book writes 0); the engine
// does not compute them.
#pragma once

#include <cstdint>
#include <vector>

#include "xls/biff_stream.h"
#include "xls/word_record.h"

namespace celvo {

// The protection records, of one word each (word_record.h). Some writers pad
// them, so their reader passes over the bytes after the word. A sheet's
// PROTECT and PASSWORD are these records too.

// PROTECT: the workbook's structure (or the sheet) is protected (1) or not (0).
struct Protect : WordRecordOf<0x0012, 0, WordLength::kPadded> { Protect() : WordRecordOf("Protect") {} };
// WINPROTECT: the workbook's windows are protected.
struct WinProtect : WordRecordOf<0x0019, 0, WordLength::kPadded> { WinProtect() : WordRecordOf("WinProtect") {} };
// PASSWORD: the 16-bit verifier of the workbook (or sheet) password.
struct Password : WordRecordOf<0x0013, 0, WordLength::kPadded> { Password() : WordRecordOf("Password") {} };
// PROT4REV: the shared workbook's revision log is protected.
struct Prot4Rev : WordRecordOf<0x01AF, 0, WordLength::kPadded> { Prot4Rev() : WordRecordOf("Prot4Rev") {} };
// PROT4REVPASS: the verifier of the shared workbook's password.
struct Prot4RevPass : WordRecordOf<0x01BC, 0, WordLength::kPadded> {
    Prot4RevPass() : WordRecordOf("Prot4RevPass") {}
};

// One sheet range of EXTERNSHEET: the SUPBOOK it belongs to and its first and
// last sheet (-1 for a deleted sheet).
struct Xti {
    std::uint16_t supBook = 0;
    std::int16_t firstSheet = 0;
    std::int16_t lastSheet = 0;
    bool operator==(const Xti& o) const
    {
        return supBook == o.supBook && firstSheet == o.firstSheet && lastSheet == o.lastSheet;
    }
};

// EXTERNSHEET: a count, then 6-byte entries that go on in CONTINUE records
// (an entry is never split when written; a reader accepts a split between
// fields). The count written is the number of entries.
class ExternSheet : public BiffRecord {
public:
    static constexpr std::uint16_t kId = 0x0017;
    std::vector<Xti> entries;

    std::size_t count() const noexcept { return entries.size(); }
    std::uint16_t recordId() const override { return kId; }
    const char* name() const override { return "ExternSheet"; }
    // More than 65535 entries throws.
    std::size_t write(BiffOutput& out) const override;

protected:
    void readBody(RecordCursor& in) override;
    void writeBody(ByteWriter& out) const override;
};

}  // namespace celvo
