// The records of one 16-bit word: the flags and counts of the workbook
// globals and of a sheet (CODEPAGE, BACKUP, CALCMODE, GRIDSET, ...). Each is
// one row of its record table (book_io.cpp, sheet_io.cpp), made by wordRow,
// which gives its id, its name for the failure texts, its value in a new
// book or sheet and the lengths its reader takes (WordLength):
//
//     wordRow(0x0040, "Backup", 0, WordLength::kWord),
//
// The book or the sheet holds the words of those rows in one array, a slot
// per word row in the table's order; one WordRecord reads and writes the
// word of its slot. The records read and written within a block (the page
// setup's HCENTER and VCENTER, the sheet's protection records) keep a class
// each (WordRecordOf), read and written by the same WordRecord.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/biff_stream.h"

namespace celvo {

// The lengths the reader of a one-word record takes. The word is always
// written in a record of 2 bytes; as for every record, bytes past the word
// are passed over by the record loop (with the load's warning).
enum class WordLength {
    // The word: a shorter record is a damaged one, and its word is not
    // taken: the load fails with "<Name> size is incorrect".
    kWord,
    // No data at all (the word keeps its value) or the word: INTERFACEHDR,
    // which older writers leave empty.
    kEmptyOrWord,
};

// What a record table says of a one-word record: its id, its name, its
// value in a new book or sheet and the lengths its reader takes.
struct WordRule {
    std::uint16_t id;
    const char* name;
    std::uint16_t initial;
    WordLength length;
};

// The word rules of a table's word rows, in the table's order (a slot of the
// holder's array per rule).
struct WordRules {
    const WordRule* first;
    std::size_t count;

    const WordRule* begin() const noexcept { return first; }
    const WordRule* end() const noexcept { return first + count; }
};

// A record of one 16-bit word, named and numbered by its rule.
class WordRecord : public BiffRecord {
public:
    std::uint16_t value;

    explicit WordRecord(const WordRule& rule) noexcept : value(rule.initial), rule_(rule) {}

    std::uint16_t recordId() const override { return rule_.id; }
    const char* name() const override { return rule_.name; }
    // Back to the value of a new book or sheet.
    void reset() noexcept { value = rule_.initial; }

protected:
    void readBody(RecordCursor& in) override
    {
        if (rule_.length == WordLength::kEmptyOrWord && in.length() == 0) return;
        value = in.u16();
    }
    void writeBody(ByteWriter& out) const override { out.u16(value); }

private:
    WordRule rule_;
};

// A one-word record that a block reads and writes among its other records:
// a class over its rule, which is given once, beside it.
//
//     inline constexpr WordRule kHCenterRule{0x0083, "HCenter", 0, WordLength::kWord};
//     struct HCenter : WordRecordOf<kHCenterRule> {};
template <const WordRule& Rule>
struct WordRecordOf : WordRecord {
    static constexpr std::uint16_t kId = Rule.id;
    WordRecordOf() noexcept : WordRecord(Rule) {}
};

// Reads the record in hand into the word of a slot by its rule. A length the
// rule refuses fails the read and leaves the word as it was.
inline void readWord(const WordRule& rule, std::uint16_t& word, RecordCursor& rec)
{
    WordRecord record(rule);
    record.value = word;
    record.read(rec);
    word = record.value;
}

// Writes the word of a slot as the record of its rule.
inline void writeWord(const WordRule& rule, std::uint16_t word, BiffOutput& out)
{
    WordRecord record(rule);
    record.value = word;
    record.write(out);
}

}  // namespace celvo
