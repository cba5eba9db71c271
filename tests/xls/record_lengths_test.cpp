// One rule for the length of every record the engine reads: a record is read
// as far as its fields go. Made one and two bytes longer, each kind loads
// with the load's one warning naming it, and the book reads and saves as it
// did; made one byte shorter, it is refused, naming it. A load that says
// "ok" (or warns) leaves no formula cell whose formula does not read. The
// kinds are a table over a book the engine writes (with the records it does
// not write added by hand), each kind at its first record in the stream. The
// records a formula cell takes beside its FORMULA (ARRAY, TABLE, SHRFMLA,
// STRING) stand in a book whose formulas read them, and the fields of a
// formula's tokens run on into the data its tokens take (an array
// constant's values), so that one byte less cuts that data. A BIFF5 book
// (which the engine reads and does not save) takes the rule as a BIFF8
// book does, its formulas' data in the layouts of its version.
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "book_test_util.h"
#include "celvo/ISheetT.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "xls/compound_document.h"

namespace celvo {
namespace {

using test::Bytes;
using test::cat;
using test::rec;
using test::word;

// What a record one or two bytes longer than its fields does.
enum class Longer {
    Dropped,  // the bytes are passed over with the warning; the book reads and saves as before
    Read,     // the record's last field runs to its end, so the bytes are its own (see why)
};
// What a record one byte shorter than its fields does.
enum class Shorter {
    Refused,   // refused, naming the record
    Accepted,  // its last field is optional: the shorter record is its short form (see why)
    NoFields,  // a record of no data has nothing to cut
};

struct Kind {
    std::uint16_t id;
    const char* name;  // as the load's messages name it
    bool inSheet;      // a record of the sheet "S1", or of the workbook globals
    Longer longer;
    Shorter shorter;
    const char* why;   // for a kind that is not Dropped and Refused
    Bytes added;       // records added to the stream when the engine does not write the kind
    // The record a refusal names, where it is another: a record that a
    // record before it takes (a link's EXTERNSHEET) is named by that one.
    const char* refusedAs = nullptr;
    // The record of the kind that `added` holds is the one cut, though the
    // book holds records of the kind before it.
    bool ownRecord = false;
};

Bytes latin(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A cell's place and cell format.
Bytes cellAt(unsigned row, unsigned col) { return cat(word(row), word(col), word(15)); }
Bytes f64(double v)
{
    ByteWriter w;
    w.f64(v);
    return w.buffer();
}
// A FORMULA record: the cell, its cached number, options, tokens and the
// data its tokens take.
Bytes formulaAt(unsigned row, unsigned col, std::uint16_t options, const Bytes& tokens, const Bytes& data = {})
{
    return rec(0x0006, cat(cellAt(row, col), f64(0), word(options), Bytes(4, 0),
                           word(static_cast<unsigned>(tokens.size())), tokens, data));
}
// The token of an array constant, and the values it takes after the tokens
// (one row of numbers).
const Bytes kArrayToken{0x40, 0, 0, 0, 0, 0, 0, 0};
Bytes arrayValues(std::initializer_list<double> values)
{
    Bytes out = cat(Bytes{static_cast<std::uint8_t>(values.size() - 1)}, word(0));
    for (double v : values) out = cat(out, Bytes{1}, f64(v));
    return out;
}
// The token that stands for a shared or array formula (or a data table's)
// whose first cell is (row, col).
Bytes groupRef(std::uint8_t id, unsigned row, unsigned col) { return cat(Bytes{id}, word(row), word(col)); }

// The cell (row, col) of a BIFF5 book: its place and cell format 0.
Bytes cellAt5(unsigned row, unsigned col) { return cat(word(row), word(col), word(0)); }
// A FORMULA record of a BIFF5 book, as formulaAt.
Bytes formulaAt5(unsigned row, unsigned col, std::uint16_t options, const Bytes& tokens, const Bytes& data = {})
{
    return rec(0x0006, cat(cellAt5(row, col), f64(0), word(options), Bytes(4, 0),
                           word(static_cast<unsigned>(tokens.size())), tokens, data));
}
// The values of an array constant of one row of numbers in the BIFF5
// layout, which counts the columns and rows as they are.
Bytes arrayValues5(std::initializer_list<double> values)
{
    Bytes out = cat(Bytes{static_cast<std::uint8_t>(values.size())}, word(1));
    for (double v : values) out = cat(out, Bytes{1}, f64(v));
    return out;
}

// The kinds of record of a BIFF5 book whose fields run on into the data of
// an array constant, each in a sheet "S1" that holds them all.
const std::vector<Kind>& biff5Kinds()
{
    // A PtgMemArea over $A$1:$B$2 (a BIFF5 area token), a sum of the area
    // and an array constant; its data: the rectangle (of 6 bytes in BIFF5),
    // then the constant's values.
    static const Bytes memAreaSum = cat(Bytes{0x26, 0, 0, 0, 0, 7, 0}, Bytes{0x25, 0, 0, 1, 0, 0, 1}, kArrayToken,
                                        Bytes{0x22, 2, 4, 0});
    static const Bytes rectangle = cat(word(1), word(0), word(1), Bytes{0, 1});
    static const std::vector<Kind> table = {
        // ERROR.TYPE({1,2,3}), as in a real book of Excel 95's.
        {0x0006, "Formula", true, Longer::Dropped, Shorter::Refused, "",
         formulaAt5(0, 0, 0, cat(kArrayToken, Bytes{0x41, 0x05, 0x01}), arrayValues5({1, 2, 3})), nullptr, true},
        // The shared formula SUM({7,8}) of A2 and B2.
        {0x04BC, "ShrFmla", true, Longer::Dropped, Shorter::Refused, "",
         cat(formulaAt5(1, 0, 8, groupRef(0x01, 1, 0)),
             rec(0x04BC, cat(word(1), word(1), Bytes{0, 1, 0, 2}, word(12), kArrayToken, Bytes{0x22, 1, 4, 0},
                             arrayValues5({7, 8}))),
             formulaAt5(1, 1, 8, groupRef(0x01, 1, 0))),
         nullptr, true},
        // The array formula SUM($A$1:$B$2;{1.5,2.5}) over A3:B3.
        {0x0221, "Array", true, Longer::Dropped, Shorter::Refused, "",
         cat(formulaAt5(2, 0, 0, groupRef(0x01, 2, 0)),
             rec(0x0221, cat(word(2), word(2), Bytes{0, 1}, word(0), Bytes(4, 0),
                             word(static_cast<unsigned>(memAreaSum.size())), memAreaSum, rectangle,
                             arrayValues5({1.5, 2.5}))),
             formulaAt5(2, 1, 0, groupRef(0x01, 2, 0))),
         nullptr, true},
    };
    return table;
}

// What the formulas of biff5Kinds read.
const char* const kBiff5Formulas = "0 0 0 ERROR.TYPE({1,2,3})\n"
                                   "0 1 0 SUM({7,8})\n"
                                   "0 1 1 SUM({7,8})\n"
                                   "0 2 0 SUM($A$1:$B$2;{1.5,2.5})\n"
                                   "0 2 1 SUM($A$1:$B$2;{1.5,2.5})\n";

// Every kind of record the engine reads.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> table = {
        // The workbook globals.
        {0x0809, "Bof", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00E1, "InterfaceHdr", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00C1, "Mms", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00E2, "InterfaceEnd", false, Longer::Dropped, Shorter::NoFields, "", {}},
        {0x005C, "WriteAccess", false, Longer::Dropped, Shorter::Accepted,
         "its user name is read as far as the record goes (within its 112 bytes)", {}},
        {0x0042, "CodePage", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0161, "DSF", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x013D, "RRTabId", false, Longer::Read, Shorter::Accepted,
         "its sheet ids run to its end: two bytes more or fewer are one id more or fewer", {}},
        {0x009C, "BuiltInFnGroupCount", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0019, "WinProtect", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0012, "Protect", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0013, "Password", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x01AF, "Prot4Rev", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x01BC, "Prot4RevPass", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x003D, "Window1", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0040, "Backup", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x008D, "HideObj", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0022, "Date1904", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x000E, "CalcPrecision", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x01B7, "RefreshAll", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00DA, "BookBool", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0031, "Font", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x041E, "Format", false, Longer::Dropped, Shorter::Accepted,
         "its text is the characters the record holds, as the applications read it (a govdocs book's FORMAT "
         "counts one character past its record)", {}},
        {0x00E0, "XF", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0293, "Style", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0092, "Palette", false, Longer::Dropped, Shorter::Refused, "", rec(0x0092, cat(word(1), Bytes{1, 2, 3, 0}))},
        {0x0160, "UsesELFs", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0085, "BoundSheet8", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x008C, "Country", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0017, "ExternSheet", false, Longer::Dropped, Shorter::Refused, "", {}, "SupBook"},
        // The name Rate of the link to x.xls, which a formula of S1 reads
        // (everyKindStream adds both).
        {0x0023, "ExternName", false, Longer::Read, Shorter::Refused,
         "bytes past its name are the name's formula, or the values of a DDE link, carried as read", {}},
        {0x0018, "Lbl", false, Longer::Read, Shorter::Refused,
         "bytes past its formula are the name's further texts (menu, description, help), kept with it", {}},
        {0x00FC, "SST", false, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00FF, "ExtSST", false, Longer::Dropped, Shorter::Accepted,
         "its buckets of 8 bytes run to its end: a bucket cut short is one fewer and bytes past them",
         rec(0x00FF, cat(word(8), Bytes(8, 0)))},
        {0x01C1, "RecalcId", false, Longer::Dropped, Shorter::Refused, "",
         rec(0x01C1, {0xC1, 1, 0, 0, 0x10, 0x27, 0, 0})},
        {0x0863, "BookExt", false, Longer::Dropped, Shorter::Refused, "",
         rec(0x0863, cat(Bytes{0x63, 8, 0, 0}, Bytes(8, 0), Bytes{20, 0, 0, 0}, Bytes(4, 0)))},
        {0x01C0, "Excel9File", false, Longer::Dropped, Shorter::NoFields, "", rec(0x01C0, {})},
        // The sheet.
        {0x0809, "Bof", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x005E, "Uncalced", true, Longer::Dropped, Shorter::Refused, "", rec(0x005E, {0, 0})},
        {0x020B, "Index", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x000D, "CalcMode", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x000C, "CalcCount", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x000F, "CalcRefMode", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0011, "CalcIter", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0010, "CalcDelta", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x005F, "CalcSaveRecalc", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x002A, "PrintRowCol", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x002B, "PrintGrid", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0082, "GridSet", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0080, "Guts", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0225, "DefaultRowHeight", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0081, "WsBool", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x001B, "HorizontalPageBreaks", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x001A, "VerticalPageBreaks", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0014, "Header", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0015, "Footer", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0083, "HCenter", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0084, "VCenter", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0026, "Margin", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00A1, "Setup", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00DD, "ScenProtect", true, Longer::Dropped, Shorter::Refused, "", rec(0x00DD, {1, 0})},
        {0x0063, "ObjProtect", true, Longer::Dropped, Shorter::Refused, "", rec(0x0063, {1, 0})},
        {0x0055, "DefColWidth", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x007D, "ColInfo", true, Longer::Dropped, Shorter::Accepted,
         "a record of 11 bytes is its short form, with a reserved field of one byte", {}},
        {0x0200, "Dimensions", true, Longer::Dropped, Shorter::Accepted,
         "its last field is reserved and optional: a byte of it is a byte past the fields", {}},
        {0x0208, "Row", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0201, "Blank", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0203, "Number", true, Longer::Dropped, Shorter::Refused, "", rec(0x0203, cat(cellAt(25, 0), f64(0.1)))},
        {0x0204, "Label", true, Longer::Dropped, Shorter::Refused, "",
         rec(0x0204, cat(cellAt(20, 0), word(3), Bytes{0}, latin("abc")))},
        {0x00D6, "RString", true, Longer::Read, Shorter::Accepted,
         "its run list runs to its end: bytes more or fewer make a run cut short, which the load drops with its "
         "warning",
         rec(0x00D6, cat(cellAt(20, 1), word(2), Bytes{0}, latin("ab"), word(1), word(1), word(0)))},
        {0x0205, "BoolErr", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x027E, "RK", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00FD, "LabelSst", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0006, "Formula", true, Longer::Dropped, Shorter::Refused, "", {}},
        // A formula whose array constant's values follow its tokens: the
        // values are its last field.
        {0x0006, "Formula", true, Longer::Dropped, Shorter::Refused, "",
         formulaAt(27, 0, 0, cat(kArrayToken, Bytes{0x22, 1, 4, 0}), arrayValues({1.5, 2.7})), nullptr, true},
        {0x0406, "Formula", true, Longer::Dropped, Shorter::Refused, "",
         rec(0x0406, cat(cellAt(21, 0), f64(3), word(0), Bytes(4, 0), word(3), Bytes{0x1E, 3, 0}))},
        {0x0207, "String", true, Longer::Dropped, Shorter::Refused, "",
         cat(rec(0x0006, cat(cellAt(22, 0), Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, word(0), Bytes(4, 0), word(4),
                             Bytes{0x17, 1, 0, 'x'})),
             rec(0x0207, cat(word(1), Bytes{0}, latin("x"))))},
        // The shared formula {7} of A27 and B27.
        {0x04BC, "ShrFmla", true, Longer::Dropped, Shorter::Refused, "",
         cat(formulaAt(26, 0, 8, groupRef(0x01, 26, 0)),
             rec(0x04BC, cat(word(26), word(26), Bytes{0, 1, 0, 2}, word(8), kArrayToken, arrayValues({7}))),
             formulaAt(26, 1, 8, groupRef(0x01, 26, 0)))},
        // The array formula {1.5,2.7,3.3,4.9,0} over A29:E29.
        {0x0221, "Array", true, Longer::Dropped, Shorter::Refused, "",
         cat(formulaAt(28, 0, 0, groupRef(0x01, 28, 0)),
             rec(0x0221, cat(word(28), word(28), Bytes{0, 4}, word(0), Bytes(4, 0), word(8), kArrayToken,
                             arrayValues({1.5, 2.7, 3.3, 4.9, 0}))),
             formulaAt(28, 1, 0, groupRef(0x01, 28, 0)), formulaAt(28, 2, 0, groupRef(0x01, 28, 0)),
             formulaAt(28, 3, 0, groupRef(0x01, 28, 0)), formulaAt(28, 4, 0, groupRef(0x01, 28, 0)))},
        // A data table of one cell, A30: its range, options and input cells.
        {0x0236, "Table", true, Longer::Dropped, Shorter::Refused, "",
         cat(formulaAt(29, 0, 0, groupRef(0x02, 29, 0)),
             rec(0x0236, cat(word(29), word(29), Bytes{0, 0}, word(0), word(0), word(1), word(0), word(1))))},
        {0x00BD, "MulRk", true, Longer::Dropped, Shorter::Refused, "",
         rec(0x00BD, cat(word(23), word(0), word(15), Bytes{0, 0, 0xF0, 0x3F}, word(15), Bytes{0, 0, 0, 0x40},
                         word(1)))},
        {0x00BE, "MulBlank", true, Longer::Dropped, Shorter::Refused, "",
         rec(0x00BE, cat(word(24), word(0), word(15), word(15), word(15), word(2)))},
        {0x00D7, "DBCell", true, Longer::Read, Shorter::Accepted,
         "its cell offsets run to its end: two bytes more or fewer are one offset more or fewer (not written back)",
         rec(0x00D7, cat(Bytes{1, 0, 0, 0}, word(2), word(4)))},
        {0x023E, "Window2", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00A0, "Scl", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x0041, "Pane", true, Longer::Dropped, Shorter::Accepted,
         "its last field is a reserved byte that some writers leave out", {}},
        {0x001D, "Selection", true, Longer::Dropped, Shorter::Refused, "",
         rec(0x001D, cat(Bytes{3}, word(0), word(0), word(0), word(1), word(0), word(0), Bytes{0, 0}))},
        {0x00E5, "MergeCells", true, Longer::Dropped, Shorter::Refused, "", {}},
        {0x00EF, "PhoneticInfo", true, Longer::Dropped, Shorter::Refused, "", {}},
    };
    return table;
}

// A record of a workbook stream: its offset, id and length.
struct Record {
    std::size_t at;
    std::uint16_t id;
    std::size_t length;
};

std::vector<Record> recordsOf(const Bytes& stream)
{
    std::vector<Record> out;
    for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + getU16(&stream[at + 2]))
        out.push_back({at, getU16(&stream[at]), getU16(&stream[at + 2])});
    return out;
}

// The stream with `bytes` put at `at` (a record start), the sheet entries'
// offsets past it moved along.
Bytes insertAt(const Bytes& stream, std::size_t at, const Bytes& bytes)
{
    Bytes out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end());
    for (const Record& r : recordsOf(out))
        if (r.id == 0x0085 && getU32(&out[r.at + 4]) > at)
            putU32(&out[r.at + 4], getU32(&out[r.at + 4]) + static_cast<std::uint32_t>(bytes.size()));
    return out;
}

// The stream with the record at `r` given `delta` bytes more (0xEE each) or
// fewer at its end.
Bytes resized(const Bytes& stream, const Record& r, int delta)
{
    Bytes out = stream;
    const std::size_t end = r.at + 4 + r.length;
    if (delta > 0) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(end), static_cast<std::size_t>(delta), 0xEE);
    } else {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(end) - 1);
    }
    putU16(&out[r.at + 2], static_cast<std::uint16_t>(static_cast<int>(r.length) + delta));
    for (const Record& e : recordsOf(out))
        if (e.id == 0x0085 && getU32(&out[e.at + 4]) > r.at)
            putU32(&out[e.at + 4], static_cast<std::uint32_t>(static_cast<int>(getU32(&out[e.at + 4])) + delta));
    return out;
}

// The stream with `size` bytes at `at` (a record start) replaced by
// `bytes`, the sheet entries' offsets past them moved along.
Bytes replacedAt(const Bytes& stream, std::size_t at, std::size_t size, const Bytes& bytes)
{
    Bytes out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at + size), stream.end());
    for (const Record& r : recordsOf(out))
        if (r.id == 0x0085 && getU32(&out[r.at + 4]) > at)
            putU32(&out[r.at + 4], static_cast<std::uint32_t>(getU32(&out[r.at + 4]) + bytes.size() - size));
    return out;
}

// The stream with a link to another workbook, x.xls (of the sheet S), and
// its name Rate, after the EXTERNSHEET of the book's own link, which gets an
// entry for it; a formula of S1 (A31) names Rate through that entry. The
// engine writes no such link.
Bytes withExternalLink(const Bytes& stream)
{
    for (const Record& r : recordsOf(stream)) {
        if (r.id == 0x000A) break;  // the globals end
        if (r.id != 0x0017) continue;
        const unsigned entries = getU16(&stream[r.at + 4]);
        const Bytes data(stream.begin() + static_cast<std::ptrdiff_t>(r.at + 6),
                         stream.begin() + static_cast<std::ptrdiff_t>(r.at + 4 + r.length));
        const Bytes link = cat(rec(0x0017, cat(word(entries + 1), data, word(1), word(0xFFFE), word(0xFFFE))),
                               rec(0x01AE, cat(word(1), word(6), Bytes{0, 1}, latin("x.xls"), word(1), Bytes{0},
                                               latin("S"))),
                               rec(0x0023, cat(word(0), word(0), word(0), Bytes{4, 0}, latin("Rate"))));
        Bytes out = replacedAt(stream, r.at, 4 + r.length, link);
        std::size_t eofs = 0;
        for (const Record& e : recordsOf(out))
            if (e.id == 0x000A && ++eofs == 2)
                return replacedAt(out, e.at, 0, formulaAt(30, 0, 0, cat(Bytes{0x59}, word(entries), word(1), word(0))));
    }
    ADD_FAILURE() << "the book's globals hold no EXTERNSHEET";
    return stream;
}

// A book that writes most kinds: two sheets, cells of every type, a
// formula on the other sheet, names, merged cells, columns, rows, page
// setup, breaks, panes, zoom and protection; then a link to another
// workbook whose name a formula reads, and the kinds it does not write,
// added by hand.
Bytes everyKindStream()
{
    test::BookHolder book;
    ISheetT* s = book->addSheet(u"S1", nullptr);
    book->addSheet(u"S2", nullptr);
    s->writeNumber(0, 0, 1.5, nullptr);
    s->writeNumber(0, 1, 2, nullptr);
    s->writeString(1, 0, u"text", nullptr);
    s->writeBool(1, 1, true, nullptr);
    s->writeBlank(2, 0, book->addFormat(nullptr));
    s->writeFormula(3, 0, u"A1+S2!B2", nullptr);
    s->setColumn(2, 3, 20, nullptr, false);
    s->setRow(4, 30, nullptr, false);
    s->setMerge(5, 6, 0, 1);
    s->setHorizontalPageBreak(8, true);
    s->setVerticalPageBreak(3, true);
    s->split(2, 1);
    s->setZoom(150);
    s->setHeader(u"head", 0.4);
    s->setFooter(u"foot", 0.4);
    s->setHorizontalCentered(true);
    s->setMarginLeft(1.25);
    s->setPrintArea(0, 3, 0, 2);
    s->setNamedRange(u"Named", 0, 1, 0, 1);
    s->setProtected(true);
    s->groupRows(10, 12, false);
    book->addCustomNumFormat(u"0.000");
    Bytes stream = withExternalLink(test::streamOf(test::saveToBytes(book.book)));
    // The kinds the engine does not write go before the EOF of the first
    // sheet, or of the globals.
    std::set<std::uint16_t> present;
    for (const Record& r : recordsOf(stream)) present.insert(r.id);
    Bytes inGlobals, inSheet;
    for (const Kind& k : kinds())
        if (!present.count(k.id) || k.ownRecord)
            (k.inSheet ? inSheet : inGlobals) = cat(k.inSheet ? inSheet : inGlobals, k.added);
    std::size_t eofs[2] = {0, 0};
    int seen = 0;
    for (const Record& r : recordsOf(stream))
        if (r.id == 0x000A && seen < 2) eofs[seen++] = r.at;
    if (seen < 2) {
        ADD_FAILURE() << "the book's globals and first sheet end with no EOF";
        return stream;
    }
    return insertAt(insertAt(stream, eofs[1], inSheet), eofs[0], inGlobals);
}

// The workbook stream of a BIFF5 book (Excel 5.0 and 95) of one sheet
// "S1" holding the records of biff5Kinds, in code page 1252.
Bytes biff5Stream()
{
    const Bytes font = cat(word(200), word(0), word(0x7FFF), word(400), word(0), Bytes{0, 0, 0, 0, 5}, latin("Arial"));
    const auto globals = [&font](std::size_t sheetAt) {
        const auto at = static_cast<std::uint32_t>(sheetAt);
        return cat(rec(0x0809, {0, 5, 5, 0, 0, 0, 0, 0}), rec(0x0042, word(1252)), rec(0x0031, font),
                   rec(0x0085, cat(word(at & 0xFFFF), word(at >> 16), Bytes{0, 0, 2}, latin("S1"))), rec(0x000A, {}));
    };
    Bytes cells;
    for (const Kind& k : biff5Kinds()) cells = cat(cells, k.added);
    return cat(globals(globals(0).size()), rec(0x0809, {0, 5, 0x10, 0, 0, 0, 0, 0}), cells, rec(0x000A, {}));
}

// The first record of the kind, in the globals or in the first sheet (of
// a kind with a record of its own, the first inside its added records).
const Record* firstOf(const std::vector<Record>& records, const Kind& k, const Bytes& stream)
{
    std::size_t from = 0;
    if (k.ownRecord) {
        const auto at = std::search(stream.begin(), stream.end(), k.added.begin(), k.added.end());
        if (at == stream.end()) return nullptr;
        from = static_cast<std::size_t>(at - stream.begin());
    }
    int bofs = 0;
    for (const Record& r : records) {
        if (r.id == 0x0809) ++bofs;
        if (r.at >= from && r.id == k.id && (k.inSheet ? bofs == 2 : bofs == 1)) return &r;
    }
    return nullptr;
}

struct Loaded {
    bool ok = false;
    std::string message;
    Bytes saved;  // (none of a BIFF5 book, which is not saved)
    // The first formula cell whose formula does not read, and why (a cell
    // of a data table, which has no formula text, aside).
    std::string unread;
    // Each formula cell's sheet, row, column and formula, a line each.
    std::string formulas;
};

Loaded load(const Bytes& stream, bool biff5)
{
    Loaded out;
    test::BookHolder book;
    out.ok = test::loadBytes(book.book, test::xlsFile(stream));
    out.message = book->errorMessage();
    if (!out.ok) return out;
    for (int i = 0; i < book->sheetCount(); ++i) {
        ISheetT* sheet = book->sheet(i);
        for (int row = sheet->firstRow(); row < sheet->lastRow(); ++row)
            for (int col = sheet->firstColumn(); col < sheet->lastColumn(); ++col) {
                if (!sheet->isFormula(row, col)) continue;
                const std::string at = std::to_string(i) + " " + std::to_string(row) + " " + std::to_string(col);
                if (const char16_t* text = sheet->readFormula(row, col, nullptr)) {
                    out.formulas += at + " " + utf16ToUtf8(text) + "\n";
                    continue;
                }
                const std::string why = book->errorMessage();
                if (why == "can't print formula: a cell of a data table has no formula text") continue;
                if (out.unread.empty()) out.unread = at + ": " + why;
            }
    }
    if (biff5) {
        const char* data = nullptr;
        unsigned size = 0;
        EXPECT_FALSE(book->saveToMemory(&data, &size)) << "a BIFF5 book is not saved";
    } else {
        out.saved = test::saveToBytes(book.book);
    }
    return out;
}

// Each kind of the table, at its first record in the stream, made longer
// and shorter. A book that reads as before saves as before (BIFF8) and
// reads each formula as before.
void judgeKinds(const Bytes& stream, const std::vector<Kind>& table, bool biff5)
{
    const std::vector<Record> records = recordsOf(stream);
    const Loaded base = load(stream, biff5);
    ASSERT_TRUE(base.ok) << base.message;
    ASSERT_EQ(base.message, "ok");
    EXPECT_EQ(base.unread, "");
    if (biff5) {
        EXPECT_EQ(base.formulas, kBiff5Formulas);
    }
    for (const Kind& k : table) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.id) + (k.ownRecord ? " (its own record)" : ""));
        const Record* r = firstOf(records, k, stream);
        if (!r) {
            ADD_FAILURE() << "the book holds no record of the kind";
            continue;
        }
        const std::string where = k.inSheet ? "of sheet \"S1\"" : "of the workbook globals";
        for (int more : {1, 2}) {
            SCOPED_TRACE(std::to_string(more) + " bytes longer");
            const Loaded longer = load(resized(stream, *r, more), biff5);
            EXPECT_EQ(longer.unread, "");
            if (k.longer == Longer::Read) {
                // The bytes are the record's own (why): it loads, reading them.
                EXPECT_TRUE(longer.ok) << longer.message << " (" << k.why << ")";
                continue;
            }
            ASSERT_TRUE(longer.ok) << longer.message;
            EXPECT_EQ(longer.message,
                      "warning: the bytes past the fields of record " + std::string(k.name) + " " + where + " are dropped");
            EXPECT_TRUE(longer.saved == base.saved) << "the book reads and saves as before";
            EXPECT_EQ(longer.formulas, base.formulas);
        }
        if (k.shorter == Shorter::NoFields) continue;
        const Loaded shorter = load(resized(stream, *r, -1), biff5);
        if (k.shorter == Shorter::Accepted) {
            EXPECT_TRUE(shorter.ok) << shorter.message << " (" << k.why << ")";
            EXPECT_EQ(shorter.unread, "");
            continue;
        }
        EXPECT_FALSE(shorter.ok) << "one byte shorter than its fields"
                                 << (shorter.unread.empty() ? "" : "; a formula does not read: " + shorter.unread);
        EXPECT_NE(shorter.message.find("(record " + std::string(k.refusedAs ? k.refusedAs : k.name) + " at "),
                  std::string::npos)
            << shorter.message;
        EXPECT_NE(shorter.message.find(where + ")"), std::string::npos) << shorter.message;
    }
}

TEST(RecordLengths, EveryKindReadsItsFieldsAndDropsTheBytesPastThem)
{
    judgeKinds(everyKindStream(), kinds(), false);
}

// A BIFF5 book's FORMULA, SHRFMLA and ARRAY holding array constants, whose
// columns and rows it counts as they are.
TEST(RecordLengths, Biff5KindsReadTheirFieldsAndDropTheBytesPastThem)
{
    judgeKinds(biff5Stream(), biff5Kinds(), true);
}

}  // namespace
}  // namespace celvo
