// BOF and EOF, the two records that frame every substream of the workbook
// stream: the globals, each sheet, and the chart substreams kept inside a
// sheet's drawing. Whoever walks records up to the end of a substream, or
// looks for the start of one, takes their ids from here.
#pragma once

#include <cstdint>

#include "xls/biff_stream.h"

namespace celvo {

// BOF: version, substream type, build, build year, file history, lowest
// BIFF version. A shorter record (such as the 8-byte BIFF5 one) is read up
// to where it ends; the other fields keep their values.
class Bof : public BiffRecord {
public:
    static constexpr std::uint16_t kId = 0x0809;
    // The substream types.
    static constexpr std::uint16_t kGlobals = 0x0005;
    static constexpr std::uint16_t kVbaModule = 0x0006;  // a BIFF5 book's module sheet
    static constexpr std::uint16_t kWorksheet = 0x0010;
    static constexpr std::uint16_t kChart = 0x0020;
    static constexpr std::uint16_t kMacroSheet = 0x0040;

    std::uint16_t version = 0x0600;
    std::uint16_t type = kGlobals;
    std::uint16_t build = 0x18D3;
    std::uint16_t year = 0x07CD;
    std::uint32_t history = 1;
    std::uint32_t lowestVersion = 6;

    void reset() { *this = Bof(); }
    std::uint16_t recordId() const override { return kId; }
    const char* name() const override { return "Bof"; }

protected:
    void readBody(RecordCursor& in) override;
    void writeBody(ByteWriter& out) const override;
};

// EOF: no data; it ends the substream its BOF began. Writers put its
// header alone (out.writeRecordHeader(Eof::kId, 0)).
struct Eof {
    static constexpr std::uint16_t kId = 0x000A;
};

}  // namespace celvo
