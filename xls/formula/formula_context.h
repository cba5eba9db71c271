// What the formula compiler and printer need from the book: its sheets,
// the EXTERNSHEET entries that 3-D references point at, its defined names and
// its reference mode. The .xls book implements it; tests use a fake.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/formula/function_table.h"
#include "platform/text.h"

namespace celvo {

// Sheets of another workbook that a reference names: the position of the
// SUPBOOK record that links the workbook among the book's SUPBOOK records,
// and the first and last sheet as that record lists them.
struct ExternalSheets {
    std::uint16_t supBook = 0;
    int first = 0;
    int last = 0;
};

// The sheets a formula can name: an EXTERNSHEET entry names a sheet by a
// signed 16-bit index. A loaded book may hold more; a formula naming one of
// them is refused.
constexpr int kMaxFormulaSheets = 0x8000;
constexpr const char* kSheetPastFormulaLimit = "a formula can name only the first 32768 sheets";

class FormulaContext {
public:
    virtual ~FormulaContext() = default;

    virtual const FunctionTable& functionTable() const { return FunctionTable::builtIn(); }

    // True when formula text crosses the interface in R1C1 notation.
    virtual bool refR1C1() const = 0;

    virtual int sheetCount() const = 0;
    virtual u16string sheetName(int index) const = 0;

    // Resolves the sheet part of a 3-D reference (a name, a name in
    // apostrophes, or two names joined by a colon) to the first and last
    // sheet indexes; names are compared without regard to case. Throws
    // xlerror "sheet is not found". The default works on sheetName.
    virtual void findSheetRange(u16view sheetText, int& first, int& last) const;

    // The index of the internal EXTERNSHEET entry for sheets first..last,
    // added when there is none yet.
    virtual std::uint16_t externSheetIndex(int first, int last) = 0;
    // The sheets of the internal EXTERNSHEET entry at index; false when there
    // is no such entry. A deleted sheet reads as -1.
    virtual bool externSheetRange(std::uint16_t index, int& first, int& last) const = 0;

    // The sheet part of a 3-D reference whose EXTERNSHEET entry at index
    // names sheets of another workbook, as the applications show it for a
    // workbook that is not open: the folder, the file name in brackets and
    // the sheet ("C:\Data\[Book2.xls]Sheet1"), without apostrophes or "!".
    // False when the entry names no other workbook's sheets.
    virtual bool externalSheetText(std::uint16_t index, u16string& text) const
    {
        (void)index, (void)text;
        return false;
    }
    // The sheets of another workbook that the sheet part of a reference names
    // in the form externalSheetText gives (in apostrophes or not): the book
    // must already link that workbook (a SUPBOOK whose folder and file read
    // as the text before the sheets) and the link must list the sheets. The
    // text is matched exactly first, as externalSheetText gave it, then in
    // any letter case. False when the text names no other workbook (it
    // holds no "["); throws "sheet is not found" when it names a workbook
    // the book does not link or sheets the link does not list, and refuses
    // a text that names two sheets which show alike (a lone surrogate shown
    // as U+FFFD beside a U+FFFD), which no text tells apart.
    virtual bool findExternalSheets(u16view sheetText, ExternalSheets& found) const
    {
        (void)sheetText, (void)found;
        return false;
    }
    // The index of the EXTERNSHEET entry for those sheets, added when there
    // is none yet.
    virtual std::uint16_t externalSheetIndex(const ExternalSheets& sheets);
    // The name of another workbook that a text in the form externalNameText
    // gives names ("'C:\Data\Book2.xls'!Rate": the workbook's folder and
    // file, then the name): the link of that workbook (its position among
    // the SUPBOOK records) and the name's number in it, from 1. The book
    // must already link the workbook and the link hold the name (matched
    // exactly first, then in any letter case); false when it does not. A
    // text that names two names which show alike is refused.
    virtual bool findExternalName(u16view bookText, u16view name, std::uint16_t& supBook,
                                  std::uint16_t& number) const
    {
        (void)bookText, (void)name, (void)supBook, (void)number;
        return false;
    }
    // The name that an external name token (EXTERNSHEET entry at index, name
    // number from 1) calls: an add-in function's name, a name of the book, or
    // another workbook's name with that workbook before it ("Book2.xls!Rate").
    // False when there is no such name.
    virtual bool externalNameText(std::uint16_t index, std::uint16_t number, u16string& text) const
    {
        (void)index, (void)number, (void)text;
        return false;
    }

    // True for a book read from a BIFF5 file, whose tokens have the layouts
    // of that version.
    virtual bool biff5() const { return false; }
    // The characters of 8-bit text of a BIFF5 book, in its code page (by
    // default each byte is the character of that value).
    virtual u16string narrowText(const std::uint8_t* bytes, std::size_t size) const
    {
        return u16string(bytes, bytes + size);
    }

    // Defined names are numbered from 1 in the book's list. 0: no name of
    // that text (compared without regard to case).
    virtual std::uint32_t definedNameIndex(u16view name) const = 0;
    // False when there is no name at that number.
    virtual bool definedNameText(std::uint32_t index, u16string& name) const = 0;
};

// A sheet name as formula text shows it: in apostrophes, with inner
// apostrophes doubled, unless it is a plain word that cannot be read as
// anything else.
u16string quoteSheetNameForFormula(u16view name);
// The workbook-and-sheet part of a reference into another workbook
// ("[Book2.xls]Sheet1"), always in apostrophes with inner apostrophes
// doubled, as the applications accept it: the name of a workbook can read as
// a cell reference ("[Book2.xls]"), which the apostrophes keep from the
// conversion to R1C1 notation.
u16string quoteExternalForFormula(u16view text);
// The name inside apostrophes, with doubled apostrophes made single.
u16string unquoteSheetNameForFormula(u16view text);

}  // namespace celvo
