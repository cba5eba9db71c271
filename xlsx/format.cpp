/*
 * Reads and edits one cell format record (an xf) together with the fill and border records its ids
 * point at. Alignment, number format and protection live in the xf itself. Fill and border records
 * may be shared, so writes to them first go through ownFill or ownBorder, which copy the record
 * through the stylesheet and repoint the xf unless this format already owns it. Most setters
 * return early when the record already holds the value, which keeps a shared record shared.
 * Alignment, border style and pattern codes are indexes into the name tables below.
 */
#include "xlsx/format.h"

#include <string>

#include "celvo/xlerror.h"
#include "xlsx/font.h"
#include "xlsx/part_styles.h"
#include "shared/numformat.h"

namespace celvo {

namespace {

// A value's code is its index, so horizontal code 3 is "right".
const char16_t* const kHorizontal[] = {u"general", u"left", u"center", u"right",
                                       u"fill", u"justify", u"centerContinuous", u"distributed"};
// The vertical getter's default code 2 is "bottom".
const char16_t* const kVertical[] = {u"top", u"center", u"bottom", u"justify", u"distributed"};
const char16_t* const kBorderStyles[] = {u"none", u"thin", u"medium", u"dashed", u"dotted", u"thick", u"double",
                                         u"hair", u"mediumDashed", u"dashDot", u"mediumDashDot", u"dashDotDot",
                                         u"mediumDashDotDot", u"slantDashDot"};
const char16_t* const kPatterns[] = {u"none", u"solid", u"mediumGray", u"darkGray", u"lightGray",
                                     u"darkHorizontal", u"darkVertical", u"darkDown", u"darkUp", u"darkGrid",
                                     u"darkTrellis", u"lightHorizontal", u"lightVertical", u"lightDown",
                                     u"lightUp", u"lightGrid", u"lightTrellis", u"gray125", u"gray0625"};

template <std::size_t N>
int codeOf(const char16_t* const (&names)[N], const nimb::c_simple<u16string>& value, int absent)
{
    if (!value.present) return absent;
    for (std::size_t i = 0; i < N; ++i)
        if (value.value == names[i]) return static_cast<int>(i);
    return absent;
}

template <std::size_t N>
const char16_t* nameOf(const char16_t* const (&names)[N], int code)
{
    // Gives null for a code outside the table; the setters then write nothing, or "none" for a
    // border style.
    return code >= 0 && static_cast<std::size_t>(code) < N ? names[code] : nullptr;
}

using B = styles::c_CT_Border;

// Whether the colour a record gives now is `color` (a colour that cannot be
// read is not).
template <class Current>
bool sameColor(int color, Current current)
{
    // A read that throws xlerror counts as a different colour, so the setter goes on to write.
    try {
        return current() == color;
    } catch (const xlerror&) {
        return false;
    }
}

}  // namespace

XMLFormatImplT::XMLFormatImplT(Styles& styles, styles::c_CT_Xf& xf, bool own)
    : styles_(styles), xf_(xf), ownFill_(own), ownBorder_(own)
{
    // Ids from a file that name no record leave the format without one
    // (the lists are not grown).
    if (xf_.fillId.present) fill_ = styles_.fillAt(xf_.fillId.value);
    if (xf_.borderId.present) border_ = styles_.borderAt(xf_.borderId.value);
}

XMLFormatImplT::XMLFormatImplT(Styles& styles, styles::c_CT_Xf& xf, styles::c_CT_Fill* fill, bool ownFill,
                               styles::c_CT_Border* border, bool ownBorder) noexcept
    : styles_(styles), xf_(xf), fill_(fill), border_(border), ownFill_(ownFill), ownBorder_(ownBorder)
{
}

// Repoints fill and border and their ownership without touching the xf's ids.
void XMLFormatImplT::seat(styles::c_CT_Fill* fill, bool ownFill, styles::c_CT_Border* border, bool ownBorder) noexcept
{
    fill_ = fill;
    ownFill_ = ownFill;
    border_ = border;
    ownBorder_ = ownBorder;
}

IFontT* XMLFormatImplT::font()
{
    // Null when the xf has no font id or fontOrNull finds no font at it.
    return xf_.fontId.present ? styles_.fontOrNull(xf_.fontId.value) : nullptr;
}

bool XMLFormatImplT::setFont(IFontT* font)
{
    // A font the stylesheet does not know gives a negative index, and nothing changes.
    const int index = styles_.fontIndex(font);
    if (index < 0) return false;
    xf_.set_fontId(static_cast<unsigned>(index));
    return true;
}

// A missing id reads as 0.
int XMLFormatImplT::numFormat() { return xf_.numFmtId.present ? static_cast<int>(xf_.numFmtId.value) : 0; }
void XMLFormatImplT::setNumFormat(int numFormat)
{
    std::string local;
    // guardVoid gets the stylesheet's message string, or a local one when the stylesheet has none.
    std::string& message = styles_.message() ? *styles_.message() : local;
    guardVoid(message, [&] {
        // checkNumFormatId is told whether a custom format exists under this id; the id is written
        // only after the check returns.
        checkNumFormatId(numFormat, numFormat >= 0 && styles_.customNumFormat(numFormat) != nullptr);
        xf_.set_numFmtId(static_cast<unsigned>(numFormat));
    });
}

int XMLFormatImplT::horizontalAlignment()
{
    const auto* a = xf_.alignment.peek();
    // With no alignment element, no attribute or an unknown value, the code is 0, "general".
    return a ? codeOf(kHorizontal, a->horizontal, 0) : 0;
}

void XMLFormatImplT::setHorizontalAlignment(int align)
{
    auto* a = xf_.get_alignment();
    // An unknown code leaves the attribute as it was.
    if (const char16_t* name = nameOf(kHorizontal, align)) a->set_horizontal(name);
}

int XMLFormatImplT::verticalAlignment()
{
    const auto* a = xf_.alignment.peek();
    return a ? codeOf(kVertical, a->vertical, 2) : 2;
}

void XMLFormatImplT::setVerticalAlignment(int align)
{
    auto* a = xf_.get_alignment();
    if (const char16_t* name = nameOf(kVertical, align)) a->set_vertical(name);
}

bool XMLFormatImplT::wrapText()
{
    const auto* a = xf_.alignment.peek();
    // A missing element or attribute reads false.
    return a && a->wrapText.present && a->wrapText.value;
}
void XMLFormatImplT::setWrapText(bool wrap) { xf_.get_alignment()->set_wrapText(wrap); }

int XMLFormatImplT::rotation()
{
    const auto* a = xf_.alignment.peek();
    return a && a->textRotation.present ? static_cast<int>(a->textRotation.value) : 0;
}

bool XMLFormatImplT::setRotation(int rotation)
{
    xf_.get_alignment()->set_textRotation(static_cast<unsigned>(rotation));
    return true;
}

int XMLFormatImplT::indent()
{
    const auto* a = xf_.alignment.peek();
    return a && a->indent.present ? static_cast<int>(a->indent.value) : 0;
}
void XMLFormatImplT::setIndent(int indent) { xf_.get_alignment()->set_indent(static_cast<unsigned>(indent)); }

bool XMLFormatImplT::shrinkToFit()
{
    const auto* a = xf_.alignment.peek();
    return a && a->shrinkToFit.present && a->shrinkToFit.value;
}
void XMLFormatImplT::setShrinkToFit(bool shrink) { xf_.get_alignment()->set_shrinkToFit(shrink); }

// ---- borders --------------------------------------------------------------

namespace {

using BorderSide = nimb::ct_complex_optional<styles::c_CT_BorderPr> styles::c_CT_Border::*;

// The member that holds a side as the file names it: a border of a later
// edition names its left and right sides start and end.
BorderSide spelled(const styles::c_CT_Border* border, BorderSide side)
{
    // With no border record there is nothing to respell.
    if (!border) return side;
    // start stands in for left only when left is absent and start is present; a border with both
    // keeps left.
    if (side == &B::left && !border->left.has() && border->start.has()) return &B::start;
    if (side == &B::right && !border->right.has() && border->end.has()) return &B::end;
    return side;
}

}  // namespace

styles::c_CT_Border& XMLFormatImplT::ownBorder()
{
    // Copies the current record through appendBorder (or makes one when border_ is null) and
    // points the xf at the new id. Later writes reuse it, since ownBorder_ is then true.
    if (!ownBorder_ || !border_) {
        unsigned id = 0;
        border_ = styles_.appendBorder(border_, id);
        xf_.set_borderId(id);
        ownBorder_ = true;
    }
    return *border_;
}

int XMLFormatImplT::sideStyle(Side side)
{
    // Reads the side under the name the file uses; a missing border, side or style gives 0,
    // "none".
    const auto* pr = border_ ? (border_->*spelled(border_, side)).peek() : nullptr;
    return pr ? codeOf(kBorderStyles, pr->style, 0) : 0;
}

void XMLFormatImplT::setSideStyle(Side side, int style)
{
    const char16_t* name = nameOf(kBorderStyles, style);
    if (!name) name = u"none";
    // What the record holds already changes nothing, so that a shared
    // record stays shared.
    const auto* pr = border_ ? (border_->*spelled(border_, side)).peek() : nullptr;
    // The write is skipped when the side already has that style, or when the value is "none" and
    // the side has no style or does not exist. So setting "none" on a missing side leaves a shared
    // record untouched.
    if (pr ? (pr->style.present ? pr->style.value == name : u16view(name) == u"none") : u16view(name) == u"none")
        return;
    // ownBorder may swap in a copy, so the side's spelling is looked up again on the record it
    // returns.
    B& border = ownBorder();
    (border.*spelled(&border, side)).get()->set_style(name);
}

int XMLFormatImplT::sideColor(Side side)
{
    const auto* pr = border_ ? (border_->*spelled(border_, side)).peek() : nullptr;
    const auto* color = pr ? pr->color.peek() : nullptr;
    // -1 when the side or its colour element is absent.
    return color ? styles_.colorValue(*color) : -1;
}

void XMLFormatImplT::setSideColor(Side side, int color)
{
    // -1 writes nothing, and neither does a colour the side already has.
    if (color == -1 || sameColor(color, [&] { return sideColor(side); })) return;
    B& border = ownBorder();
    styles_.makeColor(color, *(border.*spelled(&border, side)).get()->get_color());
}

void XMLFormatImplT::setBorder(int style)
{
    // Each side checks and copies on its own; across the four calls, ownBorder copies at most
    // once.
    setBorderLeft(style);
    setBorderRight(style);
    setBorderTop(style);
    setBorderBottom(style);
}

void XMLFormatImplT::setBorderColor(int color)
{
    setBorderLeftColor(color);
    setBorderRightColor(color);
    setBorderTopColor(color);
    setBorderBottomColor(color);
}

int XMLFormatImplT::borderLeft() { return sideStyle(&B::left); }
void XMLFormatImplT::setBorderLeft(int style) { setSideStyle(&B::left, style); }
int XMLFormatImplT::borderRight() { return sideStyle(&B::right); }
void XMLFormatImplT::setBorderRight(int style) { setSideStyle(&B::right, style); }
int XMLFormatImplT::borderTop() { return sideStyle(&B::top); }
void XMLFormatImplT::setBorderTop(int style) { setSideStyle(&B::top, style); }
int XMLFormatImplT::borderBottom() { return sideStyle(&B::bottom); }
void XMLFormatImplT::setBorderBottom(int style) { setSideStyle(&B::bottom, style); }
int XMLFormatImplT::borderLeftColor() { return sideColor(&B::left); }
void XMLFormatImplT::setBorderLeftColor(int color) { setSideColor(&B::left, color); }
int XMLFormatImplT::borderRightColor() { return sideColor(&B::right); }
void XMLFormatImplT::setBorderRightColor(int color) { setSideColor(&B::right, color); }
int XMLFormatImplT::borderTopColor() { return sideColor(&B::top); }
void XMLFormatImplT::setBorderTopColor(int color) { setSideColor(&B::top, color); }
int XMLFormatImplT::borderBottomColor() { return sideColor(&B::bottom); }
void XMLFormatImplT::setBorderBottomColor(int color) { setSideColor(&B::bottom, color); }
int XMLFormatImplT::borderDiagonalStyle() { return sideStyle(&B::diagonal); }
void XMLFormatImplT::setBorderDiagonalStyle(int style) { setSideStyle(&B::diagonal, style); }
int XMLFormatImplT::borderDiagonalColor() { return sideColor(&B::diagonal); }
void XMLFormatImplT::setBorderDiagonalColor(int color) { setSideColor(&B::diagonal, color); }

int XMLFormatImplT::borderDiagonal()
{
    // Bit 1 is diagonalDown and bit 2 is diagonalUp, so both set gives 3.
    if (!border_) return 0;
    const bool down = border_->diagonalDown.present && border_->diagonalDown.value;
    const bool up = border_->diagonalUp.present && border_->diagonalUp.value;
    return (down ? 1 : 0) | (up ? 2 : 0);
}

void XMLFormatImplT::setBorderDiagonal(int border)
{
    // Codes outside 0 to 3, and the value already held, change nothing.
    if (border < 0 || border > 3 || border == borderDiagonal()) return;
    styles::c_CT_Border& b = ownBorder();
    // A cleared direction unsets its attribute rather than writing false.
    if (border & 1) b.set_diagonalDown(true);
    else b.unset_diagonalDown();
    if (border & 2) b.set_diagonalUp(true);
    else b.unset_diagonalUp();
}

// ---- fill -----------------------------------------------------------------

styles::c_CT_Fill& XMLFormatImplT::ownFill()
{
    // Works as ownBorder does, for the fill record.
    if (!ownFill_ || !fill_) {
        unsigned id = 0;
        fill_ = styles_.appendFill(fill_, id);
        xf_.set_fillId(id);
        ownFill_ = true;
    }
    return *fill_;
}

styles::c_CT_PatternFill* XMLFormatImplT::readPattern() const
{
    // Only alternative 0 of the fill's choice, the pattern fill, is read; any other alternative
    // gives null.
    if (!fill_ || fill_->choice.which() != 0) return nullptr;
    return static_cast<styles::c_CT_PatternFill*>(fill_->choice.object());
}

int XMLFormatImplT::fillPattern()
{
    const auto* p = readPattern();
    return p ? codeOf(kPatterns, p->patternType, 0) : 0;
}

void XMLFormatImplT::setFillPattern(int pattern)
{
    const char16_t* name = nameOf(kPatterns, pattern);
    if (!name) return;
    const styles::c_CT_PatternFill* p = readPattern();
    // Skipped when the pattern already has that type, or has no type and the value is "none".
    // Without a pattern fill, even "none" is written.
    if (p && (p->patternType.present ? p->patternType.value == name : u16view(name) == u"none")) return;
    ownFill().get_patternFill()->set_patternType(name);
}

int XMLFormatImplT::patternColor(bool foreground)
{
    const auto* p = readPattern();
    const auto* color = p ? (foreground ? p->fgColor.peek() : p->bgColor.peek()) : nullptr;
    if (color) return styles_.colorValue(*color);
    // With no colour element: -1 in RGB mode, otherwise 64 for the foreground and 65 for the
    // background.
    if (styles_.rgbMode()) return -1;
    return foreground ? 64 : 65;
}

void XMLFormatImplT::setPatternColor(bool foreground, int color)
{
    // The same-colour test runs only when a pattern fill exists; without one, the colour is always
    // written.
    if (color == -1 || (readPattern() && sameColor(color, [&] { return patternColor(foreground); }))) return;
    auto* p = ownFill().get_patternFill();
    styles_.makeColor(color, foreground ? *p->get_fgColor() : *p->get_bgColor());
}

int XMLFormatImplT::patternForegroundColor() { return patternColor(true); }
void XMLFormatImplT::setPatternForegroundColor(int color) { setPatternColor(true, color); }
int XMLFormatImplT::patternBackgroundColor() { return patternColor(false); }
void XMLFormatImplT::setPatternBackgroundColor(int color) { setPatternColor(false, color); }

// ---- colour elements ------------------------------------------------------

XMLFormatImplT::Side XMLFormatImplT::sideOf(ColorSlot slot) noexcept
{
    switch (slot) {
    case ColorSlot::left: return &B::left;
    case ColorSlot::right: return &B::right;
    case ColorSlot::top: return &B::top;
    case ColorSlot::bottom: return &B::bottom;
    // Any slot not named above maps to the diagonal; foreground and background are handled before
    // sideOf is called.
    default: return &B::diagonal;
    }
}

const styles::c_CT_Color* XMLFormatImplT::colorElement(ColorSlot slot) const
{
    // Pattern colours come from the fill; every other slot comes from the border side under its
    // spelled name.
    if (slot == ColorSlot::foreground || slot == ColorSlot::background) {
        const auto* p = readPattern();
        return p ? (slot == ColorSlot::foreground ? p->fgColor.peek() : p->bgColor.peek()) : nullptr;
    }
    const auto* pr = border_ ? (border_->*spelled(border_, sideOf(slot))).peek() : nullptr;
    return pr ? pr->color.peek() : nullptr;
}

void XMLFormatImplT::setColorElement(ColorSlot slot, const styles::c_CT_Color& color)
{
    if (slot == ColorSlot::foreground || slot == ColorSlot::background) {
        // The element is copied as given with no same-value check, so the fill is always taken
        // into ownership first.
        auto* p = ownFill().get_patternFill();
        *(slot == ColorSlot::foreground ? p->get_fgColor() : p->get_bgColor()) = color;
        return;
    }
    B& border = ownBorder();
    *(border.*spelled(&border, sideOf(slot))).get()->get_color() = color;
}

// ---- protection -----------------------------------------------------------

bool XMLFormatImplT::locked()
{
    const auto* p = xf_.protection.peek();
    // Locked unless the record says otherwise; a missing protection element or attribute reads
    // true.
    return !p || !p->locked.present || p->locked.value;
}
void XMLFormatImplT::setLocked(bool locked) { xf_.get_protection()->set_locked(locked); }

bool XMLFormatImplT::hidden()
{
    const auto* p = xf_.protection.peek();
    // Hidden only when the attribute is set to true.
    return p && p->hidden.present && p->hidden.value;
}
void XMLFormatImplT::setHidden(bool hidden) { xf_.get_protection()->set_hidden(hidden); }

// Looks up the text for the current id, which is 0 when the xf gives none.
bool XMLFormatImplT::customNumFormatText(u16string& text) { return styles_.numFormatText(numFormat(), text); }

bool XMLFormatImplT::exchangeRgbMode(bool on) { return styles_.exchangeRgbMode(on); }
bool XMLFormatImplT::exchangeResolvedColors(bool on) { return styles_.exchangeResolvedColors(on); }

}  // namespace celvo
