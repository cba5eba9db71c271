// Rows, columns, outline groups and merged ranges of a .xlsx sheet: the
// records the operations leave in the worksheet, the values they answer,
// the refusals, the functions that move records for inserted and removed
// rows and columns, and what openpyxl and LibreOffice read of a saved book.
#include "test_support.h"

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "xlsx/book.h"
#include "xlsx/sheet.h"

namespace celvo {
namespace {

using namespace celvo::test;

// Each case gets a fresh book holding one sheet named "Layout". The sheet pointer is cast to
// XMLSheetImplT so that cases can reach the raw worksheet records. Members are initialised in
// declaration order, so `book` must stay above `sheet`, whose initialiser calls into it. Only the
// book is released, once, when the Book goes out of scope.
struct Book {
    XMLBookImplT* book = new XMLBookImplT();
    XMLSheetImplT* sheet = static_cast<XMLSheetImplT*>(book->addSheet(u"Layout", nullptr));
    ~Book() { book->release(); }
    // Returns the book's current error message. Out and outcome read it right after each call, so
    // it describes the operation that just ran; on success the expected texts show it as "ok".
    std::string message() const { return book->errorMessage(); }
};

// %.12g keeps up to twelve significant digits and drops trailing zeros. So 10.7109375 prints whole
// and 15.0 prints as "15", which is the form the expected strings are written in.
std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// The column records, list by list: "min-max:attributes", lists apart by "|".
std::string cols(const XMLSheetImplT& s)
{
    std::string out;
    // A worksheet may carry several cols lists. Raw records added to list 1 show up after " | ",
    // while the sheet's own operations leave a single sorted list, so no expected result after an
    // operation contains the separator.
    const auto& lists = s.root().cols;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        if (l) out += " | ";
        const sheet::c_CT_Cols& list = *lists.at(l);
        for (std::size_t i = 0; i < list.col.size(); ++i) {
            const sheet::c_CT_Col& c = *list.col.at(i);
            if (i) out += " ";
            out += std::to_string(c.min.value) + "-" + std::to_string(c.max.value) + ":";
            std::string a;
            // Attribute codes: w is the stored width, cw the customWidth mark, s the style index,
            // h or nh a hidden flag set true or false, l the outline level and c the collapsed
            // mark. customWidth and collapsed are tested for presence only, not for their value.
            if (c.width.present) a += ",w" + num(c.width.value);
            if (c.customWidth.has()) a += ",cw";
            if (c.style.present) a += ",s" + std::to_string(c.style.value);
            if (c.hidden.present) a += c.hidden.value ? ",h" : ",nh";
            if (c.outlineLevel.present) a += ",l" + std::to_string(c.outlineLevel.value);
            if (c.collapsed.has()) a += ",c";
            // A record with no attributes prints "-"; otherwise substr drops the comma that leads
            // the first attribute.
            out += a.empty() ? "-" : a.substr(1);
        }
    }
    return out;
}

// The row records with attributes, by 0-based index: "index:attributes".
std::string rows(XMLSheetImplT& s)
{
    std::string out;
    for (const sheet::c_CT_Row& r : s.sheetData().rows) {
        std::string a;
        if (r.ht.present) a += ",ht" + num(r.ht.value);
        if (r.customHeight.has()) a += ",ch";
        if (r.s.present) a += ",s" + std::to_string(r.s.value);
        if (r.hidden.present) a += r.hidden.value ? ",h" : ",nh";
        if (r.outlineLevel.present) a += ",l" + std::to_string(r.outlineLevel.value);
        if (r.collapsed.has()) a += ",c";
        if (!out.empty()) out += " ";
        // Row records hold 1-based numbers, and one is taken off so the output uses the same
        // 0-based indexes as the calls. groupRows(3, 5, …), for example, shows as "3:… 4:… 5:…".
        out += std::to_string(r.r.value - 1) + ":" + (a.empty() ? "-" : a.substr(1));
    }
    return out;
}

// The merged ranges in order and their count: "A1:B2 C3:D4 #2", "none".
std::string merges(const XMLSheetImplT& s)
{
    // peek gives null while the sheet has no mergeCells element, which happens on a new sheet or
    // after the last range is removed; that prints "none".
    const sheet::c_CT_MergeCells* m = s.root().mergeCells.peek();
    if (!m) return "none";
    std::string out;
    for (std::size_t i = 0; i < m->mergeCell.size(); ++i) out += utf16ToUtf8(m->mergeCell.at(i)->ref.value) + " ";
    // The count attribute is printed as stored, or "?" when it is absent, so cases check it
    // against the number of refs listed.
    return out + "#" + (m->count.present ? std::to_string(m->count.value) : "?");
}

// Appends a raw column record to cols list `list`, bypassing the sheet's own checks. Cases use it
// to set up overlapping records, records split over several lists, and levels the operations would
// not produce. min and max are the file's 1-based column numbers. A level of -1 writes no
// outlineLevel attribute.
void addCol(XMLSheetImplT& s, std::size_t list, unsigned min, unsigned max, double width, int level = -1)
{
    auto& lists = s.root().cols;
    sheet::c_CT_Col* c = lists.get(list)->col.append();
    c->set_min(min);
    c->set_max(max);
    c->set_width(width);
    if (level >= 0) c->set_outlineLevel(static_cast<unsigned char>(level));
}

// Appends a ref exactly as given, so cases can plant unreadable, reversed or overlapping ranges as
// a file might hold them. The count is kept equal to the number of refs. forgetMerges is called
// after every raw change, and the later getMerge answers in the cases reflect the appended refs.
void addMerge(XMLSheetImplT& s, const char16_t* ref)
{
    sheet::c_CT_MergeCells& m = *s.root().get_mergeCells();
    m.mergeCell.append()->set_ref(ref);
    m.set_count(static_cast<unsigned>(m.mergeCell.size()));
    s.forgetMerges();
}

// What an operation left: its result and the book's message.
std::string outcome(bool ok, const Book& b)
{
    // Gives, for example, "true ok" or "false detect overlap": the result followed by the message
    // the book holds at that moment.
    return std::string(ok ? "true " : "false ") + b.message();
}

// A text put together in the order it is written (the operands of << are
// evaluated left to right), so that what an operation left is read after it
// ran: Out(b) << Result{op()} << " " << cols(s).
struct Result {
    // A type of its own, so that << picks the overload that appends the outcome rather than
    // treating the value as text.
    bool ok;
};
struct Out {
    // Holds a reference to the book, so an Out must not outlive the Book it was made from.
    explicit Out(const Book& book) : b(book) {}
    Out& operator<<(const std::string& part)
    {
        text += part;
        return *this;
    }
    // outcome runs only when this << is reached, after the operation inside Result{…} has
    // returned, so the message belongs to that operation.
    Out& operator<<(Result r) { return *this << outcome(r.ok, b); }
    // Lets a case lambda return an Out directly: the lambda returns an Out, which std::function
    // converts to the std::string it must give.
    operator std::string() const { return text; }
    const Book& b;
    // The accumulated text, in the order the parts were streamed.
    std::string text;
};

struct Case {
    // Names the case in a failure report.
    const char* what;
    // Runs the case on a fresh Book and its sheet, and returns everything it observed as one
    // string.
    std::function<std::string(Book&, XMLSheetImplT&)> run;
    // The exact string `run` must return.
    std::string want;
};

// The cases of the operations on rows, columns and merged ranges, each on a
// new sheet; `run` gives what it saw as one text.
const std::vector<Case>& layoutCases()
{
    // Built once, on first call, and reused. Each case still runs on its own new Book, so no case
    // sees another case's records.
    static const std::vector<Case> cases = {
        // Widths in characters stored as the digit width gives them.
        {"a width of 10 is stored for 7-pixel digits and read back",
         [](Book& b, XMLSheetImplT& s) {
             // Columns 2-4 are 0-based, so the record reads 3-5. The stored 10.7109375 fits 10
             // digits of 7 pixels plus 5 pixels, which is 75 pixels; 75/7 in 256ths truncates to
             // 2742/256. Column index 5 has no record and reads 8.43, which fits 64 pixels less 5,
             // over 7.
             return Out(b) << Result{s.setColumn(2, 4, 10.0, nullptr, false)} << " " << cols(s) << " width "
                           << num(s.columnWidth(3)) << " beside " << num(s.columnWidth(5));
         },
         "true ok 3-5:w10.7109375,cw width 10 beside 8.43"},
        {"a width below one character",
         [](Book&, XMLSheetImplT& s) {
             // Below one character the expected value follows a different fit: 0.5 × (7 + 5) = 6
             // pixels, and 6/7 in 256ths truncates to 219/256 = 0.85546875. The width still reads
             // back as 0.5.
             s.setColumn(0, 0, 0.5, nullptr, false);
             return cols(s) + " width " + num(s.columnWidth(0));
         },
         "1-1:w0.85546875,cw width 0.5"},
        {"a width of nothing",
         [](Book&, XMLSheetImplT& s) {
             // A width of zero is accepted and stored as 0, and the hidden argument sets h on the
             // same record.
             s.setColumn(1, 1, 0.0, nullptr, true);
             return cols(s) + " width " + num(s.columnWidth(1)) + " hidden " + std::to_string(s.isColumnHidden(1));
         },
         "2-2:w0,cw,h width 0 hidden 1"},
        {"widths measure in the default font's digits",
         [](Book& b, XMLSheetImplT& s) {
             // With 15-pixel digits, 10 characters fit 10 × 15 + 5 = 155 pixels; 155/15 in 256ths
             // truncates to 2645/256 = 10.33203125. A column without a record reads 3.93, which
             // fits (64 − 5)/15.
             b.book->setDefaultFont(u"Arial", 20);  // 15-pixel digits
             s.setColumn(0, 0, 10.0, nullptr, false);
             return cols(s) + " width " + num(s.columnWidth(0)) + " default " + num(s.columnWidth(1));
         },
         "1-1:w10.33203125,cw width 10 default 3.93"},
        {"a format given to columns",
         [](Book& b, XMLSheetImplT& s) {
             // The first format added to a new book appears as style index 1 on the record.
             IFormatT* f = b.book->addFormat(nullptr);
             s.setColumn(0, 1, 9.0, f, false);
             return cols(s);
         },
         "1-2:w9.7109375,cw,s1"},
        {"a setting over part of a record cuts it in place",
         [](Book&, XMLSheetImplT& s) {
             // The record 1-10 is cut around columns 4-6. The outer pieces keep width 5 and gain
             // no customWidth mark; only the middle piece takes the new width.
             addCol(s, 0, 1, 10, 5.0);
             s.setColumn(3, 5, 10.0, nullptr, false);
             return cols(s);
         },
         "1-3:w5 4-6:w10.7109375,cw 7-10:w5"},
        {"columns between records get records of the default width",
         [](Book&, XMLSheetImplT& s) {
             // Columns 1-7 are set. The existing records 2-2 and 5-5 keep their bounds, and the
             // gaps 1, 3-4 and 6-7 get records of their own. All of them end with the new width
             // and hidden, and they are not joined into one record.
             addCol(s, 0, 2, 2, 5.0);
             addCol(s, 0, 5, 5, 6.0);
             s.setColumn(0, 6, 10.0, nullptr, true);
             return cols(s);
         },
         "1-1:w10.7109375,cw,h 2-2:w10.7109375,cw,h 3-4:w10.7109375,cw,h "
         "5-5:w10.7109375,cw,h "
         "6-7:w10.7109375,cw,h"},
        {"records spread over lists and overlapping become one sorted list, the "
         "first record winning",
         [](Book&, XMLSheetImplT& s) {
             // List 0 holds 8-9 and 2-5, out of order; list 1 holds 4-12, which overlaps both.
             addCol(s, 0, 8, 9, 3.0);
             addCol(s, 0, 2, 5, 4.0);
             addCol(s, 1, 4, 12, 5.0);
             // Read before any operation rewrites the records. Column index 3 (1-based 4) is in
             // 2-5, listed first, so it reads 4 stored, i.e. (4 × 7 − 5)/7 = 3.29. Indexes 5 and
             // 11 fall only in 4-12 and read 4.29.
             const std::string before = "hidden " + std::to_string(s.isColumnHidden(3)) + " width " +
                                        num(s.columnWidth(3)) + " " + num(s.columnWidth(5)) + " " +
                                        num(s.columnWidth(11));
             // Hiding column 1 folds both lists into one. 4-12 keeps only the parts not covered by
             // earlier records, 6-7 and 10-12, and the new record 1-1 takes the default stored
             // width 9.140625.
             s.setColumnHidden(0, true);
             return before + " then " + cols(s) + " width " + num(s.columnWidth(3)) + " " + num(s.columnWidth(5)) +
                    " " + num(s.columnWidth(11));
         },
         "hidden 0 width 3.29 4.29 4.29 then 1-1:w9.140625,h 2-5:w4 6-7:w5 "
         "8-9:w3 10-12:w5 width 3.29 4.29 4.29"},
        {"a gap takes the sheet's default width, not the width of a digit",
         [](Book&, XMLSheetImplT& s) {
             // defaultRowHeight is given too, as the attribute the format requires, while
             // defaultColWidth sets the width used for gaps.
             s.root().get_sheetFormatPr()->set_defaultRowHeight(15);
             s.root().get_sheetFormatPr()->set_defaultColWidth(12.5);
             // Grouping a column without a record makes one at the sheet's default of 12.5, with
             // no customWidth mark. Both columns read 11.71: 12.5 × 7 = 87.5 truncates to 87
             // pixels, and (87 − 5)/7 = 11.71. So the gap without a record reads the same default.
             s.groupColumns(0, 0, false);
             return cols(s) + " width " + num(s.columnWidth(0)) + " " + num(s.columnWidth(1));
         },
         "1-1:w12.5,l1 width 11.71 11.71"},
        {"hiding a column keeps its width as stored, showing it again too",
         [](Book&, XMLSheetImplT& s) {
             // Hiding the middle of 1-3 splits it into three records of 10.5. Showing the column
             // again leaves three records and drops the hidden attribute rather than writing it
             // false.
             addCol(s, 0, 1, 3, 10.5);
             s.setColumnHidden(1, true);
             const std::string hidden = cols(s);
             s.setColumnHidden(1, false);
             return hidden + " then " + cols(s) + " shown " + std::to_string(s.isColumnHidden(1));
         },
         "1-1:w10.5 2-2:w10.5,h 3-3:w10.5 then 1-1:w10.5 2-2:w10.5 3-3:w10.5 "
         "shown 0"},
        {"showing a column without a record adds none",
         [](Book& b, XMLSheetImplT& s) {
             // Succeeds with "ok" and creates no record, since a column without one is already
             // shown.
             return Out(b) << Result{s.setColumnHidden(4, false)} << " [" << cols(s) << "]";
         },
         "true ok []"},
        {"hidden as the first record holding the column says, the next list "
         "asked when it says nothing",
         [](Book&, XMLSheetImplT& s) {
             // Column index 1 sits in list 0's 1-2, which says nothing about hidden, so list 1's
             // hidden 2-3 answers: 1. Index 2 is only in list 1: 1. Index 0 is only in list 0: 0.
             // Index 3 has no record: 0.
             addCol(s, 0, 1, 2, 5.0);
             addCol(s, 1, 2, 3, 5.0);
             s.root().cols.at(1)->col.at(0)->set_hidden(true);
             return std::to_string(s.isColumnHidden(0)) + std::to_string(s.isColumnHidden(1)) +
                    std::to_string(s.isColumnHidden(2)) + std::to_string(s.isColumnHidden(3));
         },
         "0110"},

        // Rows.
        {"the height of a row without one",
         [](Book&, XMLSheetImplT& s) {
             // Read before any sheetFormatPr exists, the height is 15; after the default is set it
             // reads 18.75.
             const std::string plain = num(s.rowHeight(4));
             s.root().get_sheetFormatPr()->set_defaultRowHeight(18.75);
             return plain + " " + num(s.rowHeight(4));
         },
         "15 18.75"},
        // (A file may leave the default out: it is required, but only
        // carried.)
        {"the height of a row where the sheet's format leaves the default out",
         [](Book&, XMLSheetImplT& s) {
             // Creates sheetFormatPr through another attribute, leaving defaultRowHeight absent,
             // and the height still falls back to 15.
             s.root().get_sheetFormatPr()->set_baseColWidth(10);
             return num(s.rowHeight(4));
         },
         "15"},
        {"a row's height, format and hidden flag",
         [](Book& b, XMLSheetImplT& s) {
             IFormatT* f = b.book->addFormat(nullptr);
             // Height, style and hidden all land on row index 2. A second setRow with a null
             // format keeps s1 and removes the hidden attribute. lastRow reports 3, one past the
             // last row index.
             s.setRow(2, 30.5, f, true);
             const std::string first = rows(s) + " " + num(s.rowHeight(2)) + " " + std::to_string(s.isRowHidden(2));
             s.setRow(2, 12, nullptr, false);
             return first + " then " + rows(s) + " last " + std::to_string(s.lastRow());
         },
         "2:ht30.5,ch,s1,h 30.5 1 then 2:ht12,ch,s1 last 3"},
        {"hiding and showing rows",
         [](Book& b, XMLSheetImplT& s) {
             // Showing a row that has no record creates nothing. Hiding creates row 7 with h;
             // showing it again keeps the record with no attributes, printed as "7:-".
             const std::string shown = Out(b) << Result{s.setRowHidden(7, false)} << " [" << rows(s) << "]";
             s.setRowHidden(7, true);
             const std::string hidden = rows(s) + " " + std::to_string(s.isRowHidden(7));
             s.setRowHidden(7, false);
             return shown + " " + hidden + " " + rows(s) + " " + std::to_string(s.isRowHidden(7));
         },
         "true ok [] 7:h 1 7:- 0"},

        // Outline groups of rows.
        {"a collapsed group of new rows, then one inside it",
         [](Book&, XMLSheetImplT& s) {
             // The collapsed group hides rows 3-5 at level 1 and marks row 6, the row after it,
             // collapsed. The second, open group over the same rows raises them to level 2 and
             // keeps the hidden flags and the mark.
             s.groupRows(3, 5, true);
             const std::string first = rows(s);
             s.groupRows(3, 5, false);
             return first + " then " + rows(s);
         },
         "3:h,l1 4:h,l1 5:h,l1 6:c then 3:h,l2 4:h,l2 5:h,l2 6:c"},
        {"a group crossing another is refused and changes nothing",
         [](Book& b, XMLSheetImplT& s) {
             // Rows 3-5 reach level 2. Rows 2-4 mix a row with no level and rows at level 2, so
             // the group crosses the existing one and is refused; the row records compare equal
             // before and after.
             s.groupRows(3, 5, false);
             s.groupRows(3, 5, false);
             const std::string before = rows(s);
             const std::string refused = outcome(s.groupRows(2, 4, false), b);
             return refused + " " + std::to_string(before == rows(s));
         },
         "false detect overlap 1"},
        {"a row without a level takes the level of the row before it",
         [](Book&, XMLSheetImplT& s) {
             // Row 6 has no record and takes level 2 from row 5. Rows 4-6 therefore stand at one
             // level and are raised to 3, while row 3 stays at 2.
             s.groupRows(3, 5, false);
             s.groupRows(3, 5, false);
             s.groupRows(4, 6, false);
             return rows(s);
         },
         "3:l2 4:l3 5:l3 6:l3"},
        {"a group over a leveled first row and rows without levels",
         [](Book&, XMLSheetImplT& s) {
             // Row 3 is set to level 1 directly. Rows 4 and 5 have no records and take level 1
             // from the row before, so all three are raised to 2.
             s.sheetData().rows.find_or_create(3)->set_outlineLevel(1);
             s.groupRows(3, 5, false);
             return rows(s);
         },
         "3:l2 4:l2 5:l2"},
        {"rows in the wrong order",
         [](Book& b, XMLSheetImplT& s) { return Out(b) << Result{s.groupRows(5, 3, false)} << " [" << rows(s) << "]"; },
         "false must be rowFirst <= rowLast []"},
        {"no level beyond seven",
         [](Book& b, XMLSheetImplT& s) {
             // Seven groups on row 1 bring it to level 7. The eighth is refused and leaves the
             // level at 7.
             for (int i = 0; i < 7; ++i) s.groupRows(1, 1, false);
             return Out(b) << Result{s.groupRows(1, 1, false)} << " " << rows(s);
         },
         "false outline level must be in range 0-7 1:l7"},
        {"the deepest level is kept for the outline's gutter",
         [](Book&, XMLSheetImplT& s) {
             // Rows reach level 2 (row 1) and columns level 1. The format stores the deepest of
             // each, and defaultRowHeight comes out as 15 on the format these calls created;
             // value_or(0) would show 0 if it were absent.
             s.groupRows(1, 2, false);
             s.groupRows(1, 1, false);
             s.groupColumns(1, 1, false);
             const sheet::c_CT_SheetFormatPr& f = *s.root().sheetFormatPr.peek();
             return std::to_string(f.outlineLevelRow.value) + " " + std::to_string(f.outlineLevelCol.value) + " " +
                    num(f.defaultRowHeight.value_or(0));
         },
         "2 1 15"},
        {"the last row of the sheet grouped collapsed has no row after it",
         [](Book& b, XMLSheetImplT& s) {
             // Index 1048575 is the last row. A collapsed group there has no following row to
             // mark, so only the row's own record appears and the call still succeeds.
             return Out(b) << Result{s.groupRows(1048575, 1048575, true)} << " " << rows(s);
         },
         "true ok 1048575:h,l1"},

        // Outline groups of columns.
        {"a collapsed group of columns without records",
         [](Book&, XMLSheetImplT& s) {
             // The grouped columns 1-3 are hidden at level 1, and column 4, after them, gets the
             // collapsed mark. All four records take the default stored width.
             s.groupColumns(0, 2, true);
             return cols(s);
         },
         "1-3:w9.140625,h,l1 4-4:w9.140625,c"},
        {"a group over part of a record and past it",
         [](Book&, XMLSheetImplT& s) {
             // Record 1-4 is cut at column 3. Columns 3-4 keep width 5 and gain level 1, and
             // columns 5-6, which had no record, get default-width records at level 1.
             addCol(s, 0, 1, 4, 5.0);
             s.groupColumns(2, 5, false);
             return cols(s);
         },
         "1-2:w5 3-4:w5,l1 5-6:w9.140625,l1"},
        {"columns at different levels are refused before anything changes",
         [](Book& b, XMLSheetImplT& s) {
             // Columns 1-2 are at level 1 and columns 3-4 have a record without a level. The group
             // over both is refused, and the records compare equal afterwards.
             addCol(s, 0, 1, 2, 5.0, 1);
             addCol(s, 0, 3, 4, 5.0);
             const std::string before = cols(s);
             return Out(b) << Result{s.groupColumns(0, 3, false)} << " " << std::to_string(before == cols(s));
         },
         "false detect overlap 1"},
        {"leveled columns beside columns without a record are refused",
         [](Book& b, XMLSheetImplT& s) {
             // Unlike rows, columns 3-4 without records do not take the level of column 2, so the
             // group still meets two levels and is refused, leaving the record as it was.
             addCol(s, 0, 1, 2, 5.0, 1);
             return Out(b) << Result{s.groupColumns(0, 3, false)} << " " << cols(s);
         },
         "false detect overlap 1-2:w5,l1"},
        {"columns in the wrong order",
         [](Book& b, XMLSheetImplT& s) { return Out(b) << Result{s.groupColumns(3, 1, false)}; },
         "false must be colFirst <= colLast"},
        {"the summary sides",
         [](Book&, XMLSheetImplT& s) {
             // Both sides start true. Each setter changes only its own side, giving "11", then
             // "01", then "10".
             std::string out = std::to_string(s.groupSummaryBelow()) + std::to_string(s.groupSummaryRight());
             s.setGroupSummaryBelow(false);
             out += std::to_string(s.groupSummaryBelow()) + std::to_string(s.groupSummaryRight());
             s.setGroupSummaryRight(false);
             s.setGroupSummaryBelow(true);
             return out + std::to_string(s.groupSummaryBelow()) + std::to_string(s.groupSummaryRight());
         },
         "110110"},

        // Positions, sizes and levels inside the sheet's limits.
        {"columns past the last",
         [](Book& b, XMLSheetImplT& s) { return Out(b) << Result{s.setColumn(16383, 16384, 5, nullptr, false)}; },
         "false col must be less than 16384"},
        {"negative columns",
         [](Book& b, XMLSheetImplT& s) {
             // Negative columns are refused with the same range message by setColumn,
             // setColumnHidden and groupColumns, and no record is made.
             return Out(b) << Result{s.setColumn(-1, 2, 5, nullptr, false)} << " / "
                           << Result{s.setColumnHidden(-3, true)} << " / " << Result{s.groupColumns(-1, 0, false)}
                           << " [" << cols(s) << "]";
         },
         "false col must be in range 0-16383 / false col must be in range "
         "0-16383 / false col must be in range "
         "0-16383 []"},
        {"columns in the wrong order for a width",
         [](Book& b, XMLSheetImplT& s) { return Out(b) << Result{s.setColumn(4, 3, 5, nullptr, false)}; },
         "false colLast must be greater than or equal to colFirst"},
        {"widths outside 0-255 characters",
         [](Book& b, XMLSheetImplT& s) {
             // -1, 256 and NaN are all refused, so NaN does not pass the range test; no record is
             // left behind.
             return Out(b) << Result{s.setColumn(0, 0, -1, nullptr, false)} << " / "
                           << Result{s.setColumn(0, 0, 256, nullptr, false)} << " / "
                           << Result{s.setColumn(0, 0, std::nan(""), nullptr, false)} << " [" << cols(s) << "]";
         },
         "false width must be in range 0-255 / false width must be in range "
         "0-255 / false width must be in range "
         "0-255 []"},
        {"rows off the sheet",
         [](Book& b, XMLSheetImplT& s) {
             // Row 1048576 is one past the last index, and grouping up to it is refused even
             // though it starts inside the sheet.
             return Out(b) << Result{s.setRow(1048576, 10, nullptr, false)} << " / " << Result{s.setRowHidden(-1, true)}
                           << " / " << Result{s.groupRows(1048570, 1048576, false)} << " [" << rows(s) << "]";
         },
         "false row must be in range 0-1048575 / false row must be in range "
         "0-1048575 / false row must be in range "
         "0-1048575 []"},
        {"heights outside 0-409.6 points",
         [](Book& b, XMLSheetImplT& s) {
             // 409.5 is taken and 410 is not. The negative and the too-large cases give different
             // messages.
             return Out(b) << Result{s.setRow(0, -2, nullptr, false)} << " / "
                           << Result{s.setRow(0, 410, nullptr, false)} << " / "
                           << Result{s.setRow(0, 409.5, nullptr, false)};
         },
         "false height must not be negative / false height is too big / true ok"},
        {"a format of another book",
         [](Book& b, XMLSheetImplT& s) {
             // A format from a second book is refused by both setColumn and setRow, and neither
             // leaves a record. `other` lives until the lambda returns, past both calls.
             Book other;
             IFormatT* foreign = other.book->addFormat(nullptr);
             return Out(b) << Result{s.setColumn(0, 0, 5, foreign, false)} << " / "
                           << Result{s.setRow(0, 5, foreign, false)} << " [" << cols(s) << "][" << rows(s) << "]";
         },
         "false unknown format / false unknown format [][]"},

        // Merged ranges.
        {"a range holding a cell of another is refused",
         [](Book& b, XMLSheetImplT& s) {
             // A1:B2 and B2:C3 share B2, so the second range is refused and the first stays, with
             // count 1.
             s.setMerge(0, 1, 0, 1);
             return Out(b) << Result{s.setMerge(1, 2, 1, 2)} << " " << merges(s);
         },
         "false detect overlap A1:B2 #1"},
        {"a range crossing another without holding its corners is refused",
         [](Book& b, XMLSheetImplT& s) {
             // B1:B3 and A2:C2 cross at B2 while neither holds a corner of the other, and this is
             // still refused.
             s.setMerge(0, 2, 1, 1);
             return Out(b) << Result{s.setMerge(1, 1, 0, 2)} << " " << merges(s);
         },
         "false detect overlap B1:B3 #1"},
        {"a range inside another is refused",
         [](Book& b, XMLSheetImplT& s) {
             s.setMerge(0, 3, 0, 3);
             return Out(b) << Result{s.setMerge(1, 2, 1, 2)} << " " << merges(s);
         },
         "false detect overlap A1:D4 #1"},
        {"a range holding others whole takes their place",
         [](Book& b, XMLSheetImplT& s) {
             // Arguments are (rowFirst, rowLast, colFirst, colLast), so the three ranges are
             // A1:B2, C3:D3 and F6:G7. A1:D4 holds the first two whole; they are removed, and the
             // new range is listed after F6:G7.
             s.setMerge(0, 1, 0, 1);
             s.setMerge(2, 2, 2, 3);
             s.setMerge(5, 6, 5, 6);
             return Out(b) << Result{s.setMerge(0, 3, 0, 3)} << " " << merges(s);
         },
         "true ok F6:G7 A1:D4 #2"},
        {"the same range again",
         [](Book&, XMLSheetImplT& s) {
             // Setting an identical range leaves one entry with count 1.
             s.setMerge(0, 1, 0, 1);
             s.setMerge(0, 1, 0, 1);
             return merges(s);
         },
         "A1:B2 #1"},
        {"a range beside another",
         [](Book& b, XMLSheetImplT& s) {
             // A single cell touching A1:B2 only at an edge is accepted and written with both
             // corners, C2:C2.
             s.setMerge(0, 1, 0, 1);
             return Out(b) << Result{s.setMerge(1, 1, 2, 2)} << " " << merges(s);
         },
         "true ok A1:B2 C2:C2 #2"},
        {"finding and removing ranges",
         [](Book& b, XMLSheetImplT& s) {
             s.setMerge(0, 1, 0, 1);
             s.setMerge(3, 4, 3, 4);
             int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
             // Row 4, column 3 is D5 inside D4:E5, so the outputs are r1 3, r2 4, c1 3, c2 4.
             std::string out = outcome(s.getMerge(4, 3, &r1, &r2, &c1, &c2), b);
             out += " " + std::to_string(r1) + std::to_string(r2) + std::to_string(c1) + std::to_string(c2);
             out += " / " + outcome(s.getMerge(2, 2, &r1, &r2, &c1, &c2), b);
             // deleteMerge takes any cell of a range. B2 removes A1:B2, and the same cell then
             // fails. Removing the last range takes away the whole mergeCells element, hence
             // "none".
             out += " / " + outcome(s.deleteMerge(1, 1), b);
             out += " " + merges(s);
             out += " / " + outcome(s.deleteMerge(1, 1), b);
             out += " / " + outcome(s.deleteMerge(3, 3), b);
             out += " " + merges(s);
             return out;
         },
         "true ok 3434 / false this cell isn't in merging block / true ok D4:E5 "
         "#1 / false this cell isn't in "
         "merging block / true ok none"},
        {"ranges of a file: one that cannot be read is passed over, the first of "
         "overlapping ones found",
         [](Book& b, XMLSheetImplT& s) {
             // "B2" reads as the one-cell range B2:B2 and "nonsense" is skipped. "C3:A1" reads as
             // A1:C3 with its corners put in order. B2 is in both B2 and A1:C3, and the first
             // listed wins: 1111. C3 gives 0202 from A1:C3, ahead of B2:D4, and D4 gives 1313.
             addMerge(s, u"B2");
             addMerge(s, u"nonsense");
             addMerge(s, u"C3:A1");
             addMerge(s, u"B2:D4");
             int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
             std::string out = outcome(s.getMerge(1, 1, &r1, &r2, &c1, &c2), b);
             out += " " + std::to_string(r1) + std::to_string(r2) + std::to_string(c1) + std::to_string(c2);
             s.getMerge(2, 2, &r1, &r2, &c1, &c2);
             out += " " + std::to_string(r1) + std::to_string(r2) + std::to_string(c1) + std::to_string(c2);
             s.getMerge(3, 3, &r1, &r2, &c1, &c2);
             return out + " " + std::to_string(r1) + std::to_string(r2) + std::to_string(c1) + std::to_string(c2);
         },
         "true ok 1111 0202 1313"},
        {"range positions inside the sheet",
         [](Book& b, XMLSheetImplT& s) {
             // A column past the edge, a negative column, a negative row, and each pair in
             // reversed order are refused with distinct messages, and nothing is merged.
             return Out(b) << Result{s.setMerge(0, 1, 16383, 16384)} << " / " << Result{s.setMerge(0, 1, -1, 1)}
                           << " / " << Result{s.setMerge(-1, 1, 0, 1)} << " / " << Result{s.setMerge(3, 2, 0, 1)}
                           << " / " << Result{s.setMerge(0, 1, 3, 2)} << " " << merges(s);
         },
         "false col must be less than 16384 / false col must be in range 0-16383 "
         "/ false row must be in range "
         "0-1048575 / false rowLast must be greater than or equal to rowFirst / "
         "false colLast must be greater than "
         "or equal to colFirst none"},
        {"the first cell's format spreads over the range",
         [](Book& b, XMLSheetImplT& s) {
             IFormatT* f = b.book->addFormat(nullptr);
             // A1 is a blank with the format, and B2 holds a number without one.
             s.writeBlank(0, 0, f);
             s.writeNumber(1, 1, 7, nullptr);
             s.setMerge(0, 1, 0, 1);
             std::string out;
             // After merging, A2 and B1 are created with A1's type and style. B2 keeps its type
             // and its value 7 and gains style 1. lastRow and lastColumn both report 2, one past
             // the last index.
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 2; ++c)
                     out += std::to_string(s.cellType(r, c)) + ":" + std::to_string(s.findCell(r, c)->s()) + " ";
             return out + num(s.readNumber(1, 1, nullptr)) + " " + std::to_string(s.lastRow()) + " " +
                    std::to_string(s.lastColumn());
         },
         "4:1 4:1 4:1 1:1 7 2 2"},
        {"without a first cell the range's cells lose their formats",
         [](Book& b, XMLSheetImplT& s) {
             IFormatT* f = b.book->addFormat(nullptr);
             // With no A1 there is no format to spread: B2 loses its style but keeps 7, B1 is not
             // created, and lastRow stays 2.
             s.writeNumber(1, 1, 7, f);
             s.setMerge(0, 1, 0, 1);
             return std::to_string(s.findCell(1, 1)->has_s()) + " " + num(s.readNumber(1, 1, nullptr)) + " " +
                    std::to_string(s.findCell(0, 1) != nullptr) + " " + std::to_string(s.lastRow());
         },
         "0 7 0 2"},
        {"a range far larger than its cells styles only the cells there are",
         [](Book& b, XMLSheetImplT& s) {
             IFormatT* f = b.book->addFormat(nullptr);
             s.writeBlank(0, 0, f);
             s.writeNumber(500000, 300, 1, nullptr);
             // A range over the whole sheet creates no empty rows or cells: the sheet keeps its 2
             // rows, and only the existing far cell takes style 1.
             s.setMerge(0, 1048575, 0, 16383);
             return std::to_string(s.sheetData().rows.size()) + " " + std::to_string(s.findCell(500000, 300)->s()) +
                    " " + merges(s);
         },
         "2 1 A1:XFD1048576 #1"},
    };
    return cases;
}

TEST(XlsxSheetLayout, OperationsOnRowsColumnsAndMerges)
{
    // Every case runs on a new Book. The ASSERT stops the test if addSheet gave no sheet, and
    // `what` names the failing case.
    for (const Case& c : layoutCases()) {
        Book b;
        ASSERT_NE(b.sheet, nullptr);
        EXPECT_EQ(c.run(b, *b.sheet), c.want) << c.what;
    }
}

// Column records and merged ranges as rows and columns are inserted, removed
// and cleared.
TEST(XlsxSheetLayout, RecordsFollowInsertedAndRemovedRowsAndColumns)
{
    // Raw records and refs go in through addCol and addMerge. The edit functions are then called
    // directly and only the records are read back.
    const std::vector<Case> cases = {
        {"inserted columns cut the record they cross and move those after",
         [](Book&, XMLSheetImplT& s) {
             addCol(s, 0, 1, 5, 4.0);
             addCol(s, 0, 7, 7, 6.0);
             // shiftColumnRecords takes a 0-based first column and a count, so one column is
             // inserted at column 3. 1-5 is cut into 1-2 and 4-6, 7 moves to 8, and the inserted
             // column 3 gets no record.
             s.shiftColumnRecords(2, 1);
             return cols(s);
         },
         "1-2:w4 4-6:w4 8-8:w6"},
        {"records pushed past the last column are cut off",
         [](Book&, XMLSheetImplT& s) {
             addCol(s, 0, 16380, 16384, 4.0);
             addCol(s, 0, 3, 3, 5.0);
             // Two columns inserted at column 16382 keep 16380-16381 in place. The part pushed to
             // 16384-16386 is cut at the last column, 16384; 3-3 sorts first. Then a shift of
             // 20000 from column 1 pushes every record off the sheet.
             s.shiftColumnRecords(16381, 2);
             const std::string once = cols(s);
             s.shiftColumnRecords(0, 20000);
             return once + " then [" + cols(s) + "]";
         },
         "3-3:w5 16380-16381:w4 16384-16384:w4 then []"},
        {"removed columns take their records and shorten those crossing them",
         [](Book&, XMLSheetImplT& s) {
             addCol(s, 0, 2, 3, 4.0);
             addCol(s, 0, 5, 5, 6.0);
             addCol(s, 0, 6, 9, 7.0);
             // Columns 2-3 go: record 2-3 is removed, 5 becomes 3 and 6-9 becomes 4-7. The second
             // call covers every column and leaves no records.
             s.removeColumnRecords(1, 2);
             const std::string once = cols(s);
             s.removeColumnRecords(0, 16383);
             return once + " then [" + cols(s) + "]";
         },
         "3-3:w6 4-7:w7 then []"},
        {"inserted rows cut a range they cross; a piece of one cell goes",
         [](Book&, XMLSheetImplT& s) {
             addMerge(s, u"A1:A5");
             addMerge(s, u"C1:C5");
             addMerge(s, u"E1:E2");
             addMerge(s, u"G4:H4");
             // insertRows takes a 0-based first and last row, so one row is inserted at row 2.
             // A1:A5 splits into the single cell A1, which is dropped, and A3:A6. E1:E2 splits
             // into two single cells and disappears. G4:H4 moves to G5:H5, and the cut pieces are
             // listed after the moved ranges.
             s.insertRows(1, 1);
             return merges(s);
         },
         "G5:H5 A3:A6 C3:C6 #3"},
        {"inserted rows move ranges after them",
         [](Book&, XMLSheetImplT& s) {
             addMerge(s, u"A1:A5");
             addMerge(s, u"C1:C5");
             addMerge(s, u"B7:C8");
             // One row is inserted at row 3. A1:A5 splits into A1:A2 and A4:A6, both kept since
             // neither is a single cell, and B7:C8 moves down to B8:C9.
             s.insertRows(2, 2);
             return merges(s);
         },
         "A1:A2 C1:C2 B8:C9 A4:A6 C4:C6 #5"},
        {"inserted columns, and ranges pushed past the edge",
         [](Book&, XMLSheetImplT& s) {
             addMerge(s, u"A1:D1");
             addMerge(s, u"XFC2:XFD3");
             addMerge(s, u"XFA4:XFB4");
             // Columns C-D are inserted. A1:D1 splits into A1:B1 and E1:F1. XFC2:XFD3 would pass
             // column XFD and is removed, while XFA4:XFB4 moves to XFC4:XFD4.
             s.insertColumns(2, 3);
             return merges(s);
         },
         "A1:B1 XFC4:XFD4 E1:F1 #3"},
        {"removed rows shrink, move and take away ranges",
         [](Book&, XMLSheetImplT& s) {
             addMerge(s, u"A1:A6");
             addMerge(s, u"B3:B4");
             addMerge(s, u"C6:C7");
             addMerge(s, u"D3:E3");
             // Rows 3-4 go. A1:A6 shrinks to A1:A4, C6:C7 moves to C4:C5, and B3:B4 and D3:E3 lie
             // wholly inside the removed rows and go with them.
             s.removeRows(2, 3);
             return merges(s);
         },
         "A1:A4 C4:C5 #2"},
        {"removed columns leaving one cell take the range away",
         [](Book&, XMLSheetImplT& s) {
             addMerge(s, u"A1:C1");
             addMerge(s, u"D2:F3");
             // Removing column B shrinks A1:C1 to A1:B1 and moves D2:F3 to C2:E3. Removing every
             // column then leaves no ranges.
             s.removeColumns(1, 1);
             const std::string once = merges(s);
             s.removeColumns(0, 16383);
             return once + " then " + merges(s);
         },
         "A1:B1 C2:E3 #2 then none"},
        {"cleared cells take away the ranges they meet",
         [](Book&, XMLSheetImplT& s) {
             addMerge(s, u"A1:B2");
             addMerge(s, u"D4:E5");
             // Clearing A1 alone removes the whole of A1:B2; clearing the full sheet removes the
             // rest.
             s.clearCells(0, 0, 0, 0);
             const std::string once = merges(s);
             s.clearCells(0, 1048575, 0, 16383);
             return once + " then " + merges(s);
         },
         "D4:E5 #1 then none"},
        {"the index follows the edits",
         [](Book& b, XMLSheetImplT& s) {
             s.setMerge(0, 1, 0, 1);
             // Ten rows are inserted above A1:B2, moving it to A11:B12. The lookup at row 10 must
             // find it there and the old cell must not, and null pointers are accepted for the
             // outputs not wanted.
             s.insertRows(0, 9);
             int r1 = -1;
             std::string out = outcome(s.getMerge(10, 0, &r1, nullptr, nullptr, nullptr), b);
             out += " " + std::to_string(r1);
             return out + " / " + outcome(s.getMerge(0, 0, &r1, nullptr, nullptr, nullptr), b);
         },
         "true ok 10 / false this cell isn't in merging block"},
    };
    for (const Case& c : cases) {
        Book b;
        EXPECT_EQ(c.run(b, *b.sheet), c.want) << c.what;
    }
}

// The index answers as reading every range in order would, over many ranges
// set, refused, replaced and removed at random.
TEST(XlsxSheetLayout, MergeIndexAnswersAsAScanWould)
{
    Book b;
    XMLSheetImplT& s = *b.sheet;
    // A fixed seed makes every run repeat the same 3000 steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(12345);
    // Returns 0 to n-1; the modulo bias is of no concern here.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    struct Range {
        int r1, r2, c1, c2;
    };
    // The reference answer: refs are read in stored order, unreadable ones are skipped, and the
    // first range holding the cell wins. These are the rules the file-ranges case above shows the
    // index keeping.
    auto scan = [&](int row, int col, Range& found) {
        const sheet::c_CT_MergeCells* m = s.root().mergeCells.peek();
        for (std::size_t i = 0; m && i < m->mergeCell.size(); ++i) {
            std::uint32_t r1, c1, r2, c2;
            if (!readRangeRef(m->mergeCell.at(i)->ref.value, r1, c1, r2, c2)) continue;
            if (static_cast<int>(r1) <= row && row <= static_cast<int>(r2) && static_cast<int>(c1) <= col &&
                col <= static_cast<int>(c2)) {
                found = {static_cast<int>(r1), static_cast<int>(r2), static_cast<int>(c1), static_cast<int>(c2)};
                return true;
            }
        }
        return false;
    };
    for (int step = 0; step < 3000; ++step) {
        // Kinds 0-5 (six in ten) set a range, 6-7 remove one and 8-9 compare the index with the
        // scan. Cells fall in rows 0-399 and columns 0-59.
        const int kind = pick(10);
        const int r = pick(400), c = pick(60);
        if (kind < 6) {
            // Mostly small ranges, now and then one over many tiles.
            const int h = kind == 0 ? pick(300) : pick(4), w = kind == 0 ? pick(40) : pick(4);
            s.setMerge(r, r + h, c, c + w);
        } else if (kind < 8) {
            // Usually misses, since most cells are in no range; a failed call must leave the index
            // unchanged.
            s.deleteMerge(r, c);
        } else {
            Range want{}, got{};
            const bool inScan = scan(r, c, want);
            const bool inIndex = s.getMerge(r, c, &got.r1, &got.r2, &got.c1, &got.c2);
            // Stops at the first disagreement, reporting the step and cell so the seeded run can
            // be replayed to it.
            ASSERT_EQ(inIndex, inScan) << "step " << step << " cell " << r << "," << c;
            if (inScan) {
                EXPECT_EQ(got.r1, want.r1);
                EXPECT_EQ(got.r2, want.r2);
                EXPECT_EQ(got.c1, want.c1);
                EXPECT_EQ(got.c2, want.c2);
            }
        }
    }
    // No two ranges share a cell.
    const sheet::c_CT_MergeCells* m = s.root().mergeCells.peek();
    // Relies on at least one range being left after the seeded run.
    ASSERT_NE(m, nullptr);
    std::vector<Range> all;
    for (std::size_t i = 0; i < m->mergeCell.size(); ++i) {
        std::uint32_t r1, c1, r2, c2;
        // Every stored ref came from setMerge, so each must read back.
        ASSERT_TRUE(readRangeRef(m->mergeCell.at(i)->ref.value, r1, c1, r2, c2));
        all.push_back({static_cast<int>(r1), static_cast<int>(r2), static_cast<int>(c1), static_cast<int>(c2)});
    }
    // Two rectangles share a cell exactly when their row spans and their column spans both meet.
    // Every pair is checked.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(all[i].r1 <= all[j].r2 && all[j].r1 <= all[i].r2 && all[i].c1 <= all[j].c2 &&
                         all[j].c1 <= all[i].c2)
                << i << " and " << j;
    // The count attribute must still match the number of ranges after all the additions and
    // removals.
    EXPECT_EQ(m->count.value, m->mergeCell.size());
}

// A saved book as openpyxl reads it, and as openpyxl reads what LibreOffice
// makes of it.
TEST(XlsxSheetLayout, ReadBackByOpenpyxlAndLibreOffice)
{
    const std::string dir = processTempDir() + "xlsx_layout";
    // Starts from an empty directory so files from an earlier run cannot be read; the single
    // quotes keep the shell from splitting the path.
    ASSERT_EQ(runOutside("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").status, 0);
    const std::string path = dir + "/layout.xlsx";
    {
        Book b;
        XMLSheetImplT& s = *b.sheet;
        ASSERT_TRUE(s.writeNumber(0, 0, 1, nullptr));
        // Columns C-E are set to width 10, which openpyxl should read back as 10.7109.
        ASSERT_TRUE(s.setColumn(2, 4, 10.0, nullptr, false)) << b.message();
        ASSERT_TRUE(s.setColumnHidden(5, true)) << b.message();
        ASSERT_TRUE(s.groupColumns(7, 8, false)) << b.message();
        ASSERT_TRUE(s.groupColumns(8, 8, false)) << b.message();
        ASSERT_TRUE(s.setRow(1, 30, nullptr, false)) << b.message();
        ASSERT_TRUE(s.setRowHidden(2, true)) << b.message();
        // Rows 5-7 form a collapsed group, so all three are hidden; the second group raises row 6
        // to level 2.
        ASSERT_TRUE(s.groupRows(4, 6, true)) << b.message();
        ASSERT_TRUE(s.groupRows(5, 5, true)) << b.message();
        ASSERT_TRUE(s.setMerge(0, 0, 0, 1)) << b.message();
        ASSERT_TRUE(s.setMerge(9, 10, 2, 3)) << b.message();
        // Set after the groups; openpyxl should read below=0 while right stays 1.
        s.setGroupSummaryBelow(false);
        // save takes a wide string, so the ASCII path is widened first.
        ASSERT_TRUE(b.book->save(widenAscii(path).c_str())) << b.message();
    }
    std::string seen;
    // Runs the script on the saved file with both arguments quoted and collects its output in
    // `seen`, which is printed so a failing run shows everything the readers reported.
    CELVO_ASSERT_CHECKER(
        pythonScript(CELVO_XLSX_TEST_DIR "/openpyxl_layout.py", shellQuoted(path) + " " + shellQuoted(dir)), seen);
    std::printf("%s", seen.c_str());
    struct Fact {
        const char* line;
        std::vector<std::string> facts;
    };
    // Facts both readers must report, keyed by the start of a line: 1-based rows and lettered
    // columns, with each line checked for every listed fact.
    const std::vector<Fact> both = {
        {"col C:", {"hidden=0", "level=0"}},   {"col E:", {"hidden=0", "level=0"}}, {"col F:", {"hidden=1", "level=0"}},
        {"col G:", {"hidden=0", "level=0"}},   {"col H:", {"hidden=0", "level=1"}}, {"col I:", {"hidden=0", "level=2"}},
        {"row 2:", {"height=30", "hidden=0"}}, {"row 3:", {"hidden=1", "level=0"}}, {"row 4:", {"hidden=0", "level=0"}},
        {"row 5:", {"hidden=1", "level=1"}},   {"row 6:", {"hidden=1", "level=2"}}, {"row 7:", {"hidden=1", "level=1"}},
        {"merged:", {"A1:B1", "C10:D11"}},
    };
    // Each reader's lines carry its name as a prefix, so the same facts are looked up once for
    // openpyxl and once for LibreOffice's result.
    for (const char* reader : {"openpyxl ", "libreoffice "}) {
        for (const Fact& f : both) {
            const std::string line = lineOf(seen, reader + std::string(f.line));
            ASSERT_FALSE(line.empty()) << reader << f.line << "\n" << seen;
            expectFacts(line, f.facts, reader + std::string(f.line));
        }
    }
    // The widths as stored, and the side of the summaries (which LibreOffice
    // does not keep).
    expectFacts(lineOf(seen, "openpyxl summary:"), {"below=0", "right=1"}, "summary");
    // 10.7109 is the stored width cut to the digits the script prints, checked for openpyxl only.
    expectFacts(lineOf(seen, "openpyxl col C:"), {"width=10.7109"}, "width of C");
    expectFacts(lineOf(seen, "openpyxl col D:"), {"width=10.7109"}, "width of D");
    // The result is not checked; if an ASSERT stopped the test earlier, the directory is left
    // behind and cleared by the next run's setup.
    runOutside("rm -rf '" + dir + "'");
}

}  // namespace
}  // namespace celvo
