#include "xls/sheet_records_formula.h"

#include <algorithm>

#include "xls/codepage.h"
#include "xls/formula/ptg.h"
#include "xls/string_options.h"

namespace celvo {

namespace {

// The tokens and their data that end FORMULA, SHRFMLA and ARRAY: a 16-bit
// token count, the tokens, then the data the tokens take (the values of
// their array constants, the rectangles of their PtgMemArea: tokenDataSize),
// in the layouts of the book's version, which the printer reads. A record
// that ends before an array constant's values fails; bytes past the data
// are left for dropRest(). Of tokens that do not read, what data they take
// is not known: every byte left is theirs, kept as read. The rectangles of
// a PtgMemArea are a cache that no text needs: cut short or missing, they
// are kept as far as they are whole, under a count that says so
// (soundTokenData), so that the copy holds what the engine read.
void readParsed(RecordCursor& in, std::vector<std::uint8_t>& tokens, std::vector<std::uint8_t>& extra, bool biff5)
{
    const std::uint16_t cce = in.u16();
    tokens = in.bytes(cce);
    const std::size_t left = in.remaining();
    bool cacheShort = false;
    std::size_t taken = tokenDataSize(tokens.data(), tokens.size(), in.peek(left), left, biff5, &cacheShort);
    if (taken == kTokenDataCutShort) in.fail();
    if (taken == kTokenDataUnknown) taken = left;
    extra = in.bytes(taken);
    if (cacheShort) extra = soundTokenData(tokens.data(), tokens.size(), extra.data(), extra.size(), biff5);
}

// The fixed fields of ARRAY before its token count (its range, options and
// an unused field) and of TABLE (its range, options and input cells).
constexpr std::size_t kArrayHead = 12;
constexpr std::size_t kTableFields = 16;

// Reads a record that the formula block takes after its FORMULA; a failure
// names that record, at its offset, rather than the FORMULA.
template <class Read>
void readTaken(BiffInput& in, const char* name, Read read)
{
    const std::size_t at = in.position();
    try {
        read();
    } catch (const RecordAtFault&) {
        throw;
    } catch (const xlerror& failure) {
        throw RecordAtFault(failure, name, at);
    }
}

}  // namespace

void Formula::readBody(RecordCursor& in)
{
    requireAtLeast(in, 22);
    readPos(in);
    in.bytes(cached.data(), cached.size());
    options = in.u16();
    reserved = in.u32();
    readParsed(in, tokens, extra, biff5);
}

void Formula::writeBody(ByteWriter& out) const
{
    writePos(out);
    out.bytes(cached.data(), cached.size());
    out.u16(static_cast<std::uint16_t>(options | kAlwaysCalc));
    out.u32(reserved);
    out.u16(static_cast<std::uint16_t>(tokens.size()));
    out.bytes(tokens);
    out.bytes(extra);
}

FormulaResult Formula::resultKind() const noexcept
{
    if (!cachedIsSpecial()) return FormulaResult::Number;
    switch (cached[0]) {
        // A text is in the STRING record that follows; the empty text has
        // a kind of its own and no such record.
        case 0:
        case 3: return FormulaResult::String;
        case 1: return FormulaResult::Boolean;
        case 2: return FormulaResult::Error;
        default: return FormulaResult::Unknown;
    }
}

double Formula::cachedNumber() const noexcept { return getF64(cached.data()); }

void ShrFmla::readBody(RecordCursor& in)
{
    requireAtLeast(in, 10);
    firstRow = in.u16();
    lastRow = in.u16();
    firstCol = in.u8();
    lastCol = in.u8();
    reserved = in.u8();
    useCount = in.u8();
    readParsed(in, tokens, extra, biff5);
}

void ShrFmla::writeBody(ByteWriter& out) const
{
    out.u16(firstRow);
    out.u16(lastRow);
    out.u8(firstCol);
    out.u8(lastCol);
    out.u8(reserved);
    out.u8(useCount);
    out.u16(static_cast<std::uint16_t>(tokens.size()));
    out.bytes(tokens);
    out.bytes(extra);
}

void StringRecord::readBody(RecordCursor& in)
{
    std::size_t left = in.u16();
    StringOptions options;
    if (!biff5) options.read(in);
    wide = options.wide();
    text.clear();
    pieces.clear();
    text.reserve(std::min<std::size_t>(left, in.remaining()));
    bool pieceWide = wide;
    while (left > 0) {
        if (in.atEnd()) {
            // The characters go on in a CONTINUE record with an option byte of its own.
            in.enterContinue();
            pieceWide = (in.u8() & 0x01) != 0;
        }
        std::size_t width = pieceWide ? 2 : 1;
        std::size_t n = std::min(left, in.remaining() / width);
        if (n == 0) in.fail();  // half a character at the end of a piece
        const std::uint8_t* p = in.take(n * width);
        for (std::size_t i = 0; i < n; ++i) text.push_back(pieceWide ? char16_t(getU16(p + 2 * i)) : char16_t(p[i]));
        pieces.push_back(Piece{n, pieceWide});
        left -= n;
    }
    in.drop(options.tailSize());
    // A BIFF5 text is in the book's code page.
    if (CodePageText* codePage = biff5 ? in.codePageText() : nullptr) {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        text = codePage->decode(bytes.data(), bytes.size());
        wide = true;
        pieces.clear();
    }
}

std::vector<StringRecord::Piece> StringRecord::layout() const
{
    // The pieces read still fit the text when they add up to it, hold every
    // character in their width and fit their records.
    std::size_t total = 0, room = kMaxRecordData - 3;
    bool fits = !pieces.empty() || text.empty();
    for (const Piece& piece : pieces) {
        std::size_t width = piece.wide ? 2 : 1;
        if (piece.chars * width > room) fits = false;
        for (std::size_t i = total; fits && i < total + piece.chars && i < text.size(); ++i)
            if (!piece.wide && text[i] > 0xFF) fits = false;
        total += piece.chars;
        room = kMaxRecordData - 1;
    }
    if (fits && total == text.size() && (pieces.empty() || pieces.front().wide == wide)) return pieces;

    bool w = wide || std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    std::size_t width = w ? 2 : 1;
    std::vector<Piece> out;
    room = kMaxRecordData - 3;
    for (std::size_t done = 0; done < text.size();) {
        std::size_t n = std::min(text.size() - done, room / width);
        out.push_back(Piece{n, w});
        done += n;
        room = kMaxRecordData - 1;
    }
    return out;
}

void StringRecord::writeBody(ByteWriter& out) const
{
    // The text and its first piece; write() adds the others.
    std::vector<Piece> parts = layout();
    bool w = parts.empty() ? wide : parts.front().wide;
    out.u16(static_cast<std::uint16_t>(text.size()));
    out.u8(w ? 1 : 0);
    std::size_t n = parts.empty() ? 0 : parts.front().chars;
    for (std::size_t i = 0; i < n; ++i) {
        if (w)
            out.u16(text[i]);
        else
            out.u8(static_cast<std::uint8_t>(text[i]));
    }
}

std::size_t StringRecord::write(BiffOutput& out) const
{
    if (text.size() > 0xFFFF) throw xlerror("string is too long");
    std::vector<Piece> parts = layout();
    ByteWriter first;
    writeBody(first);
    std::size_t written = out.writeRecord(kId, first.buffer());
    std::size_t done = parts.empty() ? 0 : parts.front().chars;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        ByteWriter piece;
        piece.u8(parts[k].wide ? 1 : 0);
        for (std::size_t i = done; i < done + parts[k].chars; ++i) {
            if (parts[k].wide)
                piece.u16(text[i]);
            else
                piece.u8(static_cast<std::uint8_t>(text[i]));
        }
        written += out.writeRecord(kContinueId, piece.buffer());
        done += parts[k].chars;
    }
    return written;
}

void FormulaBlock::read(BiffInput& in, RecordCursor& first)
{
    formula.biff5 = biff5;
    shrFmla.biff5 = biff5;
    if (first.id() == Formula::kId && first.length() == 2) {
        // A two-byte record in front of the formula: kept and written back as read.
        prefix.id = first.id();
        prefix.data = first.rest();
        if (in.eof() || in.peekRecordId() != Formula::kId) throw xlerror("error in record FormulaBlock");
        readTaken(in, formula.name(), [&] {
            RecordCursor rec = in.next();
            formula.read(rec);
            rec.dropRest();
        });
    } else if (first.id() == Formula::kId || first.id() == Formula::kOldId) {
        formula.read(first);
    } else {
        throw xlerror("error in record FormulaBlock");
    }

    // The records after it are read as far as their fields go, as every
    // record is: one short of a field the cell's formula reads is refused,
    // bytes past the fields are passed over with the load's warning.
    std::uint16_t next = in.eof() ? 0 : in.peekRecordId();
    if (next == kArrayId || next == kTableId) {
        readTaken(in, next == kArrayId ? "Array" : "Table", [&] { readFollowing(in); });
    } else if (next == ShrFmla::kId) {
        readTaken(in, shrFmla.name(), [&] {
            RecordCursor rec = in.next();
            shrFmla.read(rec);
            rec.dropRest();
        });
        shared = true;
    }

    hasString = false;
    if (!in.eof() && in.peekRecordId() == StringRecord::kId) {
        string.biff5 = biff5;
        readTaken(in, string.name(), [&] {
            RecordCursor rec = in.next();
            string.read(rec);
            rec.dropRest();
        });
        hasString = true;
    }
}

void FormulaBlock::readFollowing(BiffInput& in)
{
    // ARRAY and TABLE are kept as their bytes, which the sheet's edits read
    // in place; what of them the fields take is judged first, over the
    // record and the CONTINUE records after it (an array's values may go
    // on there), then read again keeping those bytes.
    const std::size_t at = in.position();
    const bool array = in.peekRecordId() == kArrayId;
    const char* name = array ? "Array" : "Table";
    std::size_t fields = kTableFields;
    bool cacheShort = false;
    std::vector<std::uint8_t> sound;  // the sound record where cacheShort
    {
        RecordCursor rec = in.next();
        rec.setName(name);
        if (array) {
            // The range, the options and the tokens in the record itself,
            // the data of the tokens after them.
            rec.requireFields(kArrayHead + 2);
            const std::uint16_t cce = getU16(rec.peek(kArrayHead + 2) + kArrayHead);
            rec.requireFields(kArrayHead + 2 + cce);
            std::vector<std::uint8_t> whole = rec.rest();
            while (rec.tryContinue()) {
                const std::size_t n = rec.remaining();
                const std::uint8_t* piece = rec.take(n);
                whole.insert(whole.end(), piece, piece + n);
            }
            const std::size_t tokensAt = kArrayHead + 2;
            const std::size_t left = whole.size() - tokensAt - cce;
            const std::uint8_t* data = whole.data() + tokensAt + cce;
            std::size_t taken = tokenDataSize(whole.data() + tokensAt, cce, data, left, biff5, &cacheShort);
            if (taken == kTokenDataCutShort) rec.fail();
            if (taken == kTokenDataUnknown) taken = left;
            fields = tokensAt + cce + taken;
            if (cacheShort) {
                sound.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(tokensAt + cce));
                const std::vector<std::uint8_t> tail = soundTokenData(whole.data() + tokensAt, cce, data, taken, biff5);
                sound.insert(sound.end(), tail.begin(), tail.end());
            }
        } else {
            rec.requireFields(kTableFields);
        }
    }
    in.seek(at);
    RecordCursor rec = in.next();
    rec.setName(name);
    following.id = rec.id();
    following.data = rec.bytes(std::min(fields, rec.remaining()));
    fields -= following.data.size();
    rec.dropRest();
    while (rec.tryContinue()) {
        // A CONTINUE record past the fields is passed over whole.
        if (fields > 0) {
            followingContinues.push_back(RawRecord{kContinueId, rec.bytes(std::min(fields, rec.remaining()))});
            fields -= followingContinues.back().data.size();
        }
        rec.dropRest();
    }
    // Where the rectangles of a PtgMemArea were cut short, the record
    // holds them as read under their sound count, in records of the
    // greatest length from the first on.
    if (cacheShort) {
        followingContinues.clear();
        const std::size_t first = std::min(sound.size(), kMaxRecordData);
        following.data.assign(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(first));
        for (std::size_t from = first; from < sound.size(); from += kMaxRecordData) {
            const std::size_t n = std::min(sound.size() - from, kMaxRecordData);
            followingContinues.push_back(RawRecord{kContinueId, std::vector<std::uint8_t>(
                sound.begin() + static_cast<std::ptrdiff_t>(from), sound.begin() + static_cast<std::ptrdiff_t>(from + n))});
        }
    }
}

void FormulaBlock::write(BiffOutput& out) const
{
    if (prefix.id != 0) out.writeRecord(prefix.id, prefix.data);
    formula.write(out);
    if (following.id != 0) {
        out.writeRecord(following.id, following.data);
        for (const RawRecord& c : followingContinues) out.writeRecord(c.id, c.data);
    }
    if (shared) shrFmla.write(out);
    if (hasString) string.write(out);
}

}  // namespace celvo
