// Palette allocation and PALETTE records; the shared string table, its
// index and its records.
#include "test_support.h"

#include <malloc.h>

#include <string>
#include <vector>

#include "xls/palette.h"
#include "xls/sst.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::cat;
using test::rec;

// Turns a call into a string a case can compare: "ok" when it returns, otherwise the what() text
// of the std::exception it throws. Any other thrown type passes straight through.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
        return "ok";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// allocColor answers with a palette index that is 8 plus the entry's position. White matching
// entry 1 therefore comes back as 9.
TEST(Palette, AllocatesColours)
{
    struct Case {
        const char* what;
        int r, g, b;
        int expected;
    };
    // One palette serves every case, so the order of the cases matters: each allocation sees the
    // entries handed out before it.
    Palette p;
    const std::vector<Case> cases = {
        {"a default colour is reused", 255, 0, 0, 10},
        {"a new colour takes the first entry nobody asked for", 1, 2, 3, 8},
        {"the same new colour again", 1, 2, 3, 8},
        {"white is entry 1", 255, 255, 255, 9},
        {"another new colour skips the entries handed out", 4, 5, 6, 11},
    };
    // Traced: red is a default at 10; (1,2,3) takes 8; a repeat finds 8; white is 9; (4,5,6) then
    // passes over 8, 9 and 10 and lands on 11.
    for (const auto& c : cases) EXPECT_EQ(p.allocColor(c.r, c.g, c.b), c.expected) << c.what;
    int r = -1, g = -1, b = -1;
    // Index 8 now holds the colour allocated into it rather than its default.
    p.unpackColor(8, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({1, 2, 3}));
    // 63 is the last index (8 + 55), which no allocation above touched.
    p.unpackColor(63, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0x33, 0x33, 0x33}));
    // Any index outside 8..63 throws, whether below the base, past the end, negative or far off.
    // The test pins the exact message text.
    for (int index : {7, 64, -1, 1000})
        EXPECT_EQ(errorOf([&] { p.unpackColor(index, &r, &g, &b); }), "invalid vector<T> subscript") << index;
}

// Distinct new colours fill indexes 8 to 63 in order.
TEST(Palette, LimitOfFiftySixColours)
{
    Palette p;
    for (int i = 0; i < 56; ++i) EXPECT_EQ(p.allocColor(i, 1, 250), 8 + i);
    // Once all 56 entries are handed out, a new colour has nowhere to go and throws.
    EXPECT_EQ(errorOf([&] { p.allocColor(200, 201, 202); }), "no free color index, limit is reached for xls format");
    // (17,1,250) was stored at 8 + 17 = 25, so it is still found after the limit is reached.
    EXPECT_EQ(p.allocColor(17, 1, 250), 25) << "a colour handed out before still comes back";
    EXPECT_EQ(p.entries().size(), 56u);
}

TEST(Palette, ReadsAndWritesPaletteRecords)
{
    // PALETTE data is a 16-bit little-endian count followed by 4 bytes per entry. 56 entries give
    // 2 + 224 = 226 bytes.
    Bytes full = {56, 0};
    for (int i = 0; i < 56; ++i) full.insert(full.end(), {static_cast<std::uint8_t>(i), 2, 3, 0});
    // A count of 2 followed by two entries, 10 bytes in all.
    Bytes shortOne = {2, 0, 9, 9, 9, 0, 8, 8, 8, 0};
    struct Case {
        const char* what;
        Bytes data;
        std::string expected;  // "ok" or the error
        std::size_t entries;
    };
    // In every case the palette ends with 56 entries, whether the read succeeds, keeps the old
    // entries or throws.
    const std::vector<Case> cases = {
        {"56 entries in 226 bytes", full, "ok", 56},
        {"226 bytes less one", Bytes(full.begin(), full.end() - 1), "Palette size is incorrect", 56},
        {"a count that promises more than the record holds", cat(Bytes{0xFF, 0x7F}, Bytes(8, 0)),
         "Palette size is incorrect", 56},
        {"two entries are completed with the default colours", shortOne, "ok", 56},
        {"a count of 0 keeps the palette", Bytes{0, 0}, "ok", 56},
        {"a negative count keeps the palette", Bytes{0xFF, 0xFF}, "ok", 56},
        {"one byte", Bytes{1}, "Palette size is incorrect", 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Palette p;
        // An empty 0xAA record follows the PALETTE record. Peeking it afterwards shows that read
        // consumed exactly one record, even when it throws.
        BiffInput in(cat(rec(0x92, c.data), rec(0xAA, {})));
        RecordCursor r = in.next();
        EXPECT_EQ(errorOf([&] { p.read(r); }), c.expected);
        EXPECT_EQ(p.entries().size(), c.entries);
        EXPECT_EQ(in.peekRecordId(), 0xAA);
    }

    // A short palette never lets allocation run past its entries.
    Palette p;
    // A palette read from a two-entry record still offers 56 entries. Allocation must stop there
    // and not index past them.
    BiffInput in(rec(0x92, shortOne));
    RecordCursor r = in.next();
    p.read(r);
    // These 56 allocations fill every index, so the next new colour has to fail.
    for (int i = 0; i < 56; ++i) p.allocColor(i, 100, 100);
    EXPECT_EQ(errorOf([&] { p.allocColor(1, 1, 1); }), "no free color index, limit is reached for xls format");

    // Each entry's red, green and blue as the record orders them, through
    // unpackColor and after a colour is handed out.
    {
        // Each entry's channels differ, entry i being (i, 100+i, 250-i). A swapped channel order
        // would show up in the results.
        Bytes distinct = {56, 0};
        for (int i = 0; i < 56; ++i)
            distinct.insert(distinct.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(100 + i),
                                             static_cast<std::uint8_t>(250 - i), 0});
        Palette d;
        BiffInput din(rec(0x92, distinct));
        RecordCursor dr = din.next();
        d.read(dr);
        for (int i : {0, 1, 30, 55}) {
            int cr = -1, cg = -1, cb = -1;
            // Index 8 + i reads entry i.
            d.unpackColor(8 + i, &cr, &cg, &cb);
            EXPECT_EQ(std::vector<int>({cr, cg, cb}), std::vector<int>({i, 100 + i, 250 - i})) << i;
        }
        // (2,102,248) is entry 2, so it is found at 10 instead of being allocated.
        EXPECT_EQ(d.allocColor(2, 102, 248), 10) << "found by its red, green and blue in that order";
        Palette fresh;
        EXPECT_EQ(fresh.allocColor(11, 22, 33), 8);
        BiffOutput fout;
        fresh.write(fout);
        // Four bytes of record header and two of count come before entry 0, so its bytes sit at
        // offsets 6 to 9.
        const Bytes& written = fout.bytes();
        ASSERT_GE(written.size(), 10u);
        EXPECT_EQ(Bytes(written.begin() + 6, written.begin() + 10), Bytes({11, 22, 33, 0}));
    }

    // Written back: count, then every entry.
    Palette q;
    // Reading the full record and writing it back must reproduce it byte for byte.
    BiffInput in2(rec(0x92, full));
    RecordCursor r2 = in2.next();
    q.read(r2);
    BiffOutput out;
    q.write(out);
    EXPECT_EQ(out.bytes(), rec(0x92, full));
}

// A single pool for the whole test process. Strings and their registered extra blocks made by the
// helpers below live in it until exit.
MemPool& testPool()
{
    static MemPool pool;
    return pool;
}

RichString plain(u16view text)
{
    return RichString(text, testPool());
}

// Marks the string as carrying rich runs and attaches a format block registered with the test
// pool. The runs feed the equality checks.
RichString withRuns(u16view text, std::vector<ExtStringFormat::Run> runs)
{
    RichString s = plain(text);
    s.options |= strflag::kRichRuns;
    s.ext = new ExtStringFormat;
    testPool().registerObject(s.ext);
    s.ext->runs = std::move(runs);
    return s;
}

// Sets the phonetic flag and registers both the format block and its phonetic block with the test
// pool.
RichString withPhonetic(u16view text)
{
    RichString s = plain(text);
    s.options |= strflag::kPhonetic;
    s.ext = new ExtStringFormat;
    testPool().registerObject(s.ext);
    s.ext->phonetic = new ExtStringPhonetic;
    testPool().registerObject(s.ext->phonetic);
    return s;
}

TEST(SharedStrings, HashAndEquality)
{
    // The empty text hashes to the FNV offset basis.
    EXPECT_EQ(sstHash(u""), 2166136261u);
    // FNV-1: multiply, then exclusive or.
    EXPECT_EQ(sstHash(u"a"), (2166136261u * 16777619u) ^ 0x61u);
    EXPECT_EQ(sstHash(u"\u0100"), (2166136261u * 16777619u) ^ 0x100u);

    const RichString runs = withRuns(u"x", {{0, 5}});
    const RichString otherRuns = withRuns(u"x", {{0, 6}});
    const RichString phonetic = withPhonetic(u"x");
    RichString narrow = plain(u"x");
    // Clearing every option bit gives the same text in another form, and it must still compare
    // equal.
    narrow.options = 0;
    struct Case {
        const char* what;
        RichString a, b;
        bool equal;
    };
    // A string with a phonetic block never compares equal, even to itself. This is why such
    // strings are never shared.
    const std::vector<Case> cases = {
        {"same text", plain(u"x"), plain(u"x"), true},
        {"case differs", plain(u"x"), plain(u"X"), false},
        {"the character width plays no part", plain(u"x"), narrow, true},
        {"runs against none", runs, plain(u"x"), false},
        {"equal runs", runs, runs, true},
        {"different runs", runs, otherRuns, false},
        {"a phonetic block never equals, itself included", phonetic, phonetic, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sstEqual(c.a, c.b), c.equal) << c.what;
}

TEST(SharedStrings, AddsFindsAndReplaces)
{
    SST sst(testPool());
    // Indexes follow first-add order. A repeat returns the old index yet still counts: cstTotal is
    // 3 while cstUnique is 2.
    EXPECT_EQ(sst.addString(u"a"), 0u);
    EXPECT_EQ(sst.addString(u"b"), 1u);
    EXPECT_EQ(sst.addString(u"a"), 0u);
    EXPECT_EQ(sst.cstTotal, 3u);
    EXPECT_EQ(sst.cstUnique, 2u);
    EXPECT_EQ(sst.addString(u""), 2u) << "the empty text is an entry";
    EXPECT_EQ(sst.addString(u""), 2u);

    // A forced add appends and the index then leads to the newer position.
    bool added = false;
    // A forced add appends even when "a" exists at 0, and from then on the lookup answers with the
    // newer position 3.
    EXPECT_EQ(sst.add(plain(u"a"), true, &added), 3u);
    EXPECT_TRUE(added);
    EXPECT_EQ(sst.addString(u"a"), 3u);

    // Replacing never leaves the old text leading to the replaced position.
    sst.replaceString(1, u"c");
    EXPECT_EQ(sst.at(1).view(), u"c");
    // Entry 1 lost "b" when it was replaced, so "b" now appends at 4.
    EXPECT_EQ(sst.addString(u"b"), 4u) << "the old text is a new entry";
    EXPECT_EQ(sst.addString(u"c"), 1u);
    sst.replaceString(4, u"a");  // an equal text at another position
    // "a" now sits at 0, 3 and 4, and lookup follows the latest write.
    EXPECT_EQ(sst.addString(u"a"), 4u);
    EXPECT_EQ(sst.addString(u"b"), 5u);

    const RichString phonetic = withPhonetic(u"p");
    const unsigned first = sst.add(phonetic, false);
    EXPECT_NE(sst.add(phonetic, false), first) << "a string with a phonetic block is never shared";
    // Once the phonetic string is overwritten with a plain one, the index finds the new text at
    // that position.
    sst.setString(first, plain(u"q"));
    EXPECT_EQ(sst.addString(u"q"), first);
}

// A cell gives back only an entry it was counted for. The sanitizer build
// keeps the asserts, and a release that would take a count below zero stops
// the process there; elsewhere it is ignored, and the entry is given to one
// new text only.
TEST(SharedStrings, AReleaseBelowZeroIsCaughtOrIgnored)
{
    SST sst(testPool());
    const unsigned a = sst.addString(u"a");
    // The single count that addString gave "a" is released here.
    sst.release(a);
#ifdef NDEBUG
    // Release builds ignore this second release. The entry goes free once and is handed to the
    // next new text, "b" only.
    sst.release(a);
    EXPECT_EQ(sst.addString(u"b"), a) << "the entry no cell uses takes the next new text";
    EXPECT_NE(sst.addString(u"c"), a) << "and only that one";
#else
    EXPECT_DEATH(sst.release(a), "cells > 0");
#endif
}

TEST(SharedStrings, TheIndexHoldsThroughGrowthAndManyReplacements)
{
    // Builds "t" followed by the decimal digits of n as a 16-bit string, for example text(14) is
    // u"t14".
    auto text = [](int n) {
        const std::string digits = "t" + std::to_string(n);
        return u16string(digits.begin(), digits.end());
    };
    SST sst(testPool());
    // Enough texts to grow the index many times; each found at its place.
    const int count = 20000;
    // 20000 additions make the index grow many times. Each text lands at its own insertion index,
    // and re-adding a sample must find the same place.
    for (int i = 0; i < count; ++i) ASSERT_EQ(sst.addString(text(i)), static_cast<unsigned>(i));
    for (int i = 0; i < count; i += 97) ASSERT_EQ(sst.addString(text(i)), static_cast<unsigned>(i));
    // Every seventh entry replaced round after round: the index leads to the
    // latest text of each, and the earlier texts lead nowhere.
    for (int round = 1; round <= 6; ++round)
        for (int i = 0; i < count; i += 7) sst.replaceString(static_cast<unsigned>(i), text(round * 1000000 + i));
    for (int i = 0; i < count; i += 7) {
        ASSERT_EQ(sst.addString(text(6000000 + i)), static_cast<unsigned>(i)) << i;
        ASSERT_EQ(sst.at(static_cast<std::size_t>(i)).view(), text(6000000 + i));
    }
    const std::size_t before = sst.size();
    // Entry 7 was replaced, so its first text appends at the end.
    EXPECT_EQ(sst.addString(text(7)), before) << "a replaced text is a new entry";
    // text(3000014) is the round-3 text of entry 14, which rounds 4 to 6 replaced, so it appends
    // too.
    EXPECT_EQ(sst.addString(text(3000000 + 14)), before + 1);
    // 8 is not a multiple of 7, so entry 8 still holds its original text.
    EXPECT_EQ(sst.addString(text(8)), 8u) << "an entry never replaced is still found";
}

// SST data (counts and strings) as records: the first piece is the SST
// record, the others CONTINUE records.
Bytes sstRecords(const std::vector<Bytes>& pieces)
{
    // The first piece goes in an SST record (0xFC) and each later one in a CONTINUE record (0x3C).
    // pieces must not be empty.
    Bytes out = rec(0xFC, pieces[0]);
    for (std::size_t i = 1; i < pieces.size(); ++i) out = cat(out, rec(0x3C, pieces[i]));
    return out;
}

// A table of many distinct strings holds its entries and its index in
// blocks of their own and its texts in the book's pool, none in the heap:
// the heap's allocator would keep them after the book is released.
TEST(SharedStrings, ManyStringsTakeNothingFromTheHeap)
{
    std::vector<std::u16string> texts;
    // The texts are built before the first measurement so their own heap use is not counted.
    for (int i = 0; i < 40000; ++i) texts.push_back(utf8ToUtf16("distinct text " + std::to_string(i)));
    const auto heapBytes = [] {
        // glibc's figures: bytes in use from the arena plus bytes in mmapped blocks.
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    MemPool pool;
    SST sst(pool);
    const std::size_t before = heapBytes();
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(sst.addString(texts[i]), i);
    const std::size_t held = heapBytes();
    // Under the sanitizers every block comes from their heap, so the figure
    // says nothing there; the table's answers are checked in both builds.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(held - before, std::size_t(256) << 10) << "bytes of the heap held by the table";
#else
    static_cast<void>(held);
    static_cast<void>(before);
#endif
    EXPECT_EQ(sst.at(39999).view(), texts.back());
    EXPECT_EQ(sst.addString(texts[123]), 123u);
}

TEST(SharedStrings, ReadsRecordsAndRefusesHostileOnes)
{
    // Two 32-bit little-endian counts: a total of 5, then 2, which is the number of strings read.
    // Each string is a 16-bit character count, an option byte (bit 0 for 16-bit characters, 0x08
    // for runs, 0x04 for a phonetic block), then its characters.
    const Bytes counts2 = {5, 0, 0, 0, 2, 0, 0, 0};
    struct Case {
        const char* what;
        Bytes stream;
        std::string expected;  // the entries joined by '|', or the error
    };
    const std::vector<Case> cases = {
        {"two strings", sstRecords({cat(counts2, Bytes{2, 0, 0, 'h', 'i', 1, 0, 1, 0x14, 0x04})}), "hi|Д"},
        {"characters go on in a CONTINUE with another width",
         sstRecords({cat(counts2, Bytes{4, 0, 0, 'a', 'b'}), Bytes{1, 0x14, 0x04, 'c', 0, 1, 0, 0, 'z'}}), "abДc|z"},
        {"a header at the start of a CONTINUE", sstRecords({counts2, Bytes{1, 0, 0, 'x', 1, 0, 0, 'y'}}), "x|y"},
        {"runs and a phonetic block over CONTINUE records",
         sstRecords({cat(counts2, Bytes{1, 0, 0x0C, 1, 0, 3, 0, 0, 0, 'r'}), Bytes{0, 0, 2, 0, 9, 8},
                     Bytes{7, 1, 0, 0, 's'}}),
         "r|s"},
        {"a CONTINUE that holds only the option byte of characters that go on",
         sstRecords({cat(counts2, Bytes{3, 0, 0, 'a'}), Bytes{0}, Bytes{1, 'b', 0, 'c', 0}, Bytes{1, 0, 0, 'z'}}),
         "abc|z"},
        {"an empty CONTINUE inside the characters",
         sstRecords({cat(counts2, Bytes{2, 0, 0, 'a'}), Bytes{}, Bytes{0, 'b', 1, 0, 0, 'c'}}), "ab|c"},
        {"an empty CONTINUE between strings", sstRecords({cat(counts2, Bytes{1, 0, 0, 'x'}), Bytes{}, Bytes{1, 0, 0, 'y'}}),
         "x|y"},
        {"an empty CONTINUE after the strings of a count too large",
         sstRecords({Bytes{0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 'a'}, Bytes{}, Bytes{}}), "a"},
        {"a string cut by the end of the records after an empty CONTINUE",
         sstRecords({cat(counts2, Bytes{3, 0, 0, 'a'}), Bytes{}}), "error: SST size is incorrect"},
        {"duplicates keep their positions", sstRecords({cat(counts2, Bytes{1, 0, 0, 'd', 1, 0, 0, 'd'})}), "d|d"},
        {"a record shorter than its counts", sstRecords({Bytes(7, 0)}), "error: SST size is incorrect"},
        {"a huge count over records that end: the strings stored are kept",
         sstRecords({Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 'a'}}), "a"},
        {"a huge count and a string cut by the end of the records",
         sstRecords({Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 'a', 5, 0, 0, 'b'}}), "error: SST size is incorrect"},
        {"a negative count reads nothing", sstRecords({Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 'a'}}), ""},
        {"characters that the next record does not continue",
         cat(rec(0xFC, cat(counts2, Bytes{9, 0, 0, 'a'})), rec(0x85, Bytes(12, 0))), "error: SST size is incorrect"},
        {"a header that straddles the record end", sstRecords({cat(counts2, Bytes{1}), Bytes{0, 0, 'q', 1, 0, 0, 'r'}}),
         "error: SST size is incorrect"},
        {"half a 16-bit character before the record end",
         sstRecords({cat(counts2, Bytes{2, 0, 1, 'a'}), Bytes{1, 0, 'b', 0}}), "error: SST size is incorrect"},
        {"a phonetic size beyond the stream",
         sstRecords({cat(counts2, Bytes{1, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})}), "error: SST size is incorrect"},
        {"a run count beyond the stream", sstRecords({cat(counts2, Bytes{1, 0, 8, 0xFF, 0xFF, 'a', 0, 0})}),
         "error: SST size is incorrect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh table. A thrown error is prefixed so it cannot be mistaken for
        // entries.
        SST sst(testPool());
        BiffInput in(c.stream);
        std::string got;
        try {
            RecordCursor r = in.next();
            sst.read(r);
            for (std::size_t i = 0; i < sst.size(); ++i) got += (i ? "|" : "") + utf16ToUtf8(sst.at(i).view());
        } catch (const xlerror& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(SharedStrings, MixedWidthStringsAreWrittenWhole)
{
    // 8-bit characters first, 16-bit ones in the CONTINUE record.
    const Bytes stream = sstRecords({Bytes{1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 'a', 'b'}, Bytes{1, 0x14, 0x04, 'c', 0}});
    SST sst(testPool());
    BiffInput in(stream);
    RecordCursor r = in.next();
    sst.read(r);
    BiffOutput out;
    sst.write(out);
    SST back(testPool());
    BiffInput again(out.bytes());
    RecordCursor r2 = again.next();
    // Reading the written table back must give one string with the same four characters.
    back.read(r2);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at(0).view(), u"abДc");
}

// Walks the records of a stream: ids and data lengths.
std::vector<std::pair<std::uint16_t, std::size_t>> recordsOf(const Bytes& stream)
{
    std::vector<std::pair<std::uint16_t, std::size_t>> out;
    BiffInput in(stream);
    while (!in.eof()) {
        RecordCursor r = in.next();
        out.emplace_back(r.id(), r.length());
    }
    return out;
}

TEST(SharedStrings, WritesManyStringsWithExactContinueBoundaries)
{
    SST sst(testPool());
    std::vector<u16string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back(u"s" + widenAscii(std::to_string(i)));
    u16string longText;
    // 10000 16-bit characters take 20000 bytes, more than two records' worth, so the string must
    // be split over CONTINUE records.
    for (int i = 0; i < 10000; ++i) longText.push_back(static_cast<char16_t>(0x0400 + i % 200));
    texts.push_back(longText);
    texts.push_back(u"after");
    for (const auto& t : texts) sst.addString(t);
    // A repeat adds to cstTotal but not to cstUnique, hence texts.size() + 1 against texts.size()
    // below.
    sst.addString(u"s7");

    BiffOutput out;
    sst.write(out);
    const Bytes stream = out.bytes();
    const auto records = recordsOf(stream);
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0].first, 0xFC);
    std::size_t total = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) {
            EXPECT_EQ(records[i].first, 0x3C);
        }
        EXPECT_LE(records[i].second, 8224u);
        // Four bytes of header plus each record's data should add up to the whole stream.
        total += 4 + records[i].second;
    }
    EXPECT_EQ(total, stream.size()) << "every length field equals the bytes that follow it";

    // Each CONTINUE that carries the long string's characters starts with its
    // option byte and holds an even number of character bytes.
    BiffInput in(stream);
    in.next();
    while (!in.eof()) {
        RecordCursor r = in.next();
        // The first record that opens with option byte 0x01 continues the long 16-bit string. An
        // even byte count after it means no character was split.
        if (r.length() > 0 && r.take(1)[0] == 0x01) {
            EXPECT_EQ((r.length() - 1) % 2, 0u);
            break;
        }
    }

    SST back(testPool());
    BiffInput again(stream);
    RecordCursor first = again.next();
    back.read(first);
    ASSERT_EQ(back.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(back.at(i).view(), texts[i]) << i;
    EXPECT_EQ(back.cstTotal, texts.size() + 1);
    EXPECT_EQ(back.cstUnique, texts.size());
    EXPECT_TRUE(again.eof());
}

TEST(SharedStrings, HeaderNeverStartsInTheLastNineBytes)
{
    // Fill the first record up to 9 bytes before its end: the next string's
    // header then opens a CONTINUE record.
    const std::size_t room = 8224 - 8 - 9;
    // 8204 8-bit characters plus a 3-byte header fill exactly those 8207 bytes, leaving 9 free.
    RichString narrow = plain(u16string(room - 3, u'b'));
    narrow.options = 0;  // read from a file in the 8-bit form
    SST s2(testPool());
    s2.add(narrow, false);
    s2.add(plain(u"next"), false);
    BiffOutput out2;
    s2.write(out2);
    const auto r2 = recordsOf(out2.bytes());
    ASSERT_EQ(r2.size(), 2u);
    // 8 + 3 + 8204 = 8215, nine bytes short of 8224, so nothing follows the first string in that
    // record.
    EXPECT_EQ(r2[0].second, 8 + 3 + (room - 3)) << "the first record ends after the 8-bit string";
    // The whole next string moves to the CONTINUE record: a 3-byte header, then "next" as four
    // 2-byte characters.
    EXPECT_EQ(r2[1].second, 3u + 8u) << "the header of the next string opens the CONTINUE record";
}

}  // namespace
}  // namespace celvo
