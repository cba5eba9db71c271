#include "xls/formula/ptg.h"

#include <algorithm>

#include "celvo/xlerror.h"
#include "xls/string_options.h"

namespace celvo {

void RgceLoc::set(int row, int col, bool rowRelative, bool colRelative)
{
    if (col > 255) throw xlerror("RgceLoc: col must be less than 256");
    row_ = static_cast<std::uint16_t>(row);
    colWord_ = static_cast<std::uint16_t>((col & 0x3FFF) | (rowRelative ? 0x8000 : 0) | (colRelative ? 0x4000 : 0));
}

void RgceLoc::read(ByteReader& in)
{
    row_ = in.u16();
    colWord_ = in.u16();
}

void RgceLoc::write(ByteWriter& out) const
{
    out.u16(row_);
    out.u16(colWord_);
}

void RgceArea::read(ByteReader& in)
{
    std::uint16_t rowFirst = in.u16();
    std::uint16_t rowLast = in.u16();
    std::uint16_t colFirst = in.u16();
    std::uint16_t colLast = in.u16();
    first_ = RgceLoc::fromWords(rowFirst, colFirst);
    last_ = RgceLoc::fromWords(rowLast, colLast);
}

void RgceArea::write(ByteWriter& out) const
{
    out.u16(first_.row());
    out.u16(last_.row());
    out.u16(first_.colWord());
    out.u16(last_.colWord());
}

namespace {

// Operand size of a classed token (ids 0x20-0x7F), by its reference-class id;
// -1 for the ids the reader does not accept. A BIFF5 book keeps a row in 16
// bits and a column in 8, a defined name's number in 14 bytes, and a 3-D
// reference with its EXTERNSHEET number, 8 unused bytes and two sheet numbers.
int classedOperandSize(std::uint8_t baseId, bool biff5)
{
    if (biff5) {
        switch (baseId) {
        case ptg::kName: return 14;
        case ptg::kRef: case ptg::kRefErr: case ptg::kRefN: return 3;
        case ptg::kArea: case ptg::kAreaErr: case ptg::kAreaN: return 6;
        case ptg::kNameX: return 24;
        case ptg::kRef3d: case ptg::kRefErr3d: return 17;
        case ptg::kArea3d: case ptg::kAreaErr3d: return 20;
        default: break;
        }
    }
    switch (baseId) {
    case ptg::kFunc: case ptg::kMemFunc: return 2;
    case ptg::kFuncVar: return 3;
    case ptg::kName: case ptg::kRef: case ptg::kRefErr: case ptg::kRefN: return 4;
    case ptg::kMemArea: case ptg::kMemErr: case ptg::kMemNoMem: case ptg::kNameX:
    case ptg::kRef3d: case ptg::kRefErr3d: return 6;
    case ptg::kArray: return 7;
    case ptg::kArea: case ptg::kAreaErr: case ptg::kAreaN: return 8;
    case ptg::kArea3d: case ptg::kAreaErr3d: return 10;
    default: return -1;
    }
}

}  // namespace

PtgUnit readPtgUnit(ByteReader& in, bool biff5)
{
    PtgUnit unit;
    unit.id = in.u8();
    const std::size_t start = in.pos();
    std::size_t size = 0;
    const std::uint8_t id = unit.id;
    if (id >= 0x03 && id <= 0x16) {
        size = 0;
    } else if (id == ptg::kErr || id == ptg::kBool) {
        size = 1;
    } else if (id == ptg::kInt) {
        size = 2;
    } else if (id == ptg::kExp || id == ptg::kTbl) {
        size = 4;
    } else if (id == ptg::kNum) {
        size = 8;
    } else if (id == ptg::kStr && biff5) {
        // A count and that many 8-bit characters.
        size = 1 + static_cast<std::size_t>(in.u8());
        in.seek(start);
    } else if (id == ptg::kStr) {
        std::size_t count = in.u8();
        StringOptions options;
        options.read(in);
        in.skip(count * options.width() + options.tailSize());
        size = in.pos() - start;
        in.seek(start);
    } else if (id == ptg::kExtend && !biff5) {
        // Natural-language references: the sub-type, then four bytes, or
        // thirteen for the radical forms (as files written by the
        // spreadsheet application have them).
        std::uint8_t sub = in.u8();
        switch (sub) {
        case 0x01: case 0x02: case 0x03: case 0x06: case 0x07: case 0x0D: case 0x0F: case 0x10: case 0x1D:
            size = 5;
            break;
        case 0x0A: case 0x0B:
            size = 14;
            break;
        default:
            throw xlerror("unknown Ptg 0x18");
        }
        in.seek(start);
    } else if (id == ptg::kAttr) {
        std::uint8_t type = in.u8();
        switch (type) {
        case 0x01: case 0x02: case 0x08: case 0x10: case 0x20: case 0x21: case 0x40: case 0x41:
            size = 3;
            break;
        case ptg::kAttrChoose: {
            std::size_t n = in.u16();
            size = 3 + 2 * (n + 1);
            break;
        }
        default:
            throw xlerror("unknown Ptg 0x19");
        }
        in.seek(start);
    } else if (id >= 0x20 && id < 0x80 && classedOperandSize(ptg::base(id), biff5) >= 0) {
        size = static_cast<std::size_t>(classedOperandSize(ptg::base(id), biff5));
    } else {
        throw xlerror("can't recognize formula block: unknown ptg");
    }
    unit.operand = in.take(size);
    unit.operandSize = size;
    return unit;
}

ArrayConstantSize readArrayConstantSize(ByteReader& in, bool biff5)
{
    ArrayConstantSize size;
    size.cols = in.u8();
    size.rows = in.u16();
    if (!biff5) {
        ++size.cols;
        ++size.rows;
    } else if (size.cols == 0) {
        size.cols = 256;
    }
    return size;
}

namespace {

// The bytes of one array constant's values at the reader, read as the
// printer reads them: its columns and rows, then each value's type byte and
// its 8 bytes, or a string (a count of one byte in BIFF5, of two with an
// option byte in BIFF8). False for a type that no value has.
bool skipArrayValues(ByteReader& in, bool biff5)
{
    const ArrayConstantSize size = readArrayConstantSize(in, biff5);
    for (std::size_t i = 0; i < size.cols * size.rows; ++i) {
        switch (in.u8()) {
        case 0x00: case 0x01: case 0x04: case 0x10: in.skip(8); break;
        case 0x02: {
            const std::size_t count = biff5 ? in.u8() : in.u16();
            if (biff5) {
                in.skip(count);
                break;
            }
            StringOptions options;
            options.read(in);
            in.skip(count * options.width() + options.tailSize());
            break;
        }
        default: return false;
        }
    }
    return true;
}

// The tokens that take data after a formula's tokens, in their order (the
// reference-class id of each PtgArray and PtgMemArea). False when the
// tokens do not read, or hold a natural-language reference, whose data the
// engine does not read.
bool dataTakers(const std::uint8_t* tokens, std::size_t size, bool biff5, std::vector<std::uint8_t>& takers)
{
    try {
        ByteReader in(tokens, size, "cut");  // (a short text: no allocation)
        while (!in.atEnd()) {
            const std::uint8_t id = readPtgUnit(in, biff5).id;
            const std::uint8_t base = ptg::base(id);
            if (id == ptg::kExtend) return false;
            if (base == ptg::kArray || base == ptg::kMemArea) takers.push_back(base);
        }
    } catch (const xlerror&) {
        return false;
    }
    return true;
}

// Walks the data the takers take, as tokenDataSize says; `sound`, when
// given, receives the data as soundTokenData gives it.
std::size_t walkTokenData(const std::vector<std::uint8_t>& takers, const std::uint8_t* data, std::size_t dataSize,
                          bool biff5, bool* cacheShort, ByteWriter* sound)
{
    ByteReader in(data, dataSize, "cut");
    const std::size_t rectangle = memAreaRectangleSize(biff5);
    bool ended = false;  // the data ended among a PtgMemArea's rectangles
    for (std::uint8_t base : takers) {
        const std::size_t at = in.pos();
        if (base == ptg::kArray) {
            // Values that the data ended before cut the formula's text.
            if (ended) return kTokenDataCutShort;
            try {
                if (!skipArrayValues(in, biff5)) return kTokenDataUnknown;
            } catch (const xlerror&) {
                return kTokenDataCutShort;
            }
            if (sound) sound->bytes(data + at, in.pos() - at);
            continue;
        }
        // A PtgMemArea: its count of rectangles and the rectangles, as far
        // as the data holds them whole.
        const std::size_t count = !ended && in.remaining() >= 2 ? in.u16() : 0;
        const std::size_t whole = std::min(count, in.remaining() / rectangle);
        if (ended || count > whole || in.pos() == at) ended = true;
        in.skip(whole * rectangle);
        if (sound) {
            sound->u16(static_cast<std::uint16_t>(whole));
            sound->bytes(data + in.pos() - whole * rectangle, whole * rectangle);
        }
    }
    if (cacheShort) *cacheShort = ended;
    return in.pos();
}

}  // namespace

std::size_t tokenDataSize(const std::uint8_t* tokens, std::size_t size, const std::uint8_t* data,
                          std::size_t dataSize, bool biff5, bool* cacheShort)
{
    if (cacheShort) *cacheShort = false;
    // Most formulas hold no data after their tokens and no token that
    // takes some: where no byte of the tokens is the id of such a token,
    // there is nothing to walk.
    if (dataSize == 0) {
        bool taker = false;
        for (std::size_t i = 0; i < size && !taker; ++i) {
            const std::uint8_t base = ptg::base(tokens[i]);
            taker = base == ptg::kArray || base == ptg::kMemArea;
        }
        if (!taker) return 0;
    }
    std::vector<std::uint8_t> takers;
    if (!dataTakers(tokens, size, biff5, takers)) return kTokenDataUnknown;
    return walkTokenData(takers, data, dataSize, biff5, cacheShort, nullptr);
}

std::vector<std::uint8_t> soundTokenData(const std::uint8_t* tokens, std::size_t size, const std::uint8_t* data,
                                         std::size_t taken, bool biff5)
{
    std::vector<std::uint8_t> takers;
    ByteWriter sound;
    if (!dataTakers(tokens, size, biff5, takers) ||
        walkTokenData(takers, data, taken, biff5, nullptr, &sound) != taken)
        return std::vector<std::uint8_t>(data, data + taken);
    return sound.buffer();
}

std::vector<std::uint8_t> makeSharedFormulaRef(std::uint16_t row, std::uint16_t col)
{
    ByteWriter out;
    out.u8(ptg::kExp);
    out.u16(row);
    out.u16(col);
    return out.buffer();
}

bool isSharedFormulaRef(const std::uint8_t* tokens, std::size_t size, std::uint16_t* row, std::uint16_t* col)
{
    if (!tokens || size < 5 || tokens[0] != ptg::kExp) return false;
    if (row) *row = getU16(tokens + 1);
    if (col) *col = getU16(tokens + 3);
    return true;
}

}  // namespace celvo
