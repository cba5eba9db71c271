// The book's formats, fonts, number formats, colours, dates, reference mode
// and locale (the styles part does the work, part_styles.cpp).
#include <cmath>

#include "xlsx/book.h"
#include "xlsx/font.h"
#include "xlsx/format.h"
#include "xlsx/package_types.h"
#include "xlsx/part_names.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_styles.h"
#include "xlsx/part_xml_facts.h"
#include "shared/dates.h"

namespace celvo {

Styles& XMLBookImplT::readStyles()
{
    if (!pkg_.styles) {
        pkg_.looseStyles = std::make_unique<Styles>();
        pkg_.styles = static_cast<Styles*>(pkg_.looseStyles.get());
    }
    pkg_.styles->setMessage(&message_);
    pkg_.styles->setThemeSource(this);
    return *pkg_.styles;
}

Styles& XMLBookImplT::styles()
{
    Styles& st = readStyles();
    attachStyles();
    return st;
}

void XMLBookImplT::attachStyles()
{
    if (!pkg_.looseStyles) return;
    std::unique_ptr<XFile> part = std::move(pkg_.looseStyles);
    try {
        addWorkbookPart(u"styles", packagetype::kStyles, std::move(part));
    } catch (...) {
        // (The part was not taken: it stays aside, and `styles` names it.)
        pkg_.looseStyles = std::move(part);
        throw;
    }
}

void XMLBookImplT::attachChangedStyles()
{
    if (!pkg_.looseStyles) return;
    // A stylesheet made aside for a read and changed since (through a format
    // a read gave) is saved; one as a new book makes it is not.
    std::string made, fresh;
    writtenBytes(*pkg_.looseStyles, made);
    Styles base;
    writtenBytes(base, fresh);
    if (made != fresh) attachStyles();
}

bool XMLBookImplT::themeColors(std::array<int, 12>& colors)
{
    if (!pkg_.workbookRels) return false;
    const u16string target = pkg_.workbookRels->firstTargetOfType(u"theme");
    if (target.empty()) return false;
    const auto* part = dynamic_cast<const BinaryFile*>(pkg_.parts.find(resolveTarget(pkg_.workbookPart, target)));
    // The part is read without inflating more of it than the scheme, so
    // that it is saved as it was stored.
    return part && themeSchemeColors(*part, colors);
}

IFormatT* XMLBookImplT::formatAt(std::uint32_t index)
{
    // A cell without a style has the book's default format, as on a .xls
    // book: the stylesheet and the format are made when the book has none,
    // as a read makes them (a save writes the stylesheet as it was read).
    if (index == 0) return readStyles().defaultFormat();
    if (!pkg_.styles) return nullptr;
    pkg_.styles->setMessage(&message_);
    pkg_.styles->setThemeSource(this);
    return pkg_.styles->formatOrNull(index);
}

int XMLBookImplT::formatIndexOf(const IFormatT* format)
{
    return pkg_.styles ? pkg_.styles->formatIndex(format) : -1;
}

bool XMLBookImplT::numFormatText(int id, u16string& text) const
{
    return pkg_.styles && pkg_.styles->numFormatText(id, text);
}

int XMLBookImplT::formatCount()
{
    return guard(message_, 0, [&] {
        const int n = readStyles().formatCount();
        message_ = "ok";
        return n;
    });
}

int XMLBookImplT::fontCount()
{
    return guard(message_, 0, [&] {
        const int n = readStyles().fontCount();
        message_ = "ok";
        return n;
    });
}

IFormatT* XMLBookImplT::format(int index)
{
    return guard(message_, static_cast<IFormatT*>(nullptr), [&]() -> IFormatT* {
        IFormatT* f = readStyles().format(index);
        message_ = "ok";
        return f;
    });
}

IFontT* XMLBookImplT::font(int index)
{
    return guard(message_, static_cast<IFontT*>(nullptr), [&]() -> IFontT* {
        IFontT* f = readStyles().font(index);
        message_ = "ok";
        return f;
    });
}

namespace {

// The colours of a copy's source reach the copy in the form that keeps the
// colour it shows. A format or font of another .xlsx book (or of this one)
// hands its colour elements over as they are, so that a theme colour and a
// tint stay so where the book can read them (Styles::copiedColor). A .xls
// one tells the RGB value of its palette indexes, which the copy takes as
// such: a palette of its own gives colours other than this book's, and a
// colour left automatic stays so. Any other source's colours are palette
// indexes, taken as they are.
class SourceColors {
public:
    template <class Object>
    explicit SourceColors(Object& from) : palette_(dynamic_cast<PaletteColorSource*>(&from))
    {
    }
    // Whether the colours travel as RGB values.
    bool rgb() const noexcept { return palette_ != nullptr; }
    // The value to set for a colour the getter answered; -1 for none.
    int operator()(int value) const { return palette_ ? palette_->shownColor(value) : value; }

private:
    PaletteColorSource* palette_;
};

void copyFont(XMLFontImplT& to, IFontT& from)
{
    auto* xml = dynamic_cast<XMLFontImplT*>(&from);
    const SourceColors colors(from);
    const ColorModeScope target(&to, colors.rgb());
    // The size as the source keeps it (8.25 points stays so); whole points
    // from a source that tells no more.
    if (auto* sized = dynamic_cast<FontSizeSource*>(&from)) to.setPointSize(sized->pointSize());
    else to.setSize(from.size());
    to.setItalic(from.italic());
    to.setStrikeOut(from.strikeOut());
    if (xml) {
        const styles::c_CT_Color* element = xml->colorElement();
        styles::c_CT_Color copy;
        if (element && to.owner().copiedColor(xml->owner(), *element, copy)) to.setColorElement(copy);
    } else {
        const int color = colors(from.color());
        if (color != -1) to.setColor(color);
    }
    to.setBold(from.bold());
    to.setScript(from.script());
    to.setUnderline(from.underline());
    const char16_t* name = from.name();
    if (name && *name) to.setName(u16string(name).c_str());
}

void copyFormat(XMLFormatImplT& to, IFormatT& from)
{
    auto* xml = dynamic_cast<XMLFormatImplT*>(&from);
    const SourceColors colors(from);
    const ColorModeScope target(&to, colors.rgb());
    // A colour of a source that is not a .xlsx format, through the getters.
    auto color = [&](int (IFormatT::*get)(), void (XMLFormatImplT::*set)(int)) {
        if (!xml) (to.*set)(colors((from.*get)()));
    };
    to.setHorizontalAlignment(from.horizontalAlignment());
    to.setVerticalAlignment(from.verticalAlignment());
    to.setWrapText(from.wrapText());
    to.setRotation(from.rotation());
    to.setIndent(from.indent());
    to.setShrinkToFit(from.shrinkToFit());
    to.setBorderLeft(from.borderLeft());
    to.setBorderRight(from.borderRight());
    to.setBorderTop(from.borderTop());
    to.setBorderBottom(from.borderBottom());
    color(&IFormatT::borderLeftColor, &XMLFormatImplT::setBorderLeftColor);
    color(&IFormatT::borderRightColor, &XMLFormatImplT::setBorderRightColor);
    color(&IFormatT::borderTopColor, &XMLFormatImplT::setBorderTopColor);
    color(&IFormatT::borderBottomColor, &XMLFormatImplT::setBorderBottomColor);
    to.setBorderDiagonal(from.borderDiagonal());
    to.setBorderDiagonalStyle(from.borderDiagonalStyle());
    color(&IFormatT::borderDiagonalColor, &XMLFormatImplT::setBorderDiagonalColor);
    to.setFillPattern(from.fillPattern());
    color(&IFormatT::patternForegroundColor, &XMLFormatImplT::setPatternForegroundColor);
    color(&IFormatT::patternBackgroundColor, &XMLFormatImplT::setPatternBackgroundColor);
    to.setLocked(from.locked());
    to.setHidden(from.hidden());
    if (xml) {
        using Slot = XMLFormatImplT::ColorSlot;
        for (Slot slot : {Slot::left, Slot::right, Slot::top, Slot::bottom, Slot::diagonal, Slot::foreground,
                          Slot::background}) {
            const styles::c_CT_Color* element = xml->colorElement(slot);
            styles::c_CT_Color copy;
            if (element && to.owner().copiedColor(xml->owner(), *element, copy)) to.setColorElement(slot, copy);
        }
    }
}

}  // namespace

IFontT* XMLBookImplT::addFont(IFontT* initFont)
{
    return guard(message_, static_cast<IFontT*>(nullptr), [&]() -> IFontT* {
        // As a format is added (below).
        Styles& st = readStyles();
        Styles::Draft draft = st.draft();
        XMLFontImplT& f = st.draftFont(draft);
        if (initFont) copyFont(f, *initFont);
        st.settle(draft);
        attachStyles();
        st.take(draft);
        message_ = "ok";
        return &f;
    });
}

IFormatT* XMLBookImplT::addFormat(IFormatT* initFormat)
{
    return guard(message_, static_cast<IFormatT*>(nullptr), [&]() -> IFormatT* {
        // Everything the format needs is made aside, and the book takes it
        // in one step that cannot fail: a failure leaves the book as it was
        // (a stylesheet made aside for it stays as a new book's, which no
        // save writes).
        Styles& st = readStyles();
        Styles::Draft draft = st.draft();
        XMLFormatImplT& f = st.draftFormat(draft);
        if (initFormat) copyInto(st, draft, *initFormat);
        st.settle(draft);
        // Adding the part changes nothing when it fails.
        attachStyles();
        st.take(draft);
        message_ = "ok";
        return &f;
    });
}

void XMLBookImplT::copyInto(Styles& st, Styles::Draft& draft, IFormatT& from)
{
    auto* xml = dynamic_cast<XMLFormatImplT*>(&from);
    const bool sameBook = xml && &xml->owner() == &st;
    if (IFontT* srcFont = from.font()) {
        // A font of this book is shared; another book's is copied.
        const int shared = st.fontIndex(srcFont);
        if (shared >= 0) draft.xf->set_fontId(static_cast<unsigned>(shared));
        else copyFont(st.draftFont(draft), *srcFont);
    }
    int numFmt = from.numFormat();
    if (!sameBook) {
        // A number format that the other book defines, of either file
        // format, travels by its text whatever its id: an equal one of this
        // book is taken, else a new id. Only a built-in one travels as its
        // id.
        auto* source = dynamic_cast<NumFormatTextSource*>(&from);
        u16string text;
        if (source && source->customNumFormatText(text)) numFmt = st.draftNumFormat(draft, text);
        else if (numFmt >= 164) numFmt = 0;
    }
    draft.xf->set_numFmtId(static_cast<unsigned>(numFmt));
    copyFormat(*draft.format, from);
}

int XMLBookImplT::addCustomNumFormat(const char16_t* customNumFormat)
{
    return addCustomNumFormatSized(customNumFormat, -1);
}

int XMLBookImplT::addCustomNumFormatSized(const char16_t* customNumFormat, int length)
{
    return guard(message_, 0, [&] {
        if (!customNumFormat) throw xlerror("custom number format is empty");
        // The whole text: a NUL unit is a character of it like any other
        // (written as _x0000_).
        const u16view text = length < 0 ? u16(customNumFormat)
                                         : u16view(customNumFormat, static_cast<std::size_t>(length));
        const int id = styles().addCustomNumFormat(text);
        message_ = "ok";
        return id;
    });
}

const char16_t* XMLBookImplT::customNumFormat(int fmt) { return customNumFormatSized(fmt, nullptr); }

const char16_t* XMLBookImplT::customNumFormatSized(int fmt, int* length)
{
    if (length) *length = 0;
    return guard(message_, static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        // A text read from a file may hold NUL units (_x0000_): it is
        // handed out with its length.
        if (!readStyles().numFormatText(fmt, textBuffer_)) throw xlerror("custom number format not found");
        message_ = "ok";
        if (length) *length = static_cast<int>(textBuffer_.size());
        return textBuffer_.c_str();
    });
}

const char16_t* XMLBookImplT::defaultFont(int* fontSize)
{
    return guard(message_, static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        const char16_t* name = readStyles().defaultFont(fontSize);
        message_ = "ok";
        return name;
    });
}

void XMLBookImplT::setDefaultFont(const char16_t* fontName, int fontSize)
{
    guardVoid(message_, [&] {
        styles().setDefaultFont(fontName ? u16view(fontName) : u16view(), fontSize);
        message_ = "ok";
    });
}

bool XMLBookImplT::rgbMode()
{
    return guard(message_, false, [&] {
        const bool on = readStyles().rgbMode();
        message_ = "ok";
        return on;
    });
}

void XMLBookImplT::setRgbMode(bool rgbMode)
{
    guardVoid(message_, [&] {
        readStyles().setRgbMode(rgbMode);
        message_ = "ok";
    });
}

int XMLBookImplT::packColor(int red, int green, int blue)
{
    message_ = "ok";
    return ((red & 255) << 16) | ((green & 255) << 8) | (blue & 255);
}

void XMLBookImplT::unpackColor(int color, int* red, int* green, int* blue)
{
    if (red) *red = (color >> 16) & 255;
    if (green) *green = (color >> 8) & 255;
    if (blue) *blue = color & 255;
    message_ = "ok";
}

double XMLBookImplT::packedDate(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return guard(message_, 0.0, [&] {
        const double v = packCalendarDate(date1904(), year, month, day, hour, min, sec, msec);
        message_ = "ok";
        return v;
    });
}

bool XMLBookImplT::unpackedDate(double value, int* year, int* month, int* day, int* hour, int* min, int* sec,
                                int* msec)
{
    return guard(message_, false, [&] {
        putDateParts(unpackDate(date1904(), value), year, month, day, hour, min, sec, msec);
        message_ = "ok";
        return true;
    });
}

bool XMLBookImplT::refR1C1()
{
    message_ = "ok";
    return refR1C1Mode();
}

void XMLBookImplT::setRefR1C1(bool refR1C1)
{
    guardVoid(message_, [&] {
        root_.get_calcPr()->set_refMode(refR1C1 ? u"R1C1" : u"A1");
        message_ = "ok";
    });
}

bool XMLBookImplT::setLocale(const char* locale)
{
    return guard(message_, false, [&] {
        if (!locale_.set(locale ? locale : "")) throw xlerror("setlocale error");
        message_ = "ok";
        return true;
    });
}

}  // namespace celvo
