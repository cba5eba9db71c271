/*
 * Reads only record headers from `from` up to the first EOF, counting each record whose length
 * fits its kind and raising rowBound past every counted cell's row; no record is read past its row
 * field.
 */
#include "xls/cell_census.h"

#include <algorithm>

#include "xls/bof_eof.h"
#include "xls/sheet_records_cells.h"
#include "xls/sheet_records_formula.h"
#include "xls/sheet_records_text.h"
#include "platform/bytes.h"

namespace celvo {

CellCensus countCellRecords(ByteSpan stream, std::size_t from) noexcept
{
    CellCensus census;
    const std::size_t size = stream.size();
    std::size_t pos = from;
    // The row of a cell counted, in the first two bytes of its record's data.
    auto row = [&](const std::uint8_t* header) {
        // A cell whose header shows row 9 in bytes 4-5 makes the bound at least 10.
        census.rowBound = std::max<std::uint32_t>(census.rowBound, std::uint32_t(getU16(header + 4)) + 1);
    };
    // Checking pos <= size first keeps size - pos from wrapping when the last length carried pos
    // past the end.
    while (pos <= size && size - pos >= 4) {
        const std::uint8_t* header = stream.data() + pos;
        const std::uint16_t id = getU16(header);
        const std::size_t length = getU16(header + 2);
        // A length that runs past the stream ends the walk, so a stream cut short counts only its
        // whole records.
        if (length > size - pos - 4 || id == Eof::kId) break;
        switch (id) {
        case RK::kId:
            if (length == 10) ++census.rk, row(header);
            break;
        case LabelSst::kId:
            if (length == 10) ++census.labelSst, row(header);
            break;
        case Number::kId:
            if (length == 14) ++census.number, row(header);
            break;
        case Blank::kId:
            if (length == 6) ++census.blank, row(header);
            break;
        case BoolErr::kId:
            if (length == 8) ++census.boolErr, row(header);
            break;
        case MulRk::kId:
            // A run of 18 bytes counts (18 - 6) / 6 = 2 RK entries.
            if (length >= 12 && (length - 6) % 6 == 0) census.rk += (length - 6) / 6, row(header);
            break;
        case MulBlank::kId:
            // A run of 10 bytes counts (10 - 6) / 2 = 2 blanks.
            if (length >= 8 && length % 2 == 0) census.blank += (length - 6) / 2, row(header);
            break;
        case Label::kId:
        case Label::kRichId:
            if (length >= 8) ++census.label, row(header);
            break;
        case Formula::kId:
        case Formula::kOldId:
            if (length >= 22) ++census.formula, row(header);
            break;
        case Row::kId:
            census.rows += length == 16;
            break;
        case DBCell::kId:
            if (length >= 4 && length % 2 == 0) ++census.rowBlocks;
            break;
        default: break;
        }
        pos += 4 + length;
    }
    return census;
}

}  // namespace celvo
