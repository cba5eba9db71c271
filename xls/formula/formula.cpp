/*
 * Converts a cell's formula text between the book's reference mode and tokens: the compiler and
 * printer work only in A1 notation, so R1C1 text is translated around them relative to the cell at
 * (row, col).
 */
#include "xls/formula/formula.h"

#include "shared/r1c1.h"

namespace celvo {

std::vector<std::uint8_t> compileCellFormula(u16view text, FormulaContext& context, int row, int col,
                                             std::size_t maxTokens, const char* tooLong)
{
    MakeFormula compiler(context);
    if (!context.refR1C1()) return compiler.compile(text, maxTokens, tooLong);
    return compiler.compile(formulaR1C1ToA1(text, row, col, true), maxTokens, tooLong);
}

u16string printCellFormula(const std::uint8_t* tokens, std::size_t size, const FormulaContext& context, int row,
                           int col, bool sharedAtCell, const std::uint8_t* extra, std::size_t extraSize)
{
    // Only offset tokens (those of a shared formula) add the base to their relative rows and
    // columns, so a cell's own tokens print the same with a base of (0, 0).
    u16string text = sharedAtCell ? printFormula(tokens, size, context, row, col, extra, extraSize)
                                  : printFormula(tokens, size, context, 0, 0, extra, extraSize);
    if (context.refR1C1()) return formulaA1ToR1C1(text, row, col);
    return text;
}

}  // namespace celvo
