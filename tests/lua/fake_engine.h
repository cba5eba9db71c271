// A small in-memory engine behind the Lua functions: it records every
// operation it receives, with its arguments, and answers with the values the
// test puts in its script.
#pragma once

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "celvo/IBookT.h"
#include "celvo/IFontT.h"
#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "celvo/xlerror.h"
#include "platform/text.h"

namespace celvo::test {

// What the fake operations answer.
struct Script {
    // The answer of the bool operations that read the script, and the success flag of the writes;
    // deleteSheet also refuses while it is false, whatever its index.
    bool boolResult = true;
    // Answered by the int operations, sheetCount among them, so the count a test sees is this
    // number and not the number of sheets the book holds.
    int intResult = 0;
    double doubleResult = 0.0;
    // Read through scriptedText; the sized reads report its size in UTF-16 units as the length.
    u16string text;          // text results...
    // When set, every text read answers null and a sized read reports a length of 0.
    bool textNull = false;   // ...or null
    // errorMessage answers a pointer into this string, which stays valid only until the string
    // next changes, as reserveMessage can change it.
    std::string message = "ok";
    // Also what outArg stores through a read's format out-argument; while null, that out-argument
    // stays null. It must be a FakeFormat, since show casts any non-null format to one.
    IFormatT* formatResult = nullptr;  // cellFormat; the format out-argument of reads
    // The parts unpackedDate hands back, in the order of its out-arguments: year, month, day,
    // hour, minute, second, millisecond.
    int unpacked[7] = {0, 0, 0, 0, 0, 0, 0};
    // Must lie in 0..7, and the first that many out-arguments must be non-null: 3 writes year,
    // month and day and leaves the other four as the caller set them.
    int unpackedWritten = 0;  // how many date parts unpackedDate writes
    // Consumed by the next record: it is reset to 0 before the throw, so only one operation
    // throws, and that operation is still in the log. Kind 1 throws std::runtime_error.
    int throwKind = 0;        // 1: the next operation throws xlerror-like, 2: throws an int,
                              // 3: throws std::bad_alloc
    bool messageRoom = true;  // whether reserveMessage finds memory
    // Read by addSheet only; insertSheet makes its sheet regardless.
    bool sheetRefused = false;  // addSheet answers null
};

// The state the fakes share, reached through world(): the script they answer from and what they
// saw.
struct World {
    Script script;
    // One "who.op(args)" entry per operation, in call order, including an operation that then
    // threw.
    std::vector<std::string> log;
    // Set by show for each char16_t text argument, so after an operation with two texts it holds
    // the later one; a null text leaves it empty. addCustomNumFormatSized overwrites it with the
    // whole sized text.
    u16string lastText;              // the last text argument, as the engine saw it
    // The constructor of FakeBook adds the book and its destructor removes it, so the order is
    // that of construction.
    std::vector<IBookT*> books;      // books alive
    // Formats of all books, in the order addFormat made them; load does not remove entries.
    std::vector<IFormatT*> formats;  // formats made, in order

    // Joins the log with "; ": entries book.load("a.xls") and book.release() give
    // book.load("a.xls"); book.release().
    std::string calls() const
    {
        std::string all;
        for (const auto& c : log) all += (all.empty() ? "" : "; ") + c;
        return all;
    }
};

World& world();

// The show overloads turn one argument into its log text; overload resolution picks the form by
// the argument's type, so 3 shows as 3 and true as true.
inline std::string show(int v) { return std::to_string(v); }
inline std::string show(bool v) { return v ? "true" : "false"; }
// %.17g prints enough digits to tell doubles apart, so 1.5 shows as 1.5 while 0.1 shows as
// 0.10000000000000001.
inline std::string show(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}
// Printed as it is, without quotes: this is how outArg's "out" and "null" and addWarning's text
// appear in the log.
inline std::string show(const char* raw) { return raw; }
// Besides quoting the text in UTF-8, this sets lastText; null shows as the bare word null, apart
// from an empty text, which shows as "".
inline std::string show(const char16_t* t)
{
    world().lastText = t ? t : u"";
    return t ? "\"" + utf16ToUtf8(u16(t)) + "\"" : "null";
}
// Defined after FakeFormat, whose label it prints.
std::string show(IFormatT* f);
// Sheets and fonts show only whether they are present.
inline std::string show(ISheetT* s) { return s ? "sheet" : "null"; }
inline std::string show(IFontT* f) { return f ? "font" : "null"; }
inline std::string show(unsigned v) { return std::to_string(v); }
// Bytes given with their size, shown by neither.
inline std::string show(const void* bytes) { return bytes ? "bytes" : "null"; }
// An out-argument the operation writes.
template <class T>
std::string show(T* out)
{
    // Any other pointer, such as the int* out-arguments of getMerge, shows only whether it is
    // null; the non-template overloads win where they match exactly.
    return out ? "out" : "null";
}

// Ends the recursion once every argument is shown.
inline void argsTo(std::string&) {}
template <class A, class... Rest>
void argsTo(std::string& out, A a, Rest... rest)
{
    // The line always starts as "who.op(", so back() has a character to read; a comma goes before
    // every argument but the first: record("S1", "cellType", 2, 3) gives S1.cellType(2,3).
    if (out.back() != '(') out += ",";
    out += show(a);
    argsTo(out, rest...);
}

// Records "who.op(args)" and throws when the script says so.
template <class... A>
void record(const std::string& who, const char* op, A... args)
{
    std::string line = who + "." + op + "(";
    argsTo(line, args...);
    world().log.push_back(line + ")");
    // The kind is read and cleared before any throw, so the operation after a throwing one answers
    // normally.
    int kind = world().script.throwKind;
    world().script.throwKind = 0;
    if (kind == 1) throw std::runtime_error("engine trouble");
    if (kind == 2) throw 42;
    if (kind == 3) throw std::bad_alloc();
}

inline const char16_t* scriptedText()
{
    // The pointer points into script.text and stays valid only until that string changes.
    return world().script.textNull ? nullptr : world().script.text.c_str();
}
// The same with its whole length, as the sized operations answer it.
inline const char16_t* scriptedText(int* length)
{
    const char16_t* text = scriptedText();
    // The length is in UTF-16 units and is 0 for a null text; a null length pointer is left alone.
    if (length) *length = text ? static_cast<int>(world().script.text.size()) : 0;
    return text;
}

// What an operation answers from the script, by its result type.
template <class R>
R scripted()
{
    // Picks the answer at compile time: void gives nothing, and result types without a script
    // field, such as IFontT* or unsigned, answer a value-initialised R, so null or 0.
    if constexpr (std::is_same_v<R, bool>)
        return world().script.boolResult;
    else if constexpr (std::is_same_v<R, int>)
        return world().script.intResult;
    else if constexpr (std::is_same_v<R, double>)
        return world().script.doubleResult;
    else if constexpr (std::is_same_v<R, const char16_t*>)
        return scriptedText();
    else if constexpr (std::is_same_v<R, IFormatT*>)
        return world().script.formatResult;
    else if constexpr (!std::is_void_v<R>)
        return R{};
}

// An operation that records itself with its arguments and answers from the
// script: `Recorded<R>{who, "op"}(args...)`.
template <class R>
struct Recorded {
    // The label of the fake whose operation this is, copied; op is the literal the macro makes.
    std::string who;
    const char* op;
    template <class... A>
    R operator()(A... args) const
    {
        // Recording comes first, so a scripted throw leaves the operation without an answer.
        record(who, op, args...);
        return scripted<R>();
    }
};

// The operations that no Lua function reaches yet record themselves all the
// same, so that a new function finds its operation here: each case compares
// the whole record, where an operation reached by mistake shows.
#define CELVO_RECORDED(R, op, params, args) \
    R op params override { return Recorded<R>{who(), #op} args; }

// A format known by its label, "F1", "F2" and so on as its book numbers them; the label is also
// the who of its log entries.
class FakeFormat final : public IFormatT {
public:
    explicit FakeFormat(std::string label) : label_(std::move(label)) {}
    virtual ~FakeFormat() = default;
    const std::string& label() const { return label_; }

    // The comma operator records first and then answers the script's int, as Recorded<int> would.
    int numFormat() override { return record(label_, "numFormat"), world().script.intResult; }
    void setNumFormat(int id) override { record(label_, "setNumFormat", id); }

    // Each macro line stringizes the method name, so the log names an operation as the interface
    // names it.
    CELVO_RECORDED(IFontT*, font, (), ())
    CELVO_RECORDED(bool, setFont, (IFontT* a1), (a1))
    CELVO_RECORDED(int, horizontalAlignment, (), ())
    CELVO_RECORDED(void, setHorizontalAlignment, (int a1), (a1))
    CELVO_RECORDED(int, verticalAlignment, (), ())
    CELVO_RECORDED(void, setVerticalAlignment, (int a1), (a1))
    CELVO_RECORDED(bool, wrapText, (), ())
    CELVO_RECORDED(void, setWrapText, (bool a1), (a1))
    CELVO_RECORDED(int, rotation, (), ())
    CELVO_RECORDED(bool, setRotation, (int a1), (a1))
    CELVO_RECORDED(int, indent, (), ())
    CELVO_RECORDED(void, setIndent, (int a1), (a1))
    CELVO_RECORDED(bool, shrinkToFit, (), ())
    CELVO_RECORDED(void, setShrinkToFit, (bool a1), (a1))
    CELVO_RECORDED(void, setBorder, (int a1), (a1))
    CELVO_RECORDED(void, setBorderColor, (int a1), (a1))
    CELVO_RECORDED(int, borderLeft, (), ())
    CELVO_RECORDED(void, setBorderLeft, (int a1), (a1))
    CELVO_RECORDED(int, borderRight, (), ())
    CELVO_RECORDED(void, setBorderRight, (int a1), (a1))
    CELVO_RECORDED(int, borderTop, (), ())
    CELVO_RECORDED(void, setBorderTop, (int a1), (a1))
    CELVO_RECORDED(int, borderBottom, (), ())
    CELVO_RECORDED(void, setBorderBottom, (int a1), (a1))
    CELVO_RECORDED(int, borderLeftColor, (), ())
    CELVO_RECORDED(void, setBorderLeftColor, (int a1), (a1))
    CELVO_RECORDED(int, borderRightColor, (), ())
    CELVO_RECORDED(void, setBorderRightColor, (int a1), (a1))
    CELVO_RECORDED(int, borderTopColor, (), ())
    CELVO_RECORDED(void, setBorderTopColor, (int a1), (a1))
    CELVO_RECORDED(int, borderBottomColor, (), ())
    CELVO_RECORDED(void, setBorderBottomColor, (int a1), (a1))
    CELVO_RECORDED(int, borderDiagonal, (), ())
    CELVO_RECORDED(void, setBorderDiagonal, (int a1), (a1))
    CELVO_RECORDED(int, borderDiagonalStyle, (), ())
    CELVO_RECORDED(void, setBorderDiagonalStyle, (int a1), (a1))
    CELVO_RECORDED(int, borderDiagonalColor, (), ())
    CELVO_RECORDED(void, setBorderDiagonalColor, (int a1), (a1))
    CELVO_RECORDED(int, fillPattern, (), ())
    CELVO_RECORDED(void, setFillPattern, (int a1), (a1))
    CELVO_RECORDED(int, patternForegroundColor, (), ())
    CELVO_RECORDED(void, setPatternForegroundColor, (int a1), (a1))
    CELVO_RECORDED(int, patternBackgroundColor, (), ())
    CELVO_RECORDED(void, setPatternBackgroundColor, (int a1), (a1))
    CELVO_RECORDED(bool, locked, (), ())
    CELVO_RECORDED(void, setLocked, (bool a1), (a1))
    CELVO_RECORDED(bool, hidden, (), ())
    CELVO_RECORDED(void, setHidden, (bool a1), (a1))

private:
    // The who() the CELVO_RECORDED operations log under.
    const std::string& who() const { return label_; }

    std::string label_;
};

// Relies on every non-null format that reaches it being a FakeFormat, and shows its label, so the
// log names formats F1, F2 and so on.
inline std::string show(IFormatT* f) { return f ? static_cast<FakeFormat*>(f)->label() : "null"; }

// A sheet known by its label, "S1", "S2" and so on as its book numbers them.
class FakeSheet final : public ISheetT {
public:
    explicit FakeSheet(std::string label) : label_(std::move(label)) {}
    virtual ~FakeSheet() = default;

    int cellType(int row, int col) override { return rec("cellType", row, col), script().intResult; }
    bool isFormula(int row, int col) override { return rec("isFormula", row, col), script().boolResult; }
    IFormatT* cellFormat(int row, int col) override { return rec("cellFormat", row, col), script().formatResult; }
    void setCellFormat(int row, int col, IFormatT* format) override { rec("setCellFormat", row, col, format); }
    const char16_t* readString(int row, int col, IFormatT** format) override
    {
        // outArg is an argument, so it runs before rec: the out-argument is written even when the
        // scripted throw fires.
        rec("readString", row, col, outArg(format));
        return scriptedText();
    }
    bool writeString(int row, int col, const char16_t* value, IFormatT* format) override
    {
        // The value shows quoted and becomes lastText.
        return rec("writeString", row, col, value, format), script().boolResult;
    }
    double readNumber(int row, int col, IFormatT** format) override
    {
        rec("readNumber", row, col, outArg(format));
        return script().doubleResult;
    }
    bool writeNumber(int row, int col, double value, IFormatT* format) override
    {
        return rec("writeNumber", row, col, value, format), script().boolResult;
    }
    bool readBool(int row, int col, IFormatT** format) override
    {
        rec("readBool", row, col, outArg(format));
        return script().boolResult;
    }
    bool writeBool(int row, int col, bool value, IFormatT* format) override
    {
        return rec("writeBool", row, col, value, format), script().boolResult;
    }
    bool writeBlank(int row, int col, IFormatT* format) override
    {
        return rec("writeBlank", row, col, format), script().boolResult;
    }
    const char16_t* readFormula(int row, int col, IFormatT** format) override
    {
        rec("readFormula", row, col, outArg(format));
        return scriptedText();
    }
    bool writeFormula(int row, int col, const char16_t* expr, IFormatT* format) override
    {
        return rec("writeFormula", row, col, expr, format), script().boolResult;
    }
    bool isDate(int row, int col) override { return rec("isDate", row, col), script().boolResult; }
    bool isRowHidden(int row) override { return rec("isRowHidden", row), script().boolResult; }
    bool isColumnHidden(int col) override { return rec("isColumnHidden", col), script().boolResult; }
    bool clearCells(int rowFirst, int rowLast, int colFirst, int colLast) override
    {
        // Logged in the order rowFirst, rowLast, colFirst, colLast.
        return rec("clearCells", rowFirst, rowLast, colFirst, colLast), script().boolResult;
    }
    int firstRow() override { return rec("firstRow"), script().intResult; }
    int lastRow() override { return rec("lastRow"), script().intResult; }
    int firstColumn() override { return rec("firstColumn"), script().intResult; }
    int lastColumn() override { return rec("lastColumn"), script().intResult; }
    const char16_t* name() override { return rec("name"), scriptedText(); }
    bool isProtected() override { return rec("isProtected"), script().boolResult; }
    // Answers an int, from intResult, unlike the bool answers around it.
    int hidden() override { return rec("hidden"), script().intResult; }

    CELVO_RECORDED(bool, readBlank, (int a1, int a2, IFormatT** a3), (a1, a2, a3))
    CELVO_RECORDED(const char16_t*, readComment, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(void, writeComment, (int a1, int a2, const char16_t* a3, const char16_t* a4, int a5, int a6),
                   (a1, a2, a3, a4, a5, a6))
    CELVO_RECORDED(int, readError, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(double, columnWidth, (int a1), (a1))
    CELVO_RECORDED(double, rowHeight, (int a1), (a1))
    CELVO_RECORDED(bool, setColumn, (int a1, int a2, double a3, IFormatT* a4, bool a5), (a1, a2, a3, a4, a5))
    CELVO_RECORDED(bool, setRow, (int a1, double a2, IFormatT* a3, bool a4), (a1, a2, a3, a4))
    CELVO_RECORDED(bool, setRowHidden, (int a1, bool a2), (a1, a2))
    CELVO_RECORDED(bool, setColumnHidden, (int a1, bool a2), (a1, a2))
    CELVO_RECORDED(bool, getMerge, (int a1, int a2, int* a3, int* a4, int* a5, int* a6), (a1, a2, a3, a4, a5, a6))
    CELVO_RECORDED(bool, setMerge, (int a1, int a2, int a3, int a4), (a1, a2, a3, a4))
    CELVO_RECORDED(bool, deleteMerge, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(int, pictureCount, (), ())
    CELVO_RECORDED(int, getPicture, (int a1, int* a2, int* a3, int* a4, int* a5, int* a6, int* a7, int* a8, int* a9),
                   (a1, a2, a3, a4, a5, a6, a7, a8, a9))
    CELVO_RECORDED(void, setPicture, (int a1, int a2, int a3, double a4, int a5, int a6), (a1, a2, a3, a4, a5, a6))
    CELVO_RECORDED(void, setPictureWithSize, (int a1, int a2, int a3, int a4, int a5, int a6, int a7),
                   (a1, a2, a3, a4, a5, a6, a7))
    CELVO_RECORDED(int, horizontalPageBreak, (int a1), (a1))
    CELVO_RECORDED(int, horizontalPageBreakCount, (), ())
    CELVO_RECORDED(int, verticalPageBreak, (int a1), (a1))
    CELVO_RECORDED(int, verticalPageBreakCount, (), ())
    CELVO_RECORDED(bool, setHorizontalPageBreak, (int a1, bool a2), (a1, a2))
    CELVO_RECORDED(bool, setVerticalPageBreak, (int a1, bool a2), (a1, a2))
    CELVO_RECORDED(void, split, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(bool, groupRows, (int a1, int a2, bool a3), (a1, a2, a3))
    CELVO_RECORDED(bool, groupColumns, (int a1, int a2, bool a3), (a1, a2, a3))
    CELVO_RECORDED(bool, groupSummaryBelow, (), ())
    CELVO_RECORDED(void, setGroupSummaryBelow, (bool a1), (a1))
    CELVO_RECORDED(bool, groupSummaryRight, (), ())
    CELVO_RECORDED(void, setGroupSummaryRight, (bool a1), (a1))
    CELVO_RECORDED(bool, insertColumns, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(bool, insertRows, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(bool, removeColumns, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(bool, removeRows, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(bool, copyCell, (int a1, int a2, int a3, int a4), (a1, a2, a3, a4))
    CELVO_RECORDED(bool, displayGridlines, (), ())
    CELVO_RECORDED(void, setDisplayGridlines, (bool a1), (a1))
    CELVO_RECORDED(bool, printGridlines, (), ())
    CELVO_RECORDED(void, setPrintGridlines, (bool a1), (a1))
    CELVO_RECORDED(int, zoom, (), ())
    CELVO_RECORDED(void, setZoom, (int a1), (a1))
    CELVO_RECORDED(int, printZoom, (), ())
    CELVO_RECORDED(void, setPrintZoom, (int a1), (a1))
    CELVO_RECORDED(bool, getPrintFit, (int* a1, int* a2), (a1, a2))
    CELVO_RECORDED(void, setPrintFit, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(bool, landscape, (), ())
    CELVO_RECORDED(void, setLandscape, (bool a1), (a1))
    CELVO_RECORDED(int, paper, (), ())
    CELVO_RECORDED(void, setPaper, (int a1), (a1))
    CELVO_RECORDED(const char16_t*, header, (), ())
    CELVO_RECORDED(bool, setHeader, (const char16_t* a1, double a2), (a1, a2))
    CELVO_RECORDED(double, headerMargin, (), ())
    CELVO_RECORDED(const char16_t*, footer, (), ())
    CELVO_RECORDED(bool, setFooter, (const char16_t* a1, double a2), (a1, a2))
    CELVO_RECORDED(double, footerMargin, (), ())
    CELVO_RECORDED(bool, horizontalCentered, (), ())
    CELVO_RECORDED(void, setHorizontalCentered, (bool a1), (a1))
    CELVO_RECORDED(bool, verticalCentered, (), ())
    CELVO_RECORDED(void, setVerticalCentered, (bool a1), (a1))
    CELVO_RECORDED(double, marginLeft, (), ())
    CELVO_RECORDED(void, setMarginLeft, (double a1), (a1))
    CELVO_RECORDED(double, marginRight, (), ())
    CELVO_RECORDED(void, setMarginRight, (double a1), (a1))
    CELVO_RECORDED(double, marginTop, (), ())
    CELVO_RECORDED(void, setMarginTop, (double a1), (a1))
    CELVO_RECORDED(double, marginBottom, (), ())
    CELVO_RECORDED(void, setMarginBottom, (double a1), (a1))
    CELVO_RECORDED(bool, printHeadings, (), ())
    CELVO_RECORDED(void, setPrintHeadings, (bool a1), (a1))
    CELVO_RECORDED(void, setPrintRepeatRows, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(void, setPrintRepeatColumns, (int a1, int a2), (a1, a2))
    CELVO_RECORDED(void, setPrintArea, (int a1, int a2, int a3, int a4), (a1, a2, a3, a4))
    CELVO_RECORDED(void, clearPrintRepeats, (), ())
    CELVO_RECORDED(void, clearPrintArea, (), ())
    CELVO_RECORDED(bool, getNamedRange, (const char16_t* a1, int* a2, int* a3, int* a4, int* a5), (a1, a2, a3, a4, a5))
    CELVO_RECORDED(bool, setNamedRange, (const char16_t* a1, int a2, int a3, int a4, int a5), (a1, a2, a3, a4, a5))
    CELVO_RECORDED(bool, deleteNamedRange, (const char16_t* a1), (a1))
    CELVO_RECORDED(int, namedRangeCount, (), ())
    CELVO_RECORDED(const char16_t*, namedRange, (int a1, int* a2, int* a3, int* a4, int* a5), (a1, a2, a3, a4, a5))
    CELVO_RECORDED(void, setName, (const char16_t* a1), (a1))
    CELVO_RECORDED(void, setProtected, (bool a1), (a1))
    CELVO_RECORDED(bool, setHidden, (int a1), (a1))
    CELVO_RECORDED(void, cellReferenceToRowCol, (const char16_t* a1, int* a2, int* a3, bool* a4, bool* a5),
                   (a1, a2, a3, a4, a5))
    CELVO_RECORDED(const char16_t*, rowColToCellReference, (int a1, int a2, bool a3, bool a4), (a1, a2, a3, a4))
    // The sized forms of the string operations record themselves as the
    // plain ones do: to the module they are the same operations.
    const char16_t* readStringSized(int row, int col, IFormatT** format, int* length) override
    {
        // Logged as "readString", so one expected log serves either form of the read.
        rec("readString", row, col, outArg(format));
        return scriptedText(length);
    }
    // The fake places no text in shared strings: ReadString reads each
    // through readStringSized, which the tests record.
    bool sharedStringPlace(int, int, SharedStringPlace*) override { return false; }
    bool writeStringSized(int row, int col, const char16_t* value, int length, IFormatT* format) override
    {
        // A negative length means the text ends at its first NUL unit; otherwise exactly length
        // units are taken.
        const std::u16string text = !value ? u"" : length < 0 ? std::u16string(value) : std::u16string(value, length);
        // The text goes on as c_str(), and show reads it only up to its first NUL unit: "ab", NUL,
        // "c" with length 4 logs as "ab". A null value logs as null.
        return rec("writeString", row, col, value ? text.c_str() : nullptr, format), script().boolResult;
    }
    const char16_t* readFormulaSized(int row, int col, IFormatT** format, int* length) override
    {
        rec("readFormula", row, col, outArg(format));
        return scriptedText(length);
    }
    // Logged as "name" and answered with the scripted text and its length.
    const char16_t* nameSized(int* length) override { return rec("name"), scriptedText(length); }

private:
    // The script the sheet answers from, which every sheet shares.
    static Script& script() { return world().script; }
    const std::string& who() const { return label_; }
    // Logs under this sheet's label.
    template <class... A>
    void rec(const char* op, A... args) { record(label_, op, args...); }
    // The read contract: a format out-argument is nulled on entry and set to
    // the cell's format when the cell holds the asked kind of value.
    static const char* outArg(IFormatT** format)
    {
        // A null out-argument is logged as "null" and never written.
        if (!format) return "null";
        *format = nullptr;
        // The out-argument ends up as formatResult, so it stays null while the script has no
        // format.
        if (world().script.formatResult) *format = world().script.formatResult;
        return "out";
    }

    std::string label_;
};

// A book that owns the sheets and formats it makes; each handed-out pointer stays valid while the
// book holds the object.
class FakeBook final : public IBookT {
public:
    // Registers the book as alive.
    FakeBook() { world().books.push_back(this); }
    virtual ~FakeBook()
    {
        // Removes the first entry for this book, so a book registered once leaves the list on its
        // destruction.
        auto& all = world().books;
        for (auto it = all.begin(); it != all.end(); ++it)
            if (*it == this) {
                all.erase(it);
                break;
            }
    }

    // Once recorded, the sheets and formats are destroyed whatever boolResult says, so the
    // pointers handed out before refer to destroyed objects. A scripted throw fires first and
    // keeps them.
    bool load(const char16_t* filename) override
    {
        rec("load", filename);
        sheets_.clear();
        formats_.clear();
        return script().boolResult;
    }
    bool save(const char16_t* filename) override { return rec("save", filename), script().boolResult; }
    ISheetT* addSheet(const char16_t* name, ISheetT* initSheet) override
    {
        rec("addSheet", name, initSheet);
        // The sheet goes at the end; its label counts every sheet this book has made.
        return script().sheetRefused ? nullptr : makeSheet(sheets_.size());
    }
    ISheetT* insertSheet(int index, const char16_t* name, ISheetT* initSheet) override
    {
        rec("insertSheet", index, name, initSheet);
        // Any index from 0 to the sheet count is accepted: with two sheets, 2 appends and 3
        // answers null.
        if (index < 0 || static_cast<std::size_t>(index) > sheets_.size()) return nullptr;
        return makeSheet(static_cast<std::size_t>(index));
    }
    ISheetT* sheet(int index) override
    {
        rec("sheet", index);
        // Outside 0..count-1 the answer is null.
        return index >= 0 && static_cast<std::size_t>(index) < sheets_.size() ? sheets_[index].get() : nullptr;
    }
    bool deleteSheet(int index) override
    {
        rec("deleteSheet", index);
        // The refusal takes boolResult and the index's range; otherwise the FakeSheet is destroyed
        // and the sheets after it move down one index.
        if (!script().boolResult || index < 0 || static_cast<std::size_t>(index) >= sheets_.size()) return false;
        sheets_.erase(sheets_.begin() + index);
        return true;
    }
    // The scripted number, not the number of sheets held.
    int sheetCount() override { return rec("sheetCount"), script().intResult; }
    IFormatT* addFormat(IFormatT* initFormat) override
    {
        // initFormat is only logged; the new format copies nothing from it.
        rec("addFormat", initFormat);
        // Labels count this book's formats from 1 and never drop, so load and later formats do not
        // reuse one.
        formats_.push_back(std::make_unique<FakeFormat>("F" + std::to_string(++formatsMade_)));
        world().formats.push_back(formats_.back().get());
        return formats_.back().get();
    }
    int addCustomNumFormat(const char16_t* text) override { return rec("addCustomNumFormat", text), script().intResult; }
    const char16_t* customNumFormat(int fmt) override { return rec("customNumFormat", fmt), scriptedText(); }
    double packedDate(int year, int month, int day, int hour, int min, int sec, int msec) override
    {
        return rec("packedDate", year, month, day, hour, min, sec, msec), script().doubleResult;
    }
    bool unpackedDate(double value, int* year, int* month, int* day, int* hour, int* min, int* sec,
                      int* msec) override
    {
        // Only the value is logged, not the out-arguments.
        rec("unpackedDate", value);
        int* out[7] = {year, month, day, hour, min, sec, msec};
        // Writes the first unpackedWritten parts in the array's order, year first.
        for (int i = 0; i < script().unpackedWritten; ++i) *out[i] = script().unpacked[i];
        return script().boolResult;
    }
    int activeSheetNumber() override { return rec("activeSheetNumber"), script().intResult; }
    void setActiveSheetNumber(int index) override { rec("setActiveSheetNumber", index); }
    // The pointer points into script.message.
    const char* errorMessage() override { return rec("errorMessage"), script().message.c_str(); }
    void release() override
    {
        // Logged before the book deletes itself, which also takes it out of world().books; a
        // scripted throw leaves the book alive. The book must have been made with new and not be
        // used after this.
        rec("release");
        delete this;
    }
    const char16_t* customNumFormatSized(int fmt, int* length) override
    {
        // Logged as "customNumFormat", like the plain read.
        return rec("customNumFormat", fmt), scriptedText(length);
    }
    // Recorded as the plain operation; the whole text, NUL units too, is
    // the last text.
    int addCustomNumFormatSized(const char16_t* text, int length) override
    {
        // A negative length takes the text to its first NUL unit; otherwise exactly length units,
        // NUL units included.
        const std::u16string whole = !text ? u"" : length < 0 ? std::u16string(text) : std::u16string(text, length);
        rec("addCustomNumFormat", text ? whole.c_str() : nullptr);
        world().lastText = whole;
        return script().intResult;
    }
    // The message the book answers is the script's, which these change as
    // the engines change theirs.
    bool reserveMessage(int size) override
    {
        // The size is only logged; messageRoom alone decides the answer.
        rec("reserveMessage", size);
        // Without room, the message becomes kOutOfMemory, which errorMessage answers next.
        if (!script().messageRoom) script().message = kOutOfMemory;
        return script().messageRoom;
    }
    void addWarning(const char* warning) override
    {
        // The warning is logged raw and handed with the script's message to celvo::addWarning.
        rec("addWarning", warning);
        celvo::addWarning(script().message, warning);
    }

    // The bytes are cast to const void*, so they show as "bytes" instead of being printed as a C
    // string.
    CELVO_RECORDED(bool, loadFromMemory, (const char* a1, unsigned a2), (static_cast<const void*>(a1), a2))
    CELVO_RECORDED(bool, saveToMemory, (const char** a1, unsigned* a2), (a1, a2))
    CELVO_RECORDED(IFontT*, addFont, (IFontT* a1), (a1))
    CELVO_RECORDED(IFormatT*, format, (int a1), (a1))
    CELVO_RECORDED(int, formatCount, (), ())
    CELVO_RECORDED(IFontT*, font, (int a1), (a1))
    CELVO_RECORDED(int, fontCount, (), ())
    CELVO_RECORDED(int, packColor, (int a1, int a2, int a3), (a1, a2, a3))
    CELVO_RECORDED(void, unpackColor, (int a1, int* a2, int* a3, int* a4), (a1, a2, a3, a4))
    CELVO_RECORDED(int, pictureCount, (), ())
    CELVO_RECORDED(int, getPicture, (int a1, const char** a2, unsigned* a3), (a1, a2, a3))
    CELVO_RECORDED(int, addPicture, (const char16_t* a1), (a1))
    CELVO_RECORDED(int, addPictureFromMemory, (const char* a1, unsigned a2), (a1, a2))
    CELVO_RECORDED(const char16_t*, defaultFont, (int* a1), (a1))
    CELVO_RECORDED(void, setDefaultFont, (const char16_t* a1, int a2), (a1, a2))
    CELVO_RECORDED(bool, refR1C1, (), ())
    CELVO_RECORDED(void, setRefR1C1, (bool a1), (a1))
    CELVO_RECORDED(bool, rgbMode, (), ())
    CELVO_RECORDED(void, setRgbMode, (bool a1), (a1))
    CELVO_RECORDED(int, biffVersion, (), ())
    CELVO_RECORDED(bool, setLocale, (const char* a1), (a1))

private:
    static Script& script() { return world().script; }
    // Every book logs under the same name, "book".
    static std::string who() { return "book"; }
    template <class... A>
    void rec(const char* op, A... args) { record(who(), op, args...); }
    // Inserts a new labelled sheet before position at, which may equal the count to append, and
    // answers the pointer the book keeps.
    ISheetT* makeSheet(std::size_t at)
    {
        auto s = std::make_unique<FakeSheet>("S" + std::to_string(++sheetsMade_));
        ISheetT* p = s.get();
        sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
        return p;
    }

    // In sheet index order: sheet(i) answers element i.
    std::vector<std::unique_ptr<FakeSheet>> sheets_;
    std::vector<std::unique_ptr<FakeFormat>> formats_;
    // These counts never drop, so labels stay unique within a book after deleteSheet or load.
    int sheetsMade_ = 0;
    int formatsMade_ = 0;
};

#undef CELVO_RECORDED

}  // namespace celvo::test
