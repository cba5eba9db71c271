// One font of a .xls book: the fields of a FONT record. Cell formats name
// fonts by index (index 4 is never used).
#pragma once

#include <cstdint>

#include "celvo/IFontT.h"
#include "xls/biff_stream.h"
#include "xls/biff_string.h"
#include "shared/copy_source.h"

namespace celvo {

class BookImplT;

class FontImplT final : public IFontT, public PaletteColorSource, public FontSizeSource {
public:
    static constexpr std::uint16_t kId = 0x0031;

    explicit FontImplT(BookImplT& book);
    // The font moved to another book object (a load took it).
    void rebind(BookImplT& book) noexcept { book_ = &book; }

    int size() override { return height / 20; }
    void setSize(int size) override;
    // The size in points with its fraction, to the nearest twip (within 1
    // to 409.55 points, as setSize).
    void setPointSize(double points) noexcept;
    bool italic() override { return (flags & 0x0002) != 0; }
    void setItalic(bool v) override { setFlag(0x0002, v); }
    bool strikeOut() override { return (flags & 0x0008) != 0; }
    void setStrikeOut(bool v) override { setFlag(0x0008, v); }
    int color() override { return colorIndex; }
    void setColor(int color) override { colorIndex = static_cast<std::uint16_t>(color); }
    bool bold() override { return weight >= 700; }
    // The weight says bold; the files of the applications also carry bit 0
    // of the flags with it, which some readers take as the answer.
    void setBold(bool bold) override
    {
        weight = bold ? 700 : 400;
        setFlag(0x0001, bold);
    }
    int script() override { return scriptType; }
    void setScript(int script) override { scriptType = static_cast<std::uint16_t>(script); }
    int underline() override { return underlineType; }
    void setUnderline(int underline) override { underlineType = static_cast<std::uint8_t>(underline); }
    const char16_t* name() override;
    bool setName(const char16_t* name) override;

    u16string nameString() const { return u16string(faceName.view()); }

    // What a copy into another book reads (copy_source.h): the colour of a
    // palette index of this font's book, and the size in twips over 20.
    int shownColor(int index) override;
    double pointSize() override { return height / 20.0; }

    // The font's place in its book's list, which the book sets as it takes
    // the font, so that a font is found without a search.
    std::size_t place = 0;
    BookImplT& book() const noexcept { return *book_; }

    // FONT record: 14 bytes and a name that ends the record (or none),
    // else "Font size is incorrect". Versions below 0x0501 store the name
    // without its option byte.
    void read(RecordCursor& in, int biffVersion);
    void write(BiffOutput& out) const;

    std::uint16_t height = 200;  // twips
    std::uint16_t flags = 0;
    std::uint16_t colorIndex = 0x7FFF;
    std::uint16_t weight = 400;
    std::uint16_t scriptType = 0;
    std::uint8_t underlineType = 0;
    std::uint8_t family = 0;
    std::uint8_t charset = 0;
    std::uint8_t reserved = 0;
    ShortXLUnicodeString faceName;

private:
    void setFlag(std::uint16_t bit, bool on) noexcept
    {
        flags = static_cast<std::uint16_t>(on ? (flags | bit) : (flags & ~bit));
    }
    BookImplT* book_;
};

}  // namespace celvo
