// A record kept verbatim (its id and data bytes) and written back unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "xls/biff_stream.h"
#include "celvo/xlerror.h"

namespace celvo {

struct RawRecord {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;

    // The record's own data (not the CONTINUE records after it). A record
    // longer than a record may be is refused as it is read: it could not be
    // written back, and a book that loads must save.
    void read(RecordCursor& in)
    {
        if (in.remaining() > kMaxRecordData) throw xlerror("record is too long");
        id = in.id();
        data = in.rest();
    }
    void write(BiffOutput& out) const
    {
        if (data.size() > kMaxRecordData) throw xlerror("record is too long");
        out.writeRecord(id, data);
    }
};

}  // namespace celvo
