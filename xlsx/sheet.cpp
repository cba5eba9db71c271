// The .xlsx sheet object: its construction, its place in the book, the
// operations on its entry in the workbook's sheet list, and the cell values.
#include "xlsx/sheet.h"

#include <cmath>

#include "xlsx/book.h"
#include "celvo/IFormatT.h"
#include "xlsx/part_shared_strings.h"
#include "shared/dates.h"
#include "shared/numformat.h"
#include "shared/numtext.h"

namespace celvo {

XMLSheetImplT::XMLSheetImplT() = default;

XMLSheetImplT::XMLSheetImplT(const char* data, std::size_t size)
{
    load(data, size);
    updateUsedRange();
}

XMLSheetImplT::XMLSheetImplT(nimb::c_read& source)
{
    load(source);
    updateUsedRange();
}

XMLSheetImplT::XMLSheetImplT(const XMLSheetImplT& other) : XmlFile(other), ISheetT() { updateUsedRange(); }

void XMLSheetImplT::bind(XMLBookImplT* book, int sheetNumber) noexcept
{
    book_ = book;
    sheetNumber_ = sheetNumber;
    if (!book || sheetNumber < 0) formulaSheetLink_.leave();
    else if (formulaSheetLink_.alone() && holdsFormulas()) book->formulaSheets().join(formulaSheetLink_);
    if (!book || sheetNumber < 0) referringSheetLink_.leave();
    else if (referringSheetLink_.alone() && holdsReferringTexts()) book->referringSheets().join(referringSheetLink_);
}

bool XMLSheetImplT::holdsReferringTexts() const noexcept
{
    return !root_.conditionalFormatting.empty() || root_.dataValidations.has() || root_.hyperlinks.has() ||
           root_.extLst.has() || keepsMarkup();
}

bool XMLSheetImplT::keepsMarkup() const noexcept
{
    auto keeps = [](const nimb::c_kept* k) { return k && (k->block || !k->elements.empty()); };
    const sheet::c_CT_SheetData* data = root_.sheetData.peek();
    return keeps(root_.kept()) || (data && (keeps(data->kept()) || data->rows.may_keep_markup()));
}

void XMLSheetImplT::standFor(const workbook::c_CT_Sheet* entry, SheetPartKind kind, bool isProtected)
{
    if (isProtected) {
        sheet::c_CT_SheetProtection* p = root_.get_sheetProtection();
        p->set_sheet(true);
    }
    standInEntry_ = entry;
    standInKind_ = kind;
}

void XMLSheetImplT::checkHoldsCells() const
{
    if (!standInEntry_) return;
    if (standInKind_ == SheetPartKind::Macrosheet) throw xlerror("the cells of a macro sheet are not read");
    throw xlerror(standInKind_ == SheetPartKind::Dialogsheet ? "a dialog sheet holds no cells"
                                                             : "a chart sheet holds no cells");
}

std::string& XMLSheetImplT::message() { return book_->message(); }

const OwnedArena& XMLSheetImplT::arena() { return book_->package().arena; }

const char16_t* XMLSheetImplT::keepText(u16string text)
{
    textResult_ = std::move(text);
    return textResult_.c_str();
}

const char16_t* XMLSheetImplT::keepText(u16view text)
{
    textResult_.assign(text.data(), text.size());
    return textResult_.c_str();
}

const char16_t* XMLSheetImplT::name() { return nameSized(nullptr); }

const char16_t* XMLSheetImplT::nameSized(int* length)
{
    if (length) *length = 0;
    const char16_t* text = guarded(static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        const workbook::c_CT_Sheet* entry = book_->sheetEntry(sheetNumber_);
        if (!entry) throw xlerror("sheet doen't have relationship with book");
        return keepText(entry->name.value);
    });
    // The name was kept whole: one read from a file may hold NUL units.
    if (text && length) *length = static_cast<int>(textResult_.size());
    return text;
}

// ---- formats ------------------------------------------------------------------------

IFormatT* XMLSheetImplT::formatOfStyle(std::uint32_t style) const { return book_->formatAt(style); }

std::uint32_t XMLSheetImplT::styleOfFormat(IFormatT* format) const
{
    const int index = book_->formatIndexOf(format);
    if (index < 0) throw xlerror("unknown format");
    return static_cast<std::uint32_t>(index);
}

// ---- cell types ----------------------------------------------------------------------

namespace {

// Whether a cell holds a value of its type: an inline string holds its
// text in "is" alone (a "v" beside it, which the applications read as
// nothing, is kept as read and means nothing here), every other type in
// "v".
bool holdsValue(const sheet::c_CT_Cell& cell)
{
    const unsigned t = cell.type();
    if (t == sheet::cell_type_inline_str) return cell.inline_string() != nullptr;
    if (!cell.has_value()) return false;
    // An empty "v" of a number, a boolean, a date, a text or a shared
    // string in a cell without a formula holds nothing: the applications
    // read such a cell as empty (never 0, FALSE or a date). A formula's
    // empty date is no result either: one not yet calculated.
    if (!cell.value_is_empty() || t == sheet::cell_type_e) return true;
    return cell.formula() && t != sheet::cell_type_d;
}

// A formula cell that holds no value: one written and not yet calculated.
bool uncalculatedFormula(const sheet::c_CT_Cell& cell) { return cell.formula() && !holdsValue(cell); }

// Whether a number cell's value stands for no finite number (the schema's
// INF, +INF, -INF and NaN): the cell holds the error #NUM!, as Gnumeric shows it,
// never a number that no cell can be given.
bool notFinite(const sheet::c_CT_Cell& cell)
{
    const unsigned t = cell.type();
    double value = 0;
    return (t == sheet::cell_type_absent || t == sheet::cell_type_n) && holdsValue(cell) &&
           !cell.number_value(value);
}

// The type of a cell by what it holds: a cell that holds no value of its
// type is blank, whatever its type, and a formula that holds no value is a
// number (0 until it is calculated), as on a .xls book. A date cell is a
// number where its value reads as a date of the book's date system, else a
// string (its text).
int typeOfCell(const sheet::c_CT_Cell* cell, const XMLBookImplT& book)
{
    if (!cell) return CELLTYPE_EMPTY;
    if (uncalculatedFormula(*cell)) return CELLTYPE_NUMBER;
    const unsigned t = cell->type();
    if (!holdsValue(*cell)) return CELLTYPE_BLANK;
    switch (t) {
    case sheet::cell_type_absent:
    case sheet::cell_type_n: return notFinite(*cell) ? CELLTYPE_ERROR : CELLTYPE_NUMBER;
    case sheet::cell_type_d: {
        double serial = 0;
        return dateCellValue(*cell, book.date1904(), serial) == DateValue::Serial ? CELLTYPE_NUMBER : CELLTYPE_STRING;
    }
    case sheet::cell_type_s:
    case sheet::cell_type_str:
    case sheet::cell_type_inline_str: return CELLTYPE_STRING;
    case sheet::cell_type_b: return CELLTYPE_BOOLEAN;
    case sheet::cell_type_e: return CELLTYPE_ERROR;
    default: return CELLTYPE_EMPTY;
    }
}

}  // namespace

namespace {

bool isLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(long long year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The days from 1899-12-30 to a day of the calendar (negative before it),
// counted as the calendar counts them, without the 1900 system's
// 1900-02-29. The day count of the civil calendar, in whole eras of 400
// years so that a year before 1 counts alike.
long long daysFrom18991230(long long year, int month, int day)
{
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 is day 719468 of the count and 25569 days after 1899-12-30.
    return era * 146097 + dayOfEra - 719468 + 25569;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

DateValue isoDateSerial(std::string_view text, bool date1904, double& serial)
{
    // White space around the value is no part of it: the schema's date
    // types collapse it.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    std::size_t i = 0;
    auto number = [&](std::size_t digits, int& out) {
        if (i + digits > text.size()) return false;
        out = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            if (!isDigit(text[i + k])) return false;
            out = out * 10 + (text[i + k] - '0');
        }
        i += digits;
        return true;
    };
    // The letters T and Z are read in either case, as LibreOffice reads
    // them (`2020-01-01t12:00:00z`).
    auto expect = [&](char c) {
        if (i < text.size() && (text[i] == c || (c >= 'A' && c <= 'Z' && text[i] == c + ('a' - 'A')))) {
            ++i;
            return true;
        }
        return false;
    };

    // A date begins with its year, of four digits or more, and a "-"; a
    // time of no date with the two digits of its hour (after a "T", which
    // ISO 8601 allows before a time of day).
    const bool negative = !text.empty() && text[0] == '-';
    std::size_t yearEnd = negative ? 1 : 0;
    while (yearEnd < text.size() && isDigit(text[yearEnd])) ++yearEnd;
    const std::size_t yearDigits = yearEnd - (negative ? 1 : 0);
    const bool hasDate = yearDigits >= 4 && yearEnd < text.size() && text[yearEnd] == '-';
    if (negative && !hasDate) return DateValue::NoDate;
    long long year = 0;
    int month = 0, day = 0;
    bool pastNineDigits = false;
    if (hasDate) {
        const std::string_view digits = text.substr(negative ? 1 : 0, yearDigits);
        // A year of more than four digits begins with no 0, and there is no
        // year 0000.
        if (yearDigits > 4 && digits[0] == '0') return DateValue::NoDate;
        pastNineDigits = yearDigits > 9;
        for (std::size_t k = 0; k < yearDigits && !pastNineDigits; ++k) year = year * 10 + (digits[k] - '0');
        if (!pastNineDigits && year == 0) return DateValue::NoDate;
        if (negative) year = -year;
        i = yearEnd + 1;
        if (!number(2, month) || !expect('-') || !number(2, day)) return DateValue::NoDate;
        if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return DateValue::NoDate;
    }
    // The time: hours and minutes, the seconds where they are given and a
    // fraction of them after a "." or a "," (ISO 8601 takes both). A date
    // and its time stand apart by a "T", or by a space as LibreOffice reads
    // them. The fraction is read to the millisecond, the digits past it
    // left out, as openpyxl reads it: however many nines follow, the moment
    // stays within its second and its day (23:59:59.9999999999999999 is of
    // the day it names, where the sum of its digits would make the next).
    int hour = 0, minute = 0, second = 0;
    int milliseconds = 0;
    bool hasTime = true;
    if (hasDate) hasTime = expect('T') || expect(' ');
    else expect('T');
    if (hasTime) {
        if (!number(2, hour) || !expect(':') || !number(2, minute)) return DateValue::NoDate;
        bool someFraction = false;
        if (expect(':')) {
            if (!number(2, second)) return DateValue::NoDate;
            if (expect('.') || expect(',')) {
                const std::size_t first = i;
                for (; i < text.size() && isDigit(text[i]); ++i) {
                    if (i - first < 3) milliseconds = milliseconds * 10 + (text[i] - '0');
                    someFraction = someFraction || text[i] != '0';
                }
                if (i == first) return DateValue::NoDate;
                for (std::size_t taken = i - first; taken < 3; ++taken) milliseconds *= 10;
            }
        }
        // 24:00:00 is the end of a day, and no moment after it.
        if (minute > 59 || second > 59 || hour > 24 || (hour == 24 && (minute || second || someFraction)))
            return DateValue::NoDate;
    }
    // A "Z" is UTC; an offset from it (+hh:mm, +hhmm or +hh), of at most 14
    // hours, moves the moment back to UTC.
    int offset = 0;
    if (!expect('Z') && i < text.size() && (text[i] == '+' || text[i] == '-')) {
        const int sign = text[i++] == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!number(2, offsetHours)) return DateValue::NoDate;
        if (i < text.size() && (expect(':') || isDigit(text[i])) && !number(2, offsetMinutes)) return DateValue::NoDate;
        if (offsetMinutes > 59 || offsetHours > 14 || (offsetHours == 14 && offsetMinutes != 0))
            return DateValue::NoDate;
        offset = sign * (offsetHours * 60 + offsetMinutes);
    }
    if (i != text.size()) return DateValue::NoDate;

    // The whole seconds from the day's start to the moment in UTC, and the
    // seconds with their fraction.
    const long long wholeSeconds = hour * 3600LL + minute * 60LL + second - offset * 60LL;
    const double seconds = hour * 3600.0 + minute * 60.0 + second + milliseconds / 1000.0 - offset * 60.0;
    if (!hasDate) {
        // A time of no date is a time of day: where its offset carries it
        // past midnight it is the time of day it is in UTC, and 24:00:00 is
        // midnight.
        double time = std::fmod(seconds, 86400.0);
        if (time < 0) time += 86400.0;
        serial = time / 86400.0;
        return DateValue::Serial;
    }
    if (pastNineDigits) return DateValue::OutsideDateSystem;
    const long long dayCount = daysFrom18991230(year, month, day);
    const double days = static_cast<double>(dayCount) + seconds / 86400.0;
    // The 1900 system counts a 1900-02-29 that never was: its serials of the
    // moments before 1900-03-01 (day 61) are one less than the count of days.
    const auto serialOf = [date1904](auto count) { return date1904 ? count - 1462 : count < 61 ? count - 1 : count; };
    serial = serialOf(days);
    // A moment is of the date system where the day it falls on in UTC is,
    // whatever the fraction of its second: every moment of 9999-12-31 is,
    // to its last millisecond (23:59:59.999, and 23:59:59.9995 read as it),
    // as LibreOffice reads them, though its serial rounded to a tenth of a
    // second is the next day. The day is counted in whole seconds, which a
    // fraction never carries into the next day.
    const long long utcDay = dayCount + (wholeSeconds >= 0 ? wholeSeconds / 86400 : -((86399 - wholeSeconds) / 86400));
    return serialNamesDay(date1904, static_cast<double>(serialOf(utcDay))) ? DateValue::Serial
                                                                           : DateValue::OutsideDateSystem;
}

DateValue dateCellValue(const sheet::c_CT_Cell& cell, bool date1904, double& serial)
{
    return isoDateSerial(cell.value_text(), date1904, serial);
}

u16string dateCellText(const sheet::c_CT_Cell& cell)
{
    u16string text = cell.value_wtext();
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    std::size_t end = text.size();
    while (end > 0 && space(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && space(text[begin])) ++begin;
    return text.substr(begin, end - begin);
}

int XMLSheetImplT::cellType(int row, int col)
{
    return guarded(static_cast<int>(CELLTYPE_EMPTY), [&] { return typeOfCell(findCell(row, col), *book_); });
}

bool XMLSheetImplT::isFormula(int row, int col)
{
    return guarded(false, [&] {
        const sheet::c_CT_Cell* cell = findCell(row, col);
        return cell && cell->formula() != nullptr;
    });
}

IFormatT* XMLSheetImplT::cellFormat(int row, int col)
{
    return guarded(static_cast<IFormatT*>(nullptr), [&] {
        const sheet::c_CT_Cell* cell = findCell(row, col);
        if (!cell) throw xlerror("empty cell");
        return formatOfStyle(cell->s());
    });
}

void XMLSheetImplT::setCellFormat(int row, int col, IFormatT* format)
{
    guardedVoid([&] {
        checkHoldsCells();
        if (format) {
            cellForWrite(row, col, format, false);
        } else if (sheet::c_CT_Cell* cell = findCell(row, col)) {
            cell->unset_s();
        }
    });
}

// ---- reading values -------------------------------------------------------------------

const char16_t* XMLSheetImplT::readString(int row, int col, IFormatT** format)
{
    return readStringSized(row, col, format, nullptr);
}

const char16_t* XMLSheetImplT::readStringSized(int row, int col, IFormatT** format, int* length)
{
    if (length) *length = 0;
    const char16_t* text = readCell(row, col, format, static_cast<const char16_t*>(nullptr),
                                    [&](std::uint32_t, const sheet::c_CT_Cell& cell) -> const char16_t* {
        const unsigned t = cell.type();
        if (t == sheet::cell_type_s && holdsValue(cell)) {
            const SharedStrings* strings = book_->sharedStringsPart();
            if (!strings) throw xlerror("sharedStrings not found");
            std::uint32_t index = 0;
            bool number = false;
            if (!cell.string_index(index, number)) throw xlerror("index is out of range or no value");
            return keepText(u16view(strings->getString(index)));
        }
        if (t == sheet::cell_type_str && holdsValue(cell)) return keepText(cell.value_wtext());
        double serial = 0;
        if (t == sheet::cell_type_d && holdsValue(cell) &&
            dateCellValue(cell, book_->date1904(), serial) != DateValue::Serial)
            return keepText(dateCellText(cell));
        if (t == sheet::cell_type_inline_str && cell.inline_string()) return keepText(richText(*cell.inline_string()));
        throw xlerror("this cell doesn't contain a string");
    });
    // The text read was kept whole, NUL units and all.
    if (text && length) *length = static_cast<int>(textResult_.size());
    return text;
}

bool XMLSheetImplT::sharedStringPlace(int row, int col, SharedStringPlace* place)
{
    return readCell(row, col, nullptr, false, [&](std::uint32_t, const sheet::c_CT_Cell& cell) {
        if (cell.type() != sheet::cell_type_s || !holdsValue(cell)) return false;
        const SharedStrings* strings = book_->sharedStringsPart();
        std::uint32_t index = 0;
        bool number = false;
        if (!strings || !cell.string_index(index, number) || index >= strings->size()) return false;
        if (place) *place = SharedStringPlace{strings->stamp(), index};
        return true;
    });
}

double XMLSheetImplT::readNumber(int row, int col, IFormatT** format)
{
    return readCell(row, col, format, 0.0, [&](std::uint32_t, const sheet::c_CT_Cell& cell) {
        const unsigned t = cell.type();
        if (uncalculatedFormula(cell)) return 0.0;
        if (!holdsValue(cell)) throw xlerror("this cell doesn't contain a number");
        if (t == sheet::cell_type_d) {
            double serial = 0;
            if (dateCellValue(cell, book_->date1904(), serial) != DateValue::Serial)
                throw xlerror("this cell doesn't contain a number");
            return serial;
        }
        if (t != sheet::cell_type_absent && t != sheet::cell_type_n) throw xlerror("this cell doesn't contain a number");
        double value = 0;
        if (!cell.number_value(value)) throw xlerror("this cell doesn't contain a number");
        return value;
    });
}

bool XMLSheetImplT::readBool(int row, int col, IFormatT** format)
{
    return readCell(row, col, format, false, [&](std::uint32_t, const sheet::c_CT_Cell& cell) {
        if (cell.type() != sheet::cell_type_b || !holdsValue(cell)) throw xlerror("this cell doesn't contain a bool");
        double value = 0;
        if (cell.value_as_number(value)) return value != 0;
        const u16string text = cell.value_wtext();
        return text == u"true" || parseInt(text) != 0;
    });
}

bool XMLSheetImplT::readBlank(int row, int col, IFormatT** format)
{
    return readCell(row, col, format, false, [&](std::uint32_t, const sheet::c_CT_Cell& cell) {
        if (typeOfCell(&cell, *book_) != CELLTYPE_BLANK) throw xlerror("cell is not blank");
        return true;
    });
}

int XMLSheetImplT::readError(int row, int col)
{
    // A successful read leaves the message as it was.
    if (!book_) return ERRORCODE_FAILURE;
    const sheet::c_CT_Cell* cell = findCell(row, col);
    if (!cell) return guarded(static_cast<int>(ERRORCODE_FAILURE), []() -> int { throw xlerror("cell is not found"); });
    if (notFinite(*cell)) return ERRORCODE_NUM;
    if (cell->type() != sheet::cell_type_e)
        return guarded(static_cast<int>(ERRORCODE_FAILURE),
                       []() -> int { throw xlerror("this cell doesn't contain an error"); });
    static const struct {
        const char* text;
        int code;
    } kErrors[] = {{"#DIV/0!", ERRORCODE_DIV_0}, {"#NAME?", ERRORCODE_NAME}, {"#VALUE!", ERRORCODE_VALUE},
                   {"#NULL!", ERRORCODE_NULL},   {"#NUM!", ERRORCODE_NUM},   {"#REF!", ERRORCODE_REF},
                   {"#N/A", ERRORCODE_NA}};
    const std::string text = cell->value_text();
    for (const auto& e : kErrors)
        if (text == e.text) return e.code;
    return guarded(static_cast<int>(ERRORCODE_FAILURE), []() -> int { throw xlerror("unknown error value"); });
}

bool XMLSheetImplT::isDate(int row, int col)
{
    return guarded(false, [&] {
        const sheet::c_CT_Cell* cell = findCell(row, col);
        if (typeOfCell(cell, *book_) != CELLTYPE_NUMBER) return false;
        if (cell->type() == sheet::cell_type_d) return true;
        // A cell without a style of its own shows the book's first cell
        // format, which can take a date format as any other.
        IFormatT* format = formatOfStyle(cell->s());
        if (!format) return false;
        // The text the book holds for the id decides, a built-in id's too
        // where the book redefines it; the built-in ids it leaves alone
        // show what they show in every book.
        const int id = format->numFormat();
        u16string text;
        if (book_->numFormatText(id, text)) return numFormatTextIsDate(text);
        return builtInNumFormatIsDate(id) == 1;
    });
}

// ---- writing values -------------------------------------------------------------------

bool XMLSheetImplT::writeString(int row, int col, const char16_t* value, IFormatT* format)
{
    return writeStringSized(row, col, value, -1, format);
}

bool XMLSheetImplT::writeStringSized(int row, int col, const char16_t* value, int length, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        const u16view text = !value || length < 0 ? u16(value) : u16view(value, static_cast<std::size_t>(length));
        if (text.size() > 32767) throw xlerror("string is too long");
        // The position, the format and the arrays are checked before the
        // text is added.
        checkPosition(row, col);
        if (format) styleOfFormat(format);
        refuseArrayCut(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col),
                       static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col));
        // The text goes into the table (made now when the book has none);
        // when the cell cannot be written, the table and the package are
        // given back as they were.
        const XMLBookImplT::PartsMark parts = book_->partsMark();
        SharedStrings* table = nullptr;
        SharedStrings::Mark mark;
        try {
            table = &book_->sharedStrings();
            mark = table->mark();
            const std::uint32_t index = table->addString(text);
            sheet::c_CT_Cell& cell = cellForWrite(row, col, format, true);
            cell.set_type(sheet::cell_type_s);
            cell.set_index(index);
        } catch (...) {
            if (table) table->rollback(mark);
            book_->dropNewSharedStrings(parts);
            throw;
        }
        return true;
    });
}

bool XMLSheetImplT::writeNumber(int row, int col, double value, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        if (!std::isfinite(value)) throw xlerror("number is not finite");
        sheet::c_CT_Cell& cell = cellForWrite(row, col, format, true);
        cell.set_number(value);
        return true;
    });
}

bool XMLSheetImplT::writeBool(int row, int col, bool value, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        sheet::c_CT_Cell& cell = cellForWrite(row, col, format, true);
        cell.set_type(sheet::cell_type_b);
        cell.set_index(value ? 1u : 0u);
        return true;
    });
}

bool XMLSheetImplT::writeBlank(int row, int col, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        if (!format) throw xlerror("format is null");
        cellForWrite(row, col, format, true);
        return true;
    });
}

// ---- the used range, which sheet_cells.cpp keeps -----------------------------------

int XMLSheetImplT::firstRow()
{
    return guarded(0, [&] { return usedRows().rowFirst; });
}
int XMLSheetImplT::lastRow()
{
    return guarded(0, [&] { return usedRows().rowEnd; });
}
int XMLSheetImplT::firstColumn()
{
    return guarded(0, [&] { return usedRange().colFirst; });
}
int XMLSheetImplT::lastColumn()
{
    return guarded(0, [&] { return usedRange().colEnd; });
}

}  // namespace celvo
