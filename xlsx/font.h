// A font of an .xlsx book: a view over one font record of the styles part,
// whose run properties it reads and changes in place.
#pragma once

#include <cstddef>
#include <utility>

#include "celvo/IFontT.h"
#include "ooxml/sml-styles.h"
#include "platform/text.h"
#include "shared/copy_source.h"

namespace celvo {

class Styles;

class XMLFontImplT final : public IFontT, public ColorModeSource, public FontSizeSource {
public:
    XMLFontImplT(Styles& styles, styles::c_CT_Font& font) : styles_(styles), font_(font) {}

    int size() override;
    void setSize(int size) override;
    bool italic() override;
    void setItalic(bool italic) override;
    bool strikeOut() override;
    void setStrikeOut(bool strikeOut) override;
    int color() override;
    void setColor(int color) override;
    bool bold() override;
    void setBold(bool bold) override;
    int script() override;
    void setScript(int script) override;
    int underline() override;
    void setUnderline(int underline) override;
    const char16_t* name() override;
    bool setName(const char16_t* name) override;

    bool exchangeRgbMode(bool on) override;
    bool exchangeResolvedColors(bool on) override;
    // The size as the record holds it, fraction and all (the default font's
    // while the font gives none); set so, it is written as given.
    double pointSize() override;
    void setPointSize(double points);
    // The colour element as the record holds it (null: none), which the
    // getter cannot tell of a theme colour or a tint, and one set so.
    const styles::c_CT_Color* colorElement();
    void setColorElement(const styles::c_CT_Color& color);
    Styles& owner() noexcept { return styles_; }
    styles::c_CT_Font& record() noexcept { return font_; }

    // The font's place in the stylesheet's list, which the stylesheet sets
    // as it takes the font, so that a font is found without a search.
    std::size_t place = 0;

private:
    // The first item holding property `which` (an alternative of the font's
    // choice), or null.
    nimb::c_choice* first(unsigned which);
    // The value of the first item holding property `which` that gives one,
    // or null.
    template <class Property>
    auto firstValue(unsigned which) -> decltype(std::declval<const Property&>().val.find());
    bool flag(unsigned which);
    void setFlag(unsigned which, bool on);

    Styles& styles_;
    styles::c_CT_Font& font_;
    u16string textBuffer_;
};

}  // namespace celvo
