// BIFF text layouts: plain strings, shared (rich) strings across CONTINUE
// records, the narrow/wide pair and the character buffer.
#include "test_support.h"

#include <functional>
#include <string>
#include <vector>

#include "xls/biff_string.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::cat;
using test::rec;

// One row of the layout-reading table: the bytes become the data of a single 0x0204 record, and
// the reader's result, text or error alike, is compared as UTF-8 with the expected value.
struct ReadCase {
    const char* name;
    Bytes record;  // data of one record (id 0x0204)
    std::function<std::u16string(RecordCursor&, MemPool&)> read;
    std::u16string expected;  // or "error: ..." in UTF-16
};

// Turns an exception message into the same form as an expected error text, so failures and
// successful reads share one comparison in the loop.
std::u16string err(const char* s)
{
    return u"error: " + widenAscii(s);
}

TEST(BiffString, ReadsEachLayout)
{
    // Builds a reader for XLUnicodeString with the given flags; it gives "size mismatch" unless
    // the byte count read returns equals size() and the record is used up, so each row's record
    // must hold exactly one string.
    auto xl = [](bool omit, bool byteCount) {
        return [=](RecordCursor& in, MemPool& pool) {
            XLUnicodeString s;
            std::size_t n = s.read(in, pool, omit, byteCount);
            if (n != s.size() || !in.atEnd()) return std::u16string(u"size mismatch");
            return std::u16string(s.view());
        };
    };
    // When the option byte is omitted, read returns one byte fewer than size(): for
    // {3,'A','r','l'} read takes 4 bytes while size() counts 5, count, option and three
    // characters.
    auto shortStr = [](bool omit) {
        return [=](RecordCursor& in, MemPool& pool) {
            ShortXLUnicodeString s;
            std::size_t n = s.read(in, pool, omit);
            if (n != s.size() - (omit ? 1 : 0) || !in.atEnd()) return std::u16string(u"size mismatch");
            return std::u16string(s.view());
        };
    };
    // Here the character count comes from the caller, not the record, and no size check is made;
    // only the text is compared.
    auto noCch = [](std::uint32_t count) {
        return [=](RecordCursor& in, MemPool& pool) {
            XLUnicodeStringNoCch s;
            s.read(in, pool, count);
            return std::u16string(s.textOrEmpty());
        };
    };
    // Traces: {3,0,0,'a',0xE9,'c'} is a 2-byte count of 3, option 0, so each byte widens to one
    // character and 0xE9 becomes U+00E9; {2,1,'x',0,'y',0} is a 1-byte count with option 1, so
    // 16-bit; {5} holds only part of the count itself.
    const std::vector<ReadCase> cases = {
        {"8-bit characters", {3, 0, 0, 'a', 0xE9, 'c'}, xl(false, false), u"a\u00E9c"},
        {"16-bit characters", {2, 0, 1, 0x3A, 0x04, 'b', 0}, xl(false, false), u"\u043Ab"},
        {"1-byte count", {2, 1, 'x', 0, 'y', 0}, xl(false, true), u"xy"},
        {"option byte omitted reads 8-bit", {2, 0, 'h', 'i'}, xl(true, false), u"hi"},
        {"empty", {0, 0, 1}, xl(false, false), u""},
        {"characters past the record", {5, 0, 1, 'a', 0, 'b'}, xl(false, false), err("Label size is incorrect")},
        {"count past the record", {5}, xl(false, false), err("Label size is incorrect")},
        {"short, 16-bit", {1, 1, 0xAC, 0x20}, shortStr(false), u"\u20AC"},
        {"short, option omitted", {3, 'A', 'r', 'l'}, shortStr(true), u"Arl"},
        {"short past the record", {200, 0, 'A'}, shortStr(false), err("Label size is incorrect")},
        {"no count, 8-bit", {0, 'o', 'k'}, noCch(2), u"ok"},
        {"no count, past the record", {1, 'o', 0}, noCch(2), err("Label size is incorrect")},
    };
    // Every case gets a fresh pool and its own record, so nothing a failed read left behind
    // reaches the next row.
    for (const auto& c : cases) {
        MemPool pool;
        BiffInput in(rec(0x0204, c.record));
        auto cur = in.next();
        // This name is what appears in "Label size is incorrect"; every error row expects it.
        cur.setName("Label");
        std::u16string got;
        try {
            got = c.read(cur, pool);
        } catch (const xlerror& e) {
            got = err(e.what());
        }
        EXPECT_EQ(utf16ToUtf8(got), utf16ToUtf8(c.expected)) << c.name;
    }
}

// A string's option byte may say that formatting runs (bit 3: their count
// before the characters, 4 bytes each after them) and a phonetic block
// (bit 2: its size before the characters, its bytes after the runs) go with
// it, as in the shared-string table; every reader of a string reads them so,
// as the applications do (xlrd reads "yyyy-mm-dd" of a FORMAT whose runs a
// plain reading takes for characters). Outside the string table they are
// passed over, which the cursor tells for the load's warning, and the
// string is written back in its usual form.
TEST(BiffString, RunsAndPhoneticBlockAreReadWhereTheirBitsSay)
{
    // One string layout; the forms differ only in what comes before the option byte: a 2-byte
    // count {4,0}, a 1-byte count {4}, or none, the count of 4 then being passed to read.
    struct Form {
        const char* name;
        Bytes head;  // the count, before the option byte
        // Reads the string; gives its text, the bytes the reader says it
        // read and what it writes back.
        std::function<std::u16string(RecordCursor&, MemPool&, std::size_t&, Bytes&)> read;
        Bytes writtenHead;  // what it writes before the option byte
    };
    // Each reader reports the text, the byte count its read returns and the bytes its write
    // produces, so all three can be checked against one input.
    const Form forms[] = {
        {"XLUnicodeString", {4, 0},
         [](RecordCursor& in, MemPool& pool, std::size_t& n, Bytes& out) {
             XLUnicodeString s;
             n = s.read(in, pool);
             ByteWriter w;
             s.write(w);
             out = w.buffer();
             return std::u16string(s.view());
         },
         {4, 0}},
        {"ShortXLUnicodeString", {4},
         [](RecordCursor& in, MemPool& pool, std::size_t& n, Bytes& out) {
             ShortXLUnicodeString s;
             n = s.read(in, pool);
             ByteWriter w;
             s.write(w);
             out = w.buffer();
             return std::u16string(s.view());
         },
         {4}},
        {"XLUnicodeStringNoCch", {},
         [](RecordCursor& in, MemPool& pool, std::size_t& n, Bytes& out) {
             XLUnicodeStringNoCch s;
             n = s.read(in, pool, 4);
             ByteWriter w;
             s.write(w);
             out = w.buffer();
             return std::u16string(s.textOrEmpty());
         },
         {}},
    };
    // The option bits of one case and the extra bytes those bits bring, split into what precedes
    // the characters and what follows them.
    struct Bits {
        const char* name;
        std::uint8_t options;
        Bytes before;  // after the option byte, before the characters
        Bytes after;   // after the characters
    };
    // Traces: for runs, {2,0} is a run count of 2 and 8 bytes follow, 4 per run; for the phonetic
    // block, a 4-byte size of 3 then 3 bytes; with both, the run count comes first, then the size,
    // and after the characters the runs come before the phonetic bytes; 0x09 adds bit 0, 16-bit
    // characters.
    const Bits bits[] = {
        {"runs", 0x08, {2, 0}, Bytes(8, 0x11)},
        {"phonetic block", 0x04, {3, 0, 0, 0}, Bytes(3, 0x22)},
        {"runs and phonetic block", 0x0C, {1, 0, 2, 0, 0, 0}, cat(Bytes(4, 0x11), Bytes(2, 0x22))},
        {"16-bit characters, runs", 0x09, {1, 0}, Bytes(4, 0x11)},
    };
    for (const Form& form : forms) {
        for (const Bits& b : bits) {
            SCOPED_TRACE(std::string(form.name) + ", " + b.name);
            const bool wide = b.options & 1;
            const Bytes chars = wide ? Bytes{'y', 0, 'y', 0, 'y', 0, 'y', 0} : Bytes{'y', 'y', 'y', 'y'};
            // For XLUnicodeString with runs this is {4,0,0x08,2,0,'y','y','y','y'} then eight 0x11
            // bytes, 17 bytes in all.
            const Bytes data = cat(form.head, Bytes{b.options}, b.before, chars, b.after);
            MemPool pool;
            // 0x041E is used as a record outside the string table, where runs and the phonetic
            // block are passed over.
            BiffInput in(rec(0x041E, data));
            RecordCursor cur = in.next();
            std::size_t read = 0;
            Bytes written;
            EXPECT_EQ(utf16ToUtf8(form.read(cur, pool, read, written)), "yyyy");
            EXPECT_TRUE(cur.atEnd());
            // The count the reader returns covers the skipped runs and phonetic bytes too, not
            // just the count, option and characters.
            EXPECT_EQ(read, data.size()) << "the bytes the reader says it read";
            EXPECT_TRUE(cur.droppedBytes()) << "the load warns of what it does not keep";
            // Only bit 0 of the option byte survives the write-back: the run and phonetic bits are
            // cleared and their bytes are not written.
            EXPECT_EQ(written, cat(form.writtenHead, Bytes{static_cast<std::uint8_t>(b.options & 1)}, chars));
        }
    }

    // Inside a formula's tokens (a string constant), where the bytes stay.
    for (const Bits& b : bits) {
        // A formula's token buffer is read through a ByteReader, not a record cursor, and no
        // dropped-bytes flag is checked.
        SCOPED_TRACE(b.name);
        const bool wide = b.options & 1;
        const Bytes chars = wide ? Bytes{'y', 0, 'y', 0} : Bytes{'y', 'y'};
        // A trailing 0x77 follows the string; with runs the data is {2,0x08,2,0,'y','y'}, 8 run
        // bytes and 0x77, 15 bytes, so readFromBuffer must return 14.
        const Bytes data = cat(Bytes{2, b.options}, b.before, chars, b.after, Bytes{0x77});
        MemPool pool;
        ByteReader r(data, "cut");
        ShortXLUnicodeString s;
        EXPECT_EQ(s.readFromBuffer(r, pool), data.size() - 1);
        EXPECT_EQ(utf16ToUtf8(std::u16string(s.view())), "yy");
        EXPECT_EQ(r.u8(), 0x77) << "the reader stops after the string";
    }
}

// One row of the writing table: either expected bytes with an empty error, or no bytes and the
// exact text the xlerror must carry.
struct WriteCase {
    const char* name;
    std::function<Bytes(MemPool&)> write;
    Bytes expected;  // empty with an error text
    std::string error;
};

// Writes a string and checks that size() predicts the written length; a mismatch gives {0xEE},
// which no expected row holds.
template <class S>
Bytes bytesOf(const S& s)
{
    ByteWriter w;
    s.write(w);
    if (w.size() != s.size()) return {0xEE};  // size() must agree with what is written
    return w.buffer();
}

TEST(BiffString, WritesEachLayoutAndItsLimits)
{
    const std::u16string t255(255, u'x'), t256(256, u'x'), t65536(65536, u'x');
    // The first two rows differ in how the text arrives: assign gives option 1 even for text that
    // fits 8 bits, while count and text set directly give option 0.
    const std::vector<WriteCase> cases = {
        {"assigned text is 16-bit",
         [](MemPool& p) { XLUnicodeString s; s.assign(u"A\u00E9", p); return bytesOf(s); },
         {2, 0, 1, 'A', 0, 0xE9, 0}, ""},
        {"read 8-bit text is written back 8-bit",
         [](MemPool& p) {
             XLUnicodeString s;
             s.count = 2;
             s.text = poolCopy(p, u"ok");
             return bytesOf(s);
         },
         {2, 0, 0, 'o', 'k'}, ""},
        {"1-byte count, option omitted",
         [](MemPool& p) {
             XLUnicodeString s;
             // With both flags set the output is {1,'z'}: one count byte and no option byte.
             s.byteCount = s.optionOmitted = true;
             s.count = 1;
             s.text = poolCopy(p, u"z");
             return bytesOf(s);
         },
         {1, 'z'}, ""},
        {"1-byte count over 255",
         [&](MemPool& p) {
             // assign takes 256 characters; the 255 limit of a 1-byte count only shows once
             // byteCount is set and the string is written.
             XLUnicodeString s;
             s.assign(t256.c_str(), p);
             s.byteCount = true;
             return bytesOf(s);
         },
         {}, "string is too long"},
        {"65535 characters fit a 2-byte count",
         [&](MemPool& p) {
             XLUnicodeString s;
             // 65535 characters are the most a 2-byte count holds; only the count's two bytes are
             // compared, giving {0xFF,0xFF}.
             s.assign(t65536.substr(1).c_str(), p);
             return Bytes{static_cast<std::uint8_t>(s.count), static_cast<std::uint8_t>(s.count >> 8)};
         },
         {0xFF, 0xFF}, ""},
        {"more than 65535 characters",
         [&](MemPool& p) {
             XLUnicodeString s;
             s.assign(t65536.c_str(), p);
             return bytesOf(s);
         },
         {}, "string is too long"},
        {"null text leaves the string",
         [](MemPool& p) {
             XLUnicodeString s;
             s.assign(u"a", p);
             // A null text leaves the string assigned before it unchanged, as the expected
             // {1,0,1,'a',0} shows.
             s.assign(nullptr, p);
             return bytesOf(s);
         },
         {1, 0, 1, 'a', 0}, ""},
        {"short string", [](MemPool& p) { return bytesOf(ShortXLUnicodeString(u"Arial", p)); },
         {5, 1, 'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0}, ""},
        {"short string of 255", [&](MemPool& p) { return Bytes{ShortXLUnicodeString(t255, p).count}; }, {255}, ""},
        {"short string of 256", [&](MemPool& p) { return bytesOf(ShortXLUnicodeString(t256, p)); }, {},
         "string is too long"},
        {"no count", [](MemPool& p) { XLUnicodeStringNoCch s; s.assign(u"q", p); return bytesOf(s); }, {1, 'q', 0},
         ""},
        {"rich string over 65535",
         [&](MemPool& p) {
             (void)RichString(t65536, p);
             return Bytes{};
         },
         {}, "string is too long"},
    };
    // If a row expecting an error does not throw, the check of c.error against "" fails; if a row
    // expecting bytes throws, the check of what() fails.
    for (const auto& c : cases) {
        MemPool pool;
        try {
            Bytes got = c.write(pool);
            EXPECT_EQ(c.error, "") << c.name;
            EXPECT_EQ(got, c.expected) << c.name;
        } catch (const xlerror& e) {
            EXPECT_EQ(e.what(), c.error) << c.name;
        }
    }
}

// The string is written after a token byte and read back from a buffer: count, option 1 and four
// 16-bit characters make the 10 bytes read returns.
TEST(BiffString, ShortStringInsideFormulaBytes)
{
    MemPool pool;
    ShortXLUnicodeString s(u"Name", pool);
    ByteWriter w;
    w.u8(0x17);  // a token before the string
    s.writeToBuffer(w);
    ByteReader r(w.buffer());
    r.u8();
    ShortXLUnicodeString back;
    EXPECT_EQ(back.readFromBuffer(r, pool), 10u);
    EXPECT_EQ(back.view(), u"Name");
    // Five bytes hold the token, count, option and only two character bytes of the eight needed,
    // so the read must throw.
    ByteReader cut(w.buffer().data(), 5);
    cut.u8();
    EXPECT_THROW(back.readFromBuffer(cut, pool), xlerror);
}

// read splits the first `total` bytes of the record into a formula of `formula` bytes and the rest
// as extra bytes; a formula longer than the total, or a total past the 5-byte record, is refused.
TEST(NameParsedFormula, ReadsFormulaAndExtraBytes)
{
    struct Case {
        const char* name;
        std::size_t total;
        std::uint16_t formula;
        std::string result;
    };
    const Case cases[] = {
        {"formula and extra", 5, 3, "3+2"},
        {"formula only", 5, 5, "5+0"},
        {"formula longer than the total", 2, 3, "Lbl size is incorrect"},
        {"total beyond the record", 6, 3, "Lbl size is incorrect"},
    };
    for (const auto& c : cases) {
        MemPool pool;
        BiffInput in(rec(0x0018, {1, 2, 3, 4, 5}));
        auto cur = in.next();
        cur.setName("Lbl");
        NameParsedFormula f;
        std::string got;
        try {
            f.read(cur, pool, c.total, c.formula);
            got = std::to_string(f.formulaLength) + "+" + std::to_string(f.extraLength);
            ByteWriter w;
            f.write(w);
            const Bytes src{1, 2, 3, 4, 5};
            // Writing must give back exactly the first `total` bytes of the record, and size()
            // must agree with that.
            EXPECT_EQ(w.buffer(), Bytes(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(c.total)));
            EXPECT_EQ(f.size(), c.total);
        } catch (const xlerror& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result) << c.name;
    }
}

// ------------------------------------------------------------ rich strings

std::u16string longText(std::size_t n)
{
    // Cycles through 32 characters from U+0410, none of them a surrogate, so each character is one
    // 16-bit unit.
    std::u16string t;
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char16_t>(0x0410 + i % 32);  // Cyrillic
    return t;
}

// (id, length, first data byte) of each record.
struct Piece {
    unsigned id, length, first;
    bool operator==(const Piece& o) const { return id == o.id && length == o.length && first == o.first; }
};
std::ostream& operator<<(std::ostream& os, const Piece& p)
{
    return os << "{" << std::hex << p.id << std::dec << "," << p.length << "," << p.first << "}";
}
std::vector<Piece> piecesOf(const Bytes& s)
{
    std::vector<Piece> out;
    BiffInput in(s);
    while (!in.eof()) {
        auto c = in.next();
        unsigned first = c.atEnd() ? 256 : c.u8();
        out.push_back({c.id(), static_cast<unsigned>(c.length()), first});
    }
    return out;
}

TEST(RichString, TenThousandCharactersSplitAtCharacterBoundaries)
{
    MemPool pool;
    // 10000 16-bit characters are 20000 bytes; with three 4-byte runs the string needs 20012 bytes
    // after its header.
    RichString s(longText(10000), pool);
    s.options |= strflag::kRichRuns;
    s.ext = new ExtStringFormat;
    pool.registerObject(s.ext);
    // Each run is a first character and a font; the one at 9999 starts on the last character.
    s.ext->runs = {{0, 5}, {4000, 6}, {9999, 7}};

    BiffOutput out;
    {
        RecordWriter w(out, 0x00FC);
        // The room is counted before the string; the header is count 2, option 1 and run count 2,
        // so 5 bytes.
        std::uint32_t r = 8224;  // a fresh record
        s.write(w, r);
        // The room left in the last CONTINUE after its 3560 character bytes and 12 run bytes,
        // counted from 8222.
        EXPECT_EQ(r, 8222u - 3560u - 12u);
    }
    // Header 5 bytes, then 8218 character bytes (8219 left, made even);
    // each CONTINUE: option byte 0x01 and at most 8222 character bytes.
    const std::vector<Piece> expected = {
        {0xFC, 5 + 8218, 0x10}, {0x3C, 1 + 8222, 0x01}, {0x3C, 1 + 3560 + 12, 0x01}};
    // Traces: 8224 − 5 = 8219, made even 8218; 20000 − 8218 − 8222 = 3560 characters' bytes go to
    // the last CONTINUE with the runs; 0x10 is the low byte of 10000 = 0x2710, and 0x01 is the
    // option byte each CONTINUE opens with.
    EXPECT_EQ(piecesOf(out.bytes()), expected);

    BiffInput in(out.bytes());
    auto cur = in.next();
    RichString back;
    back.read(cur, pool);
    EXPECT_TRUE(back.view() == s.view());
    ASSERT_NE(back.ext, nullptr);
    ASSERT_EQ(back.ext->runs.size(), 3u);
    EXPECT_EQ(back.ext->runs[1].firstChar, 4000);
    EXPECT_EQ(back.ext->runs[2].font, 7);
    // The read must end exactly at the end of the last CONTINUE, with no record left over.
    EXPECT_TRUE(cur.atEnd());
    EXPECT_TRUE(in.eof());
}

// remaining and before always add up to 8224 in the rows, so the room and the record's fill agree.
struct SplitCase {
    const char* name;
    std::uint32_t remaining;  // room counted before the string
    std::size_t before;       // bytes already in the record
    std::function<RichString(MemPool&)> make;
    std::vector<Piece> expected;
};

TEST(RichString, SplitPoints)
{
    // Built by the constructor the characters are 16-bit, as the lengths show: "abc" is 3 header
    // bytes and 6 character bytes.
    auto plain = [](std::u16string t) { return [t](MemPool& p) { return RichString(t, p); }; };
    auto narrow = [](std::size_t n) {
        return [n](MemPool& p) {
            RichString s(std::u16string(n, u'a'), p);
            s.options = 0;
            return s;
        };
    };
    // The phonetic bytes are their own indices, so a record's first byte shows where the block was
    // cut: 11 means bytes 0 to 10 stayed in the first record.
    auto withPhonetic = [](std::size_t n) {
        return [n](MemPool& p) {
            RichString s(u"k", p);
            s.options |= strflag::kPhonetic;
            s.ext = new ExtStringFormat;
            p.registerObject(s.ext);
            s.ext->phonetic = new ExtStringPhonetic;
            p.registerObject(s.ext->phonetic);
            s.ext->phonetic->size = static_cast<std::int32_t>(n);
            std::uint8_t* b = p.allocate(n);
            for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
            s.ext->phonetic->bytes = b;
            return s;
        };
    };
    // A header of 9 bytes: count, options, run count, phonetic size.
    auto runsAndPhonetic = [](MemPool& p) {
        // U+1F600 is a surrogate pair, so the text is three 16-bit units.
        RichString s(u"\U0001F600x", p);
        s.options |= strflag::kRichRuns | strflag::kPhonetic;
        s.ext = new ExtStringFormat;
        p.registerObject(s.ext);
        s.ext->runs = {{0, 1}};
        s.ext->phonetic = new ExtStringPhonetic;
        p.registerObject(s.ext->phonetic);
        return s;
    };
    // Traces: with 9 bytes of room "ab" moves whole even though 7 bytes would fit, the CONTINUE
    // opening with the count's byte 2; with 14 bytes and 8-bit text the 11 left after the header
    // are made even, 10; with 10 bytes, 7 are left, made even to 6, but the third unit would split
    // the pair, so only "ab" stays and the pair and "c" follow option 1.
    const std::vector<SplitCase> cases = {
        {"nine bytes left: the header moves to a CONTINUE", 9, 8215, plain(u"ab"),
         {{0xFC, 8215, 0}, {0x3C, 7, 2}}},
        {"ten bytes left: the header stays", 10, 8214, plain(u"abc"), {{0xFC, 8214 + 9, 0}}},
        {"8-bit characters with an odd room", 14, 8210, narrow(20), {{0xFC, 8210 + 3 + 10, 0}, {0x3C, 1 + 10, 0}}},
        {"a pair that would end the record moves whole to a CONTINUE", 10, 8214,
         plain(u"ab\U0001F600c"), {{0xFC, 8214 + 3 + 4, 0}, {0x3C, 1 + 6, 1}}},
        {"room for one unit, a pair first: no character before the CONTINUE", 11, 8213, runsAndPhonetic,
         {{0xFC, 8213 + 9, 0}, {0x3C, 1 + 6 + 4, 1}}},
        {"a pair that fits stays", 11, 8213, plain(u"ab\U0001F600"), {{0xFC, 8213 + 3 + 8, 0}}},
        {"phonetic block across a CONTINUE", 20, 8204, withPhonetic(30),
         {{0xFC, 8204 + 7 + 2 + 11, 0}, {0x3C, 19, 11}}},
    };
    for (const auto& c : cases) {
        MemPool pool;
        RichString s = c.make(pool);
        BiffOutput out;
        {
            RecordWriter w(out, 0x00FC);
            // Zero bytes fill the record up to where the string starts, and the read below skips
            // the same count.
            w.bytes(Bytes(c.before, 0).data(), c.before);
            std::uint32_t r = c.remaining;
            s.write(w, r);
        }
        EXPECT_EQ(piecesOf(out.bytes()), c.expected) << c.name;
        BiffInput in(out.bytes());
        auto cur = in.next();
        cur.skip(c.before);
        RichString back;
        back.read(cur, pool);
        EXPECT_TRUE(back.view() == s.view()) << c.name;
        // Phonetic bytes split across records must come back whole and in order.
        if (s.ext && s.ext->phonetic) {
            ASSERT_TRUE(back.ext && back.ext->phonetic) << c.name;
            EXPECT_EQ(back.ext->phonetic->size, s.ext->phonetic->size);
            EXPECT_EQ(Bytes(back.ext->phonetic->bytes, back.ext->phonetic->bytes + back.ext->phonetic->size),
                      Bytes(s.ext->phonetic->bytes, s.ext->phonetic->bytes + s.ext->phonetic->size));
        }
    }
}

struct RichReadCase {
    const char* name;
    Bytes stream;
    std::u16string expected;  // text, or the error
};

TEST(RichString, ReadsWhatOtherWritersSplitAndRefusesBrokenData)
{
    // Traces: a CONTINUE restates the character width in its first byte, so 8-bit and 16-bit parts
    // may mix; an empty string ends before the CONTINUE; an odd byte left at a record's end is
    // passed over; in the last row the run count's two bytes straddle the records and the CONTINUE
    // carries no option byte before the header ends.
    const std::vector<RichReadCase> cases = {
        {"8-bit first part, 16-bit CONTINUE",
         cat(rec(0xFC, {4, 0, 0, 'a', 'b'}), rec(0x3C, {1, 0x3A, 0x04, 'd', 0})), u"ab\u043Ad"},
        {"16-bit first part, 8-bit CONTINUE", cat(rec(0xFC, {3, 0, 1, 'x', 0}), rec(0x3C, {0, 'y', 'z'})), u"xyz"},
        {"string starting at the beginning of a CONTINUE", cat(rec(0xFC, {}), rec(0x3C, {2, 0, 0, 'h', 'i'})),
         u"hi"},
        {"empty string at the end of a record, next string in the CONTINUE",
         cat(rec(0xFC, {0, 0, 0}), rec(0x3C, {1, 0, 0, 'n'})), u""},
        {"characters go on in a record that is not CONTINUE",
         cat(rec(0xFC, {4, 0, 0, 'a', 'b'}), rec(0xFF, {0, 'c', 'd'})), err("SST size is incorrect")},
        {"count beyond the stream", rec(0xFC, {0xFF, 0xFF, 1, 'a', 0}), err("SST size is incorrect")},
        {"half a 16-bit character at the record's end is passed over, the text going on in the CONTINUE",
         cat(rec(0xFC, {2, 0, 1, 'a', 0, 'b'}), rec(0x3C, {1, 'c', 0})), u"ac"},
        {"half a 16-bit character at the record's end, and no CONTINUE", rec(0xFC, {2, 0, 1, 'a', 0, 'b'}),
         err("SST size is incorrect")},
        {"huge phonetic size", rec(0xFC, {1, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), err("SST size is incorrect")},
        {"huge run count", rec(0xFC, {1, 0, 8, 0xFF, 0xFF, 'a'}), err("SST size is incorrect")},
        {"header cut by the end of the stream", rec(0xFC, {1, 0}), err("SST size is incorrect")},
        {"run count split across a CONTINUE", cat(rec(0xFC, {1, 0, 8, 1}), rec(0x3C, {0, 'q', 0, 0, 3, 0})), u"q"},
    };
    for (const auto& c : cases) {
        MemPool pool;
        BiffInput in(c.stream);
        auto cur = in.next();
        // The name makes each failure read "SST size is incorrect".
        cur.setName("SST");
        std::u16string got;
        try {
            RichString s;
            s.read(cur, pool);
            got = s.view();
        } catch (const xlerror& e) {
            got = err(e.what());
        }
        EXPECT_EQ(utf16ToUtf8(got), utf16ToUtf8(c.expected)) << c.name;
    }
}

// ------------------------------------------------------- narrow/wide pair

TEST(ConvString, ConvertsThroughTheBookCodePage)
{
    // Two locales give the same code page two outcomes; if either cannot be set, the test stops
    // here.
    Locale utf8, ascii;
    ASSERT_TRUE(utf8.set("C.UTF-8"));
    ASSERT_TRUE(ascii.set("C"));
    struct Case {
        const char* name;
        std::function<std::string(ConvString&)> run;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"wide to narrow", [&](ConvString& c) { c.setWide(u"caf\u00E9"); return std::string(c.narrowStr(utf8)); },
         "caf\xC3\xA9"},
        {"narrow to wide",
         [&](ConvString& c) { c.setNarrow("caf\xC3\xA9"); return utf16ToUtf8(c.wideStr(utf8)); }, "caf\xC3\xA9"},
        {"missing characters become ?",
         [&](ConvString& c) {
             c.setWide(u"a\u00E9\U0001F600b");
             std::string s = c.narrowStr(ascii);
             return s + (c.conversionFailed() ? " failed" : "");
         },
         "a??b failed"},
        {"an invalid narrow text gives an empty wide text",
         [&](ConvString& c) {
             c.setNarrow("a\xFF");
             std::string s = utf16ToUtf8(c.wideStr(utf8));
             return s + (c.conversionFailed() ? "failed" : "");
         },
         "failed"},
        {"a new text clears the failed flag",
         [&](ConvString& c) {
             c.setWide(u"\u00E9");
             c.narrowStr(ascii);
             c.setWide(u"ok");
             std::string s = c.narrowStr(ascii);
             return s + (c.conversionFailed() ? " failed" : "");
         },
         "ok"},
        {"null texts are ignored",
         [&](ConvString& c) {
             c.setWide(u"keep");
             c.setWide(nullptr);
             c.setNarrow(nullptr);
             return std::string(c.narrowStr(utf8));
         },
         "keep"},
        {"the newer form wins",
         [&](ConvString& c) {
             c.setWide(u"old");
             c.setNarrow("new");
             return utf16ToUtf8(c.wideStr(utf8)) + "/" + c.narrowStr(utf8);
         },
         "new/new"},
    };
    for (const auto& c : cases) {
        ConvString s;
        EXPECT_EQ(c.run(s), c.expected) << c.name;
    }
    // Constructing from a null wide pointer must give an empty text, not a failure.
    EXPECT_EQ(std::u16string(ConvString(static_cast<const char16_t*>(nullptr)).wideStr(utf8)), u"");
}

// get(n) hands out room for n + 1 characters; up to 999 the same inline storage is reused, while
// 1000 needs storage of its own.
TEST(WideBuffer, InlineUpTo999Characters)
{
    WideBuffer b;
    char16_t* small = b.get(999);
    EXPECT_EQ(b.get(10), small);
    char16_t* big = b.get(1000);
    EXPECT_NE(big, small);
    // Writes the last of the n + 1 slots, one past the 1000 characters asked for.
    big[1000] = u'x';  // n + 1 characters
}

}  // namespace
}  // namespace celvo
