/*
 * Reads and edits one font record of the stylesheet in place. The record holds a list of choice
 * items with one property each, told apart by which(). Getters take the first item of a kind, and
 * setters rewrite that item or append one, so any later copies of a property stay in the record.
 * Values the record leaves out come from the owning Styles: the default font's name and size, and
 * the colour modes.
 */
#include "xlsx/font.h"

#include <cmath>
#include <utility>

#include "xlsx/part_styles.h"

namespace celvo {

namespace {

// The alternatives of a font's property choice.
enum : unsigned { kName = 0, kBold = 3, kItalic = 4, kStrike = 5, kColor = 10, kSize = 11, kUnderline = 12, kScript = 13 };

using F = styles::c_CT_Font;

}  // namespace

// A property written without its value (<sz/>, <name/>) reads as not given,
// as the applications read it: the first that gives one decides.
template <class Property>
auto XMLFontImplT::firstValue(unsigned which) -> decltype(std::declval<const Property&>().val.find())
{
    // Items of that kind with no val are passed over, so a later item that gives a value wins.
    for (auto& item : font_.inner_CT_Font)
        if (item.which() == which && item.object())
            if (const auto* value = static_cast<const Property*>(item.object())->val.find()) return value;
    return nullptr;
}

nimb::c_choice* XMLFontImplT::first(unsigned which)
{
    for (auto& item : font_.inner_CT_Font)
        if (item.which() == which && item.object()) return &item;
    return nullptr;
}

bool XMLFontImplT::flag(unsigned which)
{
    nimb::c_choice* item = first(which);
    // True only when an item of that kind exists and its val holds true.
    return item && static_cast<styles::c_CT_BooleanProperty*>(item->object())->val.value;
}

// Setting a flag makes it true whatever the file said (a loaded val="0"
// included); clearing it removes the property.
void XMLFontImplT::setFlag(unsigned which, bool on)
{
    if (on) {
        nimb::c_choice* item = first(which);
        // Turning a flag on reuses the first item of that kind or appends a new one.
        if (!item) item = &font_.append_inner_CT_Font();
        // select keeps or makes the boolean object for this alternative. Unsetting val leaves a
        // bare element, which the format reads as true.
        static_cast<styles::c_CT_BooleanProperty*>(item->select(which, nimb::create_object<styles::c_CT_BooleanProperty>))
            ->unset_val();
        return;
    }
    // Turning a flag off erases only the first item of that kind; with no such item, nothing
    // changes.
    for (std::size_t i = 0; i < font_.inner_CT_Font.size(); ++i) {
        if (font_.inner_CT_Font[i].which() == which) {
            font_.inner_CT_Font.erase(font_.inner_CT_Font.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

int XMLFontImplT::size()
{
    if (const double* given = firstValue<styles::c_CT_FontSize>(kSize)) {
        const double v = *given;
        // Truncated toward zero, so 10.5 gives 10. NaN, infinities and values outside the int
        // range give 0.
        return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int>(v) : 0;
    }
    int size = 0;
    // With no size given, the default font's size comes back through the out-parameter.
    styles_.defaultFont(&size);
    return size;
}

double XMLFontImplT::pointSize()
{
    if (const double* given = firstValue<styles::c_CT_FontSize>(kSize)) return *given;
    return styles_.defaultFontSize();
}

void XMLFontImplT::setPointSize(double points)
{
    nimb::c_choice* item = first(kSize);
    // get_sz makes the chosen item a size element; setSize writes to the same item.
    F::get_sz(item ? *item : font_.append_inner_CT_Font())->set_val(points);
}

const styles::c_CT_Color* XMLFontImplT::colorElement()
{
    nimb::c_choice* item = first(kColor);
    return item ? static_cast<const styles::c_CT_Color*>(item->object()) : nullptr;
}

void XMLFontImplT::setColorElement(const styles::c_CT_Color& color)
{
    nimb::c_choice* item = first(kColor);
    *F::get_color(item ? *item : font_.append_inner_CT_Font()) = color;
}

void XMLFontImplT::setSize(int size)
{
    nimb::c_choice* item = first(kSize);
    F::get_sz(item ? *item : font_.append_inner_CT_Font())->set_val(size);
}

bool XMLFontImplT::italic() { return flag(kItalic); }
void XMLFontImplT::setItalic(bool italic) { setFlag(kItalic, italic); }
bool XMLFontImplT::strikeOut() { return flag(kStrike); }
void XMLFontImplT::setStrikeOut(bool strikeOut) { setFlag(kStrike, strikeOut); }
bool XMLFontImplT::bold() { return flag(kBold); }
void XMLFontImplT::setBold(bool bold) { setFlag(kBold, bold); }

int XMLFontImplT::color()
{
    if (nimb::c_choice* item = first(kColor)) return styles_.colorValue(*static_cast<styles::c_CT_Color*>(item->object()));
    // With no colour element the result is -1 (automatic) in resolved-colours mode, otherwise 0 in
    // RGB mode and 8 in the other mode.
    if (styles_.resolvedColors()) return -1;  // automatic
    return styles_.rgbMode() ? 0 : 8;
}

void XMLFontImplT::setColor(int color)
{
    // -1 writes nothing, so any existing colour stays.
    if (color == -1) return;
    nimb::c_choice* item = first(kColor);
    // The code is written into the first colour item, or into one appended when there is none.
    styles_.makeColor(color, *F::get_color(item ? *item : font_.append_inner_CT_Font()));
}

int XMLFontImplT::script()
{
    for (auto& item : font_.inner_CT_Font) {
        if (item.which() != kScript || !item.object()) continue;
        // (One without its value is the baseline, skipped as the others.)
        const u16string* v = static_cast<styles::c_CT_VerticalAlignFontProperty*>(item.object())->val.find();
        // The first item with either value decides; items with other values are skipped.
        if (v && *v == u"superscript") return 1;
        if (v && *v == u"subscript") return 2;
    }
    return 0;
}

void XMLFontImplT::setScript(int script)
{
    if (script < 0 || script > 2) return;  // no value of the format to write
    nimb::c_choice* item = first(kScript);
    if (script == 0) {
        // item minus data() is the item's index, since first returns a pointer into this same
        // vector.
        if (item) font_.inner_CT_Font.erase(font_.inner_CT_Font.begin() + (item - font_.inner_CT_Font.data()));
        return;
    }
    F::get_vertAlign(item ? *item : font_.append_inner_CT_Font())->set_val(script == 1 ? u"superscript" : u"subscript");
}

namespace {

// Maps underline codes to their values in the format; any other code has none.
const char16_t* underlineName(int code)
{
    switch (code) {
    case 1: return u"single";
    case 2: return u"double";
    case 33: return u"singleAccounting";
    case 34: return u"doubleAccounting";
    default: return nullptr;
    }
}

}  // namespace

int XMLFontImplT::underline()
{
    for (auto& item : font_.inner_CT_Font) {
        if (item.which() != kUnderline || !item.object()) continue;
        const u16string& v = static_cast<styles::c_CT_UnderlineProperty*>(item.object())->val.value;
        // Values outside these four are passed over and the search goes on to later items.
        for (int code : {1, 2, 33, 34})
            if (v == underlineName(code)) return code;
    }
    return 0;
}

void XMLFontImplT::setUnderline(int underline)
{
    nimb::c_choice* item = first(kUnderline);
    if (underline == 0) {
        if (item) font_.inner_CT_Font.erase(font_.inner_CT_Font.begin() + (item - font_.inner_CT_Font.data()));
        return;
    }
    const char16_t* name = underlineName(underline);
    // An unknown code leaves an existing underline as it is; with no underline present, it appends
    // an underline element without val.
    if (item && !name) return;
    styles::c_CT_UnderlineProperty* u = F::get_u(item ? *item : font_.append_inner_CT_Font());
    if (name) u->set_val(name);
}

// A font without a name reads none; one whose names give no value
// (<name/>) the default font's, as the applications show it.
const char16_t* XMLFontImplT::name()
{
    // The text is copied into textBuffer_, so the returned pointer stays valid until the next call
    // to name().
    if (const u16string* given = firstValue<styles::c_CT_FontName>(kName)) textBuffer_ = *given;
    else if (first(kName)) textBuffer_ = styles_.defaultFont(nullptr);
    else textBuffer_.clear();
    return textBuffer_.c_str();
}

bool XMLFontImplT::setName(const char16_t* name)
{
    nimb::c_choice* item = first(kName);
    // Null writes an empty name; the result is always true.
    F::get_name(item ? *item : font_.append_inner_CT_Font())->set_val(name ? u16string(name) : u16string());
    return true;
}

bool XMLFontImplT::exchangeRgbMode(bool on) { return styles_.exchangeRgbMode(on); }
bool XMLFontImplT::exchangeResolvedColors(bool on) { return styles_.exchangeResolvedColors(on); }

}  // namespace celvo
