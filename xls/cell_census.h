// A quick count of the records of a worksheet substream that the sheet keeps
// in lists (cells, rows, row blocks), taken before the substream is read so
// that each list is made once at its size instead of growing record by
// record, and the cell index's row table once as long as its last row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/biff_stream.h"

namespace celvo {

struct CellCensus {
    std::size_t rk = 0;  // RK records and the entries of MULRK runs
    std::size_t number = 0;
    std::size_t labelSst = 0;
    std::size_t blank = 0;  // BLANK records and the entries of MULBLANK runs
    std::size_t boolErr = 0;
    std::size_t label = 0;    // LABEL and RSTRING records (texts of their own)
    std::size_t formula = 0;  // FORMULA records
    std::size_t rows = 0;     // ROW records
    std::size_t rowBlocks = 0;  // DBCELL records
    // One past the last row that a counted cell names (a row the cell index
    // gives room to; a ROW record alone gives none).
    std::uint32_t rowBound = 0;
};

// Walks the record headers of `stream` from the header at `from` to the first
// EOF record, counting only records whose length is one their reader accepts,
// so that every counted item stands for at least two bytes of the stream
// (most for six or more). The walk stops at a header that does not fit; it
// never throws.
CellCensus countCellRecords(ByteSpan stream, std::size_t from) noexcept;

}  // namespace celvo
