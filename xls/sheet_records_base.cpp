#include "xls/sheet_records_base.h"

namespace celvo {

std::vector<std::uint8_t> SheetRecord::body() const
{
    ByteWriter data;
    writeBody(data);
    return std::move(data.buffer());
}

std::size_t SheetRecord::write(BiffOutput& out) const
{
    // The data is laid out first, so that its length goes in the header;
    // data too long for one record is refused before anything is written.
    ByteWriter& data = out.recordData();
    writeBody(data);
    const std::size_t size = data.size();
    if (size > kMaxRecordData) throw xlerror(tooLongMessage());
    out.writeRecordHeader(recordId(), static_cast<std::uint16_t>(size));
    out.writeBytes(data.buffer().data(), size);
    return 4 + size;
}

}  // namespace celvo
