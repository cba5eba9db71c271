/*
 * Tests the formula token layer. It covers RgceLoc and RgceArea packing of rows, columns and
 * relative flags, and readPtgUnit's operand sizes and its errors on unknown or truncated tokens.
 * It also covers tokenDataSize and soundTokenData measuring the extra data that tokens take after
 * the formula, the shared-formula reference token, and the compiler's reuse of extern-sheet
 * entries.
 */
#include "xls/formula/ptg.h"

#include "celvo/xlerror.h"
#include "xls/formula/compiler.h"
#include "formula_fake_context.h"
#include "test_support.h"

using namespace celvo;
using celvo::test::hexBytes;

// colWord carries the column together with the relative flags: with both flags set, column 0 gives
// 0xC000.
TEST(FormulaTokens, RgceLoc)
{
    RgceLoc absolute(0, 0, false, false);
    EXPECT_EQ(absolute.colWord(), 0x0000);
    RgceLoc relative(0, 0, true, true);
    EXPECT_EQ(relative.colWord(), 0xC000);
    // Row 65535 and column 255 are the largest values accepted, and the flags read back
    // independently.
    RgceLoc last(65535, 255, true, false);
    EXPECT_EQ(last.row(), 65535);
    EXPECT_EQ(last.col(), 255);
    EXPECT_TRUE(last.rowRelative());
    EXPECT_FALSE(last.colRelative());

    RgceLoc kept(3, 4, true, true);
    try {
        // A column of 256 must throw, and the location must keep its earlier row 3 and colWord
        // 0xC004 (column 4 with both flags), so the check happens before anything is stored.
        kept.set(0, 256, false, false);
        ADD_FAILURE();
    } catch (const xlerror& e) {
        EXPECT_STREQ(e.what(), "RgceLoc: col must be less than 256");
    }
    EXPECT_EQ(kept.row(), 3);  // nothing stored
    EXPECT_EQ(kept.colWord(), 0xC004);
}

TEST(FormulaTokens, RgceAreaBytes)
{
    RgceArea area(RgceLoc(1, 2, true, false), RgceLoc(3, 4, false, true));
    ByteWriter out;
    area.write(out);
    // The expected bytes are first row, last row, first column word, last column word, each
    // little-endian. The first's row flag gives 0x8002, and the last's column flag gives 0x4004.
    EXPECT_EQ(out.buffer(), hexBytes("01 00 03 00 02 80 04 40"));
    ByteReader in(out.buffer());
    RgceArea back;
    back.read(in);
    EXPECT_EQ(back.first().row(), 1);
    EXPECT_EQ(back.first().col(), 2);
    EXPECT_TRUE(back.first().rowRelative());
    EXPECT_FALSE(back.first().colRelative());
    EXPECT_EQ(back.last().row(), 3);
    EXPECT_EQ(back.last().colWord(), 0x4004);
}

TEST(FormulaTokens, UnitSizes)
{
    // operandSize counts the bytes after the one-byte id. For strings and attribute tokens it
    // depends on the contents, as the variable-length cases show.
    struct Case { const char* bytes; std::size_t operandSize; };
    const Case cases[] = {
        {"03", 0}, {"16", 0}, {"1C 07", 1}, {"1D 01", 1}, {"1E 01 00", 2}, {"41 DD 00", 2},
        {"29 00 00", 2}, {"42 01 04 00", 3}, {"01 00 00 00 00", 4}, {"43 01 00 00 00", 4},
        {"2C 00 00 00 C0", 4}, {"26 00 00 00 00 00 00", 6}, {"59 00 00 01 00 00 00", 6},
        {"7A 00 00 00 00 00 C0", 6}, {"60 00 00 00 00 00 00 00", 7},
        {"1F 00 00 00 00 00 00 F0 3F", 8}, {"6D 00 00 00 00 00 00 00 00", 8},
        {"3B 00 00 00 00 00 00 00 00 00 00", 10},
        {"17 02 00 61 62", 4}, {"17 02 01 61 00 62 00", 6},  // 16-bit characters take twice the bytes
        {"18 01 00 00 00 00", 5}, {"18 1D 00 00 00 00", 5}, {"18 0A 00 00 0C 80 25 01 00 03 00 0C 00 0C 00", 14},
        {"19 01 00 00", 3}, {"19 40 00 01", 3},
        {"19 04 01 00 08 00 0A 00", 7},  // choose: count 1, then two offsets
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = hexBytes(c.bytes);
        // The extra byte must be the only one left after reading, which catches a reader that
        // stops short or reads into the next token.
        bytes.push_back(0x03);  // a following token must stay unread
        ByteReader in(bytes);
        PtgUnit unit = readPtgUnit(in);
        EXPECT_EQ(unit.id, bytes[0]) << c.bytes;
        EXPECT_EQ(unit.operandSize, c.operandSize) << c.bytes;
        EXPECT_EQ(in.remaining(), 1u) << c.bytes;
    }
}

TEST(FormulaTokens, UnreadableUnits)
{
    // Unknown ids raise their own fixed messages, while running out of bytes raises the reader's
    // message.
    struct Case { const char* bytes; const char* message; };
    const Case cases[] = {
        {"00", "can't recognize formula block: unknown ptg"},
        {"1A", "can't recognize formula block: unknown ptg"},
        {"2E 00 00", "can't recognize formula block: unknown ptg"},
        {"3F", "can't recognize formula block: unknown ptg"},
        {"80", "can't recognize formula block: unknown ptg"},
        {"18 04 00 00 00 00 00", "unknown Ptg 0x18"},
        {"19 03 00 00", "unknown Ptg 0x19"},
        {"1E 01", "cut"},
        {"17 05 00 61", "cut"},
        {"17 01 01 61", "cut"},
        {"19 04 05 00 00 00", "cut"},
        {"44 00 00", "cut"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = hexBytes(c.bytes);
        // The third argument is the reader's message for running out of bytes, which is why every
        // truncated case expects "cut".
        ByteReader in(bytes.data(), bytes.size(), "cut");
        try {
            readPtgUnit(in);
            ADD_FAILURE() << c.bytes;
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), c.message) << c.bytes;
        }
    }
}

// The data after a formula's tokens that they take, in their order and in
// the layouts of the book's version: each array constant's values (BIFF5
// counts its columns and rows as they are, 0 columns standing for 256; BIFF8
// each less one), each PtgMemArea's rectangles (of 6 bytes in BIFF5, 8 in
// BIFF8). Bytes past it are not counted; data that ends before an array's
// values, and tokens whose data is not known, say so. The rectangles are a
// cache: data that ends among them (or before them) after the last array's
// values is measured as far as they are whole, and the sound data holds
// those under their count, and a count of none for each PtgMemArea after.
TEST(FormulaTokens, DataTheTokensTake)
{
    const std::string one = "01 00 00 00 00 00 00 F0 3F";  // the number 1 as an array value
    // The expected size for this case is 3 + 256 * 9 = 2307 bytes: the 3 header bytes plus 256
    // nine-byte number values.
    std::string columns256 = "00 01 00";                    // a BIFF5 row of 0 columns: 256 of them
    for (int i = 0; i < 256; ++i) columns256 += " " + one;
    const std::string mem = "26 00 00 00 00 09 00 25 00 00 01 00 00 C0 01 C0";  // PtgMemArea over A1:B2
    const std::string mem5 = "26 00 00 00 00 07 00 25 00 C0 01 C0 00 01";      // BIFF5's
    const std::string array = "40 00 00 00 00 00 00 00";
    struct Case {
        const char* what;
        std::string tokens, data;
        bool biff5;
        std::size_t size;
        bool cacheShort = false;
        // sound is compared only when cacheShort is expected. It is the data as rebuilt by
        // soundTokenData from the measured prefix.
        std::string sound = "";  // where cacheShort: the data as a sound record holds it
    };
    const Case cases[] = {
        {"no token takes data", "1E 01 00 1E 02 00 03", "", false, 0},
        {"bytes after tokens that take none", "1E 01 00", "EE EE", false, 0},
        {"an array of one number", array, "00 00 00 " + one, false, 12},
        {"bytes after the array's values", array, "00 00 00 " + one + " EE", false, 12},
        {"an array of two rows: an empty value, a boolean, an error and a text of 16-bit characters",
         "60 00 00 00 00 00 00 00",
         "01 01 00 00 00 00 00 00 00 00 00 00 04 01 00 00 00 00 00 00 00 10 07 00 00 00 00 00 00 00 "
         "02 02 00 01 61 00 62 00",
         false, 38},
        {"a text with formatting runs and a phonetic block", array,
         "00 00 00 02 01 00 0C 01 00 02 00 00 00 61 01 00 02 00 AA BB", false, 20},
        {"two arrays", array + " " + array + " 05", "00 00 00 " + one + " 00 00 00 " + one, false, 24},
        {"a PtgMemArea's rectangles, then an array's values", mem + " " + array + " 22 02 04 00",
         "02 00 00 00 01 00 00 00 01 00 02 00 02 00 02 00 02 00 00 00 00 " + one, false, 30},
        {"a BIFF5 array of a text of 8-bit characters", array, "01 01 00 02 02 61 62 EE", true, 7},
        {"a BIFF5 array of three numbers, its counts as they are", array,
         "03 01 00 " + one + " " + one + " " + one + " EE", true, 30},
        {"a BIFF5 array of 0 columns, which stand for 256", array, columns256 + " EE", true, 3 + 256 * 9},
        {"a BIFF5 array of no rows", array, "02 00 00 EE", true, 3},
        {"a BIFF5 PtgMemArea's rectangles of 6 bytes, then an array's values", mem5 + " " + array + " 22 02 04 00",
         "01 00 00 00 01 00 00 01 01 01 00 " + one + " EE", true, 20},
        {"a BIFF5 PtgMemArea without rectangles", "26 00 00 00 00 00 00", "00 00", true, 2},
        {"an array without its values", array, "", false, kTokenDataCutShort},
        {"an array one byte short of its values", array, "00 00 00 01 00 00 00 00 00 00 F0", false,
         kTokenDataCutShort},
        {"a text running past the data", array, "00 00 00 02 05 00 00 61 62", false, kTokenDataCutShort},
        {"a BIFF5 array of three numbers short of its last", array, "03 01 00 " + one + " " + one, true,
         kTokenDataCutShort},
        {"a PtgMemArea's rectangles cut, then an array's values", mem + " " + array + " 22 02 04 00",
         "02 00 00 00 01 00 00 00 01 00", false, kTokenDataCutShort},
        // Rectangles cut short or missing after the last array's values.
        {"a PtgMemArea's rectangles running past the data", mem + " 22 01 04 00", "02 00 00 00 01 00 00 00 01 00",
         false, 10, true, "01 00 00 00 01 00 00 00 01 00"},
        {"a PtgMemArea without its data", mem + " 22 01 04 00", "", false, 0, true, "00 00"},
        {"a PtgMemArea with half its count", mem + " 22 01 04 00", "01", false, 0, true, "00 00"},
        {"a PtgMemArea's count without its rectangle", mem + " 22 01 04 00", "01 00", false, 2, true, "00 00"},
        {"a BIFF5 PtgMemArea's rectangle cut", mem5 + " 22 01 04 00", "01 00 00 00 01 00 00", true, 2, true,
         "00 00"},
        {"an array's values, then a PtgMemArea without its data", array + " " + mem + " 22 02 04 00",
         "00 00 00 " + one, false, 12, true, "00 00 00 " + one + " 00 00"},
        {"two PtgMemAreas, the data ending in the first's rectangles", mem + " " + mem + " 22 02 04 00",
         "02 00 00 00 01 00 00 00 01 00 EE", false, 10, true, "01 00 00 00 01 00 00 00 01 00 00 00"},
        {"tokens that do not read", "1E 01", "EE", false, kTokenDataUnknown},
        {"a token no formula has", "FF", "EE", false, kTokenDataUnknown},
        {"a natural-language reference", "18 01 00 00 00 00", "EE", false, kTokenDataUnknown},
        {"an array value of a type no value has", array, "00 00 00 07 00 00 00 00 00 00 00 00", false,
         kTokenDataUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> tokens = hexBytes(c.tokens), data = hexBytes(c.data);
        // The flag starts as the opposite of the expected value, so the check below fails unless
        // tokenDataSize writes it in every case, including those returning a sentinel.
        bool cacheShort = !c.cacheShort;
        const std::size_t size = tokenDataSize(tokens.data(), tokens.size(), data.data(), data.size(), c.biff5,
                                               &cacheShort);
        // The size is either a byte count or one of the sentinels kTokenDataCutShort or
        // kTokenDataUnknown.
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(cacheShort, c.cacheShort);
        if (c.cacheShort) {
            // soundTokenData gets only the measured size, not the whole data. In the
            // two-PtgMemArea case, 10 of 11 bytes are measured and the rebuilt data is 12 bytes,
            // with an empty count appended for the second PtgMemArea.
            EXPECT_EQ(soundTokenData(tokens.data(), tokens.size(), data.data(), size, c.biff5), hexBytes(c.sound));
        }
    }
}

TEST(FormulaTokens, SharedFormulaReference)
{
    // The row and column follow the id little-endian, as 0x1234 becoming 34 12 shows.
    std::vector<std::uint8_t> ref = makeSharedFormulaRef(0x1234, 7);
    EXPECT_EQ(ref, hexBytes("01 34 12 07 00"));
    std::uint16_t row = 0, col = 0;
    EXPECT_TRUE(isSharedFormulaRef(ref.data(), ref.size(), &row, &col));
    EXPECT_EQ(row, 0x1234);
    EXPECT_EQ(col, 7);

    // A different token, null with zero length, and a prefix too short to hold both fields are all
    // refused.
    std::vector<std::uint8_t> plain = hexBytes("1E 01 00");
    EXPECT_FALSE(isSharedFormulaRef(plain.data(), plain.size(), &row, &col));
    EXPECT_FALSE(isSharedFormulaRef(nullptr, 0, &row, &col));
    std::vector<std::uint8_t> shortRef = hexBytes("01 00 00");
    EXPECT_FALSE(isSharedFormulaRef(shortRef.data(), shortRef.size(), &row, &col));
}

TEST(FormulaTokens, ExternSheetEntriesAreShared)
{
    celvo::test::FakeFormulaContext book;
    MakeFormula compiler(book);
    // Both references to Sheet2 share one extern-sheet entry. The byte after the token id holds
    // that entry's index, 0 for both.
    std::vector<std::uint8_t> first = compiler.compile(u"=Sheet2!A1");
    std::vector<std::uint8_t> again = compiler.compile(u"=Sheet2!B5+1");
    ASSERT_EQ(book.xti.size(), 1u);
    EXPECT_EQ(book.xti[0], std::make_pair(1, 1));
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(again[1], 0);
    // A new sheet appends a second entry, numbered 1.
    std::vector<std::uint8_t> other = compiler.compile(u"=Sheet3!A1");
    ASSERT_EQ(book.xti.size(), 2u);
    EXPECT_EQ(other[1], 1);
    // A sheet range gets its own entry, holding the first and last sheet indexes 0 and 2.
    compiler.compile(u"=Sheet1:Sheet3!A1");
    ASSERT_EQ(book.xti.size(), 3u);
    EXPECT_EQ(book.xti[2], std::make_pair(0, 2));
}
