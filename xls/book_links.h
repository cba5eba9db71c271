// The book's own supporting link: the SUPBOOK record that stands for the
// book's sheets, and the EXTERNSHEET entries through which 3-D references and
// defined names name ranges of those sheets. Every part of the book that
// names sheets through EXTERNSHEET goes through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "xls/globals_records.h"
#include "xls/raw_record.h"

namespace celvo {

class BookImplT;

// The EXTERNSHEET entries of the book's own link by the sheets they name, so
// that the entry of a range of sheets is found without a walk of the list:
// of equal entries, the first. It follows the list it was made from and is
// made again when the list, the link or the length is not what it knows (a
// load, a link made, an entry appended elsewhere); an edit that changes
// entries in place forgets it.
class InternalXtiIndex {
public:
    // Makes or extends the index for the entries of `list` that point into
    // the link `ordinal`; made aside, so that running out of memory leaves
    // it as it was.
    void follow(const ExternSheet& list, std::uint16_t ordinal);
    // The first entry for sheets first..last; -1 when there is none. Only
    // after follow.
    long find(int first, int last) const;
    // Notes the entry just appended at the end of the list it follows,
    // before it is appended; throws when memory runs out, the list as it
    // was.
    void add(std::size_t place, int first, int last);
    // The entry whose place add took is now in the list.
    void added() noexcept { ++length_; }
    void forget() noexcept;

private:
    static std::uint32_t key(int first, int last) noexcept
    {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(first)) << 16 |
               static_cast<std::uint16_t>(last);
    }

    std::unordered_map<std::uint32_t, std::uint16_t> first_;
    const ExternSheet* list_ = nullptr;
    std::uint16_t ordinal_ = 0;
    // The entries of the list the index has taken in.
    std::size_t length_ = 0;
};

struct InternalLink {
    // The SUPBOOK record; null when the book has none.
    RawRecord* record = nullptr;
    // Its position among all SUPBOOK records of the book, in file order: the
    // supporting-link index of the EXTERNSHEET entries that point into it.
    std::uint16_t ordinal = 0;
    // The book's EXTERNSHEET list; null when the book has none.
    ExternSheet* externSheet = nullptr;
};

// True for the body of a SUPBOOK that stands for the book itself: a sheet
// count, then 0x0401.
bool isInternalSupBook(const RawRecord& record) noexcept;

// The internal link as the book holds it now; nothing is created.
InternalLink findInternalLink(BookImplT& book);
// The internal link, made when missing: a SUPBOOK for the book's sheets after
// the book's other SUPBOOK records, and an EXTERNSHEET list when the book has
// none. The other links keep their positions.
InternalLink internalLink(BookImplT& book);

// The EXTERNSHEET entry of the internal link for sheets first..last: an equal
// entry when there is one, else a new one.
std::uint16_t findOrAddInternalExternSheet(BookImplT& book, int first, int last);
// Always a new entry for sheets first..last.
std::uint16_t addInternalExternSheet(BookImplT& book, int first, int last);
// The sheets of entry index when it points into the book itself; false for
// an entry that does not exist or names another workbook. A deleted sheet
// reads as a negative number.
bool internalExternSheetRange(BookImplT& book, std::uint16_t index, int& first, int& last);

// The EXTERNSHEET entry for sheets first..last of the link at position
// `supBook` among the SUPBOOK records (another workbook's): an equal entry
// when there is one, else a new one at the end of the book's list. The
// entries are walked: only formulas that name other workbooks come here.
std::uint16_t findOrAddExternSheet(BookImplT& book, std::uint16_t supBook, int first, int last);

// Sets the sheet count that the internal SUPBOOK carries (done before saving).
void updateInternalSheetCount(BookImplT& book);

}  // namespace celvo
