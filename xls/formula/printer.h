// The formula printer: BIFF8 (and BIFF5) tokens back to formula text in A1 notation,
// with ";" between function arguments and no spaces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/formula/formula_context.h"
#include "platform/text.h"

namespace celvo {

// Prints tokens. Relative parts of the shared-formula tokens (PtgRefN,
// PtgAreaN) are taken relative to (baseRow, baseCol): (0, 0) for a cell's own
// formula, the cell itself for a shared formula printed at one of its cells.
// extra: the bytes that follow the tokens in their record, which hold the
// values of array constants. Throws xlerror with the printer's message for
// tokens it cannot read or print.
u16string printFormula(const std::uint8_t* tokens, std::size_t size, const FormulaContext& context,
                       int baseRow = 0, int baseCol = 0, const std::uint8_t* extra = nullptr,
                       std::size_t extraSize = 0);

}  // namespace celvo
