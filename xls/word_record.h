// The records of one 16-bit word: the flags and counts of the workbook
// globals and of a sheet (CODEPAGE, BACKUP, PROTECT, CALCMODE, HCENTER, ...).
// One class reads and writes them all; each record is one row, a class that
// gives its id, its value in a new book or sheet and the lengths its reader
// takes (WordLength), with its name for the failure texts:
//
//     struct Backup : WordRecordOf<0x0040, 0, WordLength::kExact> { Backup() : WordRecordOf("Backup") {} };
#pragma once

#include <cstdint>

#include "xls/biff_stream.h"

namespace celvo {

// The lengths the reader of a one-word record takes. The word is always
// written in a record of 2 bytes.
enum class WordLength {
    // Exactly 2 bytes: the length the format gives, which every application
    // writes. A record of another length is a damaged one, and its word is
    // not taken: the load fails with "<Name> size is incorrect".
    kExact,
    // 2 bytes or more, the bytes after the word passed over: the protection
    // records, which some writers pad and whose word the applications read
    // at its place whatever follows it. Shorter fails as above.
    kPadded,
    // No data at all (the word keeps its value) or exactly 2 bytes:
    // INTERFACEHDR, which older writers leave empty.
    kEmptyOrExact,
};

// A record of one 16-bit word, named and numbered by its row (WordRecordOf).
class WordRecord : public BiffRecord {
public:
    std::uint16_t value;

    std::uint16_t recordId() const override { return id_; }
    const char* name() const override { return name_; }
    // Back to the value of a new book or sheet.
    void reset() noexcept { value = initial_; }

protected:
    WordRecord(std::uint16_t id, const char* name, std::uint16_t initial, WordLength length) noexcept
        : value(initial), id_(id), name_(name), initial_(initial), length_(length) {}
    void readBody(RecordCursor& in) override
    {
        const std::size_t n = in.length();
        if (length_ == WordLength::kEmptyOrExact && n == 0) return;
        if (length_ == WordLength::kPadded ? n < 2 : n != 2) in.fail();
        value = in.u16();
    }
    void writeBody(ByteWriter& out) const override { out.u16(value); }

private:
    std::uint16_t id_;
    const char* name_;
    std::uint16_t initial_;
    WordLength length_;
};

// The row of a one-word record: its id, its value in a new book or sheet and
// the lengths it is read from.
template <std::uint16_t Id, std::uint16_t Initial, WordLength Length>
struct WordRecordOf : WordRecord {
    static constexpr std::uint16_t kId = Id;
    explicit WordRecordOf(const char* name) noexcept : WordRecord(Id, name, Initial, Length) {}
};

}  // namespace celvo
