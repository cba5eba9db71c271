// The styles part ("/xl/styles.xml"): the stylesheet binding and, beside it,
// the book's cell-format and font objects, one per item of cellXfs and of
// fonts, in the same order, so that a format's place is the style index that
// cells store and a font's place the fontId of the formats. It also keeps
// the custom number formats, the default font and the book's colour mode
// with the conversions between interface colours and colour elements.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ooxml/sml-styles.h"
#include "xlsx/part.h"
#include "platform/text.h"

namespace celvo {

class IFontT;
class IFormatT;

// What gives the styles the colours of the book's theme: the twelve
// colours as 0xRRGGBB in the order of theme colour indexes (light 1, dark 1,
// light 2, dark 2, accents 1 to 6, hyperlink, followed hyperlink), each
// kThemeColorUnknown where the theme gives a colour the engine cannot tell
// and kThemeColorMissing where it gives none (part_xml_facts.h).
class ThemeSource {
public:
    // False when the book has no theme with a colour scheme.
    virtual bool themeColors(std::array<int, 12>& colors) = 0;

protected:
    ~ThemeSource() = default;
};
class XMLFontImplT;
class XMLFormatImplT;

class Styles final : public XmlFile<styles::c_styleSheet> {
public:
    // The stylesheet of a new book: one font (Calibri 11), the two required
    // fills, one border, one style format and one cell format.
    Styles();
    // The part's document; "data is empty" or the runtime's message.
    Styles(const char* data, std::size_t size);
    ~Styles() override;
    Styles(const Styles&) = delete;
    Styles& operator=(const Styles&) = delete;

    // The stylesheet's document; as it was read while the records that
    // defaultFormat made are all that changed it.
    void serialize(std::string& out) override;

    int formatCount() const noexcept { return static_cast<int>(formats_.size()); }
    int fontCount() const noexcept { return static_cast<int>(fonts_.size()); }
    // Throws "index is out of range".
    XMLFormatImplT* format(int index) const;
    XMLFontImplT* font(int index) const;
    // Null when there is no such format or font (ids from a file, F33).
    XMLFormatImplT* formatOrNull(std::uint32_t index) const noexcept;
    XMLFontImplT* fontOrNull(std::uint32_t index) const noexcept;
    // Format 0, the one unstyled cells use, with the records it rests on
    // made first when the stylesheet lacks them. A read asks for it: while
    // nothing else changes the stylesheet, it is saved as it was before
    // those records were made.
    XMLFormatImplT* defaultFormat();
    // The place of an object of this holder; -1 for null or a foreign one.
    int formatIndex(const IFormatT* format) const noexcept;
    int fontIndex(const IFontT* font) const noexcept;

    // A new cell format: numFmtId, fontId and xfId 0, and the book's empty
    // fill and border records, shared (the first change of either gives
    // the format a record of its own). Throws "too many formats" past the
    // 64,000 cell formats the applications open.
    XMLFormatImplT* addFormat();
    // A new font without properties.
    XMLFontImplT* addFont();

    // What a change of the stylesheet adds, made aside: the base records
    // the stylesheet lacks (see defaultFormat), a new cell format over a
    // record and a fill and border of its own, a new font, a new custom
    // number format, with the objects over them. Everything that may fail
    // is done on the draft: settle() then makes the room the lists need,
    // and take() adds the draft to the stylesheet in one step that cannot
    // fail, so that a change that fails partway leaves the stylesheet as it
    // was. A draft is taken by the stylesheet that made it, with no other
    // change of it in between.
    struct Draft {
        Draft();
        Draft(Draft&&) noexcept;
        ~Draft();
        // The lists of a new book's stylesheet for those this one lacks
        // (null: the stylesheet's own stays), with the objects over their
        // fonts and cell formats.
        std::unique_ptr<styles::c_CT_Fonts> fonts;
        std::unique_ptr<styles::c_CT_Fills> fills;
        std::unique_ptr<styles::c_CT_Borders> borders;
        std::unique_ptr<styles::c_CT_CellStyleXfs> styleXfs;
        std::unique_ptr<styles::c_CT_CellXfs> xfs;
        std::vector<std::unique_ptr<XMLFontImplT>> baseFonts;
        std::vector<std::unique_ptr<XMLFormatImplT>> baseFormats;
        // The new cell format (draftFormat). Its fill and border are its own
        // records until settle() finds them empty: it then shares the
        // stylesheet's empty one, or its own becomes that.
        std::unique_ptr<styles::c_CT_Xf> xf;
        std::unique_ptr<XMLFormatImplT> format;
        std::unique_ptr<styles::c_CT_Fill> fill;
        std::unique_ptr<styles::c_CT_Border> border;
        bool sharedFill = false, sharedBorder = false;
        // The new font (draftFont).
        std::unique_ptr<styles::c_CT_Font> font;
        std::unique_ptr<XMLFontImplT> fontObject;
        // The new custom number format (draftNumFormat), and the list for
        // it when the stylesheet has none.
        std::unique_ptr<styles::c_CT_NumFmt> numFmt;
        std::unique_ptr<styles::c_CT_NumFmts> numFmts;
    };
    // A draft with the base records the stylesheet lacks.
    Draft draft();
    // Adds a new cell format to the draft; throws "too many formats".
    XMLFormatImplT& draftFormat(Draft& d);
    // Adds a new font to the draft; the draft's format, when it has one,
    // names it.
    XMLFontImplT& draftFont(Draft& d);
    // The id of a custom number format of that text: the stylesheet's, or
    // one new in the draft. Throws "maximum number of custom formats is
    // exceeded".
    int draftNumFormat(Draft& d, u16view text);
    // Settles which fill and border the draft's format names and makes the
    // room that take() needs.
    void settle(Draft& d);
    void take(Draft& d) noexcept;

    // The text of custom number format `id`; null when there is none.
    const char16_t* customNumFormat(int id);
    // Puts the text that the stylesheet defines for number format `id`
    // (whatever the id) in `text`; false when it defines none.
    bool numFormatText(int id, u16string& text) const;
    // The id of a custom number format of that text, registered from 166
    // when the book has none; throws "maximum number of custom formats is
    // exceeded".
    int addCustomNumFormat(u16view text);

    // The name and size of font 0 (empty and 0 when there is none).
    const char16_t* defaultFont(int* size);
    // The size of font 0 as its record holds it (0 when there is none).
    double defaultFontSize() const;
    // Throws "fonts are not found" when there is no font.
    void setDefaultFont(u16view name, int size);
    // The widest digit of font 0 in pixels, which column widths are
    // measured in; 7 when there is no font.
    int digitWidth() const;

    // The book's message, which format and font setters that refuse a value
    // report through (null: none).
    void setMessage(std::string* message) noexcept { message_ = message; }
    std::string* message() const noexcept { return message_; }

    // The theme the colours of resolveColor name (null: none).
    void setThemeSource(ThemeSource* source) noexcept { themeSource_ = source; }
    // While on, colours in RGB mode answer theme colours through the theme
    // and -1 for an automatic colour or none (copy_source.h).
    bool resolvedColors() const noexcept { return resolved_; }
    bool exchangeResolvedColors(bool on) noexcept
    {
        const bool was = resolved_;
        resolved_ = on;
        return was;
    }
    bool rgbMode() const noexcept { return rgbMode_; }
    void setRgbMode(bool on) noexcept { rgbMode_ = on; }
    bool exchangeRgbMode(bool on) noexcept
    {
        const bool was = rgbMode_;
        rgbMode_ = on;
        return was;
    }
    // Interface colour -> colour element (rgb in RGB mode, indexed else).
    void makeColor(int value, styles::c_CT_Color& color) const;
    // Colour element -> interface colour, -1 for none or an unknown one;
    // throws "rgb color is invalid" for an rgb that is not 4 bytes.
    int colorValue(const styles::c_CT_Color& color) const;
    // The same as an RGB value with themes and tints applied, -1 for an
    // automatic colour or one that cannot be told.
    int resolvedColor(const styles::c_CT_Color& color) const;
    // Whether the book has a theme with a colour scheme.
    bool hasTheme() const;
    // In `copy`, a colour element of the stylesheet `from` as this one names
    // the same colour: as it is where both read it alike (an automatic or
    // rgb colour, one of this stylesheet, a theme colour where this book's
    // theme gives that entry, an index whose colour both palettes agree
    // on), its tint kept; a theme colour as the RGB value it shows (its tint
    // applied) where this book has no theme or its theme leaves the entry
    // out, an index as the RGB value the source's palette gives it. False
    // when the colour cannot be told (a theme colour whose entry the
    // source's theme gives in no form the engine can tell, or leaves out):
    // nothing is to be written.
    bool copiedColor(const Styles& from, const styles::c_CT_Color& color, styles::c_CT_Color& copy) const;

    // New records at the end of the fill and border lists, as copies of
    // `from` (an empty record for null); their index in `id`. A record
    // that cannot be made leaves the list as it was.
    styles::c_CT_Fill* appendFill(const styles::c_CT_Fill* from, unsigned& id);
    styles::c_CT_Border* appendBorder(const styles::c_CT_Border* from, unsigned& id);
    // The fill and border of an id read from a file; null past the list.
    styles::c_CT_Fill* fillAt(std::uint32_t id) const noexcept;
    styles::c_CT_Border* borderAt(std::uint32_t id) const noexcept;

private:
    // The colour an rgb or indexed element names, in the colour mode.
    int namedColorValue(const styles::c_CT_Color& color) const;
    // The RGB value of a palette index: the book's own indexed colours, else
    // the default palette; -1 past it.
    int indexedColor(unsigned index) const;
    void wrapRecords();
    // The lists a draft holds, one bit each (0: none), and a swap of those
    // lists with the stylesheet's (for a look at the stylesheet with the
    // draft taken): twice leaves both as they were.
    using DraftLists = unsigned;
    static DraftLists draftLists(const Draft& d) noexcept;
    void swapDraftLists(Draft& d, DraftLists lists) noexcept;
    // The records read or made with the stylesheet: no format changes them
    // in place (a format copies a record before its first change). New
    // formats share an empty one of them, found once (-1: not yet), or an
    // empty record added for the purpose.
    std::size_t baseFills_ = 0;
    std::size_t baseBorders_ = 0;
    long long emptyFill_ = -1;
    long long emptyBorder_ = -1;

    // The objects over the items of cellXfs and fonts, in their order; each
    // knows its place.
    std::vector<std::unique_ptr<XMLFormatImplT>> formats_;
    std::vector<std::unique_ptr<XMLFontImplT>> fonts_;
    bool rgbMode_ = false;
    bool resolved_ = false;
    ThemeSource* themeSource_ = nullptr;
    // The theme's colours, read once when a colour first needs them (as
    // ThemeSource gives them).
    mutable std::array<int, 12> theme_{};
    mutable int themeRead_ = 0;  // 0 not yet, 1 read, -1 none
    std::string* message_ = nullptr;
    u16string textBuffer_;
    // The document as it was read and as the records defaultFormat made
    // leave it, kept from when it made them (null: it made none).
    struct MadeForRead {
        std::string asRead;
        std::string made;
    };
    std::unique_ptr<MadeForRead> madeForRead_;
};

}  // namespace celvo
