// The sheet's operations on the book's defined names: named ranges, the
// print area and the print titles.
#include "xls/book.h"
#include "xls/book_formula.h"
#include "xls/defined_names.h"
#include "xls/sheet.h"
#include "xls/sheet_insert.h"

namespace celvo {

namespace {

// Each call builds a fresh formula context and a SheetNames view of the book's names for this
// sheet's index, then returns whatever the body returns; the callback lets SheetNames visit every
// sheet's token stream through forEachSheetTokenStream.
template <class Body>
auto withNames(SheetImplT& sheet, Body&& body)
{
    BookImplT& book = *sheet.book();
    BookFormulaContext context(book);
    SheetNames names(book.names(), context, book.pool(), sheet.sheetIndex(),
                     [&book](const auto& f) { forEachSheetTokenStream(book, f); });
    return body(names);
}

}  // namespace

bool SheetImplT::setNamedRange(const char16_t* name, int rowFirst, int rowLast, int colFirst, int colLast)
{
    return guarded(false, [&] {
        withNames(*this, [&](SheetNames& names) {
            // The bounds go over in row-first, row-last, column-first, column-last order; an
            // xlerror raised here ends in the fallback false.
            names.setNamedRange(u16(name), {rowFirst, rowLast, colFirst, colLast});
        });
        return true;
    });
}

bool SheetImplT::getNamedRange(const char16_t* name, int* rowFirst, int* rowLast, int* colFirst, int* colLast)
{
    return guarded(false, [&] {
        NameBounds b;
        // A lookup that returns false becomes an error, so the four out-pointers are written only
        // when the name is found.
        if (!withNames(*this, [&](SheetNames& names) { return names.getNamedRange(u16(name), b); }))
            throw xlerror("named range is not found");
        storeNameBounds(b, rowFirst, rowLast, colFirst, colLast);
        return true;
    });
}

bool SheetImplT::deleteNamedRange(const char16_t* name)
{
    return guarded(false, [&] {
        // A name that isn't there is reported as an error rather than as a plain false from the
        // body.
        if (!withNames(*this, [&](SheetNames& names) { return names.deleteNamedRange(u16(name)); }))
            throw xlerror("name not found");
        return true;
    });
}

int SheetImplT::namedRangeCount()
{
    // An error while reading the names yields the fallback count of 0.
    return guarded(0, [&] { return withNames(*this, [&](SheetNames& names) { return names.namedRangeCount(); }); });
}

const char16_t* SheetImplT::namedRange(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast)
{
    return guarded<const char16_t*>(nullptr, [&]() -> const char16_t* {
        NameBounds b;
        u16string text;
        // An index the names don't cover becomes an error; the name's text is handed to keepText
        // rather than returned from the local string, which ends with this call.
        if (!withNames(*this, [&](SheetNames& names) { return names.namedRange(index, text, b); }))
            throw xlerror("index is out of range");
        storeNameBounds(b, rowFirst, rowLast, colFirst, colLast);
        return keepText(text);
    });
}

// The print operations leave the message as it was when they rewrite an
// existing name and report "ok" when they add one.
void SheetImplT::setPrintArea(int rowFirst, int rowLast, int colFirst, int colLast)
{
    // Without a book there are no names, so the call returns before withNames would dereference
    // it; the message is saved first so it can be put back.
    if (!book_) return;
    const std::string before = message();
    guardedVoid([&] {
        withNames(*this, [&](SheetNames& names) {
            // A false result means an existing name was rewritten, so the saved message replaces
            // whatever the call set.
            if (!names.setPrintArea({rowFirst, rowLast, colFirst, colLast})) message() = before;
        });
    });
}

void SheetImplT::setPrintRepeatRows(int rowFirst, int rowLast)
{
    if (!book_) return;
    const std::string before = message();
    guardedVoid([&] {
        withNames(*this, [&](SheetNames& names) {
            // Same as the print area: a rewritten name keeps the earlier message.
            if (!names.setPrintRepeatRows(rowFirst, rowLast)) message() = before;
        });
    });
}

void SheetImplT::setPrintRepeatColumns(int colFirst, int colLast)
{
    if (!book_) return;
    const std::string before = message();
    guardedVoid([&] {
        withNames(*this, [&](SheetNames& names) {
            // Same rule for the repeated columns.
            if (!names.setPrintRepeatColumns(colFirst, colLast)) message() = before;
        });
    });
}

void SheetImplT::clearPrintArea()
{
    guardedVoid([&] { withNames(*this, [](SheetNames& names) { names.clearPrintArea(); }); });
}

void SheetImplT::clearPrintRepeats()
{
    guardedVoid([&] { withNames(*this, [](SheetNames& names) { names.clearPrintRepeats(); }); });
}

}  // namespace celvo
