/*
 * Keeps one FONT record's fields, with sizes in twips and the face name in the book's pool, and
 * reads and writes the record; each accessor reports its outcome through the book's message.
 */
#include "xls/font.h"

#include <cmath>

#include "xls/book.h"
#include "xls/globals_records.h"

namespace celvo {

FontImplT::FontImplT(BookImplT& book) : book_(&book) { faceName.refer(u"Arial"); }

void FontImplT::setSize(int size)
{
    // Computed without narrowing: 8191 twips at most, one point at least.
    long long twips = static_cast<long long>(size) * 20;
    // For example, size 500 gives 10000 twips, stored as 8191 (409.55 points), while size 0 gives
    // 20.
    if (twips > 8191) twips = 8191;
    if (twips < 20) twips = 20;
    height = static_cast<std::uint16_t>(twips);
}

int FontImplT::shownColor(int index) { return book_->palette().colorOf(index); }

void FontImplT::setPointSize(double points) noexcept
{
    // For example, 10.53 points is 210.6 twips, which lround turns into 211.
    const double twips = points * 20;
    // NaN and sizes below a point take the least size.
    height = static_cast<std::uint16_t>(!(twips >= 20) ? 20 : twips > 8191 ? 8191 : std::lround(twips));
}

const char16_t* FontImplT::name()
{
    // A successful read sets the book's message to ok, as the setters do.
    book_->message() = "ok";
    return faceName.text;
}

bool FontImplT::setName(const char16_t* name)
{
    std::string& message = book_->message();
    if (!name) {
        message = "font name is null";
        return false;
    }
    const u16view text = u16(name);
    // A name longer than 255 code units fails and leaves the face name unchanged.
    if (text.size() > 0xFF) {
        message = "string is too long";
        return false;
    }
    faceName.assign(text, book_->pool());
    message = "ok";
    return true;
}

void FontImplT::read(RecordCursor& in, int biffVersion)
{
    in.setName("Font");
    // If the record is under 14 bytes, the cursor fails before any field is read.
    if (in.length() < 14) in.fail();
    height = in.u16();
    flags = in.u16();
    colorIndex = in.u16();
    weight = in.u16();
    scriptType = in.u16();
    underlineType = in.u8();
    family = in.u8();
    charset = in.u8();
    reserved = in.u8();
    if (in.atEnd()) {  // a record without a name field
        faceName = ShortXLUnicodeString();
        return;
    }
    faceName.read(in, book_->pool(), biffVersion < 0x0501);
}

void FontImplT::write(BiffOutput& out) const
{
    ByteWriter body;
    for (std::uint16_t v : {height, flags, colorIndex, weight, scriptType}) body.u16(v);
    for (std::uint8_t v : {underlineType, family, charset, reserved}) body.u8(v);
    faceName.write(body);
    requireOneRecord(body);
    out.writeRecord(kId, body.buffer());
}

}  // namespace celvo
