// Formula cells: writing formula text into a cell and reading it back. A
// cell that gets a formula of its own leaves its shared formula the way every
// cell write does (cellForWrite, sheet.h); a write into part of an array
// formula or of a data table is refused.
#include "xls/book.h"
#include "xls/book_formula.h"
#include "xls/formula/formula.h"
#include "xls/sheet.h"

namespace celvo {

FormulaBlock* SheetImplT::formulaBlockAt(std::uint32_t row, std::uint32_t col)
{
    if (row >= kMaxCellRows || col >= kMaxCellCols) return nullptr;
    const std::uint32_t s = cells_.at(row, col);
    if (!slotPresent(s) || slotKind(s) != CellKind::Formula || slotPosition(s) >= formulaCells_.size())
        return nullptr;
    return &formulaCells_[slotPosition(s)];
}

u16string SheetImplT::formulaTextOf(const FormulaBlock& cell, int row, int col)
{
    BookFormulaContext context(*book_, cell.biff5);
    std::uint16_t r = 0, c = 0;
    const bool member = expTarget(cell.formula, r, c);
    // A formula of its own prints from its record, without a copy.
    if (!member)
        return printCellFormula(cell.formula.tokens.data(), cell.formula.tokens.size(), context, row, col, false,
                                cell.formula.extra.data(), cell.formula.extra.size());
    if (cell.biff5) return biff5GroupText(context, r, c, row, col);
    std::vector<std::uint8_t> tokens, extra;
    try {
        // A member of a shared or array formula reads as the formula it would
        // hold on its own.
        groupTokens(cell, tokens, extra);
    } catch (const xlerror&) {
        // Its first cell holds no shared or array formula.
        throw xlerror("can't print formula: the shared formula it refers to is not found");
    }
    return printCellFormula(tokens.data(), tokens.size(), context, row, col, false, extra.data(), extra.size());
}

// The tokens of a BIFF5 book have layouts that the edits of the sheet do not
// read: a member of a shared formula is printed from the shared tokens at the
// cell, a member of an array formula from the array's tokens at its first cell.
u16string SheetImplT::biff5GroupText(const FormulaContext& context, std::uint16_t anchorRow, std::uint16_t anchorCol,
                                     int row, int col)
{
    const FormulaBlock* anchor = formulaBlockAt(anchorRow, anchorCol);
    if (anchor && anchor->shared) {
        const ShrFmla& shared = anchor->shrFmla;
        return printCellFormula(shared.tokens.data(), shared.tokens.size(), context, row, col, true,
                                shared.extra.data(), shared.extra.size());
    }
    constexpr std::size_t kArrayTokensAt = 14;
    if (!anchor || !isArrayAnchor(*anchor) || anchor->following.data.size() < kArrayTokensAt)
        throw xlerror("can't print formula: the shared formula it refers to is not found");
    const auto& d = anchor->following.data;
    const std::size_t cce = getU16(d.data() + kArrayTokensAt - 2);
    if (d.size() - kArrayTokensAt < cce) throw xlerror("Array size is incorrect");
    std::vector<std::uint8_t> extra(d.begin() + static_cast<std::ptrdiff_t>(kArrayTokensAt + cce), d.end());
    for (const RawRecord& more : anchor->followingContinues)
        extra.insert(extra.end(), more.data.begin(), more.data.end());
    return printCellFormula(d.data() + kArrayTokensAt, cce, context, anchorRow, anchorCol, true, extra.data(),
                            extra.size());
}

const char16_t* SheetImplT::readFormula(int row, int col, IFormatT** format)
{
    return readFormulaSized(row, col, format, nullptr);
}

const char16_t* SheetImplT::readFormulaSized(int row, int col, IFormatT** format, int* length)
{
    if (format) *format = nullptr;
    if (length) *length = 0;
    return guarded<const char16_t*>(nullptr, [&]() -> const char16_t* {
        checkPosition(row, col);
        const FormulaBlock* cell = formulaBlockAt(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col));
        if (!cell) throw xlerror("cell doesn't contain a formula");
        formulaText_ = formulaTextOf(*cell, row, col);
        if (format) *format = formatAt(cell->formula.xf);
        // A string constant may hold NUL units: the length tells them from
        // the terminator.
        if (length) *length = static_cast<int>(formulaText_.size());
        return formulaText_.c_str();
    });
}

bool SheetImplT::writeFormula(int row, int col, const char16_t* expr, IFormatT* format)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkPosition(row, col);
        const std::uint32_t s = slotAt(row, col);
        const std::uint16_t xf = xfForWrite(s, format, "specified format not found");
        const auto r = static_cast<std::uint16_t>(row), c = static_cast<std::uint16_t>(col);

        // Compiled aside: a text the compiler refuses, or whose tokens would
        // not fit the cell's record, leaves the cell as it was.
        FormulaBlock fresh;
        const std::size_t room = kMaxRecordData - fresh.formula.body().size();
        BookFormulaContext context(*book_);
        std::vector<std::uint8_t> tokens =
            compileCellFormula(u16(expr), context, row, col, room, fresh.formula.tooLongMessage().c_str());

        refuseArrayCut(row, col);
        fresh.formula.row = r;
        fresh.formula.col = c;
        fresh.formula.xf = xf;
        fresh.formula.tokens = std::move(tokens);
        // A formula cell written over keeps its place in the list and a
        // record in front of it; its attached records and cached text go.
        // Its tokens are the compiler's, in the BIFF8 layouts, whatever the
        // file was.
        cellForWrite(formulaCells_, CellKind::Formula, row, col, xf, [&](FormulaBlock& cell, bool) {
            fresh.prefix = std::move(cell.prefix);
            cell = std::move(fresh);
        });
        return true;
    });
}

}  // namespace celvo
