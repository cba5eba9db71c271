#include "xls/bof_eof.h"

namespace celvo {

void Bof::readBody(RecordCursor& in)
{
    // Each field is read while the record goes on; a field cut by the end
    // of the record fails.
    version = in.u16();
    if (in.atEnd()) return;
    type = in.u16();
    if (in.atEnd()) return;
    build = in.u16();
    if (in.atEnd()) return;
    year = in.u16();
    if (in.atEnd()) return;
    history = in.u32();
    if (in.atEnd()) return;
    lowestVersion = in.u32();
}

void Bof::writeBody(ByteWriter& out) const
{
    out.u16(version);
    out.u16(type);
    out.u16(build);
    out.u16(year);
    out.u32(history);
    out.u32(lowestVersion);
}

}  // namespace celvo
