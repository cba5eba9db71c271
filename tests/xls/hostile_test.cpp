// Hostile .xls workbooks of our own making, as one table: each is refused
// with a message that says what is wrong and where (the record, the sheet,
// the cell), and a failed load leaves the book as it was; the sound forms of
// the same shapes load with every sheet holding its own cells. The books
// are written record by record here, so that offsets, lengths and indexes
// can be forged.
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "xls/book.h"
#include "book_cells.h"
#include "book_test_util.h"
#include "xls/sheet.h"
#include "sheet_test_util.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::cat;
using test::f64le;
using test::rec;
using test::u16s;
using test::u32le;

// ---- the parts of a small book ----------------------------------------------

const Bytes kGlobalsBof = rec(0x0809, cat(u16s({0x0600, 0x0005, 0x18D3, 0x07CD}), u32le(0xC1), u32le(6)));

// A text as BOUNDSHEET and FONT hold it: an 8-bit count, the option byte,
// 8-bit characters.
Bytes shortText(const std::string& s)
{
    return cat(Bytes{static_cast<std::uint8_t>(s.size()), 0}, Bytes(s.begin(), s.end()));
}

// A text as FORMAT and the string table hold it: a 16-bit count.
Bytes text(const std::string& s)
{
    return cat(u16s({static_cast<std::uint16_t>(s.size())}), Bytes{0}, Bytes(s.begin(), s.end()));
}

const Bytes kFont = rec(0x0031, cat(u16s({200, 0, 0x7FFF, 400, 0}), Bytes{0, 0, 0, 0}, shortText("Arial")));
const Bytes kFormat = rec(0x041E, cat(u16s({164}), text("0.0")));
// A sheet's drawing (its container and FDG: the drawing id, 1, and its
// counts) whose object is cut short.
const Bytes kCutDrawing = cat(rec(0x00EC, cat(u16s({0xF, 0xF002}), u32le(16), u16s({0x10, 0xF008}), u32le(8), u32le(2),
                                              u32le(0x401))),
                              rec(0x005D, Bytes(8, 0)));

// n XF records: the first 15 of styles, the others of cells.
Bytes xfs(std::size_t n)
{
    Bytes out;
    out.reserve(n * 24);
    for (std::size_t i = 0; i < n; ++i) {
        const Bytes xf = cat(u16s({0, 0, static_cast<std::uint16_t>(i < 15 ? 0xFFF5 : 1)}), Bytes{0x20, 0, 0, 0},
                             u32le(0), u32le(0), u16s({0x20C0}));
        const Bytes r = rec(0x00E0, xf);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

Bytes sst(const std::vector<std::string>& strings)
{
    Bytes data = cat(u32le(static_cast<std::uint32_t>(strings.size())), u32le(static_cast<std::uint32_t>(strings.size())));
    for (const std::string& s : strings) data = cat(data, text(s));
    return rec(0x00FC, data);
}

// The record with its length field made `by` bytes longer than its data.
Bytes slipped(Bytes record, int by)
{
    putU16(record.data() + 2, static_cast<std::uint16_t>(getU16(record.data() + 2) + by));
    return record;
}

Bytes labelSst(std::uint16_t row, std::uint16_t col, std::uint32_t index)
{
    return rec(0x00FD, cat(u16s({row, col, 15}), u32le(index)));
}

Bytes number(std::uint16_t row, std::uint16_t col, double value, std::uint16_t xf = 15)
{
    return rec(0x0203, cat(u16s({row, col, xf}), f64le(value)));
}

// The first sheet: A1 "one" (read by the record loop), A2 1.5, B1 "two"
// (read straight from the stream's bytes, after another plain cell); the
// index of B1 or A1 may be given.
Bytes firstSheet(std::uint32_t b1 = 1, std::uint32_t a1 = 0, const Bytes& more = {})
{
    return cat(test::kWorksheetBof, labelSst(0, 0, a1), number(1, 0, 1.5), labelSst(0, 1, b1), more, test::kEof);
}

Bytes secondSheet() { return cat(test::kWorksheetBof, labelSst(0, 0, 1), test::kEof); }

// A record the sheet keeps as it is, its data going on in two CONTINUE
// records; the first of them holds what looks like a sheet of its own (a
// worksheet BOF and an EOF), 4 bytes into its data.
const Bytes kFakeSheet = cat(test::kWorksheetBof, test::kEof);
const Bytes kContinued = cat(rec(0x0862, Bytes(6, 0)), rec(0x003C, cat(u32le(0), kFakeSheet)), rec(0x003C, Bytes(4, 0)));
// Where the fake BOF lies in the first sheet's substream that holds
// kContinued, and where the first CONTINUE record starts.
std::size_t fakeSheetAt() { return firstSheet().size() - test::kEof.size() + 10 + 4 + 4; }
std::size_t continueAt() { return firstSheet().size() - test::kEof.size() + 10; }

// A drawing whose one shape is a chart, its substream embedded after the
// shape's OBJ record, as the applications write a chart on a worksheet.
const Bytes kChartBof = rec(0x0809, cat(u16s({0x0600, 0x0020, 0x18D3, 0x07CD}), u32le(1), u32le(6)));
// With `cut`, the chart's shape holds its FSP short of its flags: the FSP
// is read for the spid it holds and written whole, and the shape keeps its
// chart.
Bytes embeddedChart(bool cut = false)
{
    auto oa = [](unsigned verInst, unsigned type, const Bytes& content) {
        return cat(u16s({static_cast<std::uint16_t>(verInst), static_cast<std::uint16_t>(type)}),
                   u32le(static_cast<std::uint32_t>(content.size())), content);
    };
    const Bytes patriarch = oa(0xF, 0xF004, cat(oa(1, 0xF009, Bytes(16, 0)), oa(2, 0xF00A, cat(u32le(0x400), u32le(5)))));
    const Bytes shape = oa(0xF, 0xF004, cat(oa(0x52, 0xF00A, cut ? u32le(0x401) : cat(u32le(0x401), u32le(0xA00))),
                                            oa(0, 0xF011, {})));
    const Bytes dg = oa(0xF, 0xF002, cat(oa(0x10, 0xF008, cat(u32le(2), u32le(0x401))),
                                         oa(0xF, 0xF003, cat(patriarch, shape))));
    const Bytes obj = rec(0x005D, cat(u16s({0x15, 0x12, 5, 1, 0x6011}), Bytes(12, 0), Bytes(4, 0)));
    return cat(rec(0x00EC, dg), obj, kChartBof, rec(0x1001, u16s({1})), test::kEof);
}
// Where the chart's BOF lies in the first sheet's substream that holds it.
std::size_t chartAt()
{
    const Bytes chart = embeddedChart();
    return firstSheet().size() - test::kEof.size() + chart.size() - kChartBof.size() - 6 - test::kEof.size();
}

// A book: the globals (BOF, `head`, the sheet entries, `tail`, EOF), then
// the sheets' substreams. Each entry names its sheet's BOF unless `aim`
// changes the offsets; it is given where each substream starts.
struct Shape {
    Bytes head = cat(kFont, kFormat, xfs(16));
    std::vector<std::pair<std::string, Bytes>> sheets = {{"First", firstSheet()}, {"Second", secondSheet()}};
    Bytes tail = sst({"one", "two"});
    bool entries = true;
    Bytes entryExtra;  // bytes after each entry's name
    std::function<void(std::vector<std::uint32_t>& offsets, const std::vector<std::uint32_t>& sheetAt)> aim;
};

Bytes entriesOf(const Shape& s, const std::vector<std::uint32_t>& offsets)
{
    Bytes out;
    if (!s.entries) return out;
    for (std::size_t i = 0; i < s.sheets.size(); ++i)
        out = cat(out, rec(0x0085, cat(u32le(offsets[i]), Bytes{0, 0}, shortText(s.sheets[i].first), s.entryExtra)));
    return out;
}

// Where each sheet's substream starts in the stream of the shape.
std::vector<std::uint32_t> sheetOffsets(const Shape& s)
{
    std::size_t at = kGlobalsBof.size() + s.head.size() + entriesOf(s, std::vector<std::uint32_t>(s.sheets.size())).size() +
                     s.tail.size() + test::kEof.size();
    std::vector<std::uint32_t> out;
    for (const auto& sheet : s.sheets) {
        out.push_back(static_cast<std::uint32_t>(at));
        at += sheet.second.size();
    }
    return out;
}

// Records the globals keep as they are, `total` bytes of them in all (0, or
// 4 and more).
Bytes keptRecords(std::size_t total)
{
    Bytes out;
    while (total > 0) {
        std::size_t piece = std::min<std::size_t>(total, 8004);
        if (total - piece > 0 && total - piece < 4) piece -= 4;
        out = cat(out, rec(0x0862, Bytes(piece - 4, 0)));
        total -= piece;
    }
    return out;
}

// Globals holding `record` with its length run 9 bytes past its data, the
// sheet entries right after it: the reader takes the first entry's header
// and 5 bytes of its data as the rest of the record, and reads a record
// header inside the entry (from its sheet type, the name's count, option
// byte and first character). The records after the string table make the
// globals as long as that header's length says, so that the false record
// ends just before the globals' EOF: the entries are read as part of it,
// and the globals seem to give no sheet.
Shape slippedBefore(const Bytes& record, const Bytes& others)
{
    Shape s;
    s.head = cat(others, slipped(record, 9));
    const Bytes entries = entriesOf(s, {0, 0});
    const std::size_t falseHeader = kGlobalsBof.size() + s.head.size() + 9;
    const std::size_t falseEnd = falseHeader + 4 + getU16(entries.data() + 9 + 2);
    const std::size_t globals = kGlobalsBof.size() + s.head.size() + entries.size() + s.tail.size();
    if (falseEnd < globals + 4) throw std::logic_error("the false record ends before the string table");
    s.tail = cat(s.tail, keptRecords(falseEnd - globals));
    return s;
}

Bytes fileOf(const Shape& s)
{
    const std::vector<std::uint32_t> sheetAt = sheetOffsets(s);
    std::vector<std::uint32_t> offsets = sheetAt;
    if (s.aim) s.aim(offsets, sheetAt);
    Bytes stream = cat(kGlobalsBof, s.head, entriesOf(s, offsets), s.tail, test::kEof);
    for (const auto& sheet : s.sheets) stream = cat(stream, sheet.second);
    return test::xlsFile(stream);
}

// The file of the usual shape with a change.
Bytes changed(const std::function<void(Shape&)>& change)
{
    Shape s;
    change(s);
    return fileOf(s);
}

// The shape with the sheets given and every entry aimed by `aim`.
Shape aimed(std::function<void(std::vector<std::uint32_t>&, const std::vector<std::uint32_t>&)> aim,
            Bytes first = firstSheet())
{
    Shape s;
    s.sheets[0].second = std::move(first);
    s.aim = std::move(aim);
    return s;
}

// ---- what a loaded book must read ---------------------------------------------

// The cells of the book, sheet by sheet.
std::string cellsOf(IBookT& book)
{
    std::string out;
    for (int i = 0; i < book.sheetCount(); ++i) {
        ISheetT* sheet = book.sheet(i);
        out += utf16ToUtf8(u16(sheet->name())) + ":";
        for (int row = sheet->firstRow(); row < sheet->lastRow(); ++row)
            for (int col = sheet->firstColumn(); col < sheet->lastColumn(); ++col) {
                const int type = sheet->cellType(row, col);
                if (type == CELLTYPE_EMPTY) continue;
                out += " " + utf16ToUtf8(u16(sheet->rowColToCellReference(row, col, true, true))) + "=";
                if (type == CELLTYPE_STRING) {
                    const char16_t* t = sheet->readString(row, col, nullptr);
                    out += t ? utf16ToUtf8(u16(t)) : "(unreadable)";
                } else if (type == CELLTYPE_NUMBER) {
                    out += std::to_string(sheet->readNumber(row, col, nullptr));
                }
            }
        out += ";";
    }
    return out;
}

// "" when the book reads `cells`, saves, and reads the same after a load
// of what it saved.
std::string readsAndSaves(BookImplT& book, const std::string& cells)
{
    if (cellsOf(book) != cells) return "reads " + cellsOf(book);
    const char* data = nullptr;
    unsigned size = 0;
    if (!book.saveToMemory(&data, &size)) return std::string("not saved: ") + book.errorMessage();
    test::BookHolder again;
    if (!again->loadFromMemory(data, size)) return std::string("saved book refused: ") + again->errorMessage();
    if (test::bookText(*again.book) != test::bookText(book)) return "reads otherwise after a save: " + cellsOf(*again.book);
    return "";
}

// "0x" and the offset in upper-case hexadecimal digits, as refusals give
// it.
std::string hex(std::size_t offset)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%zX", offset);
    return text;
}

const std::string kCells = "First: A1=one B1=two A2=1.500000;Second: A1=two;";

struct HostileCase {
    std::string what;
    std::function<Bytes()> make;
    std::string refusal;  // the whole message; "" for a book that loads
    std::string cells;    // what a book that loads reads
    std::string loaded = "ok";  // the message of a book that loads
};

// A CALCDELTA of 16 bytes, as LibreOffice has written it: its bytes past
// the number are dropped, and the load warns of them.
const Bytes kLongCalcDelta = rec(0x0010, cat(f64le(0.001), Bytes(8, 0)));

TEST(XlsHostile, BooksAreRefusedWithAMessageOrReadSoundly)
{
    const std::vector<std::uint32_t> at = sheetOffsets(Shape());
    // The usual shape with a third entry whose sheet has no substream.
    auto threeEntries = [] {
        Shape s;
        s.sheets.push_back({"Third", Bytes{}});
        return s;
    };
    const std::vector<std::uint32_t> atOfThree = sheetOffsets(threeEntries());
    auto pastTheTable = [](const std::string& index, const std::string& cell, int strings) {
        return "shared string index " + index + " is past the table of " + std::to_string(strings) +
               " strings (record LabelSst at cell " + cell + " of sheet \"First\")";
    };
    const std::vector<HostileCase> cases = {
        {"the book itself", [] { return fileOf(Shape()); }, "", kCells},

        // A string cell names an entry of the string table, whichever way
        // the cell is read.
        {"string index just past the table, read by the record loop",
         [] { return fileOf(aimed(nullptr, firstSheet(1, 2))); }, pastTheTable("2", "A1", 2), ""},
        {"string index just past the table, read straight from the stream's bytes",
         [] { return fileOf(aimed(nullptr, firstSheet(2))); }, pastTheTable("2", "B1", 2), ""},
        {"string index 4,294,967,295", [] { return fileOf(aimed(nullptr, firstSheet(0xFFFFFFFFu))); },
         pastTheTable("4294967295", "B1", 2), ""},
        {"string cells in a book without a string table",
         [] { return changed([](Shape& s) { s.tail.clear(); }); },
         pastTheTable("0", "A1", 0), ""},

        // An entry whose offset names no BOF of a sheet of its own (a
        // writer that did not patch the offsets in) takes the substreams in
        // stream order, as the applications read them; only an entry for
        // which no substream is left refuses the book.
        {"an entry naming another sheet's BOF", [] { return fileOf(aimed([](auto& o, auto& a) { o[0] = a[1]; })); },
         "", kCells},
        {"an entry naming the globals' BOF", [] { return fileOf(aimed([](auto& o, auto&) { o[1] = 0; })); }, "",
         kCells},
        {"an entry naming a BOF inside a CONTINUE record",
         [] { return fileOf(aimed([](auto& o, auto& a) { o[1] = a[0] + fakeSheetAt(); }, firstSheet(1, 0, kContinued))); },
         "", kCells},
        {"an entry naming a CONTINUE record",
         [] { return fileOf(aimed([](auto& o, auto& a) { o[1] = a[0] + continueAt(); }, firstSheet(1, 0, kContinued))); },
         "", kCells},
        {"an entry naming a chart embedded in another sheet",
         [] { return fileOf(aimed([](auto& o, auto& a) { o[1] = a[0] + chartAt(); }, firstSheet(1, 0, embeddedChart()))); },
         "", kCells},
        {"an entry naming the middle of a record", [] { return fileOf(aimed([](auto& o, auto& a) { o[1] = a[1] + 2; })); },
         "", kCells},
        {"an entry naming a cell record", [] { return fileOf(aimed([](auto& o, auto& a) { o[1] = a[1] + 20; })); }, "",
         kCells},
        {"an entry past the end of the stream", [] { return fileOf(aimed([](auto& o, auto&) { o[1] = 0xFFFFFF00u; })); },
         "", kCells},
        {"every entry naming offset 0", [] { return fileOf(aimed([](auto& o, auto&) { o = {0, 0}; })); }, "", kCells},
        {"entries naming two records before the first sheet's BOF",
         [] {
             Shape s;
             s.sheets[0].second = cat(rec(0x0862, Bytes(6, 0)), rec(0x0862, Bytes(6, 0)), firstSheet());
             return fileOf(s);
         },
         "", kCells},
        // The load warns once of the record whose bytes it dropped, though
        // it read the first sheet twice: at its entry's offset, and again
        // in stream order once the second entry named no BOF.
        {"an entry naming no BOF after a sheet that drops bytes",
         [] { return fileOf(aimed([](auto& o, auto& a) { o[1] = a[1] + 2; }, firstSheet(1, 0, kLongCalcDelta))); }, "",
         kCells, "warning: the bytes past the fields of record CalcDelta of sheet \"First\" are dropped"},
        // And so of a drawing it dropped (whose object is cut short).
        {"an entry naming no BOF after a sheet whose drawing does not read",
         [] {
             return fileOf(aimed([](auto& o, auto& a) { o[1] = a[1] + 2; }, firstSheet(1, 0, kCutDrawing)));
         },
         "", kCells,
         "warning: the drawing that begins with record MsoDrawing at offset " +
             hex(at[0] + firstSheet().size() - test::kEof.size()) +
             " of sheet \"First\" does not read (error in record Obj): it is dropped with its objects, but for "
             "the comments whose texts read, which are kept in boxes of their own"},
        {"an entry more than the substreams", [&] { return fileOf(threeEntries()); },
         "sheet offset " + std::to_string(atOfThree[2]) + " is not the start of a sheet (sheet \"Third\")", ""},
        {"an entry more than the substreams, two naming one",
         [&] {
             Shape s = threeEntries();
             s.aim = [](auto& o, auto& a) { o[2] = a[1]; };
             return fileOf(s);
         },
         "two sheets name one substream (\"Second\" and \"Third\" at offset " + std::to_string(atOfThree[1]) + ")",
         ""},
        {"entries naming their sheets in the other order",
         [] { return fileOf(aimed([](auto& o, auto&) { std::swap(o[0], o[1]); })); }, "",
         "First: A1=two;Second: A1=one B1=two A2=1.500000;"},
        {"the embedded chart itself", [] { return fileOf(aimed(nullptr, firstSheet(1, 0, embeddedChart()))); }, "",
         kCells},

        // The globals give the sheets, and their records hold what they say.
        {"globals without sheet entries, the sheets following",
         [] { return changed([](Shape& s) { s.entries = false; }); },
         "the workbook has no sheets", ""},
        // (A FONT's name, and a FORMAT's text, is the one its count gives, as
        // the applications read it, and the bytes past it are past the
        // record's fields: the reader goes on at the false header inside the
        // first entry, whose length is more than a record holds.)
        {"a FONT whose length runs 9 bytes past its name, over the sheet entries",
         [] { return fileOf(slippedBefore(kFont, cat(kFormat, xfs(16)))); },
         "record is too long (record 0x0500 at offset " +
             hex(kGlobalsBof.size() + kFormat.size() + 16 * 24 + kFont.size() + 9) + " of the workbook globals)",
         ""},
        {"a FORMAT whose length runs 9 bytes past its text, over the sheet entries",
         [] { return fileOf(slippedBefore(kFormat, cat(kFont, xfs(16)))); },
         "record is too long (record 0x0500 at offset " +
             hex(kGlobalsBof.size() + kFont.size() + 16 * 24 + kFormat.size() + 9) + " of the workbook globals)",
         ""},
        // (Bytes past a record's fields are passed over, as for every record.)
        {"a sheet entry with bytes after its name",
         [] { return changed([](Shape& s) { s.entryExtra = Bytes(3, 0); }); }, "", kCells,
         "warning: the bytes past the fields of record BoundSheet8 of the workbook globals and of 1 more records are "
         "dropped"},

        // Cells keep the index of their format in 16 bits.
        {"65,535 XF records",
         [] { return changed([](Shape& s) { s.head = cat(kFont, xfs(65535)); }); },
         "", kCells},
        {"65,536 XF records",
         [] { return changed([](Shape& s) { s.head = cat(kFont, xfs(65536)); }); },
         "too many cell formats: the workbook has 65536 XF records, a book holds at most 65535", ""},
        {"70,000 XF records",
         [] { return changed([](Shape& s) { s.head = cat(kFont, xfs(70000)); }); },
         "too many cell formats: the workbook has 70000 XF records, a book holds at most 65535", ""},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::BookHolder book;
        ISheetT* before = book->addSheet(u"Before", nullptr);
        ASSERT_TRUE(before->writeNumber(0, 0, 2.5, nullptr));
        IFormatT* format = book->addFormat(nullptr);
        const Bytes file = c.make();
        const bool loaded =
            book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()));
        if (c.refusal.empty()) {
            EXPECT_TRUE(loaded) << book->errorMessage();
            if (loaded) {
                EXPECT_EQ(book->errorMessage(), c.loaded);
                EXPECT_EQ(readsAndSaves(*book.book, c.cells), "");
            }
            continue;
        }
        EXPECT_FALSE(loaded) << "loaded and reads " << cellsOf(*book.book);
        if (loaded) continue;
        EXPECT_EQ(book->errorMessage(), c.refusal);
        // The book is the one it was, consistent and usable.
        EXPECT_EQ(book->sheetCount(), 1);
        EXPECT_EQ(book->sheet(0), before);
        EXPECT_EQ(before->readNumber(0, 0, nullptr), 2.5);
        EXPECT_EQ(book->formatCount(), 22);
        EXPECT_EQ(book->format(21), format);
        EXPECT_EQ(book->boundSheets().size(), 1u);
        EXPECT_NE(book->addSheet(u"After", nullptr), nullptr) << book->errorMessage();
        const char* data = nullptr;
        unsigned size = 0;
        EXPECT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
    }
}

struct PlacedRefusal {
    std::string what;
    // The file, and the whole message it is refused with (or, for a book
    // that loads, its warning).
    std::function<std::pair<Bytes, std::string>()> make;
    // What a book that loads reads; "" for a book refused.
    std::string cells = "";
};

// A record that refuses the book is named in the message with its place:
// its name and offset in the workbook stream, and the globals or its sheet;
// a cell's record with its cell instead of its offset; a record whose data
// runs past the stream with its offset alone. A drawing (or drawing group)
// that does not read is named alike in the warning of the load that drops
// it, and so is a drawing whose records are read for the fields they hold.
TEST(XlsHostile, ARefusedRecordIsNamedWithItsSheetAndCellOrOffset)
{
    // Where the records of the globals' `head` start: after their BOF.
    const std::size_t head = kGlobalsBof.size();
    // The place of the records added at the end of the first sheet's
    // records (firstSheet's `more`), counted from its BOF.
    const std::size_t more = firstSheet().size() - test::kEof.size();
    // The shape whose first sheet ends with `records`, the file and the
    // offset of those records in the stream.
    auto firstEndsWith = [more](const Bytes& records) {
        Shape s;
        s.sheets[0].second = firstSheet(1, 0, records);
        return std::make_pair(fileOf(s), sheetOffsets(s)[0] + more);
    };
    const std::string globals = " of the workbook globals)";
    const std::string first = " of sheet \"First\")";
    const std::vector<PlacedRefusal> cases = {
        // The globals.
        {"a FONT shorter than its fields",
         [&] {
             Shape s;
             s.head = cat(rec(0x0031, Bytes(6, 0)), s.head);
             return std::make_pair(fileOf(s), "Font size is incorrect (record Font at offset " + hex(head) + globals);
         }},
        {"a string table cut inside its second string",
         [&] {
             Shape s;
             s.tail = rec(0x00FC, cat(u32le(2), u32le(2), text("one"), u16s({10}), Bytes{0, 't', 'w'}));
             const std::size_t at = head + s.head.size() + entriesOf(s, {0, 0}).size();
             return std::make_pair(fileOf(s), "SST size is incorrect (record SST at offset " + hex(at) + globals);
         }},
        {"a record of the globals running past the end of the stream",
         [&] {
             Shape s;
             s.tail = cat(s.tail, slipped(rec(0x0862, Bytes(4, 0)), 60000));
             const std::size_t at = head + s.head.size() + entriesOf(s, {0, 0}).size() + sst({"one", "two"}).size();
             return std::make_pair(fileOf(s), "read error: record 0x0862 runs past the end of the stream (at offset " +
                                                  hex(at) + globals);
         }},
        // A sheet: the records of cells name their cell.
        {"a NUMBER shorter than its fields",
         [&] {
             return std::make_pair(firstEndsWith(rec(0x0203, cat(u16s({2, 3, 15}), Bytes(4, 0)))).first,
                                   "Number size is incorrect (record Number at cell D3" + first);
         }},
        {"a LABEL whose text runs past its record",
         [&] {
             return std::make_pair(firstEndsWith(rec(0x0204, cat(u16s({4, 1, 15, 10}), Bytes{0, 'a', 'b'}))).first,
                                   "Label size is incorrect (record Label at cell B5" + first);
         }},
        {"a MULRK of a cell and a half",
         [&] {
             return std::make_pair(
                 firstEndsWith(rec(0x00BD, cat(u16s({6, 2, 15}), u32le(0), Bytes{1}, u16s({2})))).first,
                 "MulRk size is incorrect (record MulRk at cell C7" + first);
         }},
        {"a FORMULA whose tokens run past its record",
         [&] {
             const Bytes formula =
                 rec(0x0006, cat(u16s({8, 0, 15}), f64le(1), u16s({0}), u32le(0), u16s({10}), Bytes{0x1E, 1, 0}));
             return std::make_pair(firstEndsWith(formula).first,
                                   "Formula size is incorrect (record Formula at cell A9" + first);
         }},
        {"a FORMULA of the id of Excel 3.0 and 4.0 whose tokens run past its record",
         [&] {
             const Bytes formula =
                 rec(0x0406, cat(u16s({9, 1, 15}), f64le(1), u16s({0}), u32le(0), u16s({10}), Bytes{0x1E, 1, 0}));
             return std::make_pair(firstEndsWith(formula).first,
                                   "Formula size is incorrect (record Formula at cell B10" + first);
         }},
        // A cell's record of its cell alone that ends the stream: it still
        // gives its cell. (Records the sheet keeps before it make the stream
        // as long as a short stream is written, 4096 bytes, so that the
        // NUMBER ends it.)
        {"a NUMBER of 4 bytes at the end of the stream",
         [&] {
             Shape s;
             const Bytes cut = rec(0x0203, u16s({2, 3}));
             s.sheets[1].second = cat(test::kWorksheetBof, cut);
             const std::size_t end = sheetOffsets(s)[1] + s.sheets[1].second.size();
             s.sheets[1].second = cat(test::kWorksheetBof, keptRecords(4096 - end), cut);
             return std::make_pair(fileOf(s), std::string("Number size is incorrect (record Number at cell D3 of sheet "
                                                          "\"Second\")"));
         }},
        // A cell's record too short to give its cell names its offset.
        {"a BLANK of 2 bytes",
         [&] {
             const auto [file, at] = firstEndsWith(rec(0x0201, Bytes(2, 0)));
             return std::make_pair(file, "Blank size is incorrect (record Blank at offset " + hex(at) + first);
         }},
        {"a BOF among a worksheet's records",
         [&] {
             const auto [file, at] = firstEndsWith(test::kWorksheetBof);
             return std::make_pair(file, "read error: unexpected BOF record (record Bof at offset " + hex(at) + first);
         }},
        {"a drawing whose container claims more than its record holds",
         [&] {
             const auto [file, at] = firstEndsWith(rec(0x00EC, cat(u16s({0xF, 0xF002}), u32le(100), Bytes(8, 0))));
             return std::make_pair(file, "warning: the lengths of the drawing that begins with record MsoDrawing at "
                                         "offset " + hex(at) + " of sheet \"First\" do not match its records (record "
                                         "OfficeArtDgContainer): it is read to what its records hold");
         },
         kCells},
        {"a drawing whose object is cut short",
         [&] {
             const auto [file, at] = firstEndsWith(kCutDrawing);
             return std::make_pair(file, "warning: the drawing that begins with record MsoDrawing at offset " +
                                             hex(at) + " of sheet \"First\" does not read (error in record "
                                             "Obj): it is dropped with its objects, but for the comments "
                                             "whose texts read, which are kept in boxes of their own");
         },
         kCells},
        {"a drawing whose chart's shape is cut short",
         [&] {
             const auto [file, at] = firstEndsWith(embeddedChart(true));
             return std::make_pair(file, "warning: the drawing that begins with record MsoDrawing at offset " +
                                             hex(at) + " of sheet \"First\" holds records cut short or of a type "
                                             "their place does not take (record OfficeArtFSP holds 4 of its 8 "
                                             "bytes): they are read for the fields they hold, the others as their "
                                             "places say, and written whole");
         },
         kCells},
        {"a drawing group whose container claims more than its record holds",
         [&] {
             Shape s;
             const std::size_t at = head + s.head.size();
             s.head = cat(s.head, rec(0x00EB, cat(u16s({0xF, 0xF000}), u32le(100), Bytes(8, 0))));
             return std::make_pair(fileOf(s), "warning: the lengths of the drawing group that begins with record "
                                              "MsoDrawingGroup at offset " + hex(at) + " of the workbook globals do "
                                              "not match its records (record OfficeArtDggContainer): it is read to "
                                              "what its records hold");
         },
         kCells},
        {"a drawing group whose bookkeeping counts more clusters than it holds",
         [&] {
             Shape s;
             const std::size_t at = head + s.head.size();
             s.head = cat(s.head, rec(0x00EB, cat(u16s({0xF, 0xF000}), u32le(24), u16s({0, 0xF006}), u32le(16),
                                                  u32le(0x402), u32le(0x20000000), u32le(2), u32le(1))));
             return std::make_pair(fileOf(s), "warning: the lengths of the drawing group that begins with record "
                                              "MsoDrawingGroup at offset " + hex(at) + " of the workbook globals do "
                                              "not match its records (record OfficeArtFDGGBlock): it is read to what "
                                              "its records hold");
         },
         kCells},
        {"a drawing group whose bookkeeping is cut in its fixed fields",
         [&] {
             Shape s;
             const std::size_t at = head + s.head.size();
             s.head = cat(s.head, rec(0x00EB, cat(u16s({0xF, 0xF000}), u32le(20), u16s({0, 0xF006}), u32le(12),
                                                  u32le(0x402), u32le(2), u32le(2))));
             return std::make_pair(fileOf(s), "warning: the drawing group that begins with record MsoDrawingGroup at "
                                              "offset " + hex(at) + " of the workbook globals does not read (error in "
                                              "record OfficeArtFDGGBlock): it is dropped with every sheet's drawing "
                                              "and their objects, but for the comments whose texts read, which are "
                                              "kept in boxes of their own");
         },
         kCells},
        {"a record of the last sheet running past the end of the stream",
         [&] {
             Shape s;
             s.sheets[1].second = cat(test::kWorksheetBof, labelSst(0, 0, 1), slipped(number(1, 0, 2), 60000));
             const std::size_t at = sheetOffsets(s)[1] + test::kWorksheetBof.size() + labelSst(0, 0, 1).size();
             return std::make_pair(fileOf(s), "read error: record 0x0203 runs past the end of the stream (at offset " +
                                                  hex(at) + " of sheet \"Second\")");
         }},
        // A refusal of the whole book names no record.
        {"an encrypted book",
         [&] {
             Shape s;
             s.head = cat(rec(0x002F, Bytes(6, 0)), s.head);
             return std::make_pair(fileOf(s), std::string("workbook is encrypted"));
         }},
    };
    for (const PlacedRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [file, refusal] = c.make();
        test::BookHolder book;
        const bool loaded =
            book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()));
        if (!c.cells.empty()) {
            EXPECT_TRUE(loaded) << book->errorMessage();
            EXPECT_EQ(book->errorMessage(), refusal);
            if (loaded) {
                EXPECT_EQ(readsAndSaves(*book.book, c.cells), "");
            }
            continue;
        }
        EXPECT_FALSE(loaded) << "loaded and reads " << cellsOf(*book.book);
        EXPECT_EQ(book->errorMessage(), refusal);
    }
}

// A cell whose XF index names no XF record of the book shows the default
// cell format (the first, in a book of fewer XF records than its index),
// and keeps showing it as the book adds formats at that index, through a
// save and a load.
TEST(XlsHostile, ACellOfAnXfPastTheRecordsShowsTheDefaultFormat)
{
    const struct {
        const char* what;
        std::size_t records;
        std::uint16_t xf;
        int shown;
    } cases[] = {
        {"an XF index just past the records", 16, 16, 15},
        {"XF index 65,535", 16, 0xFFFF, 15},
        {"a book of fewer XF records than the default one's index", 8, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shape s;
        s.head = cat(kFont, kFormat, xfs(c.records));
        s.sheets[0].second = firstSheet(1, 0, number(2, 0, 5, c.xf));
        const Bytes file = fileOf(s);
        test::BookHolder book;
        ASSERT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
            << book->errorMessage();
        ISheetT* sheet = book->sheet(0);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(sheet->cellFormat(2, 0), book->format(c.shown)) << "round " << round;
            EXPECT_FALSE(sheet->isDate(2, 0)) << "round " << round;
            // The book adds formats until one stands at the cell's index or
            // well past the records.
            for (int i = 0; i < 20; ++i) {
                IFormatT* date = book->addFormat(nullptr);
                ASSERT_NE(date, nullptr) << book->errorMessage();
                date->setNumFormat(14);
            }
        }
        EXPECT_EQ(readsAndSaves(*book.book, "First: A1=one B1=two A2=1.500000 A3=5.000000;Second: A1=two;"), "");
    }
}

// A string table that claims more strings than it holds, up to 2^31 - 1 in
// a file of a few kilobytes: the book reads the strings it holds, and the
// load takes memory in proportion to the file, not to the claim (the table
// makes room ahead for no more strings than the stream could hold).
TEST(XlsHostile, AStringTableClaimingMoreStringsThanItsFileHoldsTakesMemoryForTheFile)
{
    // The string table of the two strings, claiming `count` of them, and
    // records kept as read after it, so that the file is about 6 KB.
    auto claiming = [](std::uint32_t count) {
        Shape s;
        s.tail = cat(rec(0x00FC, cat(u32le(count), u32le(count), text("one"), text("two"))), keptRecords(1500));
        return fileOf(s);
    };
    // The growth of the peak resident memory in the load of the file, in
    // KiB; the book reads the cells it holds.
    auto loadGrowth = [](const Bytes& file) {
        test::BookHolder book;
        bool loaded = false;
        const long kib = test::peakGrowthKiB([&] {
            loaded =
                book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()));
        });
        EXPECT_TRUE(loaded) << book->errorMessage();
        if (loaded) {
            EXPECT_EQ(readsAndSaves(*book.book, kCells), "");
        }
        return kib;
    };
    // The honest table's load, after one that sets up what every load needs.
    const Bytes honest = claiming(2);
    EXPECT_LT(honest.size(), 8192u) << "bytes in the file";
    loadGrowth(honest);
    const long honestKiB = loadGrowth(honest);
    const struct {
        const char* what;
        std::uint32_t count;
    } cases[] = {
        {"2^31 - 1 strings", 0x7FFFFFFFu},
        {"2^20 strings", 1u << 20},
        {"2^18 strings", 1u << 18},
        {"1000 strings", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = claiming(c.count);
        // A few hundred kilobytes at most beyond the honest table's load: the
        // stream's few kilobytes could hold no more than a few thousand
        // strings.
        EXPECT_LT(loadGrowth(file), honestKiB + 512) << "KiB of peak memory for a file of " << file.size()
                                                     << " bytes (" << honestKiB << " KiB for the honest table)";
    }
}

}  // namespace
}  // namespace celvo
