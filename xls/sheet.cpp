// The sheet object and its cell operations: reading and writing values,
// cell types, formats and dates.
#include "xls/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "xls/book.h"
#include "shared/numformat.h"

namespace celvo {

namespace {

constexpr std::uint8_t kPtgExp = 0x01;

std::uint16_t biffVersionOf(BookImplT& book) { return static_cast<std::uint16_t>(book.biffVersion()); }

}  // namespace

SheetImplT::SheetImplT(BookImplT& book, u16view name)
    : book_(&book), name_(name), pageSetup_(book.pool(), biffVersionOf(book) <= 0x0500)
{
    // A sheet made here is always a worksheet.
    bof_.type = Bof::kWorksheet;
    const bool biff5 = biffVersionOf(book) <= 0x0500;
    dimensions_.biff5 = biff5;
    window2_.biff5 = biff5;
}

// A memberwise copy: book_ is a plain pointer, so the copy names the same book.
SheetImplT::SheetImplT(const SheetImplT& other) = default;

std::string& SheetImplT::message() const { return book_->message(); }

const OwnedArena& SheetImplT::arena() const { return book_->arena(); }

int SheetImplT::sheetIndex() const noexcept
{
    // A sheet with no book, or one the book does not list, reports index 0.
    if (!book_) return 0;
    const int i = book_->sheetIndex(this);
    return i < 0 ? 0 : i;
}

void SheetImplT::setSelected(bool on) noexcept
{
    // The active sheet is the selected one and the one shown; readers take
    // a sheet marked shown for the book's active sheet.
    constexpr std::uint16_t kActive = Window2::kSelected | Window2::kPaged;
    // Both bits are always set or cleared together, so a sheet is never selected without also
    // being shown.
    if (on)
        window2_.options = static_cast<std::uint16_t>(window2_.options | kActive);
    else
        window2_.options = static_cast<std::uint16_t>(window2_.options & ~kActive);
}

// ---- positions, slots and formats ------------------------------------------

void SheetImplT::checkRow(int row)
{
    // The cast to unsigned wraps a negative row to a huge value, so one comparison refuses both
    // negative and too-large rows. For example, -1 becomes 4294967295.
    if (static_cast<unsigned>(row) >= kMaxCellRows) throw xlerror("row must be in range 0-65535");
}

void SheetImplT::checkCol(int col)
{
    // The same unsigned cast refuses negative columns and columns of 256 or more.
    if (static_cast<unsigned>(col) >= kMaxCellCols) throw xlerror("col must be in range 0-255");
}

void SheetImplT::checkPosition(int row, int col)
{
    checkRow(row);
    checkCol(col);
}

void SheetImplT::checkHoldsCells() const
{
    // Only worksheets take cells. A chart sheet gets its own message, and every other sheet type
    // gets the general one.
    if (bof_.type == Bof::kWorksheet) return;
    if (bof_.type == Bof::kChart) throw xlerror("a chart sheet holds no cells");
    throw xlerror("cells can only be written to a worksheet");
}

std::uint16_t SheetImplT::xfOf(std::uint32_t slot) const
{
    // A slot packs a cell kind and a position in that kind's list. The switch picks the list, and
    // a None kind falls through to the throw.
    const std::size_t i = slotPosition(slot);
    switch (slotKind(slot)) {
    case CellKind::RK: return rkCells_.at(i).xf;
    case CellKind::Number: return numberCells_.at(i).xf;
    case CellKind::LabelSst: return labelSstCells_.at(i).xf;
    case CellKind::Blank: return blankCells_.at(i).xf;
    case CellKind::BoolErr: return boolErrCells_.at(i).xf;
    case CellKind::Formula: return formulaCells_.at(i).formula.xf;
    case CellKind::Label: return labelCells_.at(i).xf;
    case CellKind::None: break;
    }
    throw xlerror("unknown type of cell");
}

void SheetImplT::setXfOf(std::uint32_t slot, std::uint16_t xf)
{
    const std::size_t i = slotPosition(slot);
    switch (slotKind(slot)) {
    case CellKind::RK: rkCells_.at(i).xf = xf; return;
    case CellKind::Number: numberCells_.at(i).xf = xf; return;
    case CellKind::LabelSst: labelSstCells_.at(i).xf = xf; return;
    case CellKind::Blank: blankCells_.at(i).xf = xf; return;
    case CellKind::BoolErr: boolErrCells_.at(i).xf = xf; return;
    case CellKind::Formula: formulaCells_.at(i).formula.xf = xf; return;
    case CellKind::Label: labelCells_.at(i).xf = xf; return;
    case CellKind::None: break;
    }
    throw xlerror("unknown type of cell");
}

IFormatT* SheetImplT::formatAt(std::uint16_t xf) const
{
    auto& formats = book_->formats();
    // An xf past the book's formats gives nullptr rather than an error.
    return xf < formats.size() ? formats[xf].get() : nullptr;
}

int SheetImplT::formatIndex(const IFormatT* format) const
{
    // A format of this book knows its place; any other is not found.
    const auto* f = dynamic_cast<const FormatImplT*>(format);
    // A format from another implementation fails the dynamic_cast. A format of another book fails
    // the book check.
    if (!f || &f->book() != book_) return -1;
    auto& formats = book_->formats();
    // The format's place must still point back at this very object; a stale place means the format
    // is not found.
    return f->place < formats.size() && formats[f->place].get() == f ? static_cast<int>(f->place) : -1;
}

// An explicit format must belong to this book and fit the 16-bit xf. Without one, an existing cell
// keeps its own xf, so writing a value does not reset its formatting. An empty place gets
// kDefaultXf.
std::uint16_t SheetImplT::xfForWrite(std::uint32_t slot, IFormatT* format, const char* notFound) const
{
    if (format) {
        const int i = formatIndex(format);
        if (i < 0 || i > 0xFFFF) throw xlerror(notFound);
        return static_cast<std::uint16_t>(i);
    }
    if (slotPresent(slot) && slotKind(slot) != CellKind::None) return xfOf(slot);
    return kDefaultXf;
}

// ---- shared formulas ---------------------------------------------------------

bool SheetImplT::expTarget(const Formula& f, std::uint16_t& row, std::uint16_t& col)
{
    // A shared or array member's whole token stream is one exp token: 1 id byte, a 2-byte row and
    // a 2-byte column, 5 bytes in all, naming the cell that holds the definition.
    if (f.tokens.size() != 5 || f.tokens[0] != kPtgExp) return false;
    row = getU16(f.tokens.data() + 1);
    col = getU16(f.tokens.data() + 3);
    return true;
}

// Called for a cell about to lose its formula. If that cell is a shared formula's anchor, the
// first other member pointing at it takes over the range and the definition's tokens. Every member
// is then repointed to that heir, so the group survives the anchor's removal.
void SheetImplT::handOverSharedFormula(std::uint32_t slot)
{
    if (!slotPresent(slot) || slotKind(slot) != CellKind::Formula) return;
    FormulaBlock& anchor = formulaCells_.at(slotPosition(slot));
    std::uint16_t r = 0, c = 0;
    // Only a cell flagged shared whose exp token names itself is an anchor. Any other cell has
    // nothing to hand over.
    if (!anchor.shared || !expTarget(anchor.formula, r, c) || r != anchor.row() || c != anchor.col()) return;
    const ShrFmla& range = anchor.shrFmla;
    FormulaBlock* heir = nullptr;
    for (std::uint32_t row = range.firstRow; row <= range.lastRow; ++row) {
        // Ranges read from a file may pass the sheet's last column, so columns are also bounded by
        // kMaxCellCols.
        for (std::uint32_t col = range.firstCol; col <= range.lastCol && col < kMaxCellCols; ++col) {
            if (row == anchor.row() && col == anchor.col()) continue;
            const std::uint32_t s = cells_.at(row, col);
            if (!slotPresent(s) || slotKind(s) != CellKind::Formula) continue;
            FormulaBlock& member = formulaCells_.at(slotPosition(s));
            std::uint16_t tr = 0, tc = 0;
            // A formula pointing at another cell belongs to another group and is left alone.
            if (!expTarget(member.formula, tr, tc) || tr != anchor.row() || tc != anchor.col()) continue;
            if (!heir) {
                // The anchor's record leaves the group for good, so the
                // heir takes its tokens over without a copy: a hand-over
                // needs no memory, and an edit that makes one can do so
                // after its last step that may fail.
                heir = &member;
                heir->shared = true;
                ShrFmla& taken = heir->shrFmla;
                taken.firstRow = range.firstRow;
                taken.lastRow = range.lastRow;
                taken.firstCol = range.firstCol;
                taken.lastCol = range.lastCol;
                taken.reserved = range.reserved;
                taken.useCount = range.useCount;
                taken.tokens.swap(anchor.shrFmla.tokens);
                taken.extra.swap(anchor.shrFmla.extra);
                anchor.shared = false;
            }
            // This also runs for the heir itself, so its exp token comes to name its own cell, as
            // an anchor's must.
            putU16(member.formula.tokens.data() + 1, heir->row());
            putU16(member.formula.tokens.data() + 3, heir->col());
        }
    }
}

// ---- placing cells -----------------------------------------------------------

template <class Rec>
void SheetImplT::dropFrom(BulkVector<Rec>& list, CellKind kind, std::size_t position) noexcept
{
    // The last record takes the place of the one that goes; the grid then
    // names it at its new position (unless no place names it any more).
    const std::size_t last = list.size() - 1;
    // Example: in a list of 5, dropping position 1 copies record 4 to position 1. The grid slot at
    // record 4's cell changes from (kind, 4) to (kind, 1), then the list is popped. Dropping the
    // last record needs only the pop.
    if (position != last) {
        const Rec& moved = list[last];
        // Only a place that names the record is there already, so that
        // slot() needs no memory.
        if (cells_.at(moved.row, moved.col) == makeSlot(kind, last))
            cells_.slot(moved.row, moved.col) = makeSlot(kind, position);
        list[position] = moved;
    }
    list.pop_back();
}

void SheetImplT::dropRecord(std::uint32_t slot) noexcept
{
    // An empty slot has no record to drop.
    if (!slotPresent(slot)) return;
    const std::size_t p = slotPosition(slot);
    switch (slotKind(slot)) {
    // A position past its list is ignored, so a stale slot never touches another record.
    case CellKind::LabelSst: if (p < labelSstCells_.size()) dropFrom(labelSstCells_, CellKind::LabelSst, p); break;
    case CellKind::RK: if (p < rkCells_.size()) dropFrom(rkCells_, CellKind::RK, p); break;
    case CellKind::Number: if (p < numberCells_.size()) dropFrom(numberCells_, CellKind::Number, p); break;
    case CellKind::Blank: if (p < blankCells_.size()) dropFrom(blankCells_, CellKind::Blank, p); break;
    case CellKind::BoolErr: if (p < boolErrCells_.size()) dropFrom(boolErrCells_, CellKind::BoolErr, p); break;
    default: break;  // formulas and inline texts keep their records
    }
}

void SheetImplT::cellsChanged() noexcept
{
    // A sheet with no book has no one to tell.
    if (book_) book_->cellsChanged();
}

void SheetImplT::releaseTextIndex(std::uint32_t index) noexcept
{
    // Until countTexts has run, this sheet leaves the shared-string use counts alone. Use and
    // release are then no-ops.
    if (countsTexts_ && book_) book_->sst().release(index);
}

void SheetImplT::useTextIndex(std::uint32_t index) noexcept
{
    if (countsTexts_ && book_) book_->sst().use(index);
}

void SheetImplT::releaseText(std::uint32_t slot) noexcept
{
    if (!slotPresent(slot) || slotKind(slot) != CellKind::LabelSst) return;
    const std::size_t p = slotPosition(slot);
    if (p < labelSstCells_.size()) releaseTextIndex(labelSstCells_[p].sstIndex);
}

void SheetImplT::countTexts() noexcept
{
    if (!book_) return;
    // Each call adds one use for each shared-text cell, so two calls without releaseTexts between
    // them count every cell twice.
    countsTexts_ = true;
    SST& sst = book_->sst();
    cells_.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t slot) {
        // A stale position is skipped, as in textUses and releaseText.
        if (slotKind(slot) != CellKind::LabelSst || slotPosition(slot) >= labelSstCells_.size()) return;
        sst.use(labelSstCells_[slotPosition(slot)].sstIndex);
    });
}

std::size_t SheetImplT::textUses() const noexcept
{
    std::size_t uses = 0;
    // The count is 0 while counting is off. Only indexes inside the table are counted.
    if (!countsTexts_ || !book_) return uses;
    const std::size_t entries = book_->sst().size();
    cells_.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t slot) {
        if (slotKind(slot) != CellKind::LabelSst || slotPosition(slot) >= labelSstCells_.size()) return;
        if (labelSstCells_[slotPosition(slot)].sstIndex < entries) ++uses;
    });
    return uses;
}

void SheetImplT::releaseTexts() noexcept
{
    // Gives back one use for each shared-text cell, then stops counting, so later writes no longer
    // change the table's counts.
    cells_.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t slot) { releaseText(slot); });
    countsTexts_ = false;
}

bool SheetImplT::soleUserOf(std::uint32_t index) const noexcept
{
    // True only while counting and with no other user of the entry, so the entry may be rewritten
    // in place without changing another cell's text.
    return countsTexts_ && book_ && index < book_->sst().size() && !book_->sst().usedByOthers(index);
}

const char16_t* SheetImplT::keepText(u16view text)
{
    // One buffer serves the whole sheet, so a returned pointer stays valid only until the next
    // text is kept.
    textBuffer_.assign(text.data(), text.size());
    return textBuffer_.c_str();
}

// ---- cell types --------------------------------------------------------------

int SheetImplT::cellType(int row, int col)
{
    const std::uint32_t s = slotAt(row, col);
    if (!slotPresent(s)) {
        // An empty place is not an error, so the message is reset to "ok".
        if (book_) book_->message() = "ok";
        return CELLTYPE_EMPTY;
    }
    switch (slotKind(s)) {
    case CellKind::RK:
    case CellKind::Number: return CELLTYPE_NUMBER;
    case CellKind::LabelSst:
    case CellKind::Label: return CELLTYPE_STRING;
    case CellKind::Blank: return CELLTYPE_BLANK;
    case CellKind::BoolErr:
        // The record holds a boolean or, with its error flag, an error constant.
        if (slotPosition(s) < boolErrCells_.size())
            return boolErrCells_[slotPosition(s)].isError != 0 ? CELLTYPE_ERROR : CELLTYPE_BOOLEAN;
        return CELLTYPE_EMPTY;
    case CellKind::Formula:
        if (slotPosition(s) < formulaCells_.size())
            return static_cast<int>(formulaCells_[slotPosition(s)].formula.resultKind());
        return CELLTYPE_EMPTY;
    case CellKind::None: break;
    }
    return CELLTYPE_EMPTY;
}

bool SheetImplT::isFormula(int row, int col)
{
    const std::uint32_t s = slotAt(row, col);
    return slotPresent(s) && slotKind(s) == CellKind::Formula;
}

IFormatT* SheetImplT::cellFormat(int row, int col)
{
    return guarded<IFormatT*>(nullptr, [&]() -> IFormatT* {
        checkPosition(row, col);
        const std::uint32_t s = slotAt(row, col);
        if (!slotPresent(s)) throw xlerror("empty cell");
        return formatAt(xfOf(s));
    });
}

void SheetImplT::setCellFormat(int row, int col, IFormatT* format)
{
    guardedVoid([&] {
        checkHoldsCells();
        checkPosition(row, col);
        // The format is resolved before any change, so an unknown format leaves the cell as it
        // was.
        const int xf = formatIndex(format);
        if (xf < 0) throw xlerror("specified format is not found");
        const std::uint32_t s = slotAt(row, col);
        if (slotPresent(s) && slotKind(s) != CellKind::None) {
            // An existing cell keeps its value and record kind; only its xf changes.
            setXfOf(s, static_cast<std::uint16_t>(xf));
            // A cell written, as through cellForWrite.
            cellsChanged();
            return;
        }
        // A new blank cell holds the format; a format changes no value, so
        // the place may lie inside an array formula.
        cellForWrite(blankCells_, CellKind::Blank, row, col, xfForWrite(s, format, "specified format not found"),
                     [](Blank&, bool) {});
    });
}

// ---- reading values ----------------------------------------------------------

const Formula* SheetImplT::formulaWith(std::uint32_t slot, FormulaResult result) const
{
    // A formula is returned only when its cached result is of the asked kind. An empty slot gives
    // nullptr.
    if (!slotPresent(slot) || slotKind(slot) != CellKind::Formula) return nullptr;
    const Formula& f = formulaCells_.at(slotPosition(slot)).formula;
    return f.resultKind() == result ? &f : nullptr;
}

const char16_t* SheetImplT::readString(int row, int col, IFormatT** format)
{
    return readStringSized(row, col, format, nullptr);
}

const char16_t* SheetImplT::readStringSized(int row, int col, IFormatT** format, int* length)
{
    // The length is zeroed first, so a failed read reports 0.
    if (length) *length = 0;
    return readCell<const char16_t*>(row, col, format, nullptr, "this cell doesn't contain a string",
                                     [&](std::uint32_t s, const char16_t*& text, std::uint16_t& xf) {
        if (slotKind(s) == CellKind::LabelSst) {
            const LabelSst& cell = labelSstCells_.at(slotPosition(s));
            // A shared-text index past the table is an error, not an empty text.
            if (cell.sstIndex >= book_->sst().size()) throw xlerror("string index is out of range");
            // Texts in the book's pool end with a terminator; their count
            // tells a NUL unit of the text from it.
            const RichString& entry = book_->sst().at(cell.sstIndex);
            text = entry.text ? entry.text : u"";
            // The length is set only when there is text; a null entry reads as "" with length 0.
            if (length && entry.text) *length = entry.count;
            xf = cell.xf;
            return true;
        }
        if (slotKind(s) == CellKind::Label) {
            const Label& cell = labelCells_.at(slotPosition(s));
            text = cell.text.text ? cell.text.text : u"";
            if (length && cell.text.text) *length = cell.text.count;
            xf = cell.xf;
            return true;
        }
        if (!formulaWith(s, FormulaResult::String)) return false;
        // A member of a shared formula may leave its cached text to the first
        // cell, unless its own result is the empty text.
        const FormulaBlock& block = formulaCells_[slotPosition(s)];
        const FormulaBlock* source = &block;
        std::uint16_t r = 0, c = 0;
        // The first cell's text is borrowed only when this member's own cached result is not the
        // empty text, it has no string of its own (or only an empty one), and its exp token names
        // a cell. If that cell holds no formula, the member's own block stays the source.
        if (!block.formula.cachedIsEmptyText() && (!block.hasString || block.string.text.empty()) &&
            expTarget(block.formula, r, c)) {
            const std::uint32_t first = cells_.at(r, c);
            if (slotPresent(first) && slotKind(first) == CellKind::Formula)
                source = &formulaCells_.at(slotPosition(first));
        }
        const u16view cached = source->hasString ? u16view(source->string.text) : u16view();
        // The text is copied into the sheet's buffer, so the pointer changes meaning at the next
        // formula-text read.
        text = keepText(cached);
        if (length) *length = static_cast<int>(cached.size());
        xf = block.formula.xf;
        return true;
    });
}

bool SheetImplT::sharedStringPlace(int row, int col, SharedStringPlace* place)
{
    // A cell that is not a shared text, or whose index lies past the table, gives false with place
    // unchanged. The stamp is read together with the index.
    return guarded(false, [&] {
        checkPosition(row, col);
        const std::uint32_t s = slotAt(row, col);
        if (!slotPresent(s) || slotKind(s) != CellKind::LabelSst) return false;
        const std::uint32_t index = labelSstCells_.at(slotPosition(s)).sstIndex;
        const SST& sst = book_->sst();
        if (index >= sst.size()) return false;
        if (place) *place = SharedStringPlace{sst.stamp(), index};
        return true;
    });
}

double SheetImplT::readNumber(int row, int col, IFormatT** format)
{
    return readCell(row, col, format, 0.0, "this cell doesn't contain a number",
                    [&](std::uint32_t s, double& value, std::uint16_t& xf) {
        if (slotKind(s) == CellKind::RK) {
            const RK& cell = rkCells_.at(slotPosition(s));
            // An RK cell holds its number packed; value() unpacks it.
            value = cell.value();
            xf = cell.xf;
        } else if (slotKind(s) == CellKind::Number) {
            const Number& cell = numberCells_.at(slotPosition(s));
            value = cell.value;
            xf = cell.xf;
        } else if (const Formula* f = formulaWith(s, FormulaResult::Number)) {
            value = f->cachedNumber();
            xf = f->xf;
        } else {
            return false;
        }
        return true;
    });
}

bool SheetImplT::readBool(int row, int col, IFormatT** format)
{
    return readCell(row, col, format, false, "this cell doesn't contain a bool",
                    [&](std::uint32_t s, bool& value, std::uint16_t& xf) {
        if (slotKind(s) == CellKind::BoolErr) {
            // An error constant is no boolean: its byte is the error's code.
            const BoolErr& cell = boolErrCells_.at(slotPosition(s));
            if (cell.isError != 0) return false;
            // Only the byte 1 reads as true; any other byte of a boolean cell reads as false.
            value = cell.value == 1;
            xf = cell.xf;
        } else if (const Formula* f = formulaWith(s, FormulaResult::Boolean)) {
            // A formula's cached boolean is true for any nonzero byte.
            value = f->cachedValueByte() != 0;
            xf = f->xf;
        } else {
            return false;
        }
        return true;
    });
}

bool SheetImplT::readBlank(int row, int col, IFormatT** format)
{
    // The format is cleared first, so a failed read never leaves a stale format.
    if (format) *format = nullptr;
    // Without a place for the format, a bad position is still reported first. Only then does the
    // missing format make the call fail. A sheet with no book goes on to readCell.
    if (!format && book_) {
        // The format is what a blank cell gives back: without a place for it
        // the call fails, whatever the cell holds.
        return guarded(false, [&]() -> bool {
            checkPosition(row, col);
            throw xlerror("format mustn't be NULL");
        });
    }
    return readCell(row, col, format, false, "this cell doesn't contain a blank",
                    [&](std::uint32_t s, bool& value, std::uint16_t& xf) {
        if (slotKind(s) != CellKind::Blank) return false;
        xf = blankCells_.at(slotPosition(s)).xf;
        value = true;
        return true;
    });
}

int SheetImplT::readError(int row, int col)
{
    return guarded<int>(ERRORCODE_FAILURE, [&]() -> int {
        checkPosition(row, col);
        // An error constant (a BOOLERR cell with its error flag) or the
        // cached error of a formula: both hold the same error codes.
        const std::uint32_t s = slotAt(row, col);
        if (slotPresent(s) && slotKind(s) == CellKind::BoolErr) {
            const BoolErr& cell = boolErrCells_.at(slotPosition(s));
            // A boolean BOOLERR cell holds no error and gives ERRORCODE_FAILURE.
            return cell.isError != 0 ? static_cast<int>(cell.value) : static_cast<int>(ERRORCODE_FAILURE);
        }
        // formulaWith returns nullptr for empty and non-formula slots, so those also give
        // ERRORCODE_FAILURE.
        const Formula* f = formulaWith(s, FormulaResult::Error);
        return f ? static_cast<int>(f->cachedValueByte()) : static_cast<int>(ERRORCODE_FAILURE);
    });
}

// ---- dates -------------------------------------------------------------------

bool SheetImplT::isDate(int row, int col)
{
    if (!book_) return false;
    // Only numbers can be dates. readNumber is called just for the cell's format.
    if (cellType(row, col) != CELLTYPE_NUMBER) return false;
    IFormatT* format = nullptr;
    readNumber(row, col, &format);
    if (!format) return false;
    // The text of the book's FORMAT record for the id decides, a built-in
    // id's too where the book redefines it; the built-in ids it leaves alone
    // show what they show in every book.
    const int id = format->numFormat();
    if (id < 0) return false;
    // A redefined id whose FORMAT record has no text is not a date.
    if (const NumFormat* f = book_->numFormatOf(id)) return f->text.text && numFormatTextIsDate(f->text.view());
    return builtInNumFormatIsDate(id) == 1;
}

// ---- writing values ----------------------------------------------------------

bool SheetImplT::writeNumber(int row, int col, double value, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkPosition(row, col);
        // NaN and infinities are refused before anything changes.
        if (!std::isfinite(value)) throw xlerror("number is not finite");
        // The xf is read from the old cell and the array check runs before cellForWrite. A failure
        // therefore leaves the cell untouched, and a cell written without a format keeps its old
        // xf.
        const std::uint16_t xf = xfForWrite(slotAt(row, col), format, "specified format not found");
        refuseArrayCut(row, col);
        // A number that an RK value holds exactly is stored in the shorter record.
        std::uint32_t rk = 0;
        if (doubleToRk(value, rk))
            cellForWrite(rkCells_, CellKind::RK, row, col, xf, [&](RK& cell, bool) { cell.rk = rk; });
        else
            cellForWrite(numberCells_, CellKind::Number, row, col, xf, [&](Number& cell, bool) { cell.value = value; });
        return true;
    });
}

bool SheetImplT::writeBool(int row, int col, bool value, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkPosition(row, col);
        const std::uint16_t xf = xfForWrite(slotAt(row, col), format, "specified format not found");
        refuseArrayCut(row, col);
        cellForWrite(boolErrCells_, CellKind::BoolErr, row, col, xf, [&](BoolErr& cell, bool) {
            cell.value = value ? 1 : 0;
            // Clearing the error flag makes the record a boolean, so writing over an error cell
            // turns it into one.
            cell.isError = 0;
        });
        return true;
    });
}

bool SheetImplT::writeBlank(int row, int col, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkPosition(row, col);
        const std::uint16_t xf = xfForWrite(slotAt(row, col), format, "specified format not found");
        refuseArrayCut(row, col);
        cellForWrite(blankCells_, CellKind::Blank, row, col, xf, [](Blank&, bool) {});
        return true;
    });
}

bool SheetImplT::writeString(int row, int col, const char16_t* value, IFormatT* format)
{
    return writeStringSized(row, col, value, -1, format);
}

bool SheetImplT::writeStringSized(int row, int col, const char16_t* value, int length, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkPosition(row, col);
        // A null value or a negative length reads up to the terminator. An explicit length may
        // hold NUL units.
        const u16view text = !value || length < 0 ? u16(value) : u16view(value, static_cast<std::size_t>(length));
        // The limit is checked before the xf or the table is touched, so a text too long changes
        // nothing.
        if (text.size() > 32767) throw xlerror("string is too long");
        const std::uint16_t xf = xfForWrite(slotAt(row, col), format, "specified format not found");
        refuseArrayCut(row, col);
        SST& sst = book_->sst();
        cellForWrite(labelSstCells_, CellKind::LabelSst, row, col, xf, [&](LabelSst& cell, bool isNew) {
            // A text no other cell uses is written over in its entry; else
            // the cell takes an entry of the text (a new cell after its
            // record and place are made, so that when memory runs out the
            // table is as it was) and gives its old one back.
            if (!isNew && soleUserOf(cell.sstIndex)) {
                sst.replaceString(cell.sstIndex, text);
                return;
            }
            const unsigned index = sst.addString(text);
            if (!isNew) releaseTextIndex(cell.sstIndex);
            cell.sstIndex = index;
        });
        return true;
    });
}

// ---- the used range ----------------------------------------------------------

void SheetImplT::recomputeUsedRange()
{
    // The fresh range starts empty but keeps the layout flag and the reserved field of the old
    // one.
    Dimensions fresh;
    fresh.biff5 = dimensions_.biff5;
    fresh.reserved = dimensions_.reserved;
    // Every cell widens the range to take in its row and column.
    cells_.forEachCell([&](std::uint32_t r, std::uint32_t c, std::uint32_t) {
        fresh.include(r, static_cast<std::uint16_t>(c));
    });
    for (const MergeCells& m : mergeCells_) {
        for (const CellRange16& range : m.ranges) {
            // Columns of a range read from a file may pass the sheet's last one.
            const std::uint16_t firstCol = std::min<std::uint16_t>(range.firstCol, kMaxCellCols - 1);
            // Example: a merged range whose last column is 300 gives a bound of 255 + 1 = 256.
            const std::uint16_t colBound = static_cast<std::uint16_t>(std::min<std::uint32_t>(range.lastCol, kMaxCellCols - 1) + 1);
            // firstRow equal to rowBound means nothing is counted yet, so the first range sets the
            // start outright.
            if (fresh.firstRow == fresh.rowBound || range.firstRow < fresh.firstRow) fresh.firstRow = range.firstRow;
            // The bound is one past the last row. The 32-bit sum keeps row 65535 from wrapping:
            // 65535 + 1 = 65536.
            if (static_cast<std::uint32_t>(range.lastRow) + 1 > fresh.rowBound) fresh.rowBound = range.lastRow + 1u;
            if (fresh.firstCol == fresh.colBound || firstCol < fresh.firstCol) fresh.firstCol = firstCol;
            if (colBound > fresh.colBound) fresh.colBound = colBound;
        }
    }
    dimensions_ = fresh;
    // Rows and columns are now both exact.
    usedRangeDirty_ = false;
    usedColumnsDirty_ = false;
}

void SheetImplT::shrinkUsedRange()
{
    // A full recount is already due, so there is nothing to trim.
    if (usedRangeDirty_) return;
    // Merged ranges count as used: with any, the range is found again whole.
    for (const MergeCells& m : mergeCells_) {
        if (!m.ranges.empty()) {
            usedRangeDirty_ = true;
            return;
        }
    }
    // No cell stands outside the rows of the range, and the rows that no
    // longer hold one leave it from its edges.
    Dimensions& d = dimensions_;
    // Only the rows are trimmed here. The columns are marked stale and recounted on the next read
    // of them.
    std::uint32_t first = d.firstRow, bound = d.rowBound;
    while (first < bound && !cells_.rowHoldsCell(first)) ++first;
    while (bound > first && !cells_.rowHoldsCell(bound - 1)) --bound;
    // No row holds a cell any more, so the range becomes empty.
    if (first == bound) {
        Dimensions empty;
        empty.biff5 = d.biff5;
        empty.reserved = d.reserved;
        d = empty;
        usedColumnsDirty_ = false;
        return;
    }
    d.firstRow = first;
    d.rowBound = bound;
    usedColumnsDirty_ = true;
}

const Dimensions& SheetImplT::usedRange()
{
    // Either flag triggers a recount here, because callers read the columns too.
    if (usedRangeDirty_ || usedColumnsDirty_) recomputeUsedRange();
    return dimensions_;
}

int SheetImplT::firstRow()
{
    // Only usedRangeDirty_ matters here: shrinkUsedRange keeps the row bounds exact and leaves
    // just the columns stale.
    if (usedRangeDirty_) recomputeUsedRange();
    return static_cast<int>(dimensions_.firstRow);
}

int SheetImplT::lastRow()
{
    if (usedRangeDirty_) recomputeUsedRange();
    // The bound is one past the last used row; cells only in row 4 give 5.
    return static_cast<int>(dimensions_.rowBound);
}
// The columns go through usedRange, so they are recounted after shrinkUsedRange marks them stale.
// lastColumn likewise returns one past the last used column.
int SheetImplT::firstColumn() { return usedRange().firstCol; }
int SheetImplT::lastColumn() { return usedRange().colBound; }

}  // namespace celvo
