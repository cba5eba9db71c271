// A worksheet of a .xls book: its cells as BIFF8 cell records indexed by the
// cell grid, its row and column records, its settings records with the
// values of a new sheet, and every record of its substream that the engine
// does not model, kept in file order and written back.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xls/bof_eof.h"
#include "xls/cell_grid.h"
#include "celvo/ISheetT.h"
#include "celvo/xlerror.h"
#include "xls/officeart/msodrawing.h"
#include "platform/bulk_vector.h"
#include "platform/text.h"
#include "shared/array_blocks.h"
#include "shared/range_tiles.h"
#include "xls/sheet_records_cells.h"
#include "xls/sheet_records_formula.h"
#include "xls/sheet_records_pagesetup.h"
#include "xls/sheet_records_settings.h"
#include "xls/sheet_records_text.h"

namespace celvo {

class BookImplT;
class FormulaContext;
struct CellCensus;
struct SheetReading;

// A record of a worksheet that the sheet keeps without reading it, with the
// place of the writer's order it goes back before (a place of the table of
// modelled records in sheet_io.cpp, counted from 0): the earliest place of
// the modelled records that followed it in the file (the end when none
// did). So sort and filter, scenario, formatting and unknown records stand
// where they stood among the records the sheet writes itself, and in their
// order among themselves.
struct KeptRecord : RawRecord {
    // After every place: the end of the substream.
    static constexpr std::uint8_t kAtEnd = 0xFF;
    std::uint8_t before = kAtEnd;
};

// The words of a sheet's one-word records: a slot for each word row of the
// sheet's table (sheet_io.cpp), in the table's order, which the table checks
// when the code is built. A new value holds the words of a new sheet.
struct SheetWords {
    SheetWords() noexcept;
    std::array<std::uint16_t, 16> value;
};

// The rules of the word rows of the sheet's table, in its order: the rule
// of each slot.
WordRules sheetWordRules() noexcept;

class SheetImplT final : public ISheetT {
public:
    static constexpr std::uint16_t kDefaultXf = 15;

    // A new, empty worksheet.
    SheetImplT(BookImplT& book, u16view name);
    // A copy of another sheet of the same book: every record list and the
    // grid, so the copied slots name the copied records.
    SheetImplT(const SheetImplT& other);
    SheetImplT& operator=(const SheetImplT&) = delete;

    // Reads one substream from where the stream stands (normally its BOF)
    // up to and including its EOF record, or to the end of the stream.
    void read(BiffInput& in);
    void readSubstream(BiffInput& in) { read(in); }
    // Writes the substream, BOF to EOF.
    void write(BiffOutput& out);
    // About the size of the substream write() puts (its cells and rows
    // counted at their size), for the room a stream is written into.
    std::size_t streamSizeHint() const noexcept;

    BookImplT* book() const noexcept { return book_; }
    // The sheet's content moved to another book object (a load took it).
    void rebind(BookImplT& book) noexcept { book_ = &book; }
    // The uses of the book's strings by this sheet's text cells: counted
    // when the sheet joins the book (read or copied), given back when it is
    // deleted, after which its cells count no more.
    void countTexts() noexcept;
    void releaseTexts() noexcept;
    // The uses counted now (for the check of the counts at a save).
    std::size_t textUses() const noexcept;
    bool selected() const noexcept { return (window2_.options & Window2::kSelected) != 0; }
    void setSelected(bool on) noexcept;
    bool isRefModeA1() const noexcept { return word(CalcRefMode::kId) != 0; }
    void setRefModeA1(bool a1) noexcept { word(CalcRefMode::kId) = a1 ? 1 : 0; }
    bool r1c1() const noexcept { return !isRefModeA1(); }
    void setR1C1(bool on) noexcept { setRefModeA1(!on); }
    const u16string& nameText() const noexcept { return name_; }
    void setNameText(u16view name) { name_.assign(name.data(), name.size()); }
    // The book's picture numbers (from 1) that the sheet's placed picture
    // shapes show, one for each shape that shows one.
    std::vector<std::size_t> placedPictureNumbers() const;
    // Position of this sheet in the book's list, 0 when it is not there.
    int sheetIndex() const noexcept;
    // The place the book last gave the sheet in its list (-1 before it has
    // one), so that the book finds a sheet's place without a walk of the
    // list; the book checks it before trusting it.
    int place() const noexcept { return place_; }
    void setPlace(int place) noexcept { place_ = place; }
    // Pixel sizes of a column and a row on the display (0 when hidden).
    int columnPixels(int col) const;
    int rowPixels(int row) const;

    // The used range after recomputation when cells were removed.
    const Dimensions& usedRange();
    const CellGrid& grid() const noexcept { return cells_; }
    // The records of the substream that the sheet does not model, in file order.
    const std::vector<KeptRecord>& rawRecords() const noexcept { return rawRecords_; }
    MsoDrawing& drawing() noexcept { return drawing_; }
    const MsoDrawing& drawing() const noexcept { return drawing_; }
    const std::vector<Note>& notes() const noexcept { return notes_; }
    std::vector<Note>& notes() noexcept { return notes_; }
    // The comments that a drawing which did not read kept (dropDrawing) are
    // each given a box of their own at their cell, in a drawing of the
    // sheet's own with ids from the book's; the load calls it once every
    // sheet is read and the drawing group gave back the dropped drawings'
    // share.
    void restoreKeptComments();
    // Completes the box of each shape whose client anchor the drawing read
    // cut short of its fields, so that the copy writes a box the peers
    // show, never one of no extent or whose end stands before its start:
    // the corners it holds stay, the start it does not hold is its
    // object's cell (a comment's, or the sheet's first), and the end it
    // does not hold is where the object's own size reaches from the start
    // (a picture's, an embedded chart's, or the box a comment kept alone
    // stands in: 144 by 80 pixels).
    void completeCutAnchors();

    // ISheetT.
    int cellType(int row, int col) override;
    bool isFormula(int row, int col) override;
    IFormatT* cellFormat(int row, int col) override;
    void setCellFormat(int row, int col, IFormatT* format) override;
    const char16_t* readString(int row, int col, IFormatT** format) override;
    bool writeString(int row, int col, const char16_t* value, IFormatT* format) override;
    double readNumber(int row, int col, IFormatT** format) override;
    bool writeNumber(int row, int col, double value, IFormatT* format) override;
    bool readBool(int row, int col, IFormatT** format) override;
    bool writeBool(int row, int col, bool value, IFormatT* format) override;
    bool readBlank(int row, int col, IFormatT** format) override;
    bool writeBlank(int row, int col, IFormatT* format) override;
    const char16_t* readFormula(int row, int col, IFormatT** format) override;
    bool writeFormula(int row, int col, const char16_t* expr, IFormatT* format) override;
    const char16_t* readComment(int row, int col) override;
    void writeComment(int row, int col, const char16_t* value, const char16_t* author, int width,
                      int height) override;
    bool isDate(int row, int col) override;
    int readError(int row, int col) override;
    double columnWidth(int col) override;
    double rowHeight(int row) override;
    bool setColumn(int colFirst, int colLast, double width, IFormatT* format, bool hidden) override;
    bool setRow(int row, double height, IFormatT* format, bool hidden) override;
    bool isRowHidden(int row) override;
    bool setRowHidden(int row, bool hidden) override;
    bool isColumnHidden(int col) override;
    bool setColumnHidden(int col, bool hidden) override;
    bool getMerge(int row, int col, int* rowFirst, int* rowLast, int* colFirst, int* colLast) override;
    bool setMerge(int rowFirst, int rowLast, int colFirst, int colLast) override;
    bool deleteMerge(int row, int col) override;
    int pictureCount() override;
    int getPicture(int index, int* rowTop, int* colLeft, int* rowBottom, int* colRight, int* width,
                   int* height, int* offset_x, int* offset_y) override;
    void setPicture(int row, int col, int pictureId, double scale, int offset_x, int offset_y) override;
    void setPictureWithSize(int row, int col, int pictureId, int width, int height, int offset_x,
                            int offset_y) override;
    int horizontalPageBreak(int index) override;
    int horizontalPageBreakCount() override;
    int verticalPageBreak(int index) override;
    int verticalPageBreakCount() override;
    bool setHorizontalPageBreak(int row, bool pageBreak) override;
    bool setVerticalPageBreak(int col, bool pageBreak) override;
    void split(int row, int col) override;
    bool groupRows(int rowFirst, int rowLast, bool collapsed) override;
    bool groupColumns(int colFirst, int colLast, bool collapsed) override;
    bool groupSummaryBelow() override;
    void setGroupSummaryBelow(bool below) override;
    bool groupSummaryRight() override;
    void setGroupSummaryRight(bool right) override;
    bool clearCells(int rowFirst, int rowLast, int colFirst, int colLast) override;
    bool insertColumns(int colFirst, int colLast) override;
    bool insertRows(int rowFirst, int rowLast) override;
    bool removeColumns(int colFirst, int colLast) override;
    bool removeRows(int rowFirst, int rowLast) override;
    bool copyCell(int rowSrc, int colSrc, int rowDst, int colDst) override;
    int firstRow() override;
    int lastRow() override;
    int firstColumn() override;
    int lastColumn() override;
    bool displayGridlines() override;
    void setDisplayGridlines(bool show) override;
    bool printGridlines() override;
    void setPrintGridlines(bool print) override;
    int zoom() override;
    void setZoom(int zoom) override;
    int printZoom() override;
    void setPrintZoom(int zoom) override;
    bool getPrintFit(int* wPages, int* hPages) override;
    void setPrintFit(int wPages, int hPages) override;
    bool landscape() override;
    void setLandscape(bool landscape) override;
    int paper() override;
    void setPaper(int paper) override;
    const char16_t* header() override;
    bool setHeader(const char16_t* header, double margin) override;
    double headerMargin() override;
    const char16_t* footer() override;
    bool setFooter(const char16_t* footer, double margin) override;
    double footerMargin() override;
    bool horizontalCentered() override;
    void setHorizontalCentered(bool center) override;
    bool verticalCentered() override;
    void setVerticalCentered(bool center) override;
    double marginLeft() override;
    void setMarginLeft(double margin) override;
    double marginRight() override;
    void setMarginRight(double margin) override;
    double marginTop() override;
    void setMarginTop(double margin) override;
    double marginBottom() override;
    void setMarginBottom(double margin) override;
    bool printHeadings() override;
    void setPrintHeadings(bool print) override;
    void setPrintRepeatRows(int rowFirst, int rowLast) override;
    void setPrintRepeatColumns(int colFirst, int colLast) override;
    void setPrintArea(int rowFirst, int rowLast, int colFirst, int colLast) override;
    void clearPrintRepeats() override;
    void clearPrintArea() override;
    bool getNamedRange(const char16_t* name, int* rowFirst, int* rowLast, int* colFirst,
                       int* colLast) override;
    bool setNamedRange(const char16_t* name, int rowFirst, int rowLast, int colFirst, int colLast) override;
    bool deleteNamedRange(const char16_t* name) override;
    int namedRangeCount() override;
    const char16_t* namedRange(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast) override;
    const char16_t* name() override { return name_.c_str(); }
    void setName(const char16_t* name) override;
    bool isProtected() override;
    void setProtected(bool protect) override;
    int hidden() override;
    bool setHidden(int state) override;
    void cellReferenceToRowCol(const char16_t* ref, int* row, int* col, bool* rowRelative,
                               bool* colRelative) override;
    const char16_t* rowColToCellReference(int row, int col, bool rowRelative, bool colRelative) override;
    const char16_t* readStringSized(int row, int col, IFormatT** format, int* length) override;
    bool sharedStringPlace(int row, int col, SharedStringPlace* place) override;
    bool writeStringSized(int row, int col, const char16_t* value, int length, IFormatT* format) override;
    const char16_t* readFormulaSized(int row, int col, IFormatT** format, int* length) override;
    const char16_t* nameSized(int* length) override
    {
        if (length) *length = static_cast<int>(name_.size());
        return name_.c_str();
    }

private:
    // Keeps a substream inside the sheet's records (a BIFF5 pivot table's),
    // from the BOF in hand to the EOF that closes it, as kept records of
    // the writer's place `place`.
    void keepSubstream(BiffInput& in, RecordCursor& bof, std::vector<std::size_t>& keptAt, std::size_t place);
    // Opens a custom view's block (USERSVIEWBEGIN, the view's own records,
    // USERSVIEWEND) at the record in hand, kept whole as kept records of the
    // place `placesRead` has reached; the reader keeps the block's records
    // as it meets them (see read).
    void openView(SheetReading& reading, RecordCursor& begin, std::vector<std::size_t>& keptAt,
                  const std::vector<std::uint8_t>& placesRead);
    // Ends the block that openView opened, after its USERSVIEWEND or, for
    // one left open, with the USERSVIEWEND it lacks; the block counts as a
    // record of the place the format gives it.
    void closeView(SheetReading& reading, std::vector<std::size_t>& keptAt, std::vector<std::uint8_t>& placesRead);
    // Drops the drawing that did not read (SheetReading's drawing, whose
    // first record names it in the load's warning) with its objects and its
    // records kept apart from its run (and their entries in `keptAt`, which
    // gives each kept record from `firstKept` on its place). A comment
    // whose NOTE, OBJ and TXO read stays, kept for restoreKeptComments; the
    // NOTE records of the others go.
    void dropDrawing(SheetReading& reading, std::vector<std::size_t>& keptAt, std::size_t firstKept);
    // Drops the records of the drawing's objects, texts and selection that
    // a record its reader does not take kept apart from its run.
    void dropStrays(SheetReading& reading, std::vector<std::size_t>& keptAt, std::size_t firstKept);
    // Gives the drawing back the objects and texts that a record its reader
    // does not take kept apart from its run, each after the object it
    // followed (a text after its object), so that the copy writes them with
    // their shapes and not before the drawing, where a text before any
    // object does not read; those that do not read as objects, and the
    // selection, stay kept as read.
    void restoreStrays(SheetReading& reading, std::vector<std::size_t>& keptAt, std::size_t firstKept);
    // Keeps each comment among `objects` (a comment's OBJ and the TXO after
    // it, as read) whose NOTE names it, for restoreKeptComments; the NOTE
    // records that name another object of `objects` go, and with
    // `everyNote` every NOTE record that keeps no comment.
    void keepComments(const std::vector<const ObjBase*>& objects, bool everyNote);
    // The four words of the anchor of a comment's box at the cell, width x
    // height pixels (-1: to the end of the cell or of its merged range).
    std::array<std::uint32_t, 4> commentAnchor(int row, int col, int width, int height);
    // The box, in pixels, of a comment that a drawing which did not read
    // kept, and of an object whose anchor, cut short, does not say its size
    // and whose own size the book does not tell: about two columns and four
    // rows of the default sizes.
    static constexpr int kKeptBoxWidth = 144;
    static constexpr int kKeptBoxHeight = 80;
    friend class SheetReader;
    friend class SheetWriter;
    friend struct SheetRecordTable;  // the table of the records read and written (sheet_io.cpp)
    friend class GridEditor;  // inserted and removed rows and columns

    // The slot of the word of a one-word record of the sheet's table (a
    // record that has a word row: the table's index says).
    static std::size_t wordSlot(std::uint16_t id) noexcept;
    std::uint16_t& word(std::uint16_t id) noexcept { return words_.value[wordSlot(id)]; }
    std::uint16_t word(std::uint16_t id) const noexcept { return words_.value[wordSlot(id)]; }

    // The book-message convention for this sheet's operations; a sheet that
    // has left its book answers the failure value.
    template <class R, class Body>
    R guarded(R failValue, Body&& body);
    template <class Body>
    void guardedVoid(Body&& body);
    std::string& message() const;
    // The arena of the book's small blocks, which the sheet's calls use.
    const OwnedArena& arena() const;
    // A read operation: the position check, then `pick` (slot, value, xf)
    // takes the kinds of cell it reads and answers false for the others,
    // which fail with `notThisKind`; the format goes to the out-parameter.
    template <class R, class Pick>
    R readCell(int row, int col, IFormatT** format, R failValue, const char* notThisKind, Pick&& pick);
    // The FORMULA record of a formula cell whose cached result is `result`.
    const Formula* formulaWith(std::uint32_t slot, FormulaResult result) const;

    // Rows and columns (sheet_layout.cpp).
    Row* rowRecord(int row);
    Row& addRowRecord(int row, std::uint16_t options);
    const ColInfo* coveringColumn(int col) const;
    int digitWidth() const;
    static std::uint16_t storedColumnWidth(double width);
    // Width, format (-1: keep) and hidden bit for the columns of the range.
    void putColumns(int colFirst, int colLast, std::uint16_t width, int xf, bool hidden);
    // Adds or removes the break at `pos` (sheet_props.cpp).
    static bool setPageBreak(PageBreaks& breaks, int pos, bool pageBreak, std::uint16_t last);

    // Formula groups in block edits (sheet_clear.cpp).
    static bool isArrayAnchor(const FormulaBlock& block);
    // The first cell of a data table: its FORMULA record and the TABLE record
    // after it, whose range arrayRange reads as an ARRAY record's.
    static bool isTableAnchor(const FormulaBlock& block);
    static CellRange16 arrayRange(const FormulaBlock& block);
    // Makes the block a formula of its own with these tokens.
    static void ownFormula(FormulaBlock& block, std::vector<std::uint8_t> tokens, std::vector<std::uint8_t> extra);
    // The tokens a member of a shared or array formula would hold on its own.
    void groupTokens(const FormulaBlock& block, std::vector<std::uint8_t>& tokens,
                     std::vector<std::uint8_t>& extra) const;
    // Refuses an edit of the block (rows r1..r2, columns c1..c2) that would
    // change part of an array formula or of a data table: "can't change
    // part of an array", "can't change part of a data table". They are found
    // when first needed and found again after an edit that moves them.
    void refuseArrayCut(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2);
    // The same for a write of the one cell (row, col), whose place the
    // caller has checked.
    void refuseArrayCut(int row, int col)
    {
        refuseArrayCut(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col),
                       static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col));
    }
    // The comments of the cells of the block go in two steps, so that a
    // clear that runs out of memory changes nothing: commentsWithout makes
    // `drawing` a copy of the sheet's drawing without their shapes, OBJ and
    // TXO records (false, and nothing made, when the block holds no
    // comment); takeCommentsWithout, which needs no memory, then puts it in
    // place and drops their NOTE records.
    bool commentsWithout(int rowFirst, int rowLast, int colFirst, int colLast, MsoDrawing& drawing);
    void takeCommentsWithout(int rowFirst, int rowLast, int colFirst, int colLast, MsoDrawing& drawing) noexcept;
    // Whether a comment stands on a cell of the block, found through the
    // index of the cells that hold comments.
    bool commentsIn(int rowFirst, int rowLast, int colFirst, int colLast);
    // The merged ranges and the comments found by where they lie: indexes
    // made when first needed, kept by the edits that add or remove ranges
    // and comments (or dropped, to be made again), and dropped by an edit
    // that moves them (rows or columns inserted or removed).
    void forgetPlaces() noexcept
    {
        mergeIndexBuilt_ = false;
        noteIndexBuilt_ = false;
    }
    // The numbers of the merged ranges that meet the block (the first,
    // those that hold it), in the order of the list.
    std::vector<std::uint32_t> mergesMeeting(const CellRange16& block);
    // Takes a range found so out of its record and the index; needs no
    // memory.
    void removeMerge(std::uint32_t id) noexcept;
    // copyCell's write of a plain record: the record at `src` copied into
    // the cell (row, col), through cellForWrite.
    template <class Rec>
    void copyRecord(BulkVector<Rec>& list, std::uint32_t src, CellKind kind, int row, int col);

    // Throw the position messages unless the row, the column, or the cell
    // (row, col) lies on the sheet.
    static void checkRow(int row);
    static void checkCol(int col);
    static void checkPosition(int row, int col);
    // Throws unless the sheet is a worksheet: a chart sheet (or another
    // substream kept as it was read) holds no cells, and any it took would
    // not be saved.
    void checkHoldsCells() const;
    // The slot of a cell, 0 when it is empty or off the sheet.
    std::uint32_t slotAt(int row, int col) const noexcept
    {
        return cells_.at(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col));
    }
    // Format index of the record a present slot names.
    std::uint16_t xfOf(std::uint32_t slot) const;
    void setXfOf(std::uint32_t slot, std::uint16_t xf);
    // The book's format at a format index (null when there is none).
    IFormatT* formatAt(std::uint16_t xf) const;
    // Position of a format in the book's list: the last entry equal to it;
    // -1 when it is not there.
    int formatIndex(const IFormatT* format) const;
    // The xf for a write: the format's position, else the xf of the cell
    // standing there, else 15.
    std::uint16_t xfForWrite(std::uint32_t slot, IFormatT* format, const char* notFound) const;
    // The one way a write puts a value in a cell, the twin of the .xlsx
    // sheet's cellForWrite: the caller has checked the place, found the
    // format index `xf` (xfForWrite) and refused a write into part of an
    // array formula, each in the order of its own messages. When the cell
    // holds a record of `kind`, `fill(record, false)` writes that record of
    // `list` over in place; else `fill(record, true)` puts the value in a
    // new record at the end of the list, made with the row, the column and
    // `xf`, which then takes the place, and the record that stood there goes
    // (a text gives its entry of the string table back). The record's
    // format index ends as `xf`, and the used range takes the cell in.
    //
    // A write that runs out of memory (or past the positions of a list)
    // leaves the sheet as it was. A new record and the storage of its place
    // are made first, and the record undone when the fill fails (the row
    // may keep storage for the place, which holds no cell), so a fill may
    // take what needs memory last (an entry of the string table); a fill of a
    // record written over in place must fail before it changes anything. A
    // shared formula the cell leads (only a formula can) goes to the next
    // of its cells, which needs no memory: after the fill for a new record,
    // before it for a formula written over, whose fill takes the group's
    // tokens away and so must not fail.
    template <class List, class Fill>
    void cellForWrite(List& list, CellKind kind, int row, int col, std::uint16_t xf, Fill&& fill);
    // The row, column and format index of a cell record.
    static CellPos& cellPos(CellPos& record) noexcept { return record; }
    static CellPos& cellPos(FormulaBlock& record) noexcept { return record.formula; }
    // Makes room in the cell lists for the cells a substream holds.
    void reserveCells(const CellCensus& census);
    // Appends a cell read from a file, checked against the grid.
    template <class List, class Rec>
    void addCell(List& list, Rec rec, CellKind kind);
    template <class Rec>
    void readCellRecord(RecordCursor& rec, BulkVector<Rec>& list, CellKind kind);
    // Reads the plain cell records that follow straight from the stream's
    // bytes (sheet_io.cpp).
    void readPlainCells(BiffInput& in);
    // One plain cell from its record's data; false (and nothing read) for a
    // column off the sheet.
    template <class Rec>
    bool takePlainCell(const std::uint8_t* data, BulkVector<Rec>& list, CellKind kind);
    // Refuses a string cell read from the file that names no entry of the
    // book's string table, and gives a cell whose XF index names no XF
    // record the default cell format.
    void checkCellIndexes();
    // When the cell at (row, col) anchors a shared formula, the next member
    // of the range takes the shared formula over.
    void handOverSharedFormula(std::uint32_t slot);
    // The first cell a formula's single PtgExp token points at.
    static bool expTarget(const Formula& f, std::uint16_t& row, std::uint16_t& col);
    // Formula cells (sheet_formula.cpp). The formula cell at a position,
    // null when the cell holds something else.
    FormulaBlock* formulaBlockAt(std::uint32_t row, std::uint32_t col);
    // The text of a formula cell in the book's reference mode.
    u16string formulaTextOf(const FormulaBlock& cell, int row, int col);
    // The text of a member of a shared or array formula of a BIFF5 book,
    // whose group starts at (anchorRow, anchorCol).
    u16string biff5GroupText(const FormulaContext& context, std::uint16_t anchorRow, std::uint16_t anchorCol, int row,
                             int col);
    // The book's string table counts the cells of its sheets that use each
    // entry. A cell that leaves a place (written over with another kind,
    // cleared, moved off the sheet) gives its use back.
    void releaseText(std::uint32_t slot) noexcept;
    void releaseTextIndex(std::uint32_t index) noexcept;
    void useTextIndex(std::uint32_t index) noexcept;
    // A cell of the sheet changed: the book's formulas' results from its
    // file may be out of date (BookImplT::cellsChanged).
    void cellsChanged() noexcept;
    // The record a cell leaves (written over with another kind, cleared)
    // goes from its list, so that a place written by turns with different
    // kinds keeps one record and not all it ever held. Formula records and
    // inline texts stay.
    void dropRecord(std::uint32_t slot) noexcept;
    template <class Rec>
    void dropFrom(BulkVector<Rec>& list, CellKind kind, std::size_t position) noexcept;
    // Whether a text cell of this sheet may write its entry over in place:
    // no other cell uses it.
    bool soleUserOf(std::uint32_t index) const noexcept;
    const char16_t* keepText(u16view text);
    // setPicture's and setPictureWithSize's work; throws their failures.
    void placePicture(int row, int col, int pictureId, int width, int height, int offset_x, int offset_y);
    // writeComment's work; throws its failures.
    void addComment(int row, int col, const char16_t* value, const char16_t* author, int width, int height);
    void recomputeUsedRange();
    // After cells went (a clear): the rows of the used range follow the
    // cells left, found from its old edges inward over the rows that hold no
    // cell any more, so that a clear costs what it clears and not a walk of
    // the sheet; its columns are found again when next asked for.
    void shrinkUsedRange();

    BookImplT* book_;
    u16string name_;
    int place_ = -1;
    Bof bof_;
    Index index_;
    SheetWords words_;
    CalcDelta delta_;
    Guts guts_;
    DefaultRowHeight defaultRowHeight_;
    PageSetup pageSetup_;
    SheetProtection protection_;
    DefColWidth defColWidth_;
    Dimensions dimensions_;
    Window2 window2_;
    PhoneticInfo phonetic_;
    Scl scl_;
    VerticalPageBreaks verticalBreaks_;
    HorizontalPageBreaks horizontalBreaks_;
    std::vector<Row> rows_;
    // The plain cell records, a list per kind (the grid names them by
    // position).
    BulkVector<LabelSst> labelSstCells_;
    std::vector<Label> labelCells_;
    BulkVector<RK> rkCells_;
    BulkVector<Number> numberCells_;
    std::vector<ColInfo> colInfos_;
    std::vector<MergeCells> mergeCells_;
    // The merged ranges by number, given in the order of the list (record
    // by record) when the index is made and to each range added after: the
    // record that holds the range, and the range. The numbers of the ranges
    // still there are listed by tile of the sheet.
    struct MergePlace {
        std::uint32_t record;
        CellRange16 range;
    };
    std::vector<MergePlace> mergePlaces_;
    RangeTiles mergeTiles_;
    bool mergeIndexBuilt_ = false;
    void buildMergeIndex();
    BulkVector<Blank> blankCells_;
    BulkVector<BoolErr> boolErrCells_;
    std::vector<FormulaBlock> formulaCells_;
    // The array formulas by their blocks.
    ArrayIndex arrays_;
    std::vector<Selection> selections_;
    std::vector<DBCell> dbCells_;
    std::vector<KeptRecord> rawRecords_;
    // The drawing layer: shapes with their OBJ, TXO and CONTINUE records and
    // embedded chart substreams.
    MsoDrawing drawing_;
    std::vector<Note> notes_;
    // The comments of a drawing that did not read, as the load keeps them
    // until restoreKeptComments gives them boxes: the cell, and the OBJ and
    // TXO as read (their NOTE stays in notes_).
    struct KeptComment {
        std::uint16_t row = 0, col = 0;
        Obj object;
        TextObject text;
    };
    std::vector<KeptComment> keptComments_;
    // The cells of the NOTE records (row in the high half, column in the
    // low one), in ascending order.
    std::vector<std::uint32_t> noteCells_;
    bool noteIndexBuilt_ = false;
    Pane pane_;
    CellGrid cells_;
    u16string formulaText_;
    Uncalced uncalced_;
    u16string textBuffer_;
    u16string referenceText_;  // the text of rowColToCellReference
    bool usedRangeDirty_ = false;
    // False once the sheet left its book: its cells no longer count as uses
    // of the book's strings.
    bool countsTexts_ = true;
    // The rows of the used range are right, its columns are to be found.
    bool usedColumnsDirty_ = false;
};

template <class R, class Body>
R SheetImplT::guarded(R failValue, Body&& body)
{
    if (!book_) return failValue;
    ArenaScope scope(arena());
    return guard(message(), failValue, std::forward<Body>(body));
}

template <class Body>
void SheetImplT::guardedVoid(Body&& body)
{
    if (!book_) return;
    ArenaScope scope(arena());
    guardVoid(message(), std::forward<Body>(body));
}

template <class List, class Fill>
void SheetImplT::cellForWrite(List& list, CellKind kind, int row, int col, std::uint16_t xf, Fill&& fill)
{
    const auto r = static_cast<std::uint16_t>(row), c = static_cast<std::uint16_t>(col);
    const std::uint32_t old = slotAt(row, col);
    if (slotPresent(old) && slotKind(old) == kind) {
        auto& record = list.at(slotPosition(old));
        handOverSharedFormula(old);
        fill(record, false);
        cellPos(record).xf = xf;
    } else {
        const std::size_t position = list.size();
        const std::uint32_t word = makeSlot(kind, position);
        list.emplace_back();
        try {
            CellPos& pos = cellPos(list.back());
            pos.row = r;
            pos.col = c;
            pos.xf = xf;
            cells_.slot(r, c);
            fill(list.back(), true);
            cellPos(list.back()).xf = xf;
        } catch (...) {
            assert(list.size() == position + 1);  // the undo takes only the record made here
            list.pop_back();
            throw;
        }
        // From here on nothing needs memory: the place has its storage.
        cells_.slot(r, c) = word;
        releaseText(old);
        dropRecord(old);
        handOverSharedFormula(old);
    }
    dimensions_.include(r, c);
    cellsChanged();
}

template <class R, class Pick>
R SheetImplT::readCell(int row, int col, IFormatT** format, R failValue, const char* notThisKind, Pick&& pick)
{
    if (format) *format = nullptr;
    return guarded(failValue, [&]() -> R {
        checkPosition(row, col);
        const std::uint32_t s = slotAt(row, col);
        R value = failValue;
        std::uint16_t xf = 0;
        if (!slotPresent(s) || !pick(s, value, xf)) throw xlerror(notThisKind);
        if (format) *format = formatAt(xf);
        return value;
    });
}

}  // namespace celvo
