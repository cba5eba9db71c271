/*
 * Reads and writes the EXTERNSHEET record: a 16-bit count, then one six-byte entry per count
 * holding the supporting-book index and the first and last sheet. When reading, a CONTINUE may
 * begin between entry fields.
 */
#include "xls/globals_protect.h"

namespace celvo {

// -------------------------------------------------------------- ExternSheet

namespace {

// One XTI field: a CONTINUE may start between fields, never inside one.
std::uint16_t xtiField(RecordCursor& in)
{
    // When the current piece is used up, step into the next CONTINUE before reading this field.
    if (in.atEnd()) in.enterContinue("error in record ExternSheet");
    if (in.remaining() < 2) throw xlerror("error in record ExternSheet");
    return in.u16();
}

}  // namespace

void ExternSheet::readBody(RecordCursor& in)
{
    if (in.remaining() < 2) throw xlerror("error in record ExternSheet");
    const std::uint16_t n = in.u16();
    // Six bytes an entry must still be in the stream.
    if (std::size_t(n) * 6 > in.streamLeft()) throw xlerror("error in record ExternSheet");
    entries.assign(n, Xti());
    for (auto& e : entries) {
        e.supBook = xtiField(in);
        // Sheet fields are stored as unsigned words but kept signed, so 0xFFFE reads as -2.
        e.firstSheet = static_cast<std::int16_t>(xtiField(in));
        e.lastSheet = static_cast<std::int16_t>(xtiField(in));
    }
}

void ExternSheet::writeBody(ByteWriter& out) const
{
    out.u16(static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
        out.u16(e.supBook);
        out.u16(static_cast<std::uint16_t>(e.firstSheet));
        out.u16(static_cast<std::uint16_t>(e.lastSheet));
    }
}

std::size_t ExternSheet::write(BiffOutput& out) const
{
    // The count is one u16 word, so 65536 entries would be written as 0.
    if (entries.size() > 0xFFFF) throw xlerror("ExternSheet has more than 65535 entries");
    RecordWriter w(out, kId);
    w.u16(static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
        // Asks the writer for room for a whole entry, so no field is split across a CONTINUE.
        w.ensure(6);
        w.u16(e.supBook);
        w.u16(static_cast<std::uint16_t>(e.firstSheet));
        w.u16(static_cast<std::uint16_t>(e.lastSheet));
    }
    return w.finish();
}

}  // namespace celvo
