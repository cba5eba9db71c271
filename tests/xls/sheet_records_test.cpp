// Worksheet record classes: byte-exact round trips, length rules, and the
// values and rules the records carry.
#include "test_support.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "xls/biff_stream.h"
#include "corpus_records.h"
#include "xls/sheet_records_cells.h"
#include "xls/sheet_records_formula.h"
#include "xls/sheet_records_text.h"
#include "xls/sheet_records_pagesetup.h"
#include "xls/sheet_records_settings.h"
#include "word_rows.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::cat;
using test::rec;

// ---- byte builders -----------------------------------------------------------

Bytes u16s(std::initializer_list<std::uint16_t> vs)
{
    // Each value becomes two bytes in the order getU16 reads back, so u16s({2, 2, 15}) is six
    // bytes: the row, column and XF index of a cell at C3, as the fixtures use them.
    ByteWriter w;
    for (auto v : vs) w.u16(v);
    return w.buffer();
}
// One 32-bit value. The RK values, the record positions and the formula's 32-bit field after its
// flags all come from here.
Bytes u32b(std::uint32_t v)
{
    ByteWriter w;
    w.u32(v);
    return w.buffer();
}
// The eight bytes of a double, as NUMBER values, cached formula results, margins and DELTA hold
// them.
Bytes f64b(double v)
{
    ByteWriter w;
    w.f64(v);
    return w.buffer();
}
// Filler for fields that the records keep as they are. The default 0xAB makes every byte nonzero.
Bytes fill(std::size_t n, std::uint8_t b = 0xAB) { return Bytes(n, b); }
// An XLUnicodeString of 8-bit characters.
Bytes str8(const std::string& s)
{
    // The count is of characters, not bytes: str8("hello") is the count 5, the option byte 0 and
    // five bytes, eight in all.
    Bytes b = u16s({static_cast<std::uint16_t>(s.size())});
    b.push_back(0);
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
// An XLUnicodeString of 16-bit characters.
Bytes str16(const std::u16string& s)
{
    Bytes b = u16s({static_cast<std::uint16_t>(s.size())});
    // Option byte 1: each character that follows takes two bytes.
    b.push_back(1);
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}
// The token of an array constant, and the values it takes after the
// tokens: one row of numbers.
const Bytes kArrayToken{0x40, 0, 0, 0, 0, 0, 0, 0};
// The first byte is the column count less one and the next two bytes the row count less one (0:
// one row). Each value is the type byte 1 of a number and its eight bytes, so arrayValues({1.5,
// 2.7}) is 3 + 2 * 9 = 21 bytes.
Bytes arrayValues(std::initializer_list<double> values)
{
    Bytes out{static_cast<std::uint8_t>(values.size() - 1), 0, 0};
    for (double v : values) {
        out.push_back(1);
        const Bytes b = f64b(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}
// The bytes without their last n.
Bytes cutBy(Bytes b, std::size_t n)
{
    // n must not exceed the size. The length cases use cutBy(..., 1) to leave the last field one
    // byte short of whole.
    b.resize(b.size() - n);
    return b;
}
// A FORMULA record of C3 (always calculated) with its tokens and the data
// they take.
Bytes formulaWith(const Bytes& tokens, const Bytes& data = {})
{
    // The body has 22 bytes before the tokens: row 2, column 2 and XF 15, the cached 0.0, the
    // flags 1 (the always-calculate bit, which writing sets, so the round trips come back equal),
    // a zero 32-bit field and the token count. "FORMULA short" shows that 21 bytes are refused.
    return rec(0x0006, cat(u16s({2, 2, 15}), f64b(0), u16s({1}), u32b(0),
                           u16s({static_cast<std::uint16_t>(tokens.size())}), tokens, data));
}
// The token that stands for the shared or array formula whose first cell
// is C3, and the one of a cell of the data table there.
const Bytes kGroupOfC3{0x01, 2, 0, 2, 0};
// After the first byte of each token come the row 2 and the column 2 of C3, as two 16-bit values.
const Bytes kTableOfC3{0x02, 2, 0, 2, 0};
// The data of an ARRAY record over C3:D3 with the tokens given, the data
// they take after them.
Bytes arrayData(const Bytes& tokens, const Bytes& data)
{
    // Rows 2 to 2, columns 2 and 3 as single bytes, a zero option word, a zero 32-bit field, then
    // the token count. That is 14 bytes before the tokens, one more than the refused "ARRAY of 13
    // bytes".
    return cat(u16s({2, 2}), Bytes{2, 3}, u16s({0}), u32b(0), u16s({static_cast<std::uint16_t>(tokens.size())}),
               tokens, data);
}
// The data of a SHRFMLA record over C3:D3.
Bytes sharedData(const Bytes& tokens, const Bytes& data)
{
    // Rows 2 to 2, columns 2 and 3, a zero byte and the byte 2, then the token count. That is 10
    // bytes before the tokens, so "SHRFMLA short" with 9 fails.
    return cat(u16s({2, 2}), Bytes{2, 3, 0, 2}, u16s({static_cast<std::uint16_t>(tokens.size())}), tokens, data);
}
// A PtgMemArea over the area token after it (A1:B2), then a sum of the
// area and an array constant; the data: the PtgMemArea's one rectangle,
// then the constant's values.
const Bytes kMemAreaTokens = cat(Bytes{0x26, 0, 0, 0, 0, 9, 0}, Bytes{0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0},
                                 kArrayToken, Bytes{0x22, 2, 4, 0});
// The count 1, then rows 0 to 1 and columns 0 to 1 of A1:B2, ten bytes in all. Cut by one, the
// rectangle is no longer whole.
const Bytes kMemAreaRectangle = cat(u16s({1}), u16s({0, 1, 0, 1}));
// A PtgMemArea over A1:B2 and a sum of it alone: its rectangle is the only
// data, a cache that no formula's text needs.
const Bytes kMemAreaSumTokens = cat(Bytes{0x26, 0, 0, 0, 0, 9, 0}, Bytes{0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0},
                                    Bytes{0x22, 1, 4, 0});

// 1.0 is 0x3FF0000000000000, so its high word is 0x3FF00000. The floating form of an RK holds just
// these 32 bits of a double.
std::uint32_t highWord(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // memcpy reads the bits of the double without breaking the aliasing rules.
    return static_cast<std::uint32_t>(bits >> 32);
}

// The reverse of highWord for all 64 bits, used to build a double with chosen low bits.
double fromBits(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---- running records -----------------------------------------------------------

// Reads records from the input and writes what was read.
using RecordRun = std::function<void(BiffInput&, BiffOutput&)>;

// The pool that holds the texts the tests read.
MemPool& pool()
{
    // A function-local static: every make<R>() and every test that passes pool() shares this one
    // pool, which is made on first use.
    static MemPool p;
    return p;
}

// A record class, given the pool when it keeps text.
template <class R>
R make()
{
    // Chosen at compile time. Classes that keep text (Label, Note, Header and the like) take the
    // pool; the others are made with no argument.
    if constexpr (std::is_constructible_v<R, MemPool&>)
        return R(pool());
    else
        return R();
}

// One record read by a record class and written back. As the record loop
// does, the bytes past the fields the class read are passed over.
template <class R>
RecordRun one()
{
    // The cursor covers one record, with its CONTINUE records as the STRING fixtures show. block()
    // and formulaBlock() also hand read the input, for classes that take the records after the
    // first.
    return [](BiffInput& in, BiffOutput& out) {
        R r = make<R>();
        RecordCursor c = in.next();
        r.read(c);
        // Passing over the bytes past the fields is what in.takeDropped() later counts, one for
        // each record that had any.
        c.dropRest();
        r.write(out);
    };
}

// One record read by the sheet's word row of that name and written back.
RecordRun oneWord(const char* name)
{
    // The name picks a row of the sheet's word table through test::sheetWord. It is looked up each
    // time the run is called, not when the run is made.
    return [name](BiffInput& in, BiffOutput& out) {
        WordRecord r = test::sheetWord(name);
        RecordCursor c = in.next();
        r.read(c);
        c.dropRest();
        r.write(out);
    };
}

// For classes that take a run of records. read gets the cursor of the first record and the input,
// takes from the input the records that belong to the block, and leaves the first foreign one.
template <class Block>
RecordRun block(bool biff5 = false)
{
    return [biff5](BiffInput& in, BiffOutput& out) {
        Block b = make<Block>();
        // make<PageSetup>() gives the default form. The page setup is built again with the flag,
        // because its BIFF5 layout is chosen at construction (see PageSetup(pool(), true) in
        // BiffFiveLayoutsRead).
        if constexpr (std::is_same_v<Block, PageSetup>) b = PageSetup(pool(), biff5);
        RecordCursor c = in.next();
        // Reading may move `in` past the first record. runOn's unread count then shows whether the
        // block took every record of the input.
        b.read(in, c);
        c.dropRest();
        b.write(out);
    };
}

// FormulaBlock keeps no text and takes no pool, so it is made plainly; otherwise it runs like
// block().
RecordRun formulaBlock()
{
    return [](BiffInput& in, BiffOutput& out) {
        FormulaBlock b;
        RecordCursor c = in.next();
        b.read(in, c);
        c.dropRest();
        b.write(out);
    };
}

// The bytes written, or "error: <message>".
struct Outcome {
    // Stays empty when the run throws.
    Bytes bytes;
    // The exception's message, empty when the run succeeded; this is how the tests tell success
    // from failure.
    std::string error;
    std::size_t unread = 0;   // input bytes left after the run
    std::size_t dropped = 0;  // records whose bytes past their fields were passed over
};

// Runs one RecordRun over its own input and output. On an exception only the message is kept, and
// both counts stay 0.
Outcome runOn(const Bytes& input, const RecordRun& run)
{
    Outcome o;
    BiffInput in(input);
    BiffOutput out;
    try {
        run(in, out);
        o.bytes = out.bytes();
        // 0 when the run consumed every byte of the input, as the round-trip test requires.
        o.unread = input.size() - in.position();
        const char* first = nullptr;
        // The number of records whose bytes were passed over since the input was made. The value
        // put in `first` is not looked at here.
        o.dropped = in.takeDropped(first);
    } catch (const std::exception& e) {
        o.error = e.what();
    }
    return o;
}

// ---- byte-exact round trips ---------------------------------------------------------

struct RoundTripCase {
    // Shown by SCOPED_TRACE when a check of the case fails.
    const char* what;
    Bytes input;
    RecordRun run;
};

// A fixture of every record class, in the form a file holds it.
const std::vector<RoundTripCase>& fixtures()
{
    // Eight 16-bit values, sixteen bytes, for row 7 with columns 1 to 9. The 14-byte "ROW short"
    // case below is refused.
    static const Bytes rowBody = u16s({7, 1, 9, 300, 0, 0, 0x0140, 0x0F});
    // Built once and shared by the round-trip test and the cut test below. Each input is both what
    // is read and exactly what must be written back, so every field, filler included, has to
    // survive a read and a write.
    static const std::vector<RoundTripCase> cases = {
        // cells
        {"BLANK", rec(0x0201, u16s({4, 2, 15})), one<Blank>()},
        {"NUMBER", rec(0x0203, cat(u16s({1, 3, 16}), f64b(-2.75))), one<Number>()},
        {"RK", rec(0x027E, cat(u16s({65535, 255, 17}), u32b(0x3FF00000))), one<RK>()},
        {"LABELSST", rec(0x00FD, cat(u16s({9, 0, 15}), u32b(123456))), one<LabelSst>()},
        {"BOOLERR boolean", rec(0x0205, cat(u16s({0, 0, 15}), Bytes{1, 0})), one<BoolErr>()},
        {"BOOLERR error", rec(0x0205, cat(u16s({0, 1, 15}), Bytes{0x2A, 1})), one<BoolErr>()},
        {"LABEL 8-bit", rec(0x0204, cat(u16s({2, 3, 15}), str8("hello"))), one<Label>()},
        {"LABEL 16-bit", rec(0x0204, cat(u16s({2, 3, 15}), str16(u"\u00e9t\u00e9 \u6771"))), one<Label>()},
        {"LABEL empty", rec(0x0204, cat(u16s({2, 3, 15}), str8(""))), one<Label>()},
        {"MULRK", rec(0x00BD, cat(u16s({4, 2, 15}), u32b(0x3FF00000), u16s({16}), u32b(6), u16s({3}))),
         one<MulRk>()},
        {"MULBLANK", rec(0x00BE, u16s({4, 1, 15, 16, 17, 3})), one<MulBlank>()},
        {"ROW", rec(0x0208, rowBody), one<Row>()},
        {"DIMENSIONS", rec(0x0200, cat(u32b(1), u32b(70000), u16s({2, 9, 0}))), one<Dimensions>()},
        {"DBCELL", rec(0x00D7, cat(u32b(0x1234), u16s({10, 20, 30}))), one<DBCell>()},
        {"DBCELL without cells", rec(0x00D7, u32b(44)), one<DBCell>()},
        {"INDEX", rec(0x020B, cat(u32b(0), u32b(0), u32b(3), u32b(0x200), u32b(0x1000), u32b(0x2000))),
         one<Index>()},
        {"NOTE", rec(0x001C, cat(u16s({3, 4, 2, 1}), str8("Author"), Bytes{0})), one<Note>()},
        {"NOTE without padding byte", rec(0x001C, cat(u16s({3, 4, 0, 7}), str16(u"An"))), one<Note>()},
        // formulas
        {"FORMULA number",
         rec(0x0006, cat(u16s({1, 2, 15}), f64b(3.5), u16s({1}), u32b(0), u16s({3}), Bytes{0x1E, 0x05, 0x00})),
         one<Formula>()},
        {"FORMULA with extra operand bytes",
         rec(0x0006, cat(u16s({1, 2, 15}), f64b(1), u16s({3}), u32b(7), u16s({1}), Bytes{0x17}, Bytes{9, 8, 7})),
         one<Formula>()},
        {"SHRFMLA", rec(0x04BC, cat(u16s({1, 5}), Bytes{0, 2, 0, 3}, u16s({2}), Bytes{0x1E, 0x01}, Bytes{5})),
         one<ShrFmla>()},
        {"STRING 8-bit", rec(0x0207, str8("cached")), one<StringRecord>()},
        {"STRING 16-bit", rec(0x0207, str16(u"\u0416")), one<StringRecord>()},
        {"STRING split before its record is full",
         cat(rec(0x0207, cat(u16s({8300}), Bytes{0}, fill(8217, 'a'))), rec(0x003C, cat(Bytes{0}, fill(83, 'b')))),
         one<StringRecord>()},
        {"STRING of 8-bit and 16-bit pieces",
         cat(rec(0x0207, cat(u16s({3}), Bytes{0}, Bytes{'a'})), rec(0x003C, cat(Bytes{1}, u16s({0x0416, 0x0417})))),
         one<StringRecord>()},
        // settings
        {"CALCMODE", rec(0x000D, u16s({0})), oneWord("CalcMode")},
        {"CALCCOUNT", rec(0x000C, u16s({50})), oneWord("CalcCount")},
        {"REFMODE", rec(0x000F, u16s({0})), oneWord("CalcRefMode")},
        {"ITERATION", rec(0x0011, u16s({1})), oneWord("CalcIter")},
        {"SAVERECALC", rec(0x005F, u16s({0})), oneWord("CalcSaveRecalc")},
        {"PRINTHEADERS", rec(0x002A, u16s({1})), oneWord("PrintRowCol")},
        {"PRINTGRIDLINES", rec(0x002B, u16s({1})), oneWord("PrintGrid")},
        {"GRIDSET", rec(0x0082, u16s({0})), oneWord("GridSet")},
        {"WSBOOL", rec(0x0081, u16s({0x0DC1})), oneWord("WsBool")},
        {"DEFCOLWIDTH", rec(0x0055, u16s({10})), one<DefColWidth>()},
        {"UNCALCED", rec(0x005E, u16s({0})), one<Uncalced>()},
        {"DELTA", rec(0x0010, f64b(0.0001)), one<CalcDelta>()},
        {"GUTS", rec(0x0080, u16s({29, 0, 2, 0})), one<Guts>()},
        {"DEFAULTROWHEIGHT", rec(0x0225, u16s({1, 300})), one<DefaultRowHeight>()},
        {"SCL", rec(0x00A0, u16s({3, 4})), one<Scl>()},
        {"WINDOW2", rec(0x023E, cat(u16s({0x06B6, 5, 2, 64, 0, 60, 85}), u32b(0))), one<Window2>()},
        {"PANE", rec(0x0041, cat(u16s({0, 3, 3, 0}), Bytes{2, 0})), one<Pane>()},
        {"COLINFO", rec(0x007D, u16s({3, 5, 2742, 15, 0x0001, 0})), one<ColInfo>()},
        {"SELECTION", rec(0x001D, cat(Bytes{3}, u16s({4, 2, 1, 2}), u16s({0, 0}), Bytes{0, 0}, u16s({4, 9}),
                                          Bytes{2, 5})),
         one<Selection>()},
        {"VERTICALPAGEBREAKS", rec(0x001A, u16s({2, 3, 0, 65535, 9, 0, 65535})), one<VerticalPageBreaks>()},
        {"HORIZONTALPAGEBREAKS", rec(0x001B, u16s({1, 20, 0, 255})), one<HorizontalPageBreaks>()},
        {"MERGECELLS", rec(0x00E5, u16s({2, 1, 2, 1, 2, 10, 10, 0, 255})), one<MergeCells>()},
        {"MERGECELLS empty", rec(0x00E5, u16s({0})), one<MergeCells>()},
        {"PHONETIC", rec(0x00EF, u16s({0, 0x0037, 1, 1, 1, 2, 2})), one<PhoneticInfo>()},
        // page setup and protection
        {"HCENTER", rec(0x0083, u16s({1})), one<HCenter>()},
        {"VCENTER", rec(0x0084, u16s({1})), one<VCenter>()},
        {"SETUP", rec(0x00A1, cat(u16s({9, 85, 2, 1, 0, 0x0000, 600, 600}), f64b(0.3), f64b(0.4), u16s({2}))),
         one<celvo::Setup>()},
        {"HEADER", rec(0x0014, str8("&CPage &P")), one<Header>()},
        {"FOOTER", rec(0x0015, str16(u"&L\u00a9 2026")), one<Footer>()},
        {"HEADER empty", rec(0x0014, {}), one<Header>()},
        {"PLS", rec(0x004D, cat(u16s({0}), fill(40))), one<Pls>()},
        {"OBJPROTECT", rec(0x0063, u16s({1})), one<ObjProtect>()},
        {"SCENPROTECT", rec(0x00DD, u16s({1})), one<ScenProtect>()},
        // blocks
        {"page-setup run",
         cat(rec(0x0014, str8("h")), rec(0x0015, str8("f")), rec(0x0083, u16s({1})), rec(0x0084, u16s({0})),
             rec(0x0026, f64b(0.5)), rec(0x0027, f64b(0.6)), rec(0x0028, f64b(0.7)), rec(0x0029, f64b(0.8)),
             rec(0x004D, cat(u16s({0}), fill(10))),
             rec(0x00A1, cat(u16s({9, 100, 1, 1, 1, 0x0002, 600, 600}), f64b(0.5), f64b(0.5), u16s({1})))),
         block<PageSetup>()},
        {"protection run",
         cat(rec(0x0012, u16s({1})), rec(0x00DD, u16s({1})), rec(0x0063, u16s({1})), rec(0x0013, u16s({0xCC3D}))),
         block<SheetProtection>()},
        {"formula block with cached string",
         cat(rec(0x0006, cat(u16s({0, 0, 15}), Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, u16s({1}), u32b(0), u16s({3}),
                             Bytes{0x17, 0x00, 0x00})),
             rec(0x0207, str8(""))),
         formulaBlock()},
        {"shared formula block",
         cat(rec(0x0006, cat(u16s({2, 1, 15}), Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, u16s({0x0009}), u32b(0),
                             u16s({5}), Bytes{0x01, 2, 0, 1, 0})),
             rec(0x04BC, cat(u16s({2, 4}), Bytes{1, 1, 0, 3}, u16s({3}), Bytes{0x24, 0, 0})),
             rec(0x0207, str16(u"x\u00ff\u0100"))),
         formulaBlock()},
        {"array formula block",
         cat(rec(0x0006, cat(u16s({2, 1, 15}), f64b(6), u16s({0x0001}), u32b(0), u16s({5}), Bytes{0x01, 2, 0, 1, 0})),
             rec(0x0221, cat(u16s({2, 3}), Bytes{1, 1}, u16s({1}), u32b(0), u16s({3}), Bytes{0x1E, 0x06, 0x00}))),
         formulaBlock()},
        {"table formula block",
         cat(rec(0x0006, cat(u16s({2, 1, 15}), f64b(6), u16s({0x0001}), u32b(0), u16s({5}), Bytes{0x02, 2, 0, 1, 0})),
             rec(0x0236, fill(16, 3))),
         formulaBlock()},
        {"formula block with a two-byte record in front",
         cat(rec(0x0006, u16s({0})),
             rec(0x0006, cat(u16s({0, 0, 15}), f64b(1), u16s({1}), u32b(0), u16s({3}), Bytes{0x1E, 1, 0}))),
         formulaBlock()},
    };
    return cases;
}

// For every fixture: no error, the same bytes back and no input left over. A block must therefore
// take all its records and write them in the order read.
TEST(SheetRecords, EveryRecordWritesBackTheBytesItRead)
{
    for (const auto& c : fixtures()) {
        SCOPED_TRACE(c.what);
        Outcome o = runOn(c.input, c.run);
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.bytes, c.input);
        EXPECT_EQ(o.unread, 0u);
    }
}

// Every fixture cut short inside its last record, or with that record's
// length field raised over bytes that belong to nothing, either reads or
// fails with a message; no cut reads outside the stream.
TEST(SheetRecords, CutAndOverlongFixturesFailCleanly)
{
    for (const auto& c : fixtures()) {
        SCOPED_TRACE(c.what);
        // The last record of the fixture starts at `last`.
        std::size_t last = 0;
        // Walks the headers. Each record is 4 bytes of id and length plus its data, so `last` ends
        // on the offset of the final header (0 for a one-record fixture).
        for (std::size_t p = 0; p + 4 <= c.input.size(); p += 4 + getU16(&c.input[p + 2])) last = p;
        std::size_t length = getU16(&c.input[last + 2]);
        // Every data length from 0 up to one short of the real one; a NUMBER fixture, 14 bytes
        // long, is tried 14 times.
        for (std::size_t cut = 0; cut < length; ++cut) {
            // Keeps the header and the first `cut` data bytes of the last record.
            Bytes shorter(c.input.begin(), c.input.begin() + static_cast<std::ptrdiff_t>(last + 4 + cut));
            // The length field is lowered to match the bytes kept, so the header always agrees
            // with the stream and only the record's content is short.
            putU16(&shorter[last + 2], static_cast<std::uint16_t>(cut));
            Outcome o = runOn(shorter, c.run);
            // A read that succeeds on fewer bytes is allowed, as some records have shorter forms
            // that are accepted. A failure must carry a record's size message or a block's "error
            // in " prefix.
            if (!o.error.empty()) {
                bool named = o.error.find("size is incorrect") != std::string::npos ||
                             o.error.rfind("error in ", 0) == 0;
                EXPECT_TRUE(named) << "cut at " << cut << ": " << o.error;
            }
        }
        // Three bytes that belong to no field, with the length raised by 3 to cover them. The read
        // must pass them over or refuse the record by its size, and must not fail for another
        // reason.
        Bytes longer = cat(c.input, Bytes{0xEE, 0xEE, 0xEE});
        putU16(&longer[last + 2], static_cast<std::uint16_t>(length + 3));
        Outcome o = runOn(longer, c.run);
        EXPECT_TRUE(o.error.empty() || o.error.find("size is incorrect") != std::string::npos) << o.error;
    }
}

// ---- length rules -----------------------------------------------------------------

struct BadLengthCase {
    const char* what;
    Bytes input;
    RecordRun run;
    // Compared whole with the exception's message, so each class's wording is part of what is
    // tested.
    std::string message;
};

TEST(SheetRecords, EveryWrongLengthGivesTheRecordsMessage)
{
    // The messages name the class, as "Blank size is incorrect" for a BLANK of 4 bytes where 6 are
    // needed. In "NOTE author runs past the record", row 1, column 2, flags 0 and object 1 are
    // followed by an author count of 9, its option byte and only one character. "MERGECELLS huge
    // count" claims 65535 ranges and holds none.
    const std::vector<BadLengthCase> cases = {
        {"BLANK short", rec(0x0201, u16s({1, 2})), one<Blank>(), "Blank size is incorrect"},
        {"NUMBER short", rec(0x0203, u16s({1, 2, 3})), one<Number>(), "Number size is incorrect"},
        {"RK short", rec(0x027E, u16s({1, 2, 3, 4})), one<RK>(), "RK size is incorrect"},
        {"LABELSST short", rec(0x00FD, u16s({1, 2, 3})), one<LabelSst>(), "LabelSst size is incorrect"},
        {"BOOLERR short", rec(0x0205, u16s({1, 2, 3})), one<BoolErr>(), "BoolErr size is incorrect"},
        {"ROW short", rec(0x0208, u16s({1, 2, 3, 4, 5, 6, 7})), one<Row>(), "Row size is incorrect"},
        {"LABEL string runs past the record", rec(0x0204, cat(u16s({1, 2, 15, 5}), Bytes{0}, Bytes{'a', 'b'})),
         one<Label>(), "Label size is incorrect"},
        {"LABEL without a string", rec(0x0204, u16s({1, 2, 15})), one<Label>(), "Label size is incorrect"},
        {"MULRK short", rec(0x00BD, u16s({1, 2})), one<MulRk>(), "MulRk size is incorrect"},
        {"MULRK entry cut", rec(0x00BD, cat(u16s({1, 2, 15}), u32b(1), u16s({3}), Bytes{0})), one<MulRk>(),
         "MulRk size is incorrect"},
        {"MULBLANK short", rec(0x00BE, u16s({1, 2})), one<MulBlank>(), "MulBlank size is incorrect"},
        {"MULBLANK odd", rec(0x00BE, cat(u16s({1, 2, 15, 3}), Bytes{0})), one<MulBlank>(),
         "MulBlank size is incorrect"},
        {"DIMENSIONS 10 bytes", rec(0x0200, cat(u32b(0), u32b(1), u16s({0}))), one<Dimensions>(),
         "Dimensions size is incorrect"},
        {"DBCELL short", rec(0x00D7, u16s({1})), one<DBCell>(), "DBCell size is incorrect"},
        {"INDEX short", rec(0x020B, cat(u32b(0), u32b(0), u32b(3))), one<Index>(), "Index size is incorrect"},
        {"NOTE author runs past the record", rec(0x001C, cat(u16s({1, 2, 0, 1, 9}), Bytes{0, 'a'})), one<Note>(),
         "Note size is incorrect"},
        {"NOTE short", rec(0x001C, u16s({1, 2, 0})), one<Note>(), "Note size is incorrect"},
        {"FORMULA short", rec(0x0006, fill(21)), one<Formula>(), "Formula size is incorrect"},
        {"FORMULA token count beyond the record",
         rec(0x0006, cat(u16s({1, 2, 15}), f64b(1), u16s({0}), u32b(0), u16s({4}), Bytes{0x1E, 1, 0})),
         one<Formula>(), "Formula size is incorrect"},
        {"SHRFMLA short", rec(0x04BC, fill(9)), one<ShrFmla>(), "ShrFmla size is incorrect"},
        {"SHRFMLA token count beyond the record",
         rec(0x04BC, cat(u16s({1, 5}), Bytes{0, 2, 0, 3}, u16s({3}), Bytes{0x1E, 1})), one<ShrFmla>(),
         "ShrFmla size is incorrect"},
        {"STRING cut with no CONTINUE", rec(0x0207, cat(u16s({4}), Bytes{0, 'a', 'b'})), one<StringRecord>(),
         "String size is incorrect"},
        {"CALCCOUNT short", rec(0x000C, Bytes{1}), oneWord("CalcCount"), "CalcCount size is incorrect"},
        {"ITERATION empty", rec(0x0011, {}), oneWord("CalcIter"), "CalcIter size is incorrect"},
        {"PRINTGRIDLINES short", rec(0x002B, Bytes{1}), oneWord("PrintGrid"), "PrintGrid size is incorrect"},
        {"WSBOOL short", rec(0x0081, Bytes{1}), oneWord("WsBool"), "WsBool size is incorrect"},
        {"DELTA short", rec(0x0010, fill(7)), one<CalcDelta>(), "CalcDelta size is incorrect"},
        {"DEFAULTROWHEIGHT short", rec(0x0225, fill(2)), one<DefaultRowHeight>(),
         "DefaultRowHeight size is incorrect"},
        {"WINDOW2 short", rec(0x023E, fill(10)), one<Window2>(), "Window2 size is incorrect"},
        {"PANE short", rec(0x0041, fill(8)), one<Pane>(), "Pane size is incorrect"},
        {"COLINFO short", rec(0x007D, fill(10)), one<ColInfo>(), "ColInfo size is incorrect"},
        {"SELECTION short", rec(0x001D, fill(8)), one<Selection>(), "Selection size is incorrect"},
        {"SELECTION count beyond the ranges", rec(0x001D, cat(Bytes{3}, u16s({0, 0, 0, 2}), fill(6))),
         one<Selection>(), "Selection size is incorrect"},
        {"VERTICALPAGEBREAKS short", rec(0x001A, Bytes{1}), one<VerticalPageBreaks>(),
         "VerticalPageBreaks size is incorrect"},
        {"VERTICALPAGEBREAKS count beyond the entries", rec(0x001A, u16s({2, 3, 0, 65535})),
         one<VerticalPageBreaks>(), "VerticalPageBreaks size is incorrect"},
        {"MERGECELLS short", rec(0x00E5, Bytes{1}), one<MergeCells>(), "MergeCells size is incorrect"},
        {"MERGECELLS count beyond the ranges", rec(0x00E5, u16s({2, 1, 2, 1, 2})), one<MergeCells>(),
         "MergeCells size is incorrect"},
        {"MERGECELLS huge count", rec(0x00E5, u16s({0xFFFF})), one<MergeCells>(), "MergeCells size is incorrect"},
        {"PHONETIC short", rec(0x00EF, fill(5)), one<PhoneticInfo>(), "PhoneticInfo size is incorrect"},
        {"PHONETIC of length 14 with count 2", rec(0x00EF, u16s({0, 0x37, 2, 1, 1, 2, 2})), one<PhoneticInfo>(),
         "PhoneticInfo size is incorrect"},
        {"VCENTER short", rec(0x0084, fill(1)), one<VCenter>(), "VCenter size is incorrect"},
        {"margin short", rec(0x0026, fill(4)), block<PageSetup>(), "Margin size is incorrect"},
        {"PLS without its environment", rec(0x004D, Bytes{1}), block<PageSetup>(), "Pls size is incorrect"},
        {"SETUP short", rec(0x00A1, fill(33)), block<PageSetup>(), "Setup size is incorrect"},
        {"HEADER string runs past the record", rec(0x0014, cat(u16s({10}), Bytes{0, 'a'})), block<PageSetup>(),
         "Header size is incorrect"},
        {"HEADER of 2 bytes with characters", rec(0x0014, u16s({1})), block<PageSetup>(), "Header size is incorrect"},
        {"PROTECT empty", rec(0x0012, {}), block<SheetProtection>(), "Protect size is incorrect"},
        {"PASSWORD short", rec(0x0013, fill(1)), block<SheetProtection>(), "Password size is incorrect"},
        {"OBJPROTECT empty", rec(0x0063, {}), block<SheetProtection>(), "ObjProtect size is incorrect"},
        {"SCENPROTECT short", rec(0x00DD, Bytes{1}), block<SheetProtection>(), "ScenProtect size is incorrect"},
        {"page-setup block started on a foreign record", rec(0x0055, u16s({8})), block<PageSetup>(),
         "error in PageSetup"},
        {"formula block: a two-byte record not followed by FORMULA",
         cat(rec(0x0006, u16s({0})), rec(0x0203, cat(u16s({1, 2, 3}), f64b(1)))), formulaBlock(),
         "error in record FormulaBlock"},
        {"formula block: a two-byte record at the end of the stream", rec(0x0006, u16s({0})), formulaBlock(),
         "error in record FormulaBlock"},
        // The data the tokens take is the last field of a formula's records,
        // which its printing reads.
        {"FORMULA one byte short of its array's values",
         formulaWith(kArrayToken, cutBy(arrayValues({1.5, 2.7}), 1)), one<Formula>(), "Formula size is incorrect"},
        {"FORMULA without its array's values", formulaWith(kArrayToken), one<Formula>(), "Formula size is incorrect"},
        {"FORMULA whose PtgMemArea's rectangle is cut before its array's values",
         formulaWith(kMemAreaTokens, cutBy(kMemAreaRectangle, 1)), one<Formula>(), "Formula size is incorrect"},
        {"formula block: an empty ARRAY", cat(formulaWith(kGroupOfC3), rec(0x0221, {})), formulaBlock(),
         "Array size is incorrect"},
        {"formula block: an ARRAY of 13 bytes", cat(formulaWith(kGroupOfC3), rec(0x0221, fill(13))), formulaBlock(),
         "Array size is incorrect"},
        {"formula block: an ARRAY whose token count runs past it",
         cat(formulaWith(kGroupOfC3), rec(0x0221, cutBy(arrayData({0x1E, 1, 0}, {}), 1))), formulaBlock(),
         "Array size is incorrect"},
        {"formula block: an ARRAY one byte short of its array's values",
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, cutBy(arrayValues({1.5, 2.7, 3.3}), 1)))),
         formulaBlock(), "Array size is incorrect"},
        {"formula block: an ARRAY whose values go on in a CONTINUE record that ends before them",
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, Bytes{1, 0, 0, 1, 0, 0})),
             rec(0x003C, cutBy(cat(fill(4, 0), Bytes{0xF8, 0x3F, 1}, f64b(2)), 1))),
         formulaBlock(), "Array size is incorrect"},
        {"formula block: a TABLE of 15 bytes", cat(formulaWith(kTableOfC3), rec(0x0236, fill(15))), formulaBlock(),
         "Table size is incorrect"},
        {"formula block: a SHRFMLA one byte short of its array's values",
         cat(formulaWith(kGroupOfC3), rec(0x04BC, sharedData(kArrayToken, cutBy(arrayValues({7}), 1)))),
         formulaBlock(), "ShrFmla size is incorrect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An equality check: a case that reads without error gives "" and fails here, so each case
        // must be one the class refuses.
        EXPECT_EQ(runOn(c.input, c.run).error, c.message);
    }
}

// Real files carry a few records in shorter forms that are accepted, and
// records longer than their fields: every record is read as far as its
// fields go, the bytes past them are passed over (counted for the load's
// warning), and it is written in its usual form.
TEST(SheetRecords, ShortFormsAndRecordsLongerThanTheirFieldsAreWrittenInFullForm)
{
    struct Case {
        const char* what;
        Bytes input;
        RecordRun run;
        Bytes written;  // empty for a block, which writes all of its records
        // 0 for a short form that is accepted, 1 for each record longer than its fields.
        std::size_t dropped;
    };
    // There are two kinds of case. Short forms are filled to their full length on writing:
    // DIMENSIONS of 12 bytes reads rows 1 to 5 and columns 2 to 4 and is written with its zero
    // word as 14 bytes, with nothing dropped. Longer records lose their extra bytes: OBJPROTECT of
    // 4 bytes becomes 2, dropped 1. For formulas the last field is the data the tokens take, so
    // only bytes past that data count as extra.
    const std::vector<Case> cases = {
        {"DIMENSIONS of 12 bytes", rec(0x0200, cat(u32b(1), u32b(5), u16s({2, 4}))), one<Dimensions>(),
         rec(0x0200, cat(u32b(1), u32b(5), u16s({2, 4, 0}))), 0},
        {"COLINFO of 11 bytes", rec(0x007D, cat(u16s({1, 1, 4000, 15, 0}), Bytes{7})), one<ColInfo>(),
         rec(0x007D, u16s({1, 1, 4000, 15, 0, 7})), 0},
        {"PANE of 9 bytes", rec(0x0041, cat(u16s({0, 3, 3, 0}), Bytes{2})), one<Pane>(),
         rec(0x0041, cat(u16s({0, 3, 3, 0}), Bytes{2, 0})), 0},
        {"HEADER of an empty text without option byte", rec(0x0014, u16s({0})), one<Header>(), rec(0x0014, {}), 0},
        // An empty text without its option byte is the empty text.
        {"LABEL of 8 bytes", rec(0x0204, u16s({1, 2, 15, 0})), one<Label>(),
         rec(0x0204, cat(u16s({1, 2, 15, 0}), Bytes{0})), 0},
        // Records longer than their fields, as writers other than Excel make them.
        {"OBJPROTECT of 4 bytes", rec(0x0063, u16s({1, 0xEEEE})), one<ObjProtect>(), rec(0x0063, u16s({1})), 1},
        {"PROTECT of 4 bytes (Quattro Pro)", rec(0x0012, u16s({1, 0})), block<SheetProtection>(),
         rec(0x0012, u16s({1})), 1},
        {"INDEX with a cut position", rec(0x020B, cat(u32b(0), u32b(0), u32b(3), u32b(0), u32b(77), Bytes{1, 2})),
         one<Index>(), rec(0x020B, cat(u32b(0), u32b(0), u32b(3), u32b(0), u32b(77))), 1},
        {"MERGECELLS with bytes after the ranges", rec(0x00E5, cat(u16s({1, 1, 2, 1, 2}), Bytes{9, 9})),
         one<MergeCells>(), rec(0x00E5, u16s({1, 1, 2, 1, 2})), 1},
        {"NOTE with bytes after the padding", rec(0x001C, cat(u16s({3, 4, 0, 1}), str8("A"), Bytes{0, 5, 5})),
         one<Note>(), rec(0x001C, cat(u16s({3, 4, 0, 1}), str8("A"), Bytes{0})), 1},
        {"BOOLERR of 9 bytes (LibreOffice)", rec(0x0205, cat(u16s({1, 2, 3}), Bytes{1, 0, 0})), one<BoolErr>(),
         rec(0x0205, cat(u16s({1, 2, 3}), Bytes{1, 0})), 1},
        {"BOOLERR of 10 bytes", rec(0x0205, u16s({1, 2, 3, 4, 5})), one<BoolErr>(), rec(0x0205, u16s({1, 2, 3, 4})), 1},
        {"CALCDELTA of 16 bytes", rec(0x0010, cat(f64b(0.001), fill(8))), one<CalcDelta>(),
         rec(0x0010, f64b(0.001)), 1},
        {"SELECTION of 16 bytes", rec(0x001D, cat(Bytes{3}, u16s({1, 2, 0, 1, 1, 1}), Bytes{2, 2}, Bytes{7})),
         one<Selection>(), rec(0x001D, cat(Bytes{3}, u16s({1, 2, 0, 1, 1, 1}), Bytes{2, 2})), 1},
        {"SELECTION with a range's bytes past the count", rec(0x001D, cat(Bytes{3}, u16s({0, 0, 0, 0}), fill(6))),
         one<Selection>(), rec(0x001D, cat(Bytes{3}, u16s({0, 0, 0, 0}))), 1},
        {"BLANK of 8 bytes", rec(0x0201, u16s({1, 2, 3, 4})), one<Blank>(), rec(0x0201, u16s({1, 2, 3})), 1},
        {"NUMBER of 18 bytes (PhpSpreadsheet's sample)", rec(0x0203, cat(u16s({1, 2, 3}), f64b(1), u32b(0))),
         one<Number>(), rec(0x0203, cat(u16s({1, 2, 3}), f64b(1))), 1},
        {"RK of 12 bytes", rec(0x027E, u16s({1, 2, 3, 4, 5, 6})), one<RK>(), rec(0x027E, u16s({1, 2, 3, 4, 5})), 1},
        {"LABELSST of 12 bytes", rec(0x00FD, u16s({1, 2, 3, 4, 5, 6})), one<LabelSst>(),
         rec(0x00FD, u16s({1, 2, 3, 4, 5})), 1},
        {"ROW of 18 bytes", rec(0x0208, u16s({1, 2, 3, 4, 5, 6, 7, 8, 9})), one<Row>(),
         rec(0x0208, u16s({1, 2, 3, 4, 5, 6, 7, 8})), 1},
        {"LABEL with 2 bytes after its text", rec(0x0204, cat(u16s({1, 2, 15}), str8("abc"), Bytes{0, 0})),
         one<Label>(), rec(0x0204, cat(u16s({1, 2, 15}), str8("abc"))), 1},
        {"MULBLANK with 2 bytes after its last column", rec(0x00BE, u16s({4, 1, 15, 16, 2, 0xEEEE})),
         one<MulBlank>(), rec(0x00BE, u16s({4, 1, 15, 16, 2})), 1},
        {"MULRK with 3 bytes after its last column",
         rec(0x00BD, cat(u16s({4, 2, 15}), u32b(0x3FF00000), u16s({2}), Bytes{1, 2, 3})), one<MulRk>(),
         rec(0x00BD, cat(u16s({4, 2, 15}), u32b(0x3FF00000), u16s({2}))), 1},
        {"DIMENSIONS of 16 bytes (a govdocs book)", rec(0x0200, cat(u32b(0), u32b(1), u16s({0, 1, 0, 0}))),
         one<Dimensions>(), rec(0x0200, cat(u32b(0), u32b(1), u16s({0, 1, 0}))), 1},
        {"DBCELL of an odd length", rec(0x00D7, cat(u32b(1), Bytes{2})), one<DBCell>(), rec(0x00D7, u32b(1)), 1},
        {"STRING with a byte after the text", rec(0x0207, cat(str8("ab"), Bytes{0})), one<StringRecord>(),
         rec(0x0207, str8("ab")), 1},
        {"CALCMODE of 4 bytes", rec(0x000D, u16s({1, 0})), oneWord("CalcMode"), rec(0x000D, u16s({1})), 1},
        {"SAVERECALC of 3 bytes", rec(0x005F, Bytes{1, 0, 0}), oneWord("CalcSaveRecalc"), rec(0x005F, u16s({1})), 1},
        {"DEFCOLWIDTH of 3 bytes", rec(0x0055, Bytes{1, 0, 0}), one<DefColWidth>(), rec(0x0055, u16s({1})), 1},
        {"GUTS of 10 bytes", rec(0x0080, fill(10)), one<Guts>(), rec(0x0080, fill(8)), 1},
        {"SCL of 6 bytes", rec(0x00A0, fill(6)), one<Scl>(), rec(0x00A0, fill(4)), 1},
        {"WINDOW2 of 20 bytes", rec(0x023E, fill(20)), one<Window2>(), rec(0x023E, fill(18)), 1},
        {"HCENTER of 3 bytes", rec(0x0083, fill(3)), one<HCenter>(), rec(0x0083, fill(2)), 1},
        {"HORIZONTALPAGEBREAKS with an entry past the count", rec(0x001B, u16s({0, 3, 0, 255})),
         one<HorizontalPageBreaks>(), rec(0x001B, u16s({0})), 1},
        {"a margin of 9 bytes", rec(0x0029, fill(9)), block<PageSetup>(), {}, 1},
        {"SETUP of 36 bytes", rec(0x00A1, fill(36)), block<PageSetup>(), {}, 1},
        {"FOOTER with a byte after the text", rec(0x0015, cat(str8("x"), Bytes{0})), block<PageSetup>(), {}, 1},
        // A formula's records end with the data their tokens take; bytes
        // past it are no field.
        {"FORMULA with a byte after its tokens", formulaWith({0x1E, 1, 0}, Bytes{0xEE}), one<Formula>(),
         formulaWith({0x1E, 1, 0}), 1},
        {"FORMULA with 2 bytes after its array's values",
         formulaWith(kArrayToken, cat(arrayValues({1.5, 2.7}), Bytes{0xEE, 0xEE})), one<Formula>(),
         formulaWith(kArrayToken, arrayValues({1.5, 2.7})), 1},
        {"FORMULA whose PtgMemArea's rectangle comes before its array's values",
         formulaWith(kMemAreaTokens, cat(kMemAreaRectangle, arrayValues({3}))), one<Formula>(),
         formulaWith(kMemAreaTokens, cat(kMemAreaRectangle, arrayValues({3}))), 0},
        // The rectangles of a PtgMemArea after the last array's values
        // are a cache: cut short or missing, the record holds those that
        // are whole under the count that says so, and the bytes of a
        // rectangle cut short are passed over.
        {"FORMULA whose PtgMemArea has no rectangles after its tokens", formulaWith(kMemAreaSumTokens), one<Formula>(),
         formulaWith(kMemAreaSumTokens, u16s({0})), 0},
        {"FORMULA whose PtgMemArea's rectangle is cut", formulaWith(kMemAreaSumTokens, cutBy(kMemAreaRectangle, 1)),
         one<Formula>(), formulaWith(kMemAreaSumTokens, u16s({0})), 1},
        {"FORMULA whose PtgMemArea counts two rectangles and holds one",
         formulaWith(kMemAreaSumTokens, cat(u16s({2, 0, 1, 0, 1}), Bytes{9})), one<Formula>(),
         formulaWith(kMemAreaSumTokens, kMemAreaRectangle), 1},
        {"an ARRAY whose PtgMemArea has no rectangles after its tokens",
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kMemAreaSumTokens, {}))), formulaBlock(),
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kMemAreaSumTokens, u16s({0})))), 0},
        {"a SHRFMLA whose PtgMemArea's rectangle is cut",
         cat(formulaWith(kGroupOfC3), rec(0x04BC, sharedData(kMemAreaSumTokens, cutBy(kMemAreaRectangle, 3)))),
         formulaBlock(), cat(formulaWith(kGroupOfC3), rec(0x04BC, sharedData(kMemAreaSumTokens, u16s({0})))), 1},
        // (Of tokens that do not read, every byte after them is theirs.)
        {"FORMULA of a token no formula has", formulaWith({0xFF}, Bytes{0xEE}), one<Formula>(),
         formulaWith({0xFF}, Bytes{0xEE}), 0},
        {"an ARRAY with a byte after its array's values",
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, cat(arrayValues({1.5, 2.7}), Bytes{0xEE})))),
         formulaBlock(), cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, arrayValues({1.5, 2.7})))),
         1},
        {"an ARRAY whose values go on in a CONTINUE record",
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, Bytes{1, 0, 0, 1, 0, 0})),
             rec(0x003C, cat(fill(4, 0), Bytes{0xF8, 0x3F, 1}, f64b(2)))),
         formulaBlock(),
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, Bytes{1, 0, 0, 1, 0, 0})),
             rec(0x003C, cat(fill(4, 0), Bytes{0xF8, 0x3F, 1}, f64b(2)))),
         0},
        {"an ARRAY with a CONTINUE record after its values",
         cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, arrayValues({4}))), rec(0x003C, fill(3))),
         formulaBlock(), cat(formulaWith(kGroupOfC3), rec(0x0221, arrayData(kArrayToken, arrayValues({4})))), 1},
        {"a TABLE of 18 bytes", cat(formulaWith(kTableOfC3), rec(0x0236, fill(18))), formulaBlock(),
         cat(formulaWith(kTableOfC3), rec(0x0236, fill(16))), 1},
        {"a SHRFMLA with a byte after its array's values",
         cat(formulaWith(kGroupOfC3), rec(0x04BC, sharedData(kArrayToken, cat(arrayValues({7}), Bytes{0xEE})))),
         formulaBlock(), cat(formulaWith(kGroupOfC3), rec(0x04BC, sharedData(kArrayToken, arrayValues({7})))), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = runOn(c.input, c.run);
        EXPECT_EQ(o.error, "");
        // A block writes every record of its page setup or protection, not only the one read, so
        // its written bytes are not compared.
        if (!c.written.empty()) {
            EXPECT_EQ(o.bytes, c.written);
        }
        EXPECT_EQ(o.unread, 0u);
        // The count is of records, not bytes: SELECTION of 16 bytes passes over one byte and MULRK
        // with 3 extra bytes passes over three, and each counts 1.
        EXPECT_EQ(o.dropped, c.dropped);
    }
}

// A record never reads into the one after it, whatever its fields say.
TEST(SheetRecords, ReadersStopAtTheirRecord)
{
    // A BLANK of row 9, column 9 placed straight after each record, so a read past the record's
    // own length would find real bytes to take.
    Bytes next = rec(0x0201, u16s({9, 9, 9}));
    // Each record's fields ask for more than it holds: three merged ranges with room for one, an
    // INDEX of 15 bytes, a NOTE with no author after its four fields, a PANE of 4 and a COLINFO of
    // 6 bytes, and a FORMULA that counts 40 token bytes and has none.
    const std::vector<RoundTripCase> cases = {
        {"MERGECELLS", rec(0x00E5, u16s({3, 1, 1, 1, 1})), one<MergeCells>()},
        {"INDEX", rec(0x020B, fill(15)), one<Index>()},
        {"NOTE", rec(0x001C, u16s({1, 2, 0, 1})), one<Note>()},
        {"PANE", rec(0x0041, fill(4)), one<Pane>()},
        {"COLINFO", rec(0x007D, fill(6)), one<ColInfo>()},
        {"FORMULA", rec(0x0006, cat(u16s({1, 2, 15}), f64b(1), u16s({0}), u32b(0), u16s({40}))), one<Formula>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built here instead of through runOn, so that the exception is checked by its type rather
        // than by its message.
        BiffInput in(cat(c.input, next));
        BiffOutput out;
        // Must throw xlerror rather than read the BLANK's bytes or throw another type.
        EXPECT_THROW(c.run(in, out), xlerror);
    }
}

// ---- values -------------------------------------------------------------------

TEST(SheetRecords, RkValuesDecode)
{
    struct Case {
        const char* what;
        std::uint32_t rk;
        double expected;
    };
    // The low two bits are flags. Bit 1 marks a 30-bit signed integer in the upper bits and bit 0
    // a value divided by 100. So 10 (binary 1010) is the integer 2, 11 is 2 over 100, 0.02, and
    // 0x80000002 is the integer -536870912. With bit 1 clear, the 32 bits are the high word of a
    // double whose low word is 0.
    const std::vector<Case> cases = {
        {"high word of 1.0", highWord(1.0), 1.0},
        {"high word of 1.0 over 100", highWord(1.0) | 1, 0.01},
        {"integer 1", (1u << 2) | 2, 1.0},
        {"integer -1", 0xFFFFFFFCu | 2, -1.0},
        {"integer 2", 10, 2.0},
        {"integer 2 over 100", 11, 0.02},
        {"largest integer", 0x7FFFFFFCu | 2, 536870911.0},
        {"smallest integer", 0x80000000u | 2, -536870912.0},
        {"zero", 0, 0.0},
        {"high word of -2.5", highWord(-2.5), -2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_DOUBLE_EQ allows for the rounding of the division by 100.
        EXPECT_DOUBLE_EQ(rkToDouble(c.rk), c.expected);
    }
}

// doubleToRk takes a value only when its high word alone is its RK: the double's low word must be
// 0, and so must the two flag bits at the bottom of the high word. 1.0 comes back as its high word
// 0x3FF00000, and 0.1, which would be 10 over 100, is refused.
TEST(SheetRecords, NumbersThatFitTheRkFormBecomeRk)
{
    struct Case {
        double value;
        bool rk;
    };
    // 1048576.0 is 2 to the 20th, whose fraction bits are all 0. fromBits(0x3FF0000100000000) has
    // a zero low word but the lowest bit of its high word set, the bit that would read as division
    // by 100. denorm_min has its only set bit in the low word.
    const std::vector<Case> cases = {
        {1.0, true}, {1.5, true}, {-2.5, true}, {0.0, true}, {1048576.0, true},
        {0.1, false}, {1.0 / 3.0, false}, {123456.789, false}, {1e10, false},
        {fromBits(0x3FF0000100000000ull), false},  // low word 0, low bits of the high word set
        {std::numeric_limits<double>::denorm_min(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint32_t rk = 0;
        // ASSERT ends the test at the first wrong answer; rk is checked only for the values that
        // are taken.
        ASSERT_EQ(doubleToRk(c.value, rk), c.rk);
        if (c.rk) {
            // The RK written must read back to the exact value, not to a close one.
            EXPECT_EQ(rk, highWord(c.value));
            EXPECT_EQ(rkToDouble(rk), c.value);
        }
    }
}

TEST(SheetRecords, RunsExpandToSingleCells)
{
    // A MULRK of row 4 from column 2 with three XF and RK pairs and a last-column field of 99.
    // Then a MULBLANK of row 7 from column 254 with XFs 20 and 21 and a last-column field of 0.
    // The cells' columns follow from the first column and the number of entries, and neither
    // last-column field changes them.
    BiffInput in(cat(rec(0x00BD, cat(u16s({4, 2, 15}), u32b(highWord(1.0)), u16s({16}), u32b(10), u16s({17}),
                                    u32b(11), u16s({99}))),
                     rec(0x00BE, u16s({7, 254, 20, 21, 0}))));
    MulRk mulRk;
    RecordCursor c1 = in.next();
    mulRk.read(c1);
    // One RK per pair, at the first column plus its place: 2, 3 and 4. Their values are 1.0, the
    // integer 2 (RK 10) and 0.02 (RK 11).
    std::vector<RK> rks = mulRk.cells();
    ASSERT_EQ(rks.size(), 3u);
    struct Want {
        std::uint16_t col, xf;
        double value;
    };
    const Want want[] = {{2, 15, 1.0}, {3, 16, 2.0}, {4, 17, 0.02}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rks[i].row, 4);
        EXPECT_EQ(rks[i].col, want[i].col);
        EXPECT_EQ(rks[i].xf, want[i].xf);
        EXPECT_DOUBLE_EQ(rks[i].value(), want[i].value);
    }

    MulBlank mulBlank;
    RecordCursor c2 = in.next();
    mulBlank.read(c2);
    std::vector<Blank> blanks = mulBlank.cells();
    // Two cells, at columns 254 and 255; 255 is the last column that cells() accepts.
    ASSERT_EQ(blanks.size(), 2u);
    EXPECT_EQ(blanks[0].row, 7);
    EXPECT_EQ(blanks[0].col, 254);
    EXPECT_EQ(blanks[0].xf, 20);
    EXPECT_EQ(blanks[1].col, 255);
    EXPECT_EQ(blanks[1].xf, 21);
}

TEST(SheetRecords, RunsPastTheLastColumnAreRefused)
{
    struct Case {
        const char* what;
        Bytes input;
        bool blank;
    };
    // Each run reaches column 256 or starts past 255. From 255, two cells end at 256; from 65535,
    // one cell is already out of range; from 250, seven cells run to 256.
    const std::vector<Case> cases = {
        {"MULRK from column 255 with two cells",
         rec(0x00BD, cat(u16s({0, 255, 15}), u32b(0), u16s({15}), u32b(0), u16s({256}))), false},
        {"MULRK from column 65535", rec(0x00BD, cat(u16s({0, 65535, 15}), u32b(0), u16s({0}))), false},
        {"MULBLANK from column 250 with seven cells", rec(0x00BE, u16s({0, 250, 1, 1, 1, 1, 1, 1, 1, 256})), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BiffInput in(c.input);
        RecordCursor cur = in.next();
        // Either read or cells() may raise the error; the case needs only one of them to do so.
        try {
            if (c.blank) {
                MulBlank m;
                m.read(cur);
                m.cells();
            } else {
                MulRk m;
                m.read(cur);
                m.cells();
            }
            // Reached only if neither call threw.
            ADD_FAILURE() << "no error";
        } catch (const xlerror& e) {
            // Only xlerror is caught; any other exception escapes and fails the test.
            EXPECT_STREQ(e.what(), "col must be in range 0-255");
        }
    }
}

TEST(SheetRecords, FormulaResultKinds)
{
    struct Case {
        const char* what;
        std::array<std::uint8_t, 8> cached;
        FormulaResult kind;
    };
    // When the last two bytes are both 0xFF, the first byte gives the kind: 0 a string, 1 a
    // boolean, 2 an error, 3 the empty string, anything else Unknown. Otherwise the eight bytes
    // are a number, as with a last pair of 0xFF 0x7F.
    const std::vector<Case> cases = {
        {"number", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, FormulaResult::Number},
        {"number with 0xFFFF in one byte only", {0, 0, 0, 0, 0, 0, 0xFF, 0x7F}, FormulaResult::Number},
        {"string", {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, FormulaResult::String},
        {"boolean", {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}, FormulaResult::Boolean},
        {"error", {2, 0, 7, 0, 0, 0, 0xFF, 0xFF}, FormulaResult::Error},
        {"empty string, which no STRING record follows", {3, 0, 0, 0, 0, 0, 0xFF, 0xFF}, FormulaResult::String},
        {"unknown type", {4, 0, 0, 0, 0, 0, 0xFF, 0xFF}, FormulaResult::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Formula f;
        f.cached = c.cached;
        EXPECT_EQ(f.resultKind(), c.kind);
    }
    // The boolean or error value is the third byte, here 42 of an error result.
    Formula f;
    f.cached = {2, 0, 42, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(f.cachedValueByte(), 42);
}

TEST(SheetRecords, FormulaIsWrittenWithAlwaysCalculateSet)
{
    Bytes body = cat(u16s({1, 2, 15}), f64b(2), u16s({0x0008}), u32b(0), u16s({3}), Bytes{0x1E, 2, 0});
    Outcome o = runOn(rec(0x0006, body), one<Formula>());
    ASSERT_EQ(o.error, "");
    Bytes expected = body;
    // Offset 14 of the data is the flags word, past the row, column and XF (2 bytes each) and the
    // 8-byte cached value. 0x08 comes back as 0x09: the always-calculate bit is added and the
    // other bits are kept.
    expected[14] = 0x09;
    EXPECT_EQ(o.bytes, rec(0x0006, expected));
}

// ---- formula blocks -------------------------------------------------------------

Bytes formulaRec(std::array<std::uint8_t, 8> cached, const Bytes& tokens = {0x1E, 1, 0})
{
    // A FORMULA of B4 (row 3, column 1) with the flags 1. Its cached bytes decide whether a STRING
    // follows, and its default tokens are the integer token 0x1E with the value 1.
    return rec(0x0006, cat(u16s({3, 1, 15}), Bytes(cached.begin(), cached.end()), u16s({1}), u32b(0),
                           u16s({static_cast<std::uint16_t>(tokens.size())}), tokens));
}
// Type byte 0 with 0xFFFF at the end marks a string result, so the FORMULA is followed by its
// STRING.
const std::array<std::uint8_t, 8> kStringResult = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

TEST(SheetRecords, FormulaBlocksTakeTheirRecordsAndLeaveTheNext)
{
    // A BLANK after every block; reading must stop right before it, whatever the block held.
    const Bytes nextRecord = rec(0x0201, u16s({9, 9, 15}));
    struct Case {
        const char* what;
        Bytes block;
        bool shared;
        std::uint16_t following;
        bool hasString;
        std::u16string text;
    };
    // The text the read must give back from longString below.
    std::u16string longText(5000, u'\u0416');
    // 5000 16-bit characters: 4110 in the STRING record, the rest in a CONTINUE
    // with its own option byte.
    Bytes longString = cat(
        rec(0x0207, cat(u16s({5000}), Bytes{1}, [] {
                Bytes b;
                // 4110 two-byte characters: with the count and the option byte, 8223 bytes. That
                // is one short of 8224, since one more character would not fit whole.
                for (int i = 0; i < 4110; ++i) b.insert(b.end(), {0x16, 0x04});
                return b;
            }())),
        rec(0x003C, cat(Bytes{1}, [] {
                Bytes b;
                // The other 890 characters, after the CONTINUE's own option byte 1: 1781 bytes.
                for (int i = 0; i < 890; ++i) b.insert(b.end(), {0x16, 0x04});
                return b;
            }())));
    // In the shared case the token points at B4, the formula's own cell, and is followed by
    // SHRFMLA and then the STRING of the result. The array case's cached zeros are the number 0,
    // so an ARRAY follows and no STRING. `following` is 0x0221 only in the array case; the SHRFMLA
    // case shows through `shared` instead.
    const std::vector<Case> cases = {
        {"formula alone", formulaRec({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), false, 0, false, u""},
        {"string result", cat(formulaRec(kStringResult), rec(0x0207, str8("abc"))), false, 0, true, u"abc"},
        {"shared formula with string result",
         cat(formulaRec(kStringResult, {0x01, 3, 0, 1, 0}),
             rec(0x04BC, cat(u16s({3, 5}), Bytes{1, 1, 0, 3}, u16s({3}), Bytes{0x1E, 1, 0})),
             rec(0x0207, str16(u"\u00e9"))),
         true, 0, true, u"\u00e9"},
        {"array formula",
         cat(formulaRec({0, 0, 0, 0, 0, 0, 0, 0}),
             rec(0x0221, cat(u16s({3, 3}), Bytes{1, 1}, u16s({0}), u32b(0), u16s({3}), Bytes{0x1E, 1, 0}))),
         false, 0x0221, false, u""},
        {"string across CONTINUE", cat(formulaRec(kStringResult), longString), false, 0, true, longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes input = cat(c.block, nextRecord);
        BiffInput in(input);
        FormulaBlock b;
        RecordCursor first = in.next();
        b.read(in, first);
        EXPECT_EQ(b.shared, c.shared);
        EXPECT_EQ(b.following.id, c.following);
        EXPECT_EQ(b.hasString, c.hasString);
        EXPECT_TRUE(b.string.text == c.text);
        // The block ends exactly where the BLANK starts, so the position equals the block's size.
        EXPECT_EQ(in.position(), c.block.size());
        EXPECT_EQ(in.peekRecordId(), 0x0201);
        BiffOutput out;
        b.write(out);
        // Written back, the block must match what was read, without the BLANK.
        EXPECT_EQ(out.bytes(), c.block);
    }
}

TEST(SheetRecords, LongCachedStringsAreSplitWithAnOptionBytePerRecord)
{
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<std::size_t> lengths;  // of the STRING and its CONTINUE records
    };
    // 8221 8-bit characters, with the count and the option byte, fill 8224 bytes exactly. One more
    // character goes to a CONTINUE of two bytes: its option byte and the character. 10000 16-bit
    // characters split into 4110, 4111 and 1779: that is 3 + 8220, 1 + 8222 and 1 + 3558 bytes.
    const std::vector<Case> cases = {
        {"fits one record", std::u16string(8221, u'a'), {8224}},
        {"8-bit, one byte more", std::u16string(8222, u'a'), {8224, 2}},
        {"16-bit", std::u16string(10000, u'\u4e00'), {8223, 8223, 3559}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StringRecord s;
        s.text = c.text;
        BiffOutput out;
        s.write(out);
        const Bytes& b = out.bytes();
        std::vector<std::size_t> lengths;
        // Only the first record of the split is a STRING (0x0207); every later one is a CONTINUE
        // (0x003C).
        for (std::size_t p = 0; p + 4 <= b.size(); p += 4 + getU16(&b[p + 2])) {
            EXPECT_EQ(getU16(&b[p]), lengths.empty() ? 0x0207 : 0x003C);
            lengths.push_back(getU16(&b[p + 2]));
        }
        EXPECT_EQ(lengths, c.lengths);
        // The reader joins the pieces again through each CONTINUE's option byte. The STRING's
        // cursor covers them all, so the input is at its end afterwards.
        BiffInput in(b);
        StringRecord back;
        RecordCursor cur = in.next();
        back.read(cur);
        EXPECT_TRUE(back.text == c.text);
        EXPECT_TRUE(in.eof());
    }
}

// ---- settings -----------------------------------------------------------------

// The bytes of each record with its defaults. Those that the spreadsheet
// application's own files hold are held against those files in
// NewSheetDefaultsAreThoseOfTheApplicationsFiles; PHONETIC, the page setup
// and INDEX (with no rows) are this library's own.
TEST(SheetRecords, NewSheetSettingsWriteTheirDefaults)
{
    struct Case {
        const char* what;
        std::function<void(BiffOutput&)> write;
        Bytes expected;
    };
    // Sample defaults: CALCCOUNT 100, DEFCOLWIDTH 8, DEFAULTROWHEIGHT a zero option word and 255;
    // a default sheet protection writes nothing. The page setup writes empty HEADER and FOOTER
    // records of length 0, zero HCENTER and VCENTER, no margins, no PLS, and a SETUP of 34 bytes
    // whose options word is 6.
    const std::vector<Case> cases = {
        {"CALCMODE", [](BiffOutput& o) { test::sheetWord("CalcMode").write(o); }, rec(0x000D, u16s({1}))},
        {"CALCCOUNT", [](BiffOutput& o) { test::sheetWord("CalcCount").write(o); }, rec(0x000C, u16s({100}))},
        {"REFMODE", [](BiffOutput& o) { test::sheetWord("CalcRefMode").write(o); }, rec(0x000F, u16s({1}))},
        {"ITERATION", [](BiffOutput& o) { test::sheetWord("CalcIter").write(o); }, rec(0x0011, u16s({0}))},
        {"DELTA", [](BiffOutput& o) { CalcDelta().write(o); }, rec(0x0010, f64b(0.001))},
        {"SAVERECALC", [](BiffOutput& o) { test::sheetWord("CalcSaveRecalc").write(o); }, rec(0x005F, u16s({1}))},
        {"PRINTHEADERS", [](BiffOutput& o) { test::sheetWord("PrintRowCol").write(o); }, rec(0x002A, u16s({0}))},
        {"PRINTGRIDLINES", [](BiffOutput& o) { test::sheetWord("PrintGrid").write(o); }, rec(0x002B, u16s({0}))},
        {"GRIDSET", [](BiffOutput& o) { test::sheetWord("GridSet").write(o); }, rec(0x0082, u16s({1}))},
        {"GUTS", [](BiffOutput& o) { Guts().write(o); }, rec(0x0080, u16s({0, 0, 0, 0}))},
        {"DEFAULTROWHEIGHT", [](BiffOutput& o) { DefaultRowHeight().write(o); }, rec(0x0225, u16s({0, 255}))},
        {"WSBOOL", [](BiffOutput& o) { test::sheetWord("WsBool").write(o); }, rec(0x0081, u16s({0x04C1}))},
        {"DEFCOLWIDTH", [](BiffOutput& o) { DefColWidth().write(o); }, rec(0x0055, u16s({8}))},
        {"WINDOW2", [](BiffOutput& o) { Window2().write(o); },
         rec(0x023E, cat(u16s({0x00B6, 0, 0, 64, 0, 0, 0}), u32b(0)))},
        {"SELECTION", [](BiffOutput& o) { Selection().write(o); },
         rec(0x001D, cat(Bytes{3}, u16s({0, 0, 0, 1, 0, 0}), Bytes{0, 0}))},
        {"PHONETIC", [](BiffOutput& o) { PhoneticInfo().write(o); }, rec(0x00EF, u16s({0, 0x0037, 0}))},
        {"INDEX", [](BiffOutput& o) { Index().write(o); }, rec(0x020B, cat(u32b(0), u32b(0), u32b(3), u32b(0)))},
        {"DIMENSIONS", [](BiffOutput& o) { Dimensions().write(o); },
         rec(0x0200, cat(u32b(0), u32b(0), u16s({0, 0, 0})))},
        {"page setup", [](BiffOutput& o) { PageSetup(pool()).write(o); },
         cat(rec(0x0014, {}), rec(0x0015, {}), rec(0x0083, u16s({0})), rec(0x0084, u16s({0})),
             rec(0x00A1, cat(u16s({0, 100, 1, 1, 1, 6, 0, 0}), f64b(0.5), f64b(0.5), u16s({0}))))},
        {"protection", [](BiffOutput& o) { SheetProtection().write(o); }, {}},
    };
    // Each write goes to a fresh output, so the bytes compared are that record's alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BiffOutput out;
        c.write(out);
        EXPECT_EQ(out.bytes(), c.expected);
    }
}

// The defaults of a new sheet are what the spreadsheet application writes:
// the records of the blank book Office 365 saves, and the default row
// height of a 97-2003 book of Excel's. WINDOW2 is compared from its second
// field on: the book sets the selected bit of the active sheet.
TEST(SheetRecords, NewSheetDefaultsAreThoseOfTheApplicationsFiles)
{
    CELVO_REQUIRE_CORPUS();
    // RecordData maps a record id to that record's data without its header, as the comparison
    // below reads it.
    const test::RecordData blank = test::partRecords(test::applicationBlankBook(), 1);
    const test::RecordData classic = test::partRecords(test::applicationClassicBook(), 1);
    // The path of the book is printed when it yields no records.
    ASSERT_FALSE(blank.empty()) << test::applicationBlankBook();
    ASSERT_FALSE(classic.empty()) << test::applicationClassicBook();
    struct Case {
        const char* what;
        std::function<void(BiffOutput&)> write;
        // Refers to blank and classic, which live until the end of the test.
        const test::RecordData& theirs;
        // The number of data bytes skipped on both sides before comparing; 0 compares the whole
        // data.
        std::size_t from;
    };
    const std::vector<Case> cases = {
        {"CALCMODE", [](BiffOutput& o) { test::sheetWord("CalcMode").write(o); }, blank, 0},
        {"CALCCOUNT", [](BiffOutput& o) { test::sheetWord("CalcCount").write(o); }, blank, 0},
        {"REFMODE", [](BiffOutput& o) { test::sheetWord("CalcRefMode").write(o); }, blank, 0},
        {"ITERATION", [](BiffOutput& o) { test::sheetWord("CalcIter").write(o); }, blank, 0},
        {"DELTA", [](BiffOutput& o) { CalcDelta().write(o); }, blank, 0},
        {"SAVERECALC", [](BiffOutput& o) { test::sheetWord("CalcSaveRecalc").write(o); }, blank, 0},
        {"PRINTHEADERS", [](BiffOutput& o) { test::sheetWord("PrintRowCol").write(o); }, blank, 0},
        {"PRINTGRIDLINES", [](BiffOutput& o) { test::sheetWord("PrintGrid").write(o); }, blank, 0},
        {"GRIDSET", [](BiffOutput& o) { test::sheetWord("GridSet").write(o); }, blank, 0},
        {"GUTS", [](BiffOutput& o) { Guts().write(o); }, blank, 0},
        {"WSBOOL", [](BiffOutput& o) { test::sheetWord("WsBool").write(o); }, blank, 0},
        {"DEFCOLWIDTH", [](BiffOutput& o) { DefColWidth().write(o); }, blank, 0},
        {"DIMENSIONS", [](BiffOutput& o) { Dimensions().write(o); }, blank, 0},
        {"SELECTION", [](BiffOutput& o) { Selection().write(o); }, blank, 0},
        {"WINDOW2", [](BiffOutput& o) { Window2().write(o); }, blank, 2},
        {"DEFAULTROWHEIGHT", [](BiffOutput& o) { DefaultRowHeight().write(o); }, classic, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BiffOutput out;
        c.write(out);
        const Bytes& ours = out.bytes();
        ASSERT_GE(ours.size(), 4u);
        // Looked up by the id in the first two bytes of what was written.
        const auto found = c.theirs.find(getU16(ours.data()));
        ASSERT_NE(found, c.theirs.end()) << "the application's file has no such record";
        // The book's record must have at least `from` bytes, so the comparison below stays inside
        // its data.
        ASSERT_GE(found->second.size(), c.from);
        // Our data starts after the 4-byte header, theirs at 0, and both are shifted by `from`.
        // The lengths must agree too.
        EXPECT_EQ(Bytes(ours.begin() + 4 + static_cast<std::ptrdiff_t>(c.from), ours.end()),
                  Bytes(found->second.begin() + static_cast<std::ptrdiff_t>(c.from), found->second.end()));
    }
}

TEST(SheetRecords, BiffFiveLayoutsRead)
{
    {
        // A BIFF5 DIMENSIONS has 16-bit rows: first row 1, row bound 9, then columns 2 and 5,
        // eight bytes in all where BIFF8 has 14.
        BiffInput in(rec(0x0200, u16s({1, 9, 2, 5})));
        Dimensions d;
        d.biff5 = true;
        RecordCursor c = in.next();
        d.read(c);
        EXPECT_EQ(d.firstRow, 1u);
        EXPECT_EQ(d.rowBound, 9u);
        EXPECT_EQ(d.firstCol, 2);
        EXPECT_EQ(d.colBound, 5);
    }
    {
        // A BIFF5 WINDOW2 of 10 bytes: the options, the top row, the left column and a 32-bit
        // value.
        BiffInput in(rec(0x023E, cat(u16s({0x06B6, 4, 2}), u32b(0x12345678))));
        Window2 w;
        w.biff5 = true;
        RecordCursor c = in.next();
        w.read(c);
        EXPECT_EQ(w.options, 0x06B6);
        EXPECT_EQ(w.topRow, 4);
        EXPECT_EQ(w.leftCol, 2);
        // gridColor stays 64; it is not taken from the 32-bit value in the record.
        EXPECT_EQ(w.gridColor, 64);
    }
    {
        // A BIFF5 LABEL has no option byte: the count 3 is followed straight by the three
        // characters.
        BiffInput in(rec(0x0204, cat(u16s({1, 2, 15, 3}), Bytes{'a', 'b', 'c'})));
        Label l(pool());
        l.biff5 = true;
        RecordCursor c = in.next();
        l.read(c);
        EXPECT_TRUE(l.text.view() == u"abc");
    }
    {
        // A BIFF5 INDEX: a 32-bit field, two 16-bit row fields (0 and 5), the DEFCOLWIDTH position
        // 0x99 and one DBCELL position. rowBound keeps 3, the value a new Index writes.
        BiffInput in(rec(0x020B, cat(u32b(0), u16s({0, 5}), u32b(0x99), u32b(0x400))));
        Index x;
        x.biff5 = true;
        RecordCursor c = in.next();
        x.read(c);
        EXPECT_EQ(x.rowBound, 3u);  // the 16-bit row fields are not kept
        EXPECT_EQ(x.defColWidthPos, 0x99u);
        EXPECT_EQ(x.dbCellPos, std::vector<std::uint32_t>{0x400});
    }
    {
        // A BIFF5 NOTE of row 1, column 2 and a text length of 4 holds its characters right after
        // the three words; they are read into biff5Text.
        BiffInput in(rec(0x001C, cat(u16s({1, 2, 4}), Bytes{'n', 'o', 't', 'e'})));
        Note n(pool());
        n.biff5 = true;
        RecordCursor c = in.next();
        n.read(c);
        EXPECT_EQ(n.biff5Text, u"note");
    }
    {
        // A BIFF5 STRING: a 16-bit count and 8-bit characters with no option byte.
        BiffInput in(rec(0x0207, cat(u16s({2}), Bytes{'o', 'k'})));
        StringRecord str;
        str.biff5 = true;
        RecordCursor c = in.next();
        str.read(c);
        EXPECT_TRUE(str.text == u"ok");
    }
    {
        // A BIFF5 HEADER: a one-byte count, then the characters.
        BiffInput in(rec(0x0014, Bytes{2, 'h', 'i'}));
        PageSetup p(pool(), true);
        RecordCursor c = in.next();
        p.read(in, c);
        EXPECT_TRUE(p.header.text.view() == u"hi");
    }
}

TEST(SheetRecords, ReadingMarksOptionalRecordsPresent)
{
    struct Case {
        const char* what;
        Bytes input;
        std::function<bool(BiffInput&)> readPresent;
    };
    // Each case reads one record and checks the flag or entry that marks it as read. A PLS adds
    // one entry to pls. The margin record 0x0027 sets right.present, and left stays absent.
    const std::vector<Case> cases = {
        {"UNCALCED", rec(0x005E, u16s({0})),
         [](BiffInput& in) {
             Uncalced u;
             RecordCursor c = in.next();
             u.read(c);
             return u.present;
         }},
        {"PANE", rec(0x0041, cat(u16s({0, 3, 3, 0}), Bytes{2, 0})),
         [](BiffInput& in) {
             Pane p;
             RecordCursor c = in.next();
             p.read(c);
             return p.present;
         }},
        {"PLS", rec(0x004D, u16s({0})),
         [](BiffInput& in) {
             PageSetup p(pool());
             RecordCursor c = in.next();
             p.read(in, c);
             return p.pls.size() == 1;
         }},
        {"margin", rec(0x0027, f64b(0.5)),
         [](BiffInput& in) {
             PageSetup p(pool());
             RecordCursor c = in.next();
             p.read(in, c);
             return p.right.present && !p.left.present;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BiffInput in(c.input);
        EXPECT_TRUE(c.readPresent(in));
    }
    // A new object has none of these marked as read.
    EXPECT_FALSE(Uncalced().present);
    EXPECT_FALSE(Pane().present);
    EXPECT_TRUE(PageSetup(pool()).pls.empty());
}

TEST(SheetRecords, ZoomFromScl)
{
    struct Case {
        std::uint16_t num, den;
        int zoom;
        bool written;
    };
    // zoom() gives the ratio as a percent, and 100 when the denominator is 0: 3/4 gives 75 and
    // 200/200 gives 100. needsWriting() is false for 100/100 and 200/200 but true for 5/0, whose
    // zoom still reads 100.
    const std::vector<Case> cases = {
        {100, 100, 100, false}, {3, 4, 75, true}, {150, 100, 150, true}, {200, 200, 100, false},
        {5, 0, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        Scl s;
        s.numerator = c.num;
        s.denominator = c.den;
        EXPECT_EQ(s.zoom(), c.zoom);
        EXPECT_EQ(s.needsWriting(), c.written);
    }
    Scl s;
    // setZoom keeps 100 as the denominator, so 150 is stored as 150/100.
    s.setZoom(150);
    EXPECT_EQ(s.numerator, 150);
    EXPECT_EQ(s.denominator, 100);
}

TEST(SheetRecords, PageBreaksAreWrittenSorted)
{
    VerticalPageBreaks v;
    for (std::uint16_t col : {9, 3, 5}) v.entries.push_back({col, 0, 65535});
    BiffOutput out;
    v.write(out);
    // Entries come out in order of their first field, 3, 5 and 9, after the count 3, each as three
    // 16-bit values.
    EXPECT_EQ(out.bytes(), rec(0x001A, u16s({3, 3, 0, 65535, 5, 0, 65535, 9, 0, 65535})));

    HorizontalPageBreaks h;
    h.entries = {{4, 10, 20}, {4, 0, 9}, {2, 0, 255}};
    BiffOutput out2;
    h.write(out2);
    // Entries on the same row, 4, are ordered by their second field: 0 before 10.
    EXPECT_EQ(out2.bytes(), rec(0x001B, u16s({3, 2, 0, 255, 4, 0, 9, 4, 10, 20})));
    // An empty list needs no record.
    EXPECT_FALSE(HorizontalPageBreaks().needsWriting());
}

TEST(SheetRecords, ColumnEntriesExpandAndCollapse)
{
    ColInfo three;
    three.firstCol = 3;
    three.lastCol = 5;
    three.width = 3000;
    three.xf = 16;
    three.options = 1;
    // One entry per column, each with the run's width, XF and options.
    std::vector<ColInfo> e = three.expand();
    ASSERT_EQ(e.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i].firstCol, 3 + i);
        EXPECT_EQ(e[i].lastCol, 3 + i);
        EXPECT_EQ(e[i].width, 3000);
        EXPECT_EQ(e[i].xf, 16);
        EXPECT_EQ(e[i].options, 1);
    }
    ColInfo wide = three;
    wide.firstCol = 250;
    wide.lastCol = 65535;
    // Columns past 255 are left out: 250 to 65535 gives 250 to 255, six entries.
    EXPECT_EQ(wide.expand().size(), 6u);
    ColInfo backwards = three;
    backwards.firstCol = 6;
    backwards.lastCol = 5;
    // A first column past the last gives no entries.
    EXPECT_TRUE(backwards.expand().empty());

    struct Col {
        std::uint16_t col, width, xf;
    };
    struct Span {
        std::uint16_t first, last, width;
    };
    struct Case {
        const char* what;
        std::vector<Col> cols;
        std::vector<Span> runs;
    };
    // collapseColumns sorts by column and joins neighbours of equal width and XF: columns 4, 2 and
    // 3 of width 10 become 2 to 4, and column 5 of width 20 stays alone. Of two entries for column
    // 2, the first (width 10) is kept and joins column 3, and the width 30 is dropped.
    const std::vector<Case> cases = {
        {"adjacent equal columns share a record", {{4, 10, 0}, {2, 10, 0}, {3, 10, 0}, {5, 20, 0}},
         {{2, 4, 10}, {5, 5, 20}}},
        {"a gap starts a new record", {{2, 10, 0}, {4, 10, 0}}, {{2, 2, 10}, {4, 4, 10}}},
        {"another format starts a new record", {{2, 10, 0}, {3, 10, 1}}, {{2, 2, 10}, {3, 3, 10}}},
        {"the first entry of a column counts", {{2, 10, 0}, {2, 30, 0}, {3, 10, 0}}, {{2, 3, 10}}},
        {"no columns", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ColInfo> cols;
        for (const auto& x : c.cols) {
            ColInfo ci;
            ci.firstCol = ci.lastCol = x.col;
            ci.width = x.width;
            ci.xf = x.xf;
            cols.push_back(ci);
        }
        // Each input entry covers one column, with its options left at the default.
        std::vector<ColInfo> runs = collapseColumns(cols);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].firstCol, c.runs[i].first);
            EXPECT_EQ(runs[i].lastCol, c.runs[i].last);
            EXPECT_EQ(runs[i].width, c.runs[i].width);
        }
    }
}

TEST(SheetRecords, DimensionsWidenWithEachCell)
{
    struct Step {
        std::uint32_t row;
        std::uint16_t col;
        std::uint32_t firstRow, rowBound;
        std::uint16_t firstCol, colBound;
    };
    // Each step adds one cell. The bounds are one past the last row and column, so a cell at row
    // 5, column 3 gives rows 5 to 6 and columns 3 to 4. The last cell, row 65535 and column 255,
    // gives bounds 65536 and 256, which needs a row bound wider than 16 bits.
    const std::vector<Step> steps = {
        {5, 3, 5, 6, 3, 4},
        {2, 7, 2, 6, 3, 8},
        {9, 0, 2, 10, 0, 8},
        {65535, 255, 2, 65536, 0, 256},
    };
    Dimensions d;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.row) + "," + std::to_string(s.col));
        d.include(s.row, s.col);
        EXPECT_EQ(d.firstRow, s.firstRow);
        EXPECT_EQ(d.rowBound, s.rowBound);
        EXPECT_EQ(d.firstCol, s.firstCol);
        EXPECT_EQ(d.colBound, s.colBound);
    }
}

// ---- limits of the format on writing ---------------------------------------------------

std::vector<std::size_t> recordLengths(const Bytes& b, std::vector<std::uint16_t>* ids = nullptr)
{
    // Walks the headers of written bytes and returns each record's data length, and each record's
    // id when ids is given.
    std::vector<std::size_t> lengths;
    // Stops when fewer than 4 bytes remain for a header.
    for (std::size_t p = 0; p + 4 <= b.size(); p += 4 + getU16(&b[p + 2])) {
        if (ids) ids->push_back(getU16(&b[p]));
        lengths.push_back(getU16(&b[p + 2]));
    }
    return lengths;
}

TEST(SheetRecords, MergedRangesAreSplitAt1026PerRecord)
{
    struct Case {
        std::size_t ranges;
        std::vector<std::size_t> lengths;
    };
    // Each range is 8 bytes after a 2-byte count, so a full record of 1026 ranges is 2 + 8 * 1026
    // = 8210 bytes. 1027 ranges leave one range for a second record of 10 bytes. 3000 give two
    // full records and one of 948 ranges. No ranges still give one record, with count 0.
    const std::vector<Case> cases = {
        {0, {2}},
        {1, {10}},
        {1026, {8210}},
        {1027, {8210, 10}},
        {3000, {8210, 8210, 2 + 8 * 948}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ranges);
        MergeCells m;
        for (std::size_t i = 0; i < c.ranges; ++i) {
            // 3000 fits in 16 bits. Each range is row r, columns 0 to 1, so the order read back
            // can be checked.
            auto r = static_cast<std::uint16_t>(i);
            m.ranges.push_back({r, r, 0, 1});
        }
        BiffOutput out;
        m.write(out);
        std::vector<std::uint16_t> ids;
        EXPECT_EQ(recordLengths(out.bytes(), &ids), c.lengths);
        for (auto id : ids) EXPECT_EQ(id, 0x00E5);
        // Reading the records back gives the ranges in order.
        BiffInput in(out.bytes());
        // The ranges of all the split records, joined in the order of the records.
        std::vector<CellRange16> back;
        while (!in.eof()) {
            MergeCells part;
            RecordCursor cur = in.next();
            part.read(cur);
            back.insert(back.end(), part.ranges.begin(), part.ranges.end());
        }
        // Read one by one and joined, the records give back the same ranges in the same order.
        EXPECT_TRUE(back == m.ranges);
    }
}

TEST(SheetRecords, HeaderAndFooterTextIsLimitedTo255Characters)
{
    struct Case {
        std::size_t chars;
        bool accepted;
    };
    // 255 characters is the longest text accepted. Past that, assign throws, for 256 as for 70000,
    // more than a 16-bit count can hold.
    for (const auto& c : std::vector<Case>{{0, true}, {1, true}, {255, true}, {256, false}, {70000, false}}) {
        SCOPED_TRACE(c.chars);
        Header h(pool());
        std::u16string text(c.chars, u'\u00e9');
        if (c.accepted) {
            h.assign(text);
            BiffOutput out;
            h.write(out);
            // The é characters are written two bytes each: the count, the option byte and 2 *
            // chars, so 513 bytes for 255. An empty text writes a HEADER of length 0.
            EXPECT_EQ(recordLengths(out.bytes()), std::vector<std::size_t>{c.chars ? 3 + 2 * c.chars : 0});
        } else {
            try {
                h.assign(text);
                ADD_FAILURE() << "accepted";
            } catch (const xlerror& e) {
                // The refusal comes from assign, before anything is written.
                EXPECT_STREQ(e.what(), "string is too long");
            }
        }
    }
}

TEST(SheetRecords, RecordsLongerThanTheFormatAllowsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(BiffOutput&)> write;
    };
    // Each object holds more than one record can. 1400 page-break entries of six bytes are 8400
    // bytes on their own, and a FORMULA with 8300 token bytes is past 8224 before its fixed
    // fields.
    const std::vector<Case> cases = {
        {"SELECTION", [](BiffOutput& o) {
             Selection s;
             s.refs.resize(1400);
             s.write(o);
         }},
        {"page breaks", [](BiffOutput& o) {
             HorizontalPageBreaks h;
             h.entries.resize(1400);
             h.write(o);
         }},
        {"PHONETIC", [](BiffOutput& o) {
             PhoneticInfo p;
             p.ranges.resize(1100);
             p.write(o);
         }},
        {"FORMULA", [](BiffOutput& o) {
             Formula f;
             f.tokens.resize(8300);
             f.write(o);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BiffOutput out;
        EXPECT_THROW(c.write(out), xlerror);
        // Whatever was written before the throw keeps every record within 8224 data bytes.
        for (std::size_t len : recordLengths(out.bytes())) EXPECT_LE(len, 8224u);
    }
    // A LABEL of a text too long for one record (one read from a file,
    // where it went on in CONTINUE records) goes on in CONTINUE records,
    // each within the limit and opened by the option byte of its
    // characters.
    Label l(pool());
    // 4200 characters, none above 0x7F, still written two bytes each, as the lengths below show.
    l.text.assign(std::u16string(4200, u'x').c_str(), pool());
    BiffOutput out;
    l.write(out);
    std::vector<std::uint16_t> ids;
    // The LABEL holds 6 bytes of cell fields, the count, the option byte and 4107 characters: 9 +
    // 8214 = 8223. The CONTINUE holds the other 93 characters after its own option byte: 187
    // bytes.
    EXPECT_EQ(recordLengths(out.bytes(), &ids), (std::vector<std::size_t>{8223, 1 + 2 * (4200 - 4107)}));
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x0204, 0x003C}));
    // The first data byte of the CONTINUE, past the LABEL's 4 + 8223 bytes and the CONTINUE's own
    // header, is the option byte 1.
    EXPECT_EQ(out.bytes()[4 + 8223 + 4], 1);
}

// ---- page setup and protection blocks -------------------------------------------------

TEST(SheetRecords, PageSetupRunStopsAtTheFirstForeignRecord)
{
    Bytes run = cat(rec(0x0014, str8("head")), rec(0x0015, str8("foot")), rec(0x0026, f64b(0.25)),
                    rec(0x00A1, cat(u16s({9, 80, 1, 2, 3, 0x0000, 0, 0}), f64b(0.3), f64b(0.4), u16s({1}))));
    Bytes input = cat(run, rec(0x0055, u16s({8})));
    BiffInput in(input);
    PageSetup p(pool());
    RecordCursor first = in.next();
    p.read(in, first);
    // The DEFCOLWIDTH after the run is not taken; the position stops at its header.
    EXPECT_EQ(in.position(), run.size());
    EXPECT_EQ(in.peekRecordId(), 0x0055);
    EXPECT_TRUE(p.header.text.view() == u"head");
    EXPECT_TRUE(p.footer.text.view() == u"foot");
    EXPECT_TRUE(p.left.present);
    EXPECT_DOUBLE_EQ(p.left.value, 0.25);
    EXPECT_FALSE(p.right.present);
    // A margin that was not read keeps its default: 0.75 on the right and 1.0 at the top.
    EXPECT_DOUBLE_EQ(p.right.value, 0.75);
    EXPECT_DOUBLE_EQ(p.top.value, 1.0);
    EXPECT_EQ(p.paper(), 9);
    EXPECT_EQ(p.printZoom(), 80);
    // The SETUP holds paper 9, scale 80, start page 1, fit 2 by 3 and options 0. With those
    // options, paper and zoom are reported as stored, and the sheet is landscape.
    EXPECT_TRUE(p.landscape());
    EXPECT_EQ(p.setup.fitWidth, 2);
    EXPECT_EQ(p.setup.fitHeight, 3);
}

TEST(SheetRecords, PrinterSettingsGoOnInContinueRecords)
{
    struct Case {
        std::size_t dataBytes;
        std::vector<std::size_t> lengths;
    };
    // The PLS data is a 2-byte environment and then the printer bytes. 0 bytes give 2; 8222 give a
    // full 8224; one more moves a byte to a CONTINUE. 20000 bytes, 20002 with the environment,
    // become 8224, 8224 and 3554.
    const std::vector<Case> cases = {
        {0, {2}},
        {8222, {8224}},
        {8223, {8224, 1}},
        {20000, {8224, 8224, 3554}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataBytes);
        PageSetup p(pool());
        Pls& pls = p.pls.emplace_back();
        pls.environment = 1;
        // The filler changes from byte to byte, so a piece joined in the wrong place shows in the
        // comparison.
        for (std::size_t i = 0; i < c.dataBytes; ++i) pls.data.push_back(static_cast<std::uint8_t>(i * 7));
        BiffOutput out;
        p.write(out);
        std::vector<std::uint16_t> ids;
        std::vector<std::size_t> lengths = recordLengths(out.bytes(), &ids);
        // HEADER, FOOTER, HCENTER, VCENTER, PLS and its CONTINUE records, SETUP.
        ASSERT_EQ(ids.size(), 5 + c.lengths.size());
        // The page setup writes HEADER, FOOTER, HCENTER and VCENTER first, so PLS is the fifth
        // record and its CONTINUE records follow it.
        EXPECT_EQ(ids[4], 0x004D);
        for (std::size_t i = 1; i < c.lengths.size(); ++i) EXPECT_EQ(ids[4 + i], 0x003C);
        // The lengths of PLS and its CONTINUE records, without the four records before them and
        // the SETUP after.
        EXPECT_EQ(std::vector<std::size_t>(lengths.begin() + 4, lengths.end() - 1), c.lengths);

        BiffInput in(out.bytes());
        PageSetup back(pool());
        RecordCursor first = in.next();
        // Reading joins the CONTINUE records again into one PLS entry with the same data.
        back.read(in, first);
        EXPECT_TRUE(in.eof());
        ASSERT_EQ(back.pls.size(), 1u);
        EXPECT_EQ(back.pls[0].environment, 1);
        EXPECT_EQ(back.pls[0].data, pls.data);
    }
}

TEST(SheetRecords, PrintSettingsFollowTheNoPrinterSettingsBit)
{
    PageSetup p(pool());
    EXPECT_EQ(p.paper(), 0);
    EXPECT_EQ(p.printZoom(), 100);
    EXPECT_FALSE(p.landscape());
    p.setup.paperSize = 5;
    // The default options carry the no-printer-settings bit, so paper() reports 0 even with
    // paperSize set to 5. printZoom() and landscape() likewise report 100 and portrait.
    EXPECT_EQ(p.paper(), 0);

    struct Case {
        const char* what;
        std::function<void(PageSetup&)> change;
        int paper, zoom;
        bool landscape;
    };
    // Each setter clears that bit; the value set is then reported, and the other two keep their
    // defaults.
    const std::vector<Case> cases = {
        {"paper 9", [](PageSetup& s) { s.setPaper(9); }, 9, 100, false},
        {"zoom 75", [](PageSetup& s) { s.setPrintZoom(75); }, 0, 75, false},
        {"landscape", [](PageSetup& s) { s.setLandscape(true); }, 0, 100, true},
        {"portrait", [](PageSetup& s) { s.setLandscape(false); }, 0, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageSetup s(pool());
        c.change(s);
        EXPECT_EQ(s.setup.options & celvo::Setup::kNoPrinterSettings, 0);
        EXPECT_EQ(s.paper(), c.paper);
        EXPECT_EQ(s.printZoom(), c.zoom);
        EXPECT_EQ(s.landscape(), c.landscape);
    }
}

TEST(SheetRecords, SetMarginWritesTheMarginRecord)
{
    PageSetup p(pool());
    p.left.value = 0.75;
    p.left.present = true;
    BiffOutput out;
    p.write(out);
    std::vector<std::uint16_t> ids;
    recordLengths(out.bytes(), &ids);
    // A margin is written only when present, after VCENTER and before SETUP. With no PLS entries,
    // no PLS is written.
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x0014, 0x0015, 0x0083, 0x0084, 0x0026, 0x00A1}));
}

TEST(SheetRecords, ProtectionRunAndSwitch)
{
    Bytes run = cat(rec(0x0012, u16s({1})), rec(0x0013, u16s({0x83AF})));
    BiffInput in(cat(run, rec(0x0055, u16s({8}))));
    SheetProtection p;
    RecordCursor first = in.next();
    p.read(in, first);
    // The run is PROTECT and PASSWORD; reading stops before the DEFCOLWIDTH after them.
    EXPECT_EQ(in.position(), run.size());
    EXPECT_TRUE(p.isProtected());
    EXPECT_TRUE(p.hasPassword);
    EXPECT_FALSE(p.hasObjProtect);

    struct Case {
        const char* what;
        bool present;
        std::uint16_t flag;
        bool arg;
        bool presentAfter;
        bool protectedAfter;
    };
    // hasProtect says whether a PROTECT record exists, and protect.value holds its flag. Switching
    // off a sheet without PROTECT adds no record, switching on adds one, and switching off a
    // protected sheet keeps the record with its flag cleared.
    const std::vector<Case> cases = {
        {"off on a sheet without PROTECT", false, 0, false, false, false},
        {"on on a sheet without PROTECT", false, 0, true, true, true},
        {"off on a protected sheet", true, 1, false, true, false},
        {"on on an unprotected sheet with PROTECT", true, 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SheetProtection s;
        s.hasProtect = c.present;
        s.protect.value = c.flag;
        s.setProtected(c.arg);
        EXPECT_EQ(s.hasProtect, c.presentAfter);
        EXPECT_EQ(s.isProtected(), c.protectedAfter);
        BiffOutput out;
        s.write(out);
        // With no other protection record set, the sheet writes bytes exactly when it has a
        // PROTECT record.
        EXPECT_EQ(out.bytes().empty(), !c.presentAfter);
    }
}

}  // namespace
}  // namespace celvo
