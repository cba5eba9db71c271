#include "xls/cell_census.h"

#include <algorithm>

#include "xls/bof_eof.h"
#include "platform/bytes.h"

namespace celvo {

namespace {

constexpr std::uint16_t kBlankId = 0x0201;
constexpr std::uint16_t kNumberId = 0x0203;
constexpr std::uint16_t kRkId = 0x027E;
constexpr std::uint16_t kLabelSstId = 0x00FD;
constexpr std::uint16_t kMulRkId = 0x00BD;
constexpr std::uint16_t kMulBlankId = 0x00BE;
constexpr std::uint16_t kBoolErrId = 0x0205;
constexpr std::uint16_t kLabelId = 0x0204;
constexpr std::uint16_t kFormulaId = 0x0006;
constexpr std::uint16_t kRowId = 0x0208;
constexpr std::uint16_t kDbCellId = 0x00D7;

}  // namespace

CellCensus countCellRecords(ByteSpan stream, std::size_t from) noexcept
{
    CellCensus census;
    const std::size_t size = stream.size();
    std::size_t pos = from;
    // The row of a cell counted, in the first two bytes of its record's data.
    auto row = [&](const std::uint8_t* header) {
        census.rowBound = std::max<std::uint32_t>(census.rowBound, std::uint32_t(getU16(header + 4)) + 1);
    };
    while (pos <= size && size - pos >= 4) {
        const std::uint8_t* header = stream.data() + pos;
        const std::uint16_t id = getU16(header);
        const std::size_t length = getU16(header + 2);
        if (length > size - pos - 4 || id == Eof::kId) break;
        switch (id) {
        case kRkId:
            if (length == 10) ++census.rk, row(header);
            break;
        case kLabelSstId:
            if (length == 10) ++census.labelSst, row(header);
            break;
        case kNumberId:
            if (length == 14) ++census.number, row(header);
            break;
        case kBlankId:
            if (length == 6) ++census.blank, row(header);
            break;
        case kBoolErrId:
            if (length == 8) ++census.boolErr, row(header);
            break;
        case kMulRkId:
            if (length >= 12 && (length - 6) % 6 == 0) census.rk += (length - 6) / 6, row(header);
            break;
        case kMulBlankId:
            if (length >= 8 && length % 2 == 0) census.blank += (length - 6) / 2, row(header);
            break;
        case kLabelId:
            if (length >= 8) ++census.label, row(header);
            break;
        case kFormulaId:
            if (length >= 22) ++census.formula, row(header);
            break;
        case kRowId:
            census.rows += length == 16;
            break;
        case kDbCellId:
            if (length >= 4 && length % 2 == 0) ++census.rowBlocks;
            break;
        default: break;
        }
        pos += 4 + length;
    }
    return census;
}

}  // namespace celvo
