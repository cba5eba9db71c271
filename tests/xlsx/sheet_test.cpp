// The .xlsx sheet: the cell store, cell values, shared formulas and the
// shared-strings table.
#include "test_support.h"

#include <malloc.h>

#include <cmath>
#include <string>
#include <vector>

#include "xlsx/book.h"
#include "xlsx/part_shared_strings.h"
#include "shared/dates.h"
#include "shared/numtext.h"
#include "xlsx/sheet.h"

namespace celvo {
namespace {

std::string u8(const char16_t* s) { return s ? utf16ToUtf8(s) : "(null)"; }

const std::string kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A book with one sheet, and a second sheet read from a worksheet document
// and bound to the book (its strings from a shared-strings part when given).
struct Fixture {
    XMLBookImplT* book = new XMLBookImplT();
    XMLSheetImplT* sheet = nullptr;
    std::unique_ptr<XMLSheetImplT> loaded;

    Fixture() { sheet = static_cast<XMLSheetImplT*>(book->addSheet(u"Data", nullptr)); }
    ~Fixture() { book->release(); }
    std::string message() const { return book->errorMessage(); }

    XMLSheetImplT& load(const std::string& sheetData, const std::string& more = "")
    {
        const std::string doc = "<worksheet " + kMain + ">" + more + "<sheetData>" + sheetData + "</sheetData></worksheet>";
        loaded = std::make_unique<XMLSheetImplT>(doc.data(), doc.size());
        loaded->bind(book, -1);
        return *loaded;
    }
    std::string saved(XMLSheetImplT& s)
    {
        std::string out;
        s.serialize(out);
        return out;
    }
};

TEST(XlsxSheet, UsedRangeAndPositions)
{
    Fixture f;
    XMLSheetImplT& s = *f.sheet;
    EXPECT_EQ((std::vector<int>{s.firstRow(), s.lastRow(), s.firstColumn(), s.lastColumn()}),
              (std::vector<int>{0, 0, 0, 0}));
    ASSERT_TRUE(s.writeNumber(5, 3, 1.0, nullptr));
    EXPECT_EQ((std::vector<int>{s.firstRow(), s.lastRow(), s.firstColumn(), s.lastColumn()}),
              (std::vector<int>{5, 6, 3, 4}));
    // Rows written in any order are kept in order.
    for (int row : {7, 2, 5}) ASSERT_TRUE(s.writeNumber(row, 0, row, nullptr));
    std::vector<unsigned> order;
    for (const sheet::c_CT_Row& r : s.sheetData().rows) order.push_back(r.r.value);
    EXPECT_EQ(order, (std::vector<unsigned>{3, 6, 8}));
    EXPECT_NE(f.saved(s).find("<dimension ref=\"A3:D8\"/>"), std::string::npos) << f.saved(s);

    struct Bad {
        int row, col;
        const char* message;
    };
    for (const Bad& b : std::vector<Bad>{{0, 16384, "col must be in range 0-16383"},
                                         {0, -1, "col must be in range 0-16383"},
                                         {1048576, 0, "row must be in range 0-1048575"},
                                         {-1, 0, "row must be in range 0-1048575"},
                                         {-1, -1, "col must be in range 0-16383"}}) {
        SCOPED_TRACE(b.message);
        EXPECT_FALSE(s.writeString(b.row, b.col, u"x", nullptr));
        EXPECT_EQ(f.message(), b.message);
    }
    EXPECT_TRUE(s.writeNumber(1048575, 16383, 1, nullptr));
    EXPECT_EQ(s.lastRow(), 1048576);
    EXPECT_EQ(s.lastColumn(), 16384);
}

TEST(XlsxSheet, ValuesWrittenAndRead)
{
    Fixture f;
    XMLSheetImplT& s = *f.sheet;
    ASSERT_TRUE(s.writeNumber(0, 0, 0.1, nullptr));
    ASSERT_TRUE(s.writeNumber(0, 1, -0.0, nullptr));
    ASSERT_TRUE(s.writeNumber(0, 2, 1e300, nullptr));
    ASSERT_TRUE(s.writeString(1, 0, u"same", nullptr));
    ASSERT_TRUE(s.writeString(1, 1, u"same", nullptr));
    ASSERT_TRUE(s.writeString(1, 2, u" lead \U0001F600", nullptr));
    ASSERT_TRUE(s.writeBool(2, 0, true, nullptr));
    ASSERT_TRUE(s.writeFormula(3, 0, u"=SUM(A1;B1)&\"a;b\"", nullptr));
    ASSERT_TRUE(s.writeFormula(3, 1, u"SUM({1,2;3,4})", nullptr));
    EXPECT_FALSE(s.writeNumber(4, 0, std::nan(""), nullptr));
    EXPECT_EQ(f.message(), "number is not finite");
    EXPECT_FALSE(s.writeNumber(4, 0, HUGE_VAL, nullptr));
    EXPECT_FALSE(s.writeBlank(4, 0, nullptr));
    EXPECT_EQ(f.message(), "format is null");
    EXPECT_EQ(s.cellType(4, 0), CELLTYPE_EMPTY);

    EXPECT_EQ(s.readNumber(0, 0, nullptr), 0.1);
    EXPECT_TRUE(std::signbit(s.readNumber(0, 1, nullptr)));
    EXPECT_EQ(s.readNumber(0, 2, nullptr), 1e300);
    EXPECT_EQ(u8(s.readString(1, 2, nullptr)), u8(u" lead \U0001F600"));
    EXPECT_TRUE(s.readBool(2, 0, nullptr));
    EXPECT_EQ(s.readNumber(2, 0, nullptr), 0.0);
    EXPECT_EQ(f.message(), "this cell doesn't contain a number");
    EXPECT_EQ(u8(s.readFormula(3, 0, nullptr)), "SUM(A1;B1)&\"a;b\"");
    EXPECT_EQ(u8(s.readFormula(3, 1, nullptr)), "SUM({1,2;3,4})");
    EXPECT_EQ(s.readFormula(0, 0, nullptr), nullptr);
    EXPECT_EQ(f.message(), "this cell doesn't contain a formula");
    EXPECT_EQ(s.readString(9, 9, nullptr), nullptr);
    EXPECT_EQ(f.message(), "cell is not found");

    const std::string xml = f.saved(s);
    for (const char* piece : {"<v>0.1</v>", "<v>-0</v>", "<v>1e+300</v>", "<f>SUM(A1,B1)&amp;&quot;a;b&quot;</f>",
                              "<f>SUM({1,2;3,4})</f>"})
        EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
    // One shared item for the two equal texts.
    SharedStrings& strings = f.book->sharedStrings();
    EXPECT_EQ(strings.size(), 2u);
    std::string sst;
    strings.serialize(sst);
    EXPECT_NE(sst.find("<t xml:space=\"preserve\"> lead "), std::string::npos) << sst;
}

TEST(XlsxSheet, CellsReadFromAPart)
{
    Fixture f;
    f.book->sharedStrings().addString(u"zero");
    struct Case {
        const char* cell;
        int type;
        std::string text;  // readString, or the number / error code read
    };
    const std::vector<Case> cases = {
        {"<c r=\"A1\"><v>2.5</v></c>", CELLTYPE_NUMBER, "2.5"},
        {"<c r=\"A1\" t=\"s\"><v>0</v></c>", CELLTYPE_STRING, "zero"},
        {"<c r=\"A1\" t=\"s\"><v>1</v></c>", CELLTYPE_STRING, "index is out of range or no value"},
        {"<c r=\"A1\" t=\"s\"><v>-1</v></c>", CELLTYPE_STRING, "index is out of range or no value"},
        {"<c r=\"A1\" t=\"str\"><f>A2</f><v>cached</v></c>", CELLTYPE_STRING, "cached"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>Hel</t></r><r><rPr><b/></rPr><t>lo</t></r></is></c>", CELLTYPE_STRING,
         "Hello"},
        {"<c r=\"A1\" t=\"b\"><v>1</v></c>", CELLTYPE_BOOLEAN, "1"},
        {"<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", CELLTYPE_ERROR, "42"},
        {"<c r=\"A1\" t=\"e\"><v>#BAD</v></c>", CELLTYPE_ERROR, "unknown error value"},
        {"<c r=\"A1\" t=\"d\"><v>2000-01-01T12:00:00</v></c>", CELLTYPE_NUMBER, "36526.5"},
        // A formula that holds no value yet is a number, as on a .xls book.
        {"<c r=\"A1\"><f>1+1</f></c>", CELLTYPE_NUMBER, "0"},
        {"<c r=\"A1\" t=\"str\"><f>A2</f></c>", CELLTYPE_NUMBER, "0"},
        {"<c r=\"A1\" s=\"0\"/>", CELLTYPE_BLANK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        XMLSheetImplT& s = f.load(std::string("<row r=\"1\">") + c.cell + "</row>");
        EXPECT_EQ(s.cellType(0, 0), c.type);
        std::string got;
        if (c.type == CELLTYPE_STRING) {
            const char16_t* text = s.readString(0, 0, nullptr);
            got = text ? u8(text) : f.message();
        } else if (c.type == CELLTYPE_NUMBER) {
            got = utf16ToUtf8(formatShortest(s.readNumber(0, 0, nullptr)));
        } else if (c.type == CELLTYPE_BOOLEAN) {
            got = s.readBool(0, 0, nullptr) ? "1" : "0";
        } else if (c.type == CELLTYPE_ERROR) {
            const int code = s.readError(0, 0);
            got = code == ERRORCODE_FAILURE ? f.message() : std::to_string(code);
        } else {
            EXPECT_TRUE(s.readBlank(0, 0, nullptr));
        }
        EXPECT_EQ(got, c.text);
    }
    EXPECT_TRUE(f.load("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2000-01-01</v></c></row>").isDate(0, 0));
    // An inline string is no blank.
    XMLSheetImplT& s = f.load("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
    EXPECT_FALSE(s.readBlank(0, 0, nullptr));
    EXPECT_EQ(f.message(), "cell is not blank");
}

// A date cell is read by the one reading of its value, whichever reader
// asks (the scanner of plain cells, or the reader of a cell's whole form):
// a value that names a moment of the date system is a number and a date; any
// other is a string, its text without the white space around it, as
// LibreOffice shows it, and no date; an empty value is a blank (a formula's
// one a result not yet calculated). The cell counts in the used range, and
// a save writes it as it was read (white space around its value without
// xml:space, which would have LibreOffice show the space).
TEST(XlsxSheet, DateCellsReadByOneReadingOfTheirValue)
{
    struct Case {
        const char* inside;  // the content of the cell
        int type;
        std::string read;    // the number (shortest text) or the text read
    };
    const std::vector<Case> cases = {
        {"<v>2000-01-01T12:00</v>", CELLTYPE_NUMBER, "36526.5"},
        {"<v>2000-01-01 12:00:00</v>", CELLTYPE_NUMBER, "36526.5"},
        {"<v>12:00</v>", CELLTYPE_NUMBER, "0.5"},
        {"<v>2000-01-01</v>", CELLTYPE_NUMBER, "36526"},
        {"<f>NOW()</f><v>2000-01-01</v>", CELLTYPE_NUMBER, "36526"},
        {"<f>NOW()</f><v/>", CELLTYPE_NUMBER, "0"},
        {"<v>bogus</v>", CELLTYPE_STRING, "bogus"},
        {"<v> 2021-02-31\t</v>", CELLTYPE_STRING, "2021-02-31"},
        {"<v>1582-10-15</v>", CELLTYPE_STRING, "1582-10-15"},
        {"<v>1899-12-31T23:59:59</v>", CELLTYPE_STRING, "1899-12-31T23:59:59"},
        {"<v>10000-01-01</v>", CELLTYPE_STRING, "10000-01-01"},
        {"<v>2020-01-02T03</v>", CELLTYPE_STRING, "2020-01-02T03"},
        {"<f>NOW()</f><v>later</v>", CELLTYPE_STRING, "later"},
        {"<v></v>", CELLTYPE_BLANK, ""},
        {"<v/>", CELLTYPE_BLANK, ""},
    };
    Fixture f;
    for (const Case& c : cases) {
        for (const char* kept : {"", "<!-- kept apart -->"}) {
            SCOPED_TRACE(std::string(c.inside) + (*kept ? " read whole" : ""));
            const std::string cell = std::string("<c r=\"C2\" t=\"d\" s=\"0\">") + kept + c.inside + "</c>";
            XMLSheetImplT& s = f.load("<row r=\"2\">" + cell + "</row>");
            EXPECT_EQ(s.cellType(1, 2), c.type);
            EXPECT_EQ(s.isDate(1, 2), c.type == CELLTYPE_NUMBER);
            EXPECT_EQ(s.readBlank(1, 2, nullptr), c.type == CELLTYPE_BLANK);
            const double number = s.readNumber(1, 2, nullptr);
            if (c.type == CELLTYPE_NUMBER) {
                EXPECT_EQ(utf16ToUtf8(formatShortest(number)), c.read);
            } else {
                EXPECT_EQ(f.message(), "this cell doesn't contain a number");
            }
            const char16_t* text = s.readString(1, 2, nullptr);
            if (c.type == CELLTYPE_STRING) {
                EXPECT_EQ(u8(text), c.read);
            } else {
                EXPECT_EQ(text, nullptr);
                EXPECT_EQ(f.message(), "this cell doesn't contain a string");
            }
            EXPECT_EQ((std::vector<int>{s.firstRow(), s.lastRow(), s.firstColumn(), s.lastColumn()}),
                      (std::vector<int>{1, 2, 2, 3}));
            const std::string saved = f.saved(s);
            EXPECT_NE(saved.find(std::string("t=\"d\"")), std::string::npos) << saved;
            const std::string inside = c.inside;
            const std::size_t open = inside.find("<v>");
            const std::string value =
                open == std::string::npos ? "" : inside.substr(open + 3, inside.find("</v>") - open - 3);
            const bool asRead = value.empty() ? saved.find("<v/>") != std::string::npos ||
                                                  saved.find("<v></v>") != std::string::npos
                                            : saved.find("<v>" + value + "</v>") != std::string::npos;
            EXPECT_TRUE(asRead) << saved;
        }
    }
}

// A number cell's value is read as the applications read it, one rule
// whichever reader takes the cell (the scanner of plain cells, or the
// reader of a cell's whole form, which takes a cell holding a comment): a
// double of XML Schema, with white space around it, is that number; any
// other text is the number its decimal prefix makes (a word is 0, never
// the infinity or NaN that C's strtod reads in "inf" or "nan"; an exponent
// marker without digits is no part of the number, "12e" is 12, as
// LibreOffice reads it); the schema's INF (with a sign or none), -INF and
// NaN, and a number past the range of a double, are no finite number: the
// error #NUM!, never a number that no cell could be given. A save writes
// each value as it was read.
TEST(XlsxSheet, NumberValuesReadAsTheApplicationsReadThem)
{
    struct Case {
        const char* value;  // as it stands in the part
        int type;
        double number;      // for a number
    };
    const double none = 0;
    const std::vector<Case> cases = {
        {"2.5", CELLTYPE_NUMBER, 2.5},
        {" 5 ", CELLTYPE_NUMBER, 5},
        {"+5", CELLTYPE_NUMBER, 5},
        {".5", CELLTYPE_NUMBER, 0.5},
        {"5.", CELLTYPE_NUMBER, 5},
        {"-1.25E2", CELLTYPE_NUMBER, -125},
        {"1e-400", CELLTYPE_NUMBER, 0},
        {"-1e-400", CELLTYPE_NUMBER, 0},
        {"1000e-326", CELLTYPE_NUMBER, 1e-323},
        {"0.0001e-320", CELLTYPE_NUMBER, 0},
        {"1.7976931348623157e308", CELLTYPE_NUMBER, 1.7976931348623157e308},
        {"abc", CELLTYPE_NUMBER, 0},
        {"12abc", CELLTYPE_NUMBER, 12},
        {"-12.5e1x", CELLTYPE_NUMBER, -125},
        {"1e5e", CELLTYPE_NUMBER, 100000},
        {"12e", CELLTYPE_NUMBER, 12},
        {"5E+", CELLTYPE_NUMBER, 5},
        {"-2.5e-x", CELLTYPE_NUMBER, -2.5},
        {"0x10", CELLTYPE_NUMBER, 0},
        {"1 2", CELLTYPE_NUMBER, 1},
        {"infinity", CELLTYPE_NUMBER, 0},
        {"Infinity", CELLTYPE_NUMBER, 0},
        {"inf", CELLTYPE_NUMBER, 0},
        {"-inf", CELLTYPE_NUMBER, 0},
        {"nan", CELLTYPE_NUMBER, 0},
        {"-NaN", CELLTYPE_NUMBER, 0},
        {"+NaN", CELLTYPE_NUMBER, 0},
        {"INF", CELLTYPE_ERROR, none},
        {"+INF", CELLTYPE_ERROR, none},
        {"\t+INF ", CELLTYPE_ERROR, none},
        {"-INF", CELLTYPE_ERROR, none},
        {"NaN", CELLTYPE_ERROR, none},
        {" INF\t", CELLTYPE_ERROR, none},
        {"1e400", CELLTYPE_ERROR, none},
        {"-1E+400", CELLTYPE_ERROR, none},
        {"1e400abc", CELLTYPE_ERROR, none},
        {"0.001e312", CELLTYPE_ERROR, none},
        {"1.8e308", CELLTYPE_ERROR, none},
    };
    Fixture f;
    for (const Case& c : cases) {
        for (const char* inside : {"", "<!-- kept apart -->"}) {
            SCOPED_TRACE(std::string("\"") + c.value + "\"" + (*inside ? " read whole" : ""));
            const std::string cell = std::string("<c r=\"A1\">") + inside + "<v>" + c.value + "</v></c>";
            XMLSheetImplT& s = f.load("<row r=\"1\">" + cell + "</row>");
            EXPECT_EQ(s.cellType(0, 0), c.type);
            EXPECT_FALSE(s.isDate(0, 0));
            const double got = s.readNumber(0, 0, nullptr);
            if (c.type == CELLTYPE_NUMBER) {
                EXPECT_EQ(f.message(), "ok");
                EXPECT_EQ(got, c.number);
                EXPECT_EQ(s.readError(0, 0), ERRORCODE_FAILURE);
            } else {
                EXPECT_EQ(f.message(), "this cell doesn't contain a number");
                EXPECT_EQ(got, 0);
                EXPECT_EQ(s.readError(0, 0), ERRORCODE_NUM);
            }
            // (A value with white space around it is written with
            // xml:space="preserve" on its element.)
            const std::string saved = f.saved(s);
            EXPECT_NE(saved.find(std::string(">") + c.value + "</v>"), std::string::npos) << saved;
        }
    }
    // A formula's cached result of that kind is the same error.
    XMLSheetImplT& s = f.load("<row r=\"1\"><c r=\"A1\"><f>1/0</f><v>INF</v></c></row>");
    EXPECT_EQ(s.cellType(0, 0), CELLTYPE_ERROR);
    EXPECT_EQ(s.readError(0, 0), ERRORCODE_NUM);
}

// A date cell's value is read by the forms of ISO 8601 that LibreOffice or
// openpyxl read as the moment they name: a date, a date and a time (after a
// "T" or a space), a time alone; minutes with or without seconds, a
// fraction of a second after "." or ","; a "Z" or an offset of +hh:mm,
// +hhmm or +hh; the letters T and Z in either case. A value of no such
// form, or one that names no moment of the calendar, is no date, and a
// moment before the first day of the date system (or past 9999-12-31) has
// no serial; every moment of 9999-12-31 has one, to its last millisecond
// and past. The moments read as
// LibreOffice shows them (an offset taken to UTC, where openpyxl drops it).
TEST(XlsxSheet, DateValuesReadInTheFormsThePeersRead)
{
    struct Case {
        const char* text;
        bool date1904;
        DateValue kind;
        double serial;  // for a Serial
    };
    const double time3 = (3 * 3600 + 4 * 60 + 5) / 86400.0;
    const std::vector<Case> cases = {
        // Leap days, the end of a day, offsets and white space.
        {"2020-02-29", false, DateValue::Serial, packDate(false, 2020, 2, 29, 0, 0, 0, 0)},
        {"2000-02-29", false, DateValue::Serial, packDate(false, 2000, 2, 29, 0, 0, 0, 0)},
        {"2020-01-01T24:00:00", false, DateValue::Serial, packDate(false, 2020, 1, 2, 0, 0, 0, 0)},
        {"2020-12-31T24:00:00.000", false, DateValue::Serial, packDate(false, 2021, 1, 1, 0, 0, 0, 0)},
        {"2020-01-02T03:04:05+14:00", false, DateValue::Serial, packDate(false, 2020, 1, 1, 13, 4, 5, 0)},
        {"2020-01-02T03:04:05-14:00", false, DateValue::Serial, packDate(false, 2020, 1, 2, 17, 4, 5, 0)},
        {"2020-01-02T03:04:05+05:30", false, DateValue::Serial, packDate(false, 2020, 1, 1, 21, 34, 5, 0)},
        {"2020-01-02T24:00:00+01:00", false, DateValue::Serial, packDate(false, 2020, 1, 2, 23, 0, 0, 0)},
        {"2020-01-02+05:00", false, DateValue::Serial, packDate(false, 2020, 1, 1, 19, 0, 0, 0)},
        {"2020-01-02-05:00", false, DateValue::Serial, packDate(false, 2020, 1, 2, 5, 0, 0, 0)},
        {"2020-01-02Z", false, DateValue::Serial, packDate(false, 2020, 1, 2, 0, 0, 0, 0)},
        {" 2020-01-02\t\r\n", false, DateValue::Serial, packDate(false, 2020, 1, 2, 0, 0, 0, 0)},
        {"2014-02-14T08:27:48.765Z", false, DateValue::Serial,
         packDate(false, 2014, 2, 14, 8, 27, 48, 0) + 0.765 / 86400},
        // (A fraction is read to the millisecond.)
        {"2020-01-02T03:04:05.123456789", false, DateValue::Serial,
         packDate(false, 2020, 1, 2, 3, 4, 5, 0) + 0.123 / 86400},
        // A time without seconds (openpyxl reads it; LibreOffice shows its
        // text), a fraction after a comma, a space between date and time.
        {"1976-11-22T08:30", false, DateValue::Serial, packDate(false, 1976, 11, 22, 8, 30, 0, 0)},
        {"2020-01-02T03:04Z", false, DateValue::Serial, packDate(false, 2020, 1, 2, 3, 4, 0, 0)},
        {"2020-01-02T03:04+01:00", false, DateValue::Serial, packDate(false, 2020, 1, 2, 2, 4, 0, 0)},
        {"2020-01-02T24:00", false, DateValue::Serial, packDate(false, 2020, 1, 3, 0, 0, 0, 0)},
        {"2020-01-02T03:04:05,5", false, DateValue::Serial, packDate(false, 2020, 1, 2, 3, 4, 5, 0) + 0.5 / 86400},
        {"2020-01-02 03:04:05", false, DateValue::Serial, packDate(false, 2020, 1, 2, 3, 4, 5, 0)},
        {"2020-01-02 03:04", false, DateValue::Serial, packDate(false, 2020, 1, 2, 3, 4, 0, 0)},
        // Offsets of hours and minutes without a colon, and of hours alone.
        {"2020-01-02T03:04:05+0100", false, DateValue::Serial, packDate(false, 2020, 1, 2, 2, 4, 5, 0)},
        {"2020-01-02T03:04:05-0130", false, DateValue::Serial, packDate(false, 2020, 1, 2, 4, 34, 5, 0)},
        {"2020-01-02T03:04:05+01", false, DateValue::Serial, packDate(false, 2020, 1, 2, 2, 4, 5, 0)},
        {"2020-01-02-14", false, DateValue::Serial, packDate(false, 2020, 1, 2, 14, 0, 0, 0)},
        // The first days of the 1900 system, and an offset that carries a
        // moment back over the 1900-02-29 the serials count.
        {"1900-01-01", false, DateValue::Serial, 1},
        {"1900-02-28", false, DateValue::Serial, 59},
        {"1900-03-01", false, DateValue::Serial, 61},
        {"1900-03-01T00:30:00+01:00", false, DateValue::Serial, 59 + 23.5 / 24},
        {"9999-12-31T23:59:59", false, DateValue::Serial, packDate(false, 9999, 12, 31, 23, 59, 59, 0)},
        // The last moments of the date systems, whatever the fraction of
        // their second, as LibreOffice reads them; the fraction is read to
        // the millisecond, as openpyxl reads it, so that no digits past it
        // carry a moment into the next second or day.
        {"9999-12-31T23:59:59.999", false, DateValue::Serial, 2958465 + 86399.999 / 86400},
        {"9999-12-31T23:59:59.9995", false, DateValue::Serial, 2958465 + 86399.999 / 86400},
        {"9999-12-31T23:59:59.95", false, DateValue::Serial, 2958465 + 86399.95 / 86400},
        {"9999-12-31T23:59:59.999999999", false, DateValue::Serial, 2958465 + 86399.999 / 86400},
        {"9999-12-31T23:59:59.999999999999", false, DateValue::Serial, 2958465 + 86399.999 / 86400},
        {"2020-01-01T23:59:59.9999999999999999", false, DateValue::Serial,
         packDate(false, 2020, 1, 1, 0, 0, 0, 0) + 86399.999 / 86400},
        {"2020-01-01T12:00:00.12345678", false, DateValue::Serial,
         packDate(false, 2020, 1, 1, 12, 0, 0, 0) + 0.123 / 86400},
        {"2020-01-01T12:00:00.0009", false, DateValue::Serial, packDate(false, 2020, 1, 1, 12, 0, 0, 0)},
        {"2020-01-01T12:00:00.1234,", false, DateValue::NoDate, 0},
        {"23:59:59.9999999999999999", false, DateValue::Serial, 86399.999 / 86400},
        {"9999-12-31T23:59:59.999Z", true, DateValue::Serial, 2957003 + 86399.999 / 86400},
        {"9999-12-31T23:59:59.999+01:00", false, DateValue::Serial, 2958465 + 82799.999 / 86400},
        {"9999-12-31 23:59:59,999", false, DateValue::Serial, 2958465 + 86399.999 / 86400},
        // The letters T and Z in lower case.
        {"2020-01-01t12:00:00", false, DateValue::Serial, packDate(false, 2020, 1, 1, 12, 0, 0, 0)},
        {"2020-01-01T12:00:00z", false, DateValue::Serial, packDate(false, 2020, 1, 1, 12, 0, 0, 0)},
        {"2020-01-01t12:00z", false, DateValue::Serial, packDate(false, 2020, 1, 1, 12, 0, 0, 0)},
        {"2020-01-02z", false, DateValue::Serial, packDate(false, 2020, 1, 2, 0, 0, 0, 0)},
        {"t03:04:05z", false, DateValue::Serial, time3},
        {"1904-01-01", true, DateValue::Serial, 0},
        {"2020-01-02T03:04:05", true, DateValue::Serial, packDate(true, 2020, 1, 2, 3, 4, 5, 0)},
        // A time of no date is a time of day, in UTC where it has an offset.
        {"03:04:05", false, DateValue::Serial, time3},
        {"03:04:05Z", true, DateValue::Serial, time3},
        {"24:00:00", false, DateValue::Serial, 0},
        {"01:00:00+02:00", false, DateValue::Serial, 23 / 24.0},
        {"23:00:00-02:00", false, DateValue::Serial, 1 / 24.0},
        {"08:30", false, DateValue::Serial, 8.5 / 24},
        {"08:30Z", true, DateValue::Serial, 8.5 / 24},
        {"08:30+01:00", false, DateValue::Serial, 7.5 / 24},
        {"T03:04:05", false, DateValue::Serial, time3},
        {"03:04:05.5", false, DateValue::Serial, time3 + 0.5 / 86400},
        {"24:00", false, DateValue::Serial, 0},
        // No moment of the calendar, or not in the schema's forms.
        {"2021-02-31", false, DateValue::NoDate, 0},
        {"2021-02-29", false, DateValue::NoDate, 0},
        {"2100-02-29", false, DateValue::NoDate, 0},
        {"1900-02-29", false, DateValue::NoDate, 0},
        {"2020-04-31", false, DateValue::NoDate, 0},
        {"2020-13-45", false, DateValue::NoDate, 0},
        {"2020-00-10", false, DateValue::NoDate, 0},
        {"2020-01-00", false, DateValue::NoDate, 0},
        {"0000-01-01", false, DateValue::NoDate, 0},
        {"-0000-01-01", false, DateValue::NoDate, 0},
        {"02020-01-02", false, DateValue::NoDate, 0},
        {"+2020-01-02", false, DateValue::NoDate, 0},
        {"2020-1-2", false, DateValue::NoDate, 0},
        {"2020-01-01T24:59:00", false, DateValue::NoDate, 0},
        {"2020-01-01T24:00:01", false, DateValue::NoDate, 0},
        {"2020-01-01T24:00:00.5", false, DateValue::NoDate, 0},
        {"2020-01-01T25:00:00", false, DateValue::NoDate, 0},
        {"2020-01-02T03:60:05", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:60", false, DateValue::NoDate, 0},
        {"2020-01-02T3:04:05", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05.", false, DateValue::NoDate, 0},
        {"2020-01-02T", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+14:01", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+15:00", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05-15:00", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+01:60", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05ZZ", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+1", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+01:", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+01:0", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+0160", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05+1400", false, DateValue::Serial, packDate(false, 2020, 1, 1, 13, 4, 5, 0)},
        {"2020-01-02T03:04:05+1401", false, DateValue::NoDate, 0},
        {"2020-01-02T03", false, DateValue::NoDate, 0},
        {"2020-01-02T03:4", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:5", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04.5", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05,", false, DateValue::NoDate, 0},
        {"2020-01-02T24:01", false, DateValue::NoDate, 0},
        {"2020-01-02  03:04:05", false, DateValue::NoDate, 0},
        {"2020-01-02 ", false, DateValue::Serial, packDate(false, 2020, 1, 2, 0, 0, 0, 0)},
        {"2020-01-02 Z", false, DateValue::NoDate, 0},
        {"20200102", false, DateValue::NoDate, 0},
        {"2020-01", false, DateValue::NoDate, 0},
        {"2020", false, DateValue::NoDate, 0},
        {"T", false, DateValue::NoDate, 0},
        {"TT03:04", false, DateValue::NoDate, 0},
        {"tt03:04", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05zZ", false, DateValue::NoDate, 0},
        {"2020-01-02x03:04:05", false, DateValue::NoDate, 0},
        {"2020-01-02T03:04:05x", false, DateValue::NoDate, 0},
        {" 03:04", false, DateValue::Serial, (3 * 60 + 4) / 1440.0},
        {"03 04", false, DateValue::NoDate, 0},
        {"PT3H", false, DateValue::NoDate, 0},
        {"24:00:00.1", false, DateValue::NoDate, 0},
        {"-03:04:05", false, DateValue::NoDate, 0},
        {"bogus", false, DateValue::NoDate, 0},
        {"", false, DateValue::NoDate, 0},
        {" ", false, DateValue::NoDate, 0},
        // Moments no serial of the date system names.
        {"1899-12-31", false, DateValue::OutsideDateSystem, 0},
        {"1800-06-01", false, DateValue::OutsideDateSystem, 0},
        {"1900-01-01T00:30:00+01:00", false, DateValue::OutsideDateSystem, 0},
        {"1903-12-31", true, DateValue::OutsideDateSystem, 0},
        {"1904-01-01T00:00:00+00:01", true, DateValue::OutsideDateSystem, 0},
        {"9999-12-31T24:00:00", false, DateValue::OutsideDateSystem, 0},
        {"9999-12-31T24:00", false, DateValue::OutsideDateSystem, 0},
        {"9999-12-31T23:59:59.999-00:01", false, DateValue::OutsideDateSystem, 0},
        {"1899-12-31T23:59:59.999", false, DateValue::OutsideDateSystem, 0},
        {"1903-12-31T23:59:59.9999", true, DateValue::OutsideDateSystem, 0},
        {"1582-10-15", false, DateValue::OutsideDateSystem, 0},
        {"1899-12-31T23:59", false, DateValue::OutsideDateSystem, 0},
        {"10000-01-01", false, DateValue::OutsideDateSystem, 0},
        {"1234567890123-01-01", false, DateValue::OutsideDateSystem, 0},
        {"-0001-01-01", false, DateValue::OutsideDateSystem, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.date1904 ? " (1904)" : ""));
        double serial = -1;
        EXPECT_EQ(static_cast<int>(isoDateSerial(c.text, c.date1904, serial)), static_cast<int>(c.kind));
        if (c.kind == DateValue::Serial) {
            EXPECT_NEAR(serial, c.serial, 1e-9);
        }
    }
}

TEST(XlsxSheet, RowsAndCellsUnsortedOrTwiceAreMerged)
{
    Fixture f;
    XMLSheetImplT& s = f.load("<row r=\"3\"><c r=\"B3\"><v>2</v></c><c r=\"A3\"><v>1</v></c></row>"
                              "<row r=\"1\"><c r=\"A1\"><v>0</v></c></row>"
                              "<row r=\"3\"><c r=\"B3\"><v>9</v></c></row>");
    EXPECT_EQ(s.readNumber(0, 0, nullptr), 0);
    EXPECT_EQ(s.readNumber(2, 0, nullptr), 1);
    EXPECT_EQ(s.readNumber(2, 1, nullptr), 9);
    EXPECT_EQ((std::vector<int>{s.firstRow(), s.lastRow(), s.firstColumn(), s.lastColumn()}),
              (std::vector<int>{0, 3, 0, 2}));
    // Merged ranges count as used; a range that names no cells is left out.
    struct Merge {
        std::string cells, merges;
        std::vector<int> range;
    };
    for (const Merge& c : std::vector<Merge>{
             {"", "<mergeCell ref=\"B2:D4\"/>", {1, 4, 1, 4}},
             {"<row r=\"3\"><c r=\"C3\"><v>1</v></c></row>", "<mergeCell ref=\"B2:D4\"/>", {1, 4, 1, 4}},
             {"<row r=\"9\"><c r=\"J9\"><v>1</v></c></row>", "<mergeCell ref=\"B2:D4\"/><mergeCell ref=\"bad\"/>",
              {1, 9, 1, 10}}}) {
        SCOPED_TRACE(c.merges);
        const std::string doc = "<worksheet " + kMain + "><sheetData>" + c.cells + "</sheetData><mergeCells>" +
                                c.merges + "</mergeCells></worksheet>";
        XMLSheetImplT merged(doc.data(), doc.size());
        merged.bind(f.book, -1);
        EXPECT_EQ((std::vector<int>{merged.firstRow(), merged.lastRow(), merged.firstColumn(), merged.lastColumn()}),
                  c.range);
    }
    // The dimension read is replaced by the one of the cells.
    XMLSheetImplT& stale = f.load("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "<dimension ref=\"A1\"/>");
    ASSERT_TRUE(stale.writeNumber(99, 5, 1, nullptr));
    EXPECT_NE(f.saved(stale).find("<dimension ref=\"A1:F100\"/>"), std::string::npos) << f.saved(stale);
}

// A shared formula over A1:A3 (its text in A1) and C1 with its own formula.
const std::string kShared = "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*$B$1+Data!C1+SUM(1:1)</f>"
                            "<v>1</v></c><c r=\"C1\"><f>A1</f></c></row>"
                            "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>"
                            "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>";

TEST(XlsxSheet, SharedFormulaMembersReadTheirOwnText)
{
    Fixture f;
    XMLSheetImplT& s = f.load(kShared);
    EXPECT_EQ(u8(s.readFormula(0, 0, nullptr)), "B1*$B$1+Data!C1+SUM(1:1)");
    EXPECT_EQ(u8(s.readFormula(2, 0, nullptr)), "B3*$B$1+Data!C3+SUM(3:3)");
    EXPECT_TRUE(s.isFormula(1, 0));
    // Overwriting the leading cell hands the text to the next member.
    ASSERT_TRUE(s.writeNumber(0, 0, 5, nullptr));
    EXPECT_EQ(u8(s.readFormula(1, 0, nullptr)), "B2*$B$1+Data!C2+SUM(2:2)");
    EXPECT_EQ(u8(s.readFormula(2, 0, nullptr)), "B3*$B$1+Data!C3+SUM(3:3)");
    // The new leading cell holds the text and the range, and reads so
    // when the part is read again.
    const std::string xml = f.saved(s);
    const std::size_t a2 = xml.find("r=\"A2\"");
    ASSERT_NE(a2, std::string::npos) << xml;
    EXPECT_EQ(xml.find("ref=\"A1:A3\"", a2), xml.find("ref=\"A1:A3\"")) << xml;
    EXPECT_NE(xml.find(">B2*$B$1+Data!C2+SUM(2:2)</f>", a2), std::string::npos) << xml;
    const std::string reread = xml;
    XMLSheetImplT again(reread.data(), reread.size());
    again.bind(f.book, -1);
    EXPECT_EQ(u8(again.readFormula(2, 0, nullptr)), "B3*$B$1+Data!C3+SUM(3:3)");
    // And again, then the last member alone.
    ASSERT_TRUE(s.writeString(1, 0, u"x", nullptr));
    EXPECT_EQ(u8(s.readFormula(2, 0, nullptr)), "B3*$B$1+Data!C3+SUM(3:3)");
    ASSERT_TRUE(s.writeFormula(2, 0, u"1", nullptr));
    EXPECT_EQ(u8(s.readFormula(2, 0, nullptr)), "1");
}

TEST(SharedStringsPart, PlainItemsFoundRichOnesKept)
{
    SharedStrings table;
    EXPECT_EQ(table.addString(u"a"), 0u);
    EXPECT_EQ(table.addString(u"b"), 1u);
    EXPECT_EQ(table.addString(u"a"), 0u);
    EXPECT_EQ(table.addString(u"A"), 2u);
    EXPECT_EQ(table.addString(u""), 3u);
    EXPECT_EQ(table.addString(u"\ttab"), 4u);
    std::string out;
    table.serialize(out);
    EXPECT_NE(out.find("count=\"1\" uniqueCount=\"5\""), std::string::npos) << out;
    EXPECT_NE(out.find("<si><t/></si>"), std::string::npos) << out;
    EXPECT_NE(out.find("<t xml:space=\"preserve\">\ttab</t>"), std::string::npos) << out;
    EXPECT_THROW(table.getString(5), xlerror);

    const std::string part = "<sst " + kMain + " count=\"57\" uniqueCount=\"9\">"
                             "<si><r><t>Hel</t></r><r><rPr><b/></rPr><t>lo</t></r></si>"
                             "<si><t>x</t></si><si><t>x</t></si>"
                             "<si><r><t>k</t></r><rPh sb=\"0\" eb=\"1\"><r><t>K</t></r></rPh></si></sst>";
    SharedStrings loaded(part.data(), part.size());
    EXPECT_EQ(loaded.getString(0), u"Hello");
    EXPECT_TRUE(loaded.isRich(0));
    EXPECT_EQ(loaded.getString(3), u"k");
    // A plain write never takes a rich item; of equal plain items the later.
    EXPECT_EQ(loaded.addString(u"Hello"), 4u);
    EXPECT_EQ(loaded.addString(u"x"), 2u);
    out.clear();
    loaded.serialize(out);
    EXPECT_NE(out.find("count=\"57\" uniqueCount=\"5\""), std::string::npos) << out;
    EXPECT_NE(out.find("<rPh sb=\"0\" eb=\"1\"><r><t>K</t></r></rPh>"), std::string::npos) << out;
}

// Tables read from a part: what a plain write of a text finds, and what the
// saved part holds; everything read is written back, read again the same.
TEST(SharedStringsPart, LoadedTablesKeepTheirItems)
{
    struct Case {
        const char* name;
        std::string items;   // the items of the part
        const char16_t* add; // a text written into a cell
        std::uint32_t place; // where it is found or put
        std::vector<std::string> saved;  // held by the part saved
    };
    const std::vector<Case> cases = {
        {"a rich item is never taken for a plain text", "<si><r><t>a</t></r><r><rPr><i/></rPr><t>b</t></r></si>", u"ab",
         1, {"<rPr><i/></rPr><t>b</t>", "<si><t>ab</t></si>"}},
        {"a text with phonetic runs is not taken either", "<si><t>ab</t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>",
         u"ab", 1, {"<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>", "<si><t>ab</t></si>"}},
        {"an item of properties only", "<si><t>k</t><phoneticPr fontId=\"1\" type=\"Hiragana\"/></si>", u"k", 1,
         {"<phoneticPr fontId=\"1\" type=\"Hiragana\"/>"}},
        {"a plain item is taken again", "<si><t>ab</t></si>", u"ab", 0, {"<si><t>ab</t></si></sst>"}},
        // (An item read with blanks at its ends that the book did not mark
        // goes back unmarked; a write of its text takes an item marked.)
        {"a plain item with blanks at its ends unmarked stays so, its text written is marked",
         "<si><t>\tab </t></si>", u"\tab ", 1, {"<si><t>\tab </t></si><si><t xml:space=\"preserve\">\tab </t></si>"}},
        {"a plain item with blanks at its ends marked is taken again", "<si><t xml:space=\"preserve\"> ab</t></si>",
         u" ab", 0, {"<si><t xml:space=\"preserve\"> ab</t></si></sst>"}},
        {"a new text ending in a line break is marked", "<si><t>x</t></si>", u"ab\n", 1,
         {"<t xml:space=\"preserve\">ab\n</t>"}},
        {"a blank inside a text is no reason to mark it", "<si><t>x</t></si>", u"a b", 1, {"<si><t>a b</t></si>"}},
        {"an empty item joins to an empty text", "<si/>", u"", 1, {"<si/><si><t/></si>"}},
        {"a count past 32 bits is kept", "<si><t>x</t></si>", u"y", 1, {"count=\"8876876876876\" uniqueCount=\"2\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string counts = std::string(c.name).find("count past") != std::string::npos
                                       ? " count=\"8876876876876\" uniqueCount=\"7\""
                                       : " count=\"9\" uniqueCount=\"9\"";
        const std::string part = "<sst " + kMain + counts + ">" + c.items + "</sst>";
        SharedStrings table(part.data(), part.size());
        EXPECT_EQ(table.addString(c.add), c.place);
        EXPECT_EQ(table.getString(c.place), c.add);
        EXPECT_THROW(table.getString(static_cast<std::uint32_t>(table.size())), xlerror);
        std::string out;
        table.serialize(out);
        for (const std::string& want : c.saved) EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
        EXPECT_NE(out.find("uniqueCount=\"" + std::to_string(table.size()) + "\""), std::string::npos) << out;
        SharedStrings again(out.data(), out.size());
        std::string twice;
        again.serialize(twice);
        EXPECT_EQ(out, twice);
        for (std::uint32_t i = 0; i < table.size(); ++i) EXPECT_EQ(again.getString(i), table.getString(i));
    }
}

// Many texts, added and added again, keep their places through every growth
// of the index; so do those of a table read from a part.
TEST(SharedStringsPart, ManyTextsKeepTheirPlaces)
{
    SharedStrings table;
    auto text = [](int i) { return utf8ToUtf16("text " + std::to_string(i * 7919 % 100003)); };
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(table.addString(text(i)), static_cast<std::uint32_t>(i));
    for (int i = 19999; i >= 0; --i) ASSERT_EQ(table.addString(text(i)), static_cast<std::uint32_t>(i));
    EXPECT_EQ(table.addString(u""), 20000u);
    std::string out;
    table.serialize(out);
    SharedStrings loaded(out.data(), out.size());
    for (int i = 0; i < 20000; i += 97) {
        EXPECT_EQ(loaded.getString(static_cast<std::uint32_t>(i)), text(i));
        EXPECT_EQ(loaded.addString(text(i)), static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(loaded.addString(u"new"), 20001u);
}

// A table of many distinct texts, read from a part and given more, holds
// its items, their texts and its index in its arena or in blocks of its
// own, none in the heap: the heap's allocator would keep them after the
// book is released.
TEST(SharedStringsPart, ManyTextsTakeNothingFromTheHeap)
{
    auto text = [](int i) { return "distinct text " + std::to_string(i); };
    std::string part = "<sst " + kMain + ">";
    for (int i = 0; i < 20000; ++i) part += "<si><t>" + text(i) + "</t></si>";
    part += "<si><t xml:space=\"preserve\"> edge </t></si><si><r><t>joined </t></r><r><t>runs</t></r></si></sst>";
    std::vector<std::u16string> more;
    for (int i = 20000; i < 40000; ++i) more.push_back(utf8ToUtf16(text(i)));
    const auto heapBytes = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    OwnedArena arena;
    ArenaScope scope(arena);
    const std::size_t before = heapBytes();
    SharedStrings table(part.data(), part.size());
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(table.addString(more[static_cast<std::size_t>(i)]), 20002u + i);
    const std::size_t held = heapBytes();
    EXPECT_EQ(table.getString(20000), u" edge ");
    EXPECT_EQ(table.getString(20001), u"joined runs");
    EXPECT_EQ(table.getString(40001), more.back());
    // Under the sanitizers the pool's blocks come from their heap and are
    // not counted, so the figures say nothing there; the table's answers
    // above are checked in both builds.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(held - before, std::size_t(256) << 10) << "bytes of the heap held by the table";
    EXPECT_GE(poolFigures(&arena).blocks, 40000u);
#else
    static_cast<void>(held);
    static_cast<void>(before);
#endif
}

// A cell naming a place outside the table, at either end, fails its read.
TEST(SharedStringsPart, CellsNamingNoItemFailTheirRead)
{
    Fixture f;
    f.book->sharedStrings().addString(u"only");
    XMLSheetImplT& s = f.load("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>-1</v></c>"
                              "<c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"s\"><v>4294967296</v></c></row>");
    EXPECT_EQ(u8(s.readString(0, 0, nullptr)), "only");
    for (int col = 1; col <= 3; ++col) {
        EXPECT_EQ(s.readString(0, col, nullptr), nullptr) << col;
        EXPECT_EQ(f.message(), "index is out of range or no value") << col;
    }
}

}  // namespace
}  // namespace celvo
