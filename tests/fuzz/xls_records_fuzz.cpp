// A .xls workbook changed at the level of its records, not its bytes: the
// custom mutator takes the workbook stream out of the compound document,
// splits it into records and changes what they say of each other, then lays
// the stream out again. An offset that named a record (a sheet entry's)
// keeps naming that record wherever it moves, unless a change aims it
// elsewhere. The changes:
//   aimSheet      a sheet entry's offset at another entry's sheet, the
//                 globals' BOF, a CONTINUE record or a place inside one,
//                 any BOF (an embedded chart's), any record, the middle of
//                 a record, or a number that names no record;
//   stringIndex   a string cell's index at the end of the string table,
//                 past it, far past it, or inside it;
//   slipLength    a record's length field made longer or shorter than its
//                 data (9 bytes more, most often), a FONT, FORMAT, sheet
//                 entry or XF record more often than others;
//   dropRecords   one record, a run of them, or every record of one id (the
//                 sheet entries more often than others);
//   repeatRecord  one record repeated a few times, or an XF record (more
//                 often than others) up to the limit of cell formats, one
//                 past it or far past it (70,000 in all);
//   moveRecord    a record moved, copied or swapped with another;
//   fieldValue    a 16- or 32-bit field of a record set to a value at an
//                 edge (0, 1, 0xFFFF, 0xFFFFFFFF, the stream's size...);
//   recordBytes   the bytes of one record changed by libFuzzer's own
//                 mutator.
// Each input is then loaded from memory, every cell read, the book saved to
// memory and loaded again, and the two readings compared.
//
// A run fails on a crash or a sanitizer report, on a refusal without a
// message, on a loaded book with a string cell that reads no text (a
// string index past the table that the load let through), on a loaded
// book two of whose sheet entries name one offset or whose entry names a
// place in the globals (a sheet that would read another's cells, or
// none), on a loaded
// BIFF8 book that is not saved (a book without sheets, say), and on a saved
// book that is refused or reads otherwise.
//
// The input is a compound document as it is (the corpus files), or the bare
// workbook stream that the mutator writes (it starts with a BOF record),
// which the target puts in a compound document before loading.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <unordered_map>
#include <vector>

#include "book_round_trip.h"
#include "celvo/factory.h"
#include "celvo/xlerror.h"
#include "xls/compound_document.h"
#include "platform/bytes.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kTarget = "xls_records_fuzz";

constexpr std::uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFont = 0x0031, kFormat = 0x041E,
                        kXf = 0x00E0, kBoundSheet = 0x0085, kLabelSst = 0x00FD, kSst = 0x00FC;

bool isCompound(const std::uint8_t* data, std::size_t size)
{
    return size >= 8 && std::memcmp(data, kCompoundSignature, 8) == 0;
}

// One record of the stream. `key` names it whatever moves around it; a
// sheet entry's offset is kept as the key of the record it names and how
// far into that record (target -1: the offset stays the number it is).
struct Record {
    std::uint16_t id = 0;
    Bytes data;
    int slip = 0;  // the length field says this many bytes more than the data
    long long key = 0;
    long long target = -1;
    std::uint32_t into = 0;
};

// The workbook stream of an input: taken out of a compound document, or the
// input itself; empty when it is neither.
Bytes streamOf(const std::uint8_t* data, std::size_t size)
{
    if (!isCompound(data, size)) {
        if (size < 4 || celvo::getU16(data) != kBof) return {};
        return Bytes(data, data + size);
    }
    try {
        celvo::Xls file;
        file.read(data, size);
        const celvo::ByteSpan bytes = file.input().bytes();
        return Bytes(bytes.begin(), bytes.end());
    } catch (const celvo::xlerror&) {
        return {};
    }
}

std::vector<Record> split(const Bytes& stream)
{
    std::vector<Record> out;
    std::vector<std::size_t> starts;
    std::size_t pos = 0;
    while (stream.size() - pos >= 4) {
        const std::size_t length = celvo::getU16(stream.data() + pos + 2);
        if (length > stream.size() - pos - 4) break;
        Record r;
        r.id = celvo::getU16(stream.data() + pos);
        r.data.assign(stream.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                      stream.begin() + static_cast<std::ptrdiff_t>(pos + 4 + length));
        r.key = static_cast<long long>(out.size());
        out.push_back(std::move(r));
        starts.push_back(pos);
        pos += 4 + length;
    }
    // Each sheet entry's offset, as the record it names.
    for (Record& r : out) {
        if (r.id != kBoundSheet || r.data.size() < 4) continue;
        const std::uint32_t offset = celvo::getU32(r.data.data());
        auto after = std::upper_bound(starts.begin(), starts.end(), offset);
        if (after == starts.begin()) continue;
        const std::size_t i = static_cast<std::size_t>(after - starts.begin()) - 1;
        if (offset - starts[i] >= 4 + out[i].data.size()) continue;
        r.target = out[i].key;
        r.into = static_cast<std::uint32_t>(offset - starts[i]);
    }
    return out;
}

Bytes join(const std::vector<Record>& records)
{
    std::unordered_map<long long, std::size_t> at;
    std::size_t pos = 0;
    for (const Record& r : records) {
        at.emplace(r.key, pos);
        pos += 4 + r.data.size();
    }
    Bytes out;
    out.reserve(pos);
    for (const Record& r : records) {
        const long long claimed = static_cast<long long>(r.data.size()) + r.slip;
        const long long length = std::min<long long>(std::max<long long>(0, claimed), 0xFFFF);
        const std::size_t head = out.size();
        out.resize(head + 4);
        celvo::putU16(out.data() + head, r.id);
        celvo::putU16(out.data() + head + 2, static_cast<std::uint16_t>(length));
        out.insert(out.end(), r.data.begin(), r.data.end());
        const auto named = r.target >= 0 ? at.find(r.target) : at.end();
        if (named != at.end() && r.data.size() >= 4)
            celvo::putU32(out.data() + head + 4, static_cast<std::uint32_t>(named->second + r.into));
    }
    return out;
}

class Mutator : fuzz::Dice {
public:
    Mutator(std::vector<Record>& records, std::size_t maxSize, unsigned seed)
        : Dice(seed), r_(records), maxSize_(maxSize)
    {
        for (const Record& r : r_) nextKey_ = std::max(nextKey_, r.key + 1);
    }

    void mutate()
    {
        // A book of tens of thousands of XF records (from repeatRecord) is
        // slow to load and save; most changes of it start from a book cut
        // back to a few thousand of them, so that the run stays fast.
        if (chance(90)) keepXfRecords(4096);
        const unsigned steps = 1 + below(3);
        for (unsigned i = 0; i < steps && !r_.empty(); ++i) {
            switch (below(12)) {
            case 0:
            case 1:
            case 2: aimSheet(); break;
            case 3:
            case 4: stringIndex(); break;
            case 5:
            case 6: slipLength(); break;
            case 7: dropRecords(); break;
            case 8: repeatRecord(); break;
            case 9: moveRecord(); break;
            case 10: fieldValue(); break;
            default: recordBytes(); break;
            }
        }
    }

private:
    // Positions of the records that pass the test.
    template <class Test>
    std::vector<std::size_t> where(Test test) const
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < r_.size(); ++i)
            if (test(r_[i])) out.push_back(i);
        return out;
    }
    std::vector<std::size_t> withId(std::uint16_t id) const
    {
        return where([id](const Record& r) { return r.id == id; });
    }
    // A record of one of the ids when there is one (and `percent` says so),
    // else any record.
    std::size_t preferring(std::initializer_list<std::uint16_t> ids, unsigned percent)
    {
        if (chance(percent)) {
            const auto some = where([ids](const Record& r) {
                for (std::uint16_t id : ids)
                    if (r.id == id) return true;
                return false;
            });
            if (!some.empty()) return some[below(some.size())];
        }
        return below(r_.size());
    }
    std::size_t size() const
    {
        std::size_t n = 0;
        for (const Record& r : r_) n += 4 + r.data.size();
        return n;
    }
    Record copyOf(const Record& r)
    {
        Record c = r;
        c.key = nextKey_++;
        return c;
    }

    void aimSheet()
    {
        const auto entries = where([](const Record& r) { return r.id == kBoundSheet && r.data.size() >= 4; });
        if (entries.empty()) return;
        Record& e = r_[entries[below(entries.size())]];
        auto aimAt = [&e](const Record& named, std::uint32_t into) {
            e.target = named.key;
            e.into = into;
        };
        switch (below(7)) {
        case 0: {  // another entry's sheet: two entries, one substream
            const Record& other = r_[entries[below(entries.size())]];
            e.target = other.target;
            e.into = other.into;
            break;
        }
        case 1: aimAt(r_.front(), 0); break;  // the globals' BOF
        case 2: {  // a CONTINUE record, or a place inside its data
            const auto continues = withId(kContinue);
            if (continues.empty()) return;
            const Record& c = r_[continues[below(continues.size())]];
            aimAt(c, chance(50) ? 0 : 4 + below(c.data.size() + 1));
            break;
        }
        case 3: {  // any BOF: another sheet's, an embedded chart's, the globals'
            const auto bofs = withId(kBof);
            if (bofs.empty()) return;
            aimAt(r_[bofs[below(bofs.size())]], 0);
            break;
        }
        case 4: aimAt(r_[below(r_.size())], 0); break;
        case 5: {
            const Record& named = r_[below(r_.size())];
            aimAt(named, 1 + below(3 + named.data.size()));
            break;
        }
        default:
            e.target = -1;
            celvo::putU32(e.data.data(), pick<std::uint32_t>({0, 0xFFFFFFFFu, static_cast<std::uint32_t>(size()),
                                                              any()}));
            break;
        }
    }

    void stringIndex()
    {
        const auto cells = where([](const Record& r) { return r.id == kLabelSst && r.data.size() >= 10; });
        if (cells.empty()) return;
        const auto tables = where([](const Record& r) { return r.id == kSst && r.data.size() >= 8; });
        const std::uint32_t count = tables.empty() ? 0 : celvo::getU32(r_[tables.front()].data.data() + 4);
        const std::uint32_t index = pick<std::uint32_t>({count, count + 1, count + below(64), 0xFFFFFFFFu, 0x80000000u,
                                                         any(),
                                                         count ? below(count) : 0});
        celvo::putU32(r_[cells[below(cells.size())]].data.data() + 6, index);
    }

    void slipLength()
    {
        Record& r = r_[preferring({kFont, kFormat, kBoundSheet, kXf}, 60)];
        r.slip = pick<int>({9, 9, 9, -9, 1, -1, 4, -4, static_cast<int>(below(40)) - 20});
    }

    void dropRecords()
    {
        switch (below(3)) {
        case 0: r_.erase(r_.begin() + below(r_.size())); break;
        case 1: {  // every record of one id: the sheet entries, often
            const std::uint16_t id = r_[preferring({kBoundSheet}, 40)].id;
            r_.erase(std::remove_if(r_.begin(), r_.end(), [id](const Record& r) { return r.id == id; }), r_.end());
            break;
        }
        default: {
            const std::size_t from = below(r_.size());
            const std::size_t n = 1 + below(std::min<std::size_t>(16, r_.size() - from));
            r_.erase(r_.begin() + static_cast<std::ptrdiff_t>(from), r_.begin() + static_cast<std::ptrdiff_t>(from + n));
            break;
        }
        }
    }

    void repeatRecord()
    {
        const std::size_t i = preferring({kXf}, 50);
        std::size_t n = pick<std::size_t>({1, 2, 15, 255});
        // XF records up to the limit of cell formats, one past it or far
        // past it, counting those there are; other records a few times, so
        // that the inputs stay small enough to run fast.
        if (r_[i].id == kXf && chance(50)) {
            const std::size_t xfs = withId(kXf).size();
            n = xfs >= 65535 ? 0 : pick<std::size_t>({65535, 65536, 70000}) - xfs;
        }
        const std::size_t room = maxSize_ > size() ? maxSize_ - size() : 0;
        n = std::min(n, room / (4 + r_[i].data.size()));
        std::vector<Record> copies;
        copies.reserve(n);
        for (std::size_t k = 0; k < n; ++k) copies.push_back(copyOf(r_[i]));
        r_.insert(r_.begin() + static_cast<std::ptrdiff_t>(i + 1), copies.begin(), copies.end());
    }

    // Drops the XF records after the first `n`.
    void keepXfRecords(std::size_t n)
    {
        std::size_t seen = 0;
        r_.erase(std::remove_if(r_.begin(), r_.end(), [&seen, n](const Record& r) { return r.id == kXf && ++seen > n; }),
                 r_.end());
    }

    void moveRecord()
    {
        const std::size_t i = below(r_.size()), j = below(r_.size());
        switch (below(3)) {
        case 0: {
            Record r = std::move(r_[i]);
            r_.erase(r_.begin() + static_cast<std::ptrdiff_t>(i));
            r_.insert(r_.begin() + static_cast<std::ptrdiff_t>(std::min(j, r_.size())), std::move(r));
            break;
        }
        case 1: r_.insert(r_.begin() + static_cast<std::ptrdiff_t>(j), copyOf(r_[i])); break;
        default: std::swap(r_[i], r_[j]); break;
        }
    }

    void fieldValue()
    {
        const auto some = where([](const Record& r) { return r.data.size() >= 2; });
        if (some.empty()) return;
        Record& r = r_[some[below(some.size())]];
        const std::size_t at = chance(70) ? 2 * below(r.data.size() / 2) : below(r.data.size() - 1);
        const std::uint32_t value = pick<std::uint32_t>({0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                                         0xFFFFFFFFu, static_cast<std::uint32_t>(size()),
                                                         any()});
        if (r.data.size() - at >= 4 && chance(50)) celvo::putU32(r.data.data() + at, value);
        else celvo::putU16(r.data.data() + at, static_cast<std::uint16_t>(value));
        if (r.id == kBoundSheet && at < 4) r.target = -1;
    }

    void recordBytes()
    {
        Record& r = r_[below(r_.size())];
        const std::size_t keep = r.data.size();
        r.data.resize(std::min<std::size_t>(2 * keep + 16, 0xFFFF));
        r.data.resize(LLVMFuzzerMutate(r.data.data(), keep, r.data.size()));
    }

    std::vector<Record>& r_;
    std::size_t maxSize_;
    long long nextKey_ = 0;
};

// True when every string cell of the book (in the window the readings
// cover) that is not a formula reads a text.
bool everyStringReads(celvo::IBookT& book)
{
    const celvo::test::CellWindow window;
    for (int i = 0; i < book.sheetCount(); ++i) {
        celvo::ISheetT* sheet = book.sheet(i);
        if (!sheet) continue;
        const int firstRow = sheet->firstRow(), firstCol = sheet->firstColumn();
        const int lastRow = std::min(sheet->lastRow(), firstRow + window.rows);
        const int lastCol = std::min(sheet->lastColumn(), firstCol + window.columns);
        for (int row = firstRow; row < lastRow; ++row)
            for (int col = firstCol; col < lastCol; ++col)
                if (sheet->cellType(row, col) == celvo::CELLTYPE_STRING && !sheet->isFormula(row, col) &&
                    !sheet->readString(row, col, nullptr))
                    return false;
    }
    return true;
}

// The offsets the globals' sheet entries give, and where the globals end,
// as the records' length fields lay them out from the start of the stream;
// false when no EOF ends the globals.
bool sheetEntries(const Bytes& stream, std::vector<std::uint32_t>& offsets, std::size_t& globalsEnd)
{
    std::size_t pos = 0;
    while (stream.size() - pos >= 4) {
        const std::uint16_t id = celvo::getU16(stream.data() + pos);
        const std::size_t length = celvo::getU16(stream.data() + pos + 2);
        if (length > stream.size() - pos - 4) return false;
        if (id == kBoundSheet && length >= 4) offsets.push_back(celvo::getU32(stream.data() + pos + 4));
        pos += 4 + length;
        if (id == kEof) {
            globalsEnd = pos;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::vector<Record> records = split(streamOf(data, size));
    if (records.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    Mutator(records, maxSize, seed).mutate();
    const Bytes stream = join(records);
    if (stream.size() < 4 || stream.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, stream.data(), stream.size());
    return stream.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* input = data;
    const std::size_t inputSize = size;
    Bytes file;
    if (!isCompound(data, size)) {
        if (size < 4 || celvo::getU16(data) != kBof) return 0;
        try {
            celvo::Xls xls;
            xls.create();
            xls.output().writeBytes(data, size);
            file = xls.write();
        } catch (const celvo::xlerror&) {
            return 0;
        }
        data = file.data();
        size = file.size();
    }

    celvo::test::BookHandle h(celvo::createXlsBook());
    if (!h.book || !fuzz::loads(kTarget, *h.book, data, size)) return 0;
    if (!everyStringReads(*h.book)) fuzz::fail(kTarget, "a string cell of a loaded book reads no text");
    // Each sheet entry of a loaded book gave it one sheet. (Entries whose
    // offsets name no start of a sheet, in the globals, twice or past the
    // stream, take the sheet substreams in stream order, as LibreOffice and
    // Gnumeric read them: an entry's offset no longer says which substream
    // its sheet read.)
    std::vector<std::uint32_t> offsets;
    std::size_t globalsEnd = 0;
    if (sheetEntries(streamOf(input, inputSize), offsets, globalsEnd) &&
        static_cast<std::size_t>(h.book->sheetCount()) != offsets.size())
        fuzz::fail(kTarget, "a loaded book has another number of sheets than sheet entries");
    const std::u16string before = celvo::test::bookText(*h.book);
    // A BIFF5 book is read, never saved as BIFF8.
    if (h.book->biffVersion() != 0x0600) return 0;

    const char* saved = nullptr;
    unsigned savedSize = 0;
    if (!h.book->saveToMemory(&saved, &savedSize)) {
        // A book that loads can be saved: what could not be is refused by
        // the load.
        std::fprintf(stderr, "%s\n", h.book->errorMessage());
        fuzz::fail(kTarget, "a book that loaded is not saved");
    }
    fuzz::loadsAgain(kTarget, celvo::createXlsBook, saved, savedSize, &before);
    return 0;
}
