#include "xls/sheet_records_cells.h"

#include <cstring>


namespace celvo {

double rkToDouble(std::uint32_t rk) noexcept
{
    double d;
    if (rk & 0x02) {
        d = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    if (rk & 0x01) d /= 100.0;
    return d;
}

bool doubleToRk(double d, std::uint32_t& rk) noexcept
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & 0xFFFFFFFFu) != 0) return false;
    auto high = static_cast<std::uint32_t>(bits >> 32);
    if (high & 0x03) return false;
    rk = high;
    return true;
}


// ---- runs -----------------------------------------------------------------

namespace {

// The columns firstCol .. firstCol + count - 1 of a run must lie on the sheet.
void checkRunColumns(std::uint16_t firstCol, std::size_t count)
{
    if (count != 0 && firstCol + count - 1 > 255) throw xlerror("col must be in range 0-255");
}

// The number of entries of `size` bytes in a MULRK or MULBLANK record whose
// data is in hand: row, first column, the entries, the last column (the
// column of the last entry). The entries are as many as fit, where the last
// column after them says so or the record ends with it; bytes past the
// fields that would make room for one more entry are told by the last
// column after one fewer. A record that ends inside an entry, whose last
// column does not say so, is cut short and fails.
std::size_t runEntries(const RecordCursor& in, std::size_t size)
{
    requireAtLeast(in, 6);
    const std::size_t n = (in.remaining() - 6) / size;
    const std::uint8_t* p = in.peek(in.remaining());
    const std::size_t firstCol = getU16(p + 2);
    auto lastColAfter = [&](std::size_t k) -> std::size_t { return getU16(p + 4 + size * k); };
    if (lastColAfter(n) + 1 == firstCol + n) return n;
    if (n > 0 && lastColAfter(n - 1) + 2 == firstCol + n) return n - 1;
    if ((in.remaining() - 6) % size == 0) return n;
    in.fail();
}

}  // namespace

void MulRk::readBody(RecordCursor& in)
{
    // Row, first column, the entries and the trailing last column.
    const std::size_t n = runEntries(in, 6);
    row = in.u16();
    firstCol = in.u16();
    entries.resize(n);
    for (auto& e : entries) {
        e.xf = in.u16();
        e.rk = in.u32();
    }
    lastCol = in.u16();
}

void MulRk::writeBody(ByteWriter& out) const
{
    out.u16(row);
    out.u16(firstCol);
    for (const auto& e : entries) {
        out.u16(e.xf);
        out.u32(e.rk);
    }
    out.u16(lastCol);
}

std::vector<RK> MulRk::cells() const
{
    checkRunColumns(firstCol, entries.size());
    std::vector<RK> out(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out[i].row = row;
        out[i].col = static_cast<std::uint16_t>(firstCol + i);
        out[i].xf = entries[i].xf;
        out[i].rk = entries[i].rk;
    }
    return out;
}

void MulBlank::readBody(RecordCursor& in)
{
    const std::size_t n = runEntries(in, 2);
    row = in.u16();
    firstCol = in.u16();
    xfs.resize(n);
    for (auto& x : xfs) x = in.u16();
    lastCol = in.u16();
}

void MulBlank::writeBody(ByteWriter& out) const
{
    out.u16(row);
    out.u16(firstCol);
    for (auto x : xfs) out.u16(x);
    out.u16(lastCol);
}

std::vector<Blank> MulBlank::cells() const
{
    checkRunColumns(firstCol, xfs.size());
    std::vector<Blank> out(xfs.size());
    for (std::size_t i = 0; i < xfs.size(); ++i) {
        out[i].row = row;
        out[i].col = static_cast<std::uint16_t>(firstCol + i);
        out[i].xf = xfs[i];
    }
    return out;
}

// ---- rows and the cell table ----------------------------------------------

void Row::readBody(RecordCursor& in)
{
    in.requireFields(16);
    row = in.u16();
    firstCol = in.u16();
    colBound = in.u16();
    height = in.u16();
    reserved1 = in.u16();
    reserved2 = in.u16();
    options = in.u16();
    xf = in.u16();
}

void Row::writeBody(ByteWriter& out) const
{
    for (auto v : {row, firstCol, colBound, height, reserved1, reserved2, options, xf}) out.u16(v);
}

void Dimensions::readBody(RecordCursor& in)
{
    // The reserved field at the end is optional.
    requireAtLeast(in, biff5 ? 8 : 12);
    if (biff5) {
        firstRow = in.u16();
        rowBound = in.u16();
    } else {
        firstRow = in.u32();
        rowBound = in.u32();
    }
    firstCol = in.u16();
    colBound = in.u16();
    reserved = in.remaining() < 2 ? 0 : in.u16();
}

void Dimensions::writeBody(ByteWriter& out) const
{
    out.u32(firstRow);
    out.u32(rowBound);
    out.u16(firstCol);
    out.u16(colBound);
    out.u16(reserved);
}

void Dimensions::include(std::uint32_t row, std::uint16_t col)
{
    if (firstRow == rowBound) {
        firstRow = row;
        rowBound = row + 1;
    } else {
        if (row < firstRow) firstRow = row;
        if (row + 1 > rowBound) rowBound = row + 1;
    }
    if (firstCol == colBound) {
        firstCol = col;
        colBound = static_cast<std::uint16_t>(col + 1);
    } else {
        if (col < firstCol) firstCol = col;
        if (col + 1 > colBound) colBound = static_cast<std::uint16_t>(col + 1);
    }
}

void DBCell::readBody(RecordCursor& in)
{
    requireAtLeast(in, 4);
    firstRowOffset = in.u32();
    cellOffsets.resize(in.remaining() / 2);
    for (auto& o : cellOffsets) o = in.u16();
}

void DBCell::writeBody(ByteWriter& out) const
{
    out.u32(firstRowOffset);
    for (auto o : cellOffsets) out.u16(o);
}

void Index::readBody(RecordCursor& in)
{
    requireAtLeast(in, biff5 ? 12 : 16);
    reserved = in.u32();
    if (biff5) {
        in.u16();
        in.u16();
    } else {
        firstRow = in.u32();
        rowBound = in.u32();
    }
    defColWidthPos = in.u32();
    // Whole 4-byte positions to the end of the record.
    dbCellPos.resize(in.remaining() / 4);
    for (auto& p : dbCellPos) p = in.u32();
}

void Index::writeBody(ByteWriter& out) const
{
    out.u32(reserved);
    out.u32(firstRow);
    out.u32(rowBound);
    out.u32(defColWidthPos);
    for (auto p : dbCellPos) out.u32(p);
}

}  // namespace celvo
