// A worksheet of a book (IBookT), as the .xls engine (SheetImplT, xls/sheet.h)
// and the .xlsx engine (XMLSheetImplT, xlsx/sheet.h) implement it. Sheets are
// made, found and deleted through their book, which owns them; "Lua: Name"
// below names the function of the module that calls an operation.
//
// The slot order is the ABI, shared by both engines: the operations stand in
// slot order, the numbers in the right margin count them (0 to 112), and a new
// operation goes after the last. Change no signature.
//
// Rules common to every operation, which the comments below do not repeat:
// - The book's message (IBookT::errorMessage) says how the last operation went.
//   An operation that fails sets the reason and answers its failure value
//   (false, null, or the value its comment names); one that succeeds sets "ok",
//   unless its comment says it leaves the message as it was or sets a "warning:
//   ..." text. Running out of memory fails any operation with "out of memory"
//   and leaves the sheet as it was.
// - An operation that "never fails" (the getters and setters of plain settings,
//   marked "a setting", among them) has no failure answer. On a .xlsx sheet it
//   sets "ok"; on a .xls sheet it leaves the message as it was, unless its
//   comment says "ok".
// - Rows and columns count from 0; a range is given by its first and last row
//   or column, both included. A .xls sheet has rows 0-65535 and columns
//   0-255, a .xlsx sheet rows 0-1048575 and columns 0-16383. A place off the
//   sheet fails with "row must be in range 0-65535" or "col must be in range
//   0-255" (.xls), "row must be in range 0-1048575" or "col must be in range
//   0-16383" (.xlsx, which checks the column first), unless the comment says
//   otherwise; the reads of a .xlsx sheet check no place and find nothing
//   there.
// - Text is NUL-terminated UTF-16; a null text argument reads as "" unless said
//   otherwise. A text answered belongs to the sheet or its book and stays valid
//   until the next operation on the same book; null is the failure answer
//   unless the comment says otherwise.
// - A format argument must be a format of this book (IBookT::addFormat,
//   format): another fails with "specified format not found" (.xls) or "unknown
//   format" (.xlsx). A null format keeps the cell's format, or gives a new cell
//   the default one, unless the comment says otherwise.
// - The read operations with a format out-argument set it to null on entry
//   (when it is not null) and to the cell's format when the cell holds the
//   asked kind of value, so that a caller can tell a value from a failure
//   without the message. Every other out-argument may be null: nothing is
//   written there.
// - A read of a cell that holds nothing fails on .xlsx with "cell is not
//   found"; on .xls with the read's own message ("this cell doesn't contain a
//   number").
// - A write (of a value, a formula or a blank, a clear, a copy, an edit of rows
//   or columns) that would change part of an array formula is refused with
//   "can't change part of an array", part of a data table with "can't change
//   part of a data table": each changes only as a whole.
//   A write over the cell that holds a shared formula's text hands the text to
//   the next cell of the group. A chart sheet read from a file (of either
//   format) holds no cells and refuses every write of cells: "a chart sheet
//   holds no cells".
// - A sheet may not be used after its book deleted it, replaced it (a load that
//   succeeds) or was released.
#pragma once

#include <cstdint>

namespace celvo {

class IFormatT;

// Cell types returned by cellType.
enum CellType { CELLTYPE_EMPTY = 0, CELLTYPE_NUMBER = 1, CELLTYPE_STRING = 2,
                CELLTYPE_BOOLEAN = 3, CELLTYPE_BLANK = 4, CELLTYPE_ERROR = 5 };

// Error codes returned by readError (255 is the failure value).
enum ErrorCode { ERRORCODE_NULL = 0, ERRORCODE_DIV_0 = 7, ERRORCODE_VALUE = 15,
                 ERRORCODE_REF = 23, ERRORCODE_NAME = 29, ERRORCODE_NUM = 36,
                 ERRORCODE_NA = 42, ERRORCODE_FAILURE = 255 };

// Sheet states of hidden / setHidden.
enum SheetState { SHEETSTATE_VISIBLE = 0, SHEETSTATE_HIDDEN = 1, SHEETSTATE_VERYHIDDEN = 2 };

// The place of a text in a book's shared strings (sharedStringPlace).
struct SharedStringPlace {
    // The state of the table: while the table shows the same stamp, the
    // entry keeps its text. No two states of any two tables of the process
    // share a stamp.
    std::uint64_t table = 0;
    // The entry, from 0.
    std::uint32_t index = 0;
};

class ISheetT {
public:
    // ---- cells ----------------------------------------------------------

    // What the cell holds, a CellType; a formula gives the type of its cached
    // result (the number 0 until calculated). Never fails: CELLTYPE_EMPTY for
    // nothing, off the sheet too; .xls sets "ok" only then. (Lua: GetCellType)
    virtual int cellType(int row, int col) = 0;                                              // 0
    // Whether the cell holds a formula. Never fails: false off the sheet. (Lua:
    // GetCellIsFormula)
    virtual bool isFormula(int row, int col) = 0;
    // The cell's format (on .xlsx, format 0 for a cell without a style of its
    // own). Null with "empty cell" for a cell that holds nothing. (Lua:
    // GetCellFormat)
    virtual IFormatT* cellFormat(int row, int col) = 0;
    // Gives the cell the format, an empty cell becoming a blank; allowed in an
    // array formula. On .xls a null format, or one of another book, fails with
    // "specified format is not found"; on .xlsx a null format takes the cell's
    // style away. (Lua: SetCellFormat)
    virtual void setCellFormat(int row, int col, IFormatT* format) = 0;
    // The text of a string cell, or of a formula's cached string. Failure:
    // "this cell doesn't contain a string"; for an index that names no shared
    // string, "string index is out of range" (.xls) or "index is out of range
    // or no value" (.xlsx). A text that holds a NUL unit is whole only
    // through readStringSized.
    virtual const char16_t* readString(int row, int col, IFormatT** format) = 0;
    // Writes a string cell. Failure: "string is too long" past
    // 32,767 characters. A text with NUL units is written by writeStringSized.
    virtual bool writeString(int row, int col, const char16_t* value, IFormatT* format) = 0;  // 5
    // The value of a number cell, or of a formula's cached number (0 until
    // calculated). Failure 0.0: "this cell doesn't contain a number". (Lua:
    // ReadNumber)
    virtual double readNumber(int row, int col, IFormatT** format) = 0;
    // Writes a number cell. Failure: "number is not finite". (Lua: WriteNumber)
    virtual bool writeNumber(int row, int col, double value, IFormatT* format) = 0;
    // The value of a boolean cell, or of a formula's cached boolean; an error
    // constant is none. Failure false: "this cell doesn't contain a bool".
    // (Lua: ReadBool)
    virtual bool readBool(int row, int col, IFormatT** format) = 0;
    // Writes a boolean cell. (Lua: WriteBool)
    virtual bool writeBool(int row, int col, bool value, IFormatT* format) = 0;
    // True for a blank cell (a format and no value; on .xls also a formula
    // whose cached result is empty). Failure false: "this cell doesn't contain
    // a blank" (.xls), "cell is not blank" (.xlsx); .xls also fails for a null
    // out-argument: "format mustn't be NULL".
    virtual bool readBlank(int row, int col, IFormatT** format) = 0;                          // 10
    // Writes a blank cell, a format and no value. .xlsx refuses a null format:
    // "format is null". (Lua: WriteBlank)
    virtual bool writeBlank(int row, int col, IFormatT* format) = 0;
    // The formula of the cell, without "=", in the book's notation
    // (IBookT::refR1C1), ";" between arguments; a member of a shared or array
    // formula reads as the formula it would hold alone. Failure: "cell doesn't
    // contain a formula" (.xls), "this cell doesn't contain a formula" (.xlsx);
    // in both, "can't print formula: a cell of a data table has no formula
    // text" for the first cell of a data table (on .xls for each of its
    // cells, which are formula cells naming the first).
    // A text whose string constant holds a NUL unit is whole only through
    // readFormulaSized.
    virtual const char16_t* readFormula(int row, int col, IFormatT** format) = 0;
    // Writes a formula cell (a leading "=" allowed, ";" or "," between
    // arguments), which reads as the number 0 until calculated; a refused
    // text leaves the cell as it was. .xls compiles the text and fails with:
    // - "error in formula": not one expression (empty, an operand, argument
    //   or parenthesis missing), or nested deeper than 127 parentheses or
    //   calls;
    // - "incorrect token in formula": an unknown function or name, a string
    //   without its closing quote, a number that is not finite;
    // - "incorrect number of function parameters": a function of a fixed
    //   count given another, or more than 255 arguments;
    // - "error: function parentheses not found" (a function name at the end
    //   or its parenthesis unclosed), "error: function name without open
    //   parenthesis" (an operator after it);
    // - "string is too long": a string constant past 255 characters;
    // - "Row is out of range", "Column is out of range": a reference off a
    //   .xls sheet;
    // - "sheet is not found": a sheet name the book does not hold;
    // - "Formula record is too long": compiled tokens past what a record
    //   holds (about 8,200 bytes);
    // - "too many EXTERNSHEET entries": past 65,535 ranges of sheets named in
    //   the book's formulas (a file with 65,536 links to other books or
    //   more may give "too many SUPBOOK records").
    // .xlsx keeps the text as written (unknown functions, names and sheets,
    // references past the sheet, left-out arguments) and refuses only a text
    // of no valid form (empty, an operand or parenthesis missing, quotes
    // unclosed, nested deeper than 255): "error in formula". (Lua:
    // WriteFormula)
    virtual bool writeFormula(int row, int col, const char16_t* expr, IFormatT* format) = 0;
    // .xls: the text of the cell's comment; null, the message left as it was,
    // when there is none. .xlsx keeps no comments: null with "not supported".
    virtual const char16_t* readComment(int row, int col) = 0;
    // .xls: gives the cell a comment by author ("celvo" for null) in a box of
    // width x height pixels (-1: to the end of the cell or of its merged
    // range). Failures: "string is too long" (a text past 32,767 characters, an
    // author past 4,106), "width and height must be -1 or more", "comments can
    // only be added to a worksheet". .xlsx: "not supported".
    virtual void writeComment(int row, int col, const char16_t* value, const char16_t* author,
                              int width, int height) = 0;                                      // 15
    // Whether the cell is a number shown as a date or time: a built-in date
    // format, or a custom one with d, m, y, h or s outside quotes and brackets,
    // or [h], [mm], [ss]. Never fails: false otherwise; .xls may set "ok".
    // (Lua: GetCellIsDate)
    virtual bool isDate(int row, int col) = 0;
    // The ErrorCode of an error cell or of a formula's cached error. .xls
    // answers 255 with "ok" for any other cell. .xlsx fails with 255 ("cell is
    // not found", "this cell doesn't contain an error", "unknown error value")
    // and leaves the message as it was when it succeeds.
    virtual int readError(int row, int col) = 0;

    // ---- rows and columns -----------------------------------------------

    // The column's width in characters of the default font's widest digit,
    // 8.43 when none is set. Never fails. A hidden column is 0 wide on .xls and
    // keeps its width on .xlsx.
    virtual double columnWidth(int col) = 0;
    // The row's height in points, the sheet's default when none is set
    // (12.75 on .xls, 15 on .xlsx in a new sheet). Never fails.
    virtual double rowHeight(int row) = 0;
    // Sets the width (0 to 255 characters), format (null keeps it) and hidden
    // flag of columns colFirst..colLast. Failures: "colLast must be greater
    // than or equal to colFirst", "width must be in range 0-255"; .xlsx says
    // "col must be less than 16384" past the last column.
    virtual bool setColumn(int colFirst, int colLast, double width, IFormatT* format,
                           bool hidden) = 0;                                                   // 20
    // Sets the height (in points), format and hidden flag of the row; a null
    // format takes the row's away on .xls and keeps it on .xlsx. Failures:
    // "height must not be negative", "height is too big" (past 409.6); on .xls
    // a format past the book's 4,096th fails as one of another book.
    virtual bool setRow(int row, double height, IFormatT* format, bool hidden) = 0;
    // Whether the row is hidden. Never fails: false off the sheet. (Lua:
    // GetRowIsHidden)
    virtual bool isRowHidden(int row) = 0;
    // Hides or shows the row. .xls leaves the message as it was when it
    // succeeds.
    virtual bool setRowHidden(int row, bool hidden) = 0;
    // Whether the column is hidden. Never fails: false off the sheet. (Lua:
    // GetColumnIsHidden)
    virtual bool isColumnHidden(int col) = 0;
    // Hides or shows the column, which keeps its width.
    virtual bool setColumnHidden(int col, bool hidden) = 0;                                   // 25
    // The merged range that holds the cell, into the out-arguments. Failure
    // false: "this cell isn't in merging block".
    virtual bool getMerge(int row, int col, int* rowFirst, int* rowLast, int* colFirst,
                          int* colLast) = 0;
    // Merges the range, whose other cells take the format of its first (on .xls
    // only the empty ones, as blanks). A range that meets another fails:
    // "merged range overlaps another merged range" (.xls), "detect overlap"
    // (.xlsx, which replaces the ranges the new one holds whole).
    virtual bool setMerge(int rowFirst, int rowLast, int colFirst, int colLast) = 0;
    // Removes the merged range that holds the cell. For a cell in none it
    // answers false, with "this cell isn't in merging block" on .xlsx; .xls
    // leaves the message as it was then, as on success.
    virtual bool deleteMerge(int row, int col) = 0;

    // ---- pictures ---------------------------------------------------------

    // The number of pictures placed on the sheet. .xlsx fails with -1 and a
    // text naming a drawing part that does not read.
    virtual int pictureCount() = 0;
    // The picture at index among those placed: its first and last cell, size in
    // pixels and offsets into the first cell; answers the book's index of its
    // picture. Failure -1: "picture not found" (.xls), "picture index is out of
    // range" or a text naming the drawing part (.xlsx); .xls answers -1 with
    // "ok" for a shape whose picture the book does not hold.
    virtual int getPicture(int index, int* rowTop, int* colLeft, int* rowBottom, int* colRight,
                           int* width, int* height, int* offset_x, int* offset_y) = 0;        // 30
    // Places the book's picture pictureId at the cell, offset into it by
    // offset_x, offset_y pixels, at the picture's own size times scale.
    // Failures: "pictureId is out of range", "scale must be a number of 0 or
    // more", "offset_x and offset_y must not be negative". An offset past the
    // cell is cut to it with a warning: "warning: offset_x exceed cell's
    // width", "warning: offset_y exceed cell's height" or "warning: offset_x
    // and offset_y exceed cell's size".
    virtual void setPicture(int row, int col, int pictureId, double scale, int offset_x,
                            int offset_y) = 0;
    // As setPicture, at width x height pixels (-1: to the end of the cell or of
    // its merged range); a failure more: "width and height must not be
    // negative".
    virtual void setPictureWithSize(int row, int col, int pictureId, int width, int height,
                                    int offset_x, int offset_y) = 0;

    // ---- page breaks, panes, outline ------------------------------------

    // The row above which the horizontal page break at index stands. Failure
    // -1: "index is out of range".
    virtual int horizontalPageBreak(int index) = 0;
    // The number of horizontal page breaks. Never fails: "ok".
    virtual int horizontalPageBreakCount() = 0;
    // The column left of which the vertical page break at index stands. Failure
    // -1: "index is out of range".
    virtual int verticalPageBreak(int index) = 0;                                             // 35
    // The number of vertical page breaks. Never fails: "ok".
    virtual int verticalPageBreakCount() = 0;
    // Adds (pageBreak) or removes the break above the row; 1,026 at most
    // ("number of pagebreaks is exceed limit"). Removing a missing one fails
    // with "pagebreak not found" (not on .xlsx when there are none); adding one
    // twice fails on .xls: "pagebreak already exists".
    virtual bool setHorizontalPageBreak(int row, bool pageBreak) = 0;
    // The same for the break left of the column.
    virtual bool setVerticalPageBreak(int col, bool pageBreak) = 0;
    // Freezes the rows above row and the columns left of col (0, 0 unfreezes).
    // Leaves the message as it was when it succeeds.
    virtual void split(int row, int col) = 0;
    // Puts the rows one outline level deeper, hidden when collapsed; they must
    // stand at one level (on .xlsx a row without a level of its own stands at
    // that of the row before it in the range). Failures: "must be rowFirst <=
    // rowLast", "detect overlap", "outline level must be in range 0-7".
    virtual bool groupRows(int rowFirst, int rowLast, bool collapsed) = 0;                    // 40
    // The same for columns ("must be colFirst <= colLast"); .xls leaves the
    // message as it was when it succeeds.
    virtual bool groupColumns(int colFirst, int colLast, bool collapsed) = 0;
    // A setting: whether a group's summary row is below it (true in a new
    // sheet).
    virtual bool groupSummaryBelow() = 0;
    // A setting: puts a group's summary row below it, or above.
    virtual void setGroupSummaryBelow(bool below) = 0;
    // A setting: whether a group's summary column is right of it (true in a new
    // sheet).
    virtual bool groupSummaryRight() = 0;
    // A setting: puts a group's summary column right of it, or left.
    virtual void setGroupSummaryRight(bool right) = 0;                                        // 45

    // ---- blocks of cells ----------------------------------------------------

    // Clears the block's cells (on .xls their comments too) and the merged
    // ranges it meets (.xls keeps one of exactly row 0, columns 0-255); its
    // part off the sheet is passed over, a whole array formula or data table
    // removed.
    // Failures: "rowLast must be greater than or equal to rowFirst", "colLast
    // must be greater than or equal to colFirst". (Lua: ClearCells)
    virtual bool clearCells(int rowFirst, int rowLast, int colFirst, int colLast) = 0;
    // Inserts columns colFirst..colLast, moving the cells, column widths and
    // merged ranges (on .xls comments too) right of them; the formulas and
    // defined names of every sheet follow their cells, and what is pushed off
    // the sheet goes. Failures: "colLast must be greater than or equal to
    // colFirst", "can't change part of a data table". .xls leaves the message
    // as it was when it succeeds.
    virtual bool insertColumns(int colFirst, int colLast) = 0;
    // The same for rows ("rowLast must be greater than or equal to rowFirst").
    // .xls leaves the message as it was when it succeeds.
    virtual bool insertRows(int rowFirst, int rowLast) = 0;
    // Removes columns, moving those right of them left; references to the
    // removed cells become #REF!. Failures as insertColumns. .xls leaves the
    // message as it was when it succeeds.
    virtual bool removeColumns(int colFirst, int colLast) = 0;
    // The same for rows; "ok" on both engines.
    virtual bool removeRows(int rowFirst, int rowLast) = 0;                                   // 50
    // Copies the source cell (value and format; a member of a shared or array
    // formula as the formula it reads) onto the destination. Failure: "empty
    // cell"; .xls also "unknown type of cell" (a LABEL record).
    virtual bool copyCell(int rowSrc, int colSrc, int rowDst, int colDst) = 0;
    // The first row of the used range (cells and merged ranges, and rows given
    // settings), 0 for an empty sheet. Never fails. (Lua: GetFirstRow)
    virtual int firstRow() = 0;
    // One past the last row of the used range, 0 for an empty sheet. Never
    // fails. (Lua: GetLastRow)
    virtual int lastRow() = 0;
    // The first column of the used range. Never fails. (Lua: GetFirstColumn)
    virtual int firstColumn() = 0;
    // One past the last column of the used range. Never fails. (Lua:
    // GetLastColumn)
    virtual int lastColumn() = 0;                                                             // 55

    // ---- view and printing ----------------------------------------------

    // A setting: whether gridlines are shown (true in a new sheet).
    virtual bool displayGridlines() = 0;
    // A setting: shows or hides the gridlines.
    virtual void setDisplayGridlines(bool show) = 0;
    // A setting: whether gridlines are printed.
    virtual bool printGridlines() = 0;
    // A setting: prints the gridlines or not.
    virtual void setPrintGridlines(bool print) = 0;
    // A setting: the view's zoom in percent (100 in a new sheet).
    virtual int zoom() = 0;                                                                   // 60
    // A setting: sets the zoom, kept within 10 to 400.
    virtual void setZoom(int zoom) = 0;
    // A setting: the print scale in percent (100 when none is set).
    virtual int printZoom() = 0;
    // A setting: prints at the scale, kept within 10 to 400, not fitted to
    // pages.
    virtual void setPrintZoom(int zoom) = 0;
    // A setting: whether printing fits the sheet to pages, and how many wide
    // and high (1 and 1 when none are set).
    virtual bool getPrintFit(int* wPages, int* hPages) = 0;
    // A setting: prints fitted to wPages x hPages pages, each kept within 0 to
    // 32,767 (0: as many as needed).
    virtual void setPrintFit(int wPages, int hPages) = 0;                                     // 65
    // A setting: whether pages are printed landscape (false when not set).
    virtual bool landscape() = 0;
    // A setting: prints landscape or portrait.
    virtual void setLandscape(bool landscape) = 0;
    // A setting: the paper code (1 letter, 9 A4, ...; 0 when none is set).
    virtual int paper() = 0;
    // A setting: sets the paper code, kept within 0 to 65,535.
    virtual void setPaper(int paper) = 0;
    // The header text with its codes (&P, &D, ...). Never fails; for a sheet
    // without one .xls answers "", .xlsx null with "ok".
    virtual const char16_t* header() = 0;                                                     // 70
    // Sets the header text and its margin in inches. Failures: "string is too
    // long" (.xls) or "header or footer is longer than 255 characters" (.xlsx)
    // past 255 characters; on .xlsx also "margin must be a number of inches,
    // 0 or more".
    virtual bool setHeader(const char16_t* header, double margin) = 0;
    // A setting: the header margin in inches (0.5 on .xls, 0.3 on .xlsx when
    // none is set).
    virtual double headerMargin() = 0;
    // The footer text, as header.
    virtual const char16_t* footer() = 0;
    // Sets the footer text and its margin, as setHeader.
    virtual bool setFooter(const char16_t* footer, double margin) = 0;
    // A setting: the footer margin in inches, as headerMargin.
    virtual double footerMargin() = 0;                                                        // 75
    // A setting: whether the sheet is printed centred across the page.
    virtual bool horizontalCentered() = 0;
    // A setting: centres the sheet across the page or not.
    virtual void setHorizontalCentered(bool center) = 0;
    // A setting: whether the sheet is printed centred down the page.
    virtual bool verticalCentered() = 0;
    // A setting: centres the sheet down the page or not.
    virtual void setVerticalCentered(bool center) = 0;
    // A setting: the left margin in inches (0.75 on .xls, 0.7 on .xlsx when
    // none is set).
    virtual double marginLeft() = 0;                                                          // 80
    // Sets the left margin in inches: any number on .xls; on .xlsx one that is
    // negative or not finite fails: "margin must be a number of inches, 0 or
    // more".
    virtual void setMarginLeft(double margin) = 0;
    // A setting: the right margin, as marginLeft.
    virtual double marginRight() = 0;
    // Sets the right margin, as setMarginLeft.
    virtual void setMarginRight(double margin) = 0;
    // A setting: the top margin in inches (1.0 on .xls, 0.75 on .xlsx when none
    // is set).
    virtual double marginTop() = 0;
    // Sets the top margin, as setMarginLeft.
    virtual void setMarginTop(double margin) = 0;                                             // 85
    // A setting: the bottom margin, as marginTop.
    virtual double marginBottom() = 0;
    // Sets the bottom margin, as setMarginLeft.
    virtual void setMarginBottom(double margin) = 0;
    // A setting: whether the row and column headings are printed.
    virtual bool printHeadings() = 0;
    // A setting: prints the headings or not.
    virtual void setPrintHeadings(bool print) = 0;

    // ---- defined names ------------------------------------------------------

    // Repeats the rows on every printed page (the sheet's Print_Titles name;
    // repeated columns stay). Failure: a row off the sheet. .xls leaves the
    // message as it was when the sheet had the name already.
    virtual void setPrintRepeatRows(int rowFirst, int rowLast) = 0;                           // 90
    // The same for columns.
    virtual void setPrintRepeatColumns(int colFirst, int colLast) = 0;
    // Prints only the block (the sheet's Print_Area name). Failure: a cell off
    // the sheet. .xls leaves the message as it was when the sheet had the name
    // already.
    virtual void setPrintArea(int rowFirst, int rowLast, int colFirst, int colLast) = 0;
    // Removes the repeated rows and columns (the Print_Titles name). .xls fails
    // while a formula uses the name: "name is used in a formula".
    virtual void clearPrintRepeats() = 0;
    // Removes the print area (the Print_Area name), as clearPrintRepeats.
    virtual void clearPrintArea() = 0;
    // The block that a defined name (of any scope; case ignored) gives on this
    // sheet, into the out-arguments. Failure false: "named range is not found".
    virtual bool getNamedRange(const char16_t* name, int* rowFirst, int* rowLast, int* colFirst,
                               int* colLast) = 0;                                              // 95
    // Makes or changes the sheet's own name for the block. Failures: "space
    // symbol isn't allowed", "name is empty", "name is longer than
    // 255 characters", a cell off the sheet; .xlsx also "name is not a valid
    // defined name".
    virtual bool setNamedRange(const char16_t* name, int rowFirst, int rowLast, int colFirst,
                               int colLast) = 0;
    // Removes the sheet's own name (case ignored). Failure false: "name not
    // found" or, while a formula uses it, "name is used in a formula" (.xls);
    // "named range not found" (.xlsx).
    virtual bool deleteNamedRange(const char16_t* name) = 0;
    // The number of defined names (of any scope) that give one block of this
    // sheet. Never fails: "ok".
    virtual int namedRangeCount() = 0;
    // The name at index among those namedRangeCount counts, its block into the
    // out-arguments. Failure: "index is out of range".
    virtual const char16_t* namedRange(int index, int* rowFirst, int* rowLast, int* colFirst,
                                       int* colLast) = 0;

    // ---- the sheet ----------------------------------------------------------

    // The sheet's name. Never fails. A name that holds a NUL unit (a loaded
    // book may have one) is whole only through nameSized.
    virtual const char16_t* name() = 0;                                                       // 100
    // Renames the sheet, cut to 31 characters ("warning: sheet's name is cut to
    // 31 characters") and refused as IBookT::insertSheet refuses a name; .xlsx
    // renames it in the formulas and names that name it too.
    virtual void setName(const char16_t* name) = 0;
    // A setting: whether the sheet is protected. (Lua: GetSheetIsProtected)
    virtual bool isProtected() = 0;
    // A setting: protects the sheet, without a password, or lifts it.
    virtual void setProtected(bool protect) = 0;
    // The sheet's SheetState. Never fails: "ok". (Lua: GetSheetIsHidden, true
    // for both hidden states)
    virtual int hidden() = 0;
    // Sets the SheetState; a hidden active sheet gives way to a visible one.
    // Failures: "sheet state must be 0, 1 or 2" (.xls), "hidden is out of
    // range" (.xlsx), "a workbook must contain at least one visible worksheet".
    virtual bool setHidden(int state) = 0;                                                    // 105
    // Reads a reference such as "$B$7" into its row, column and whether each is
    // relative. Never fails: "ok"; nothing is checked (a text without a
    // digit 1-9 gives column -1).
    virtual void cellReferenceToRowCol(const char16_t* ref, int* row, int* col, bool* rowRelative,
                                       bool* colRelative) = 0;
    // The A1 reference of a cell ("$B$7": row 6, column 1, both absolute),
    // within a .xlsx sheet's limits on both engines ("row must be in range
    // 0-1048575", "col must be in range 0-16383").
    virtual const char16_t* rowColToCellReference(int row, int col, bool rowRelative,
                                                  bool colRelative) = 0;                      // 107

    // ---- texts of a given length ----------------------------------------------

    // As readString, and the text's length in UTF-16 units into *length (0
    // on failure): a cell text may hold NUL units, which the terminator
    // alone cannot tell from its end. (Lua: ReadString)
    virtual const char16_t* readStringSized(int row, int col, IFormatT** format, int* length) = 0;
    // As writeString, the text being the `length` UTF-16 units at value, NUL
    // units kept; a negative length measures the text up to its terminator.
    // (Lua: WriteString)
    virtual bool writeStringSized(int row, int col, const char16_t* value, int length,
                                  IFormatT* format) = 0;                                       // 109
    // As readFormula, and the text's length in UTF-16 units into *length (0
    // on failure): a string constant of a formula may hold NUL units. (Lua:
    // ReadFormula)
    virtual const char16_t* readFormulaSized(int row, int col, IFormatT** format, int* length) = 0;
    // As name, and the name's length in UTF-16 units into *length: the name
    // of a loaded sheet may hold NUL units. (Lua: GetSheetName)
    virtual const char16_t* nameSized(int* length) = 0;                                       // 111

    // ---- shared strings -------------------------------------------------------

    // Where a string cell's text lies in the book's shared strings, for a
    // caller that keeps the texts it read and finds one read again by its
    // place, without reading it: true, with the place, for a cell whose
    // text, as readStringSized gives it, is the text of that entry of the
    // table; false for every other cell, and for one whose entry it does not
    // place so (read those through readStringSized). The message is "ok"
    // for true, else that of a failed read or "ok".
    virtual bool sharedStringPlace(int row, int col, SharedStringPlace* place) = 0;             // 112

protected:
    ~ISheetT() = default;  // sheets are owned and destroyed by their book
};

}  // namespace celvo
