#include "xls/format.h"

#include "xls/book.h"
#include "xls/font.h"
#include "shared/numformat.h"

namespace celvo {

IFontT* FormatImplT::font()
{
    // Font index 4 does not exist: indexes above it name list position index - 1.
    std::string& message = book_->message();
    message = "ok";
    auto& fonts = book_->fonts();
    if (fontIndex == 4) {
        message = "incorrect font";
        return nullptr;
    }
    const std::size_t pos = fontIndex < 4 ? fontIndex : fontIndex - 1u;
    if (pos >= fonts.size()) {
        message = "incorrect font";
        return nullptr;
    }
    return fonts[pos].get();
}

bool FormatImplT::setFont(IFontT* f)
{
    // A font of this book knows its place; any other is not found.
    std::string& message = book_->message();
    auto& fonts = book_->fonts();
    const auto* font = dynamic_cast<const FontImplT*>(f);
    if (font && &font->book() == book_ && font->place < fonts.size() && fonts[font->place].get() == font &&
        font->place < 0xFFFF) {
        const std::size_t p = font->place;
        fontIndex = static_cast<std::uint16_t>(p < 4 ? p : p + 1);
        message = "ok";
        return true;
    }
    message = "specified font not found";
    return false;
}

bool FormatImplT::setRotation(int rotation)
{
    std::string& message = book_->message();
    if ((rotation < 0 || rotation > 180) && rotation != 255) {
        message = "rotation must be in range 0-180 or 255";
        return false;
    }
    setBits(align, 8, 8, rotation);
    message = "ok";
    return true;
}

void FormatImplT::setBorder(int style)
{
    setBorderLeft(style);
    setBorderRight(style);
    setBorderTop(style);
    setBorderBottom(style);
}

void FormatImplT::setBorderColor(int color)
{
    setBorderLeftColor(color);
    setBorderRightColor(color);
    setBorderTopColor(color);
    setBorderBottomColor(color);
}

void FormatImplT::setNumFormat(int numFormat)
{
    guardVoid(book_->message(), [&] {
        checkNumFormatId(numFormat, book_->numFormatOf(numFormat) != nullptr);
        numFmt = static_cast<std::uint16_t>(numFormat);
    });
}

int FormatImplT::shownColor(int index) { return book_->palette().colorOf(index); }

bool FormatImplT::customNumFormatText(u16string& text)
{
    const NumFormat* f = book_->numFormatOf(numFormat());
    if (!f || !f->text.text) return false;
    text.assign(f->text.view());
    return true;
}

const char16_t* FormatImplT::customNumFormatString()
{
    const int id = numFormat();
    if (id <= 163) return nullptr;
    return book_->customNumFormat(id);
}

void XF::readBody(RecordCursor& in)
{
    // Every field either fits whole or the record ends exactly before it.
    auto done = [&] { return in.atEnd(); };
    fontIndex = in.u16();
    if (done()) return;
    numFmt = in.u16();
    if (done()) return;
    protection = in.u16();
    if (done()) return;
    if (!biff5) {
        align = in.u32();
        if (done()) return;
        border1 = in.u32();
        if (done()) return;
        border2 = in.u32();
        if (done()) return;
        pattern = in.u16();
        return;
    }
    // The BIFF5 fields go into the bit fields of the BIFF8 layout, which
    // the accessors of FormatImplT read.
    const std::uint8_t a = in.u8();
    setBits(align, 0, 3, a & 7);             // horizontal alignment
    setBits(align, 3, 1, (a & 8) != 0);      // wrap text
    setBits(align, 4, 3, (a >> 4) & 7);      // vertical alignment
    if (done()) return;
    static const int kRotation[4] = {0, 255, 90, 180};
    setBits(align, 8, 8, kRotation[in.u8() & 3]);
    if (done()) return;
    const std::uint32_t fill = in.u32();
    setBits(pattern, 0, 7, fill & 0x7F);             // pattern foreground colour
    setBits(pattern, 7, 7, (fill >> 7) & 0x7F);      // pattern background colour
    setBits(border2, 26, 6, (fill >> 16) & 0x3F);    // fill pattern
    setBits(border1, 12, 4, (fill >> 22) & 7);       // bottom border
    setBits(border2, 7, 7, (fill >> 25) & 0x7F);     // bottom border colour
    if (done()) return;
    const std::uint32_t b = in.u32();
    setBits(border1, 8, 4, b & 7);                   // top border
    setBits(border1, 0, 4, (b >> 3) & 7);            // left border
    setBits(border1, 4, 4, (b >> 6) & 7);            // right border
    setBits(border2, 0, 7, (b >> 9) & 0x7F);         // top border colour
    setBits(border1, 16, 7, (b >> 16) & 0x7F);       // left border colour
    setBits(border1, 23, 7, (b >> 23) & 0x7F);       // right border colour
}

void XF::writeBody(ByteWriter& out) const
{
    out.u16(fontIndex);
    out.u16(numFmt);
    out.u16(protection);
    out.u32(align);
    out.u32(border1);
    out.u32(border2);
    out.u16(pattern);
}

}  // namespace celvo
