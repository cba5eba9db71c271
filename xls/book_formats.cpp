// The book's formats, fonts, number formats, colours, dates, reference mode
// and locale.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "xls/book.h"
#include "shared/dates.h"
#include "xls/sheet.h"

namespace celvo {

namespace {
constexpr int kFirstCustomFormat = 164;
constexpr int kLastCustomFormat = 392;
}  // namespace

// ---- formats and fonts ----------------------------------------------------

int BookImplT::formatCount()
{
    message_ = "ok";
    return static_cast<int>(globals_.formats.size());
}

int BookImplT::fontCount()
{
    message_ = "ok";
    return static_cast<int>(globals_.fonts.size());
}

IFormatT* BookImplT::format(int index)
{
    return guard(message_, static_cast<IFormatT*>(nullptr), [&]() -> IFormatT* {
        if (index < 0 || static_cast<std::size_t>(index) >= globals_.formats.size())
            throw xlerror("index is out of range");
        return globals_.formats[static_cast<std::size_t>(index)].get();
    });
}

IFontT* BookImplT::font(int index)
{
    return guard(message_, static_cast<IFontT*>(nullptr), [&]() -> IFontT* {
        if (index < 0 || static_cast<std::size_t>(index) >= globals_.fonts.size())
            throw xlerror("index is out of range");
        return globals_.fonts[static_cast<std::size_t>(index)].get();
    });
}

namespace {

// The font colour, border colour and pattern colours that a format leaves
// automatic.
constexpr int kAutomaticFontColor = 0x7FFF;
constexpr int kAutomaticBorderColor = 64;
constexpr int kAutomaticPatternForeground = 64;
constexpr int kAutomaticPatternBackground = 65;

// Makes room for one more item, growing the list as a push would (by half
// again or more), so that the push after it cannot fail and a run of them
// costs what the pushes cost.
template <class T>
void roomForOne(std::vector<T>& list)
{
    if (list.size() < list.capacity()) return;
    list.reserve(list.size() + std::max<std::size_t>(8, list.size() / 2));
}

}  // namespace

int BookImplT::copiedColor(int value, int automatic, ColorModeSource* rgbSource,
                           PaletteColorSource* paletteSource) const
{
    if (rgbSource) return value < 0 ? automatic : palette_.nearestIndex(value);
    if (!paletteSource) return value;
    const int rgb = paletteSource->shownColor(value);
    if (rgb < 0) return value;
    return palette_.colorOf(value) == rgb ? value : palette_.nearestIndex(rgb);
}

std::unique_ptr<FontImplT> BookImplT::copiedFont(IFontT& from)
{
    // A font of a .xlsx book hands its colour over as an RGB value, and a
    // font of a .xls book tells the colour of its palette index: either
    // takes the entry of this book's palette that shows that colour.
    auto* rgbSource = dynamic_cast<ColorModeSource*>(&from);
    const ResolvedColorScope resolved(rgbSource);
    auto f = std::make_unique<FontImplT>(*this);
    // The size as the source keeps it (8.25 points stays 165 twips).
    if (auto* sized = dynamic_cast<FontSizeSource*>(&from)) f->setPointSize(sized->pointSize());
    else f->setSize(from.size());
    f->setItalic(from.italic());
    f->setStrikeOut(from.strikeOut());
    f->setColor(copiedColor(from.color(), kAutomaticFontColor, rgbSource, dynamic_cast<PaletteColorSource*>(&from)));
    f->setBold(from.bold());
    f->setScript(from.script());
    f->setUnderline(from.underline());
    if (const char16_t* name = from.name()) {
        const u16string copy(name);
        if (copy.size() > 0xFF) throw xlerror("string is too long");
        f->faceName.assign(copy, *pool_);
    }
    return f;
}

void BookImplT::takeFont(std::unique_ptr<FontImplT> font) noexcept
{
    // The room was reserved before: the push cannot fail.
    font->place = globals_.fonts.size();
    globals_.fonts.push_back(std::move(font));
}

IFontT* BookImplT::addFont(IFontT* initFont)
{
    return guard(message_, static_cast<IFontT*>(nullptr), [&]() -> IFontT* {
        std::unique_ptr<FontImplT> f = initFont ? copiedFont(*initFont) : std::make_unique<FontImplT>(*this);
        roomForOne(globals_.fonts);
        takeFont(std::move(f));
        message_ = "ok";
        return globals_.fonts.back().get();
    });
}

IFormatT* BookImplT::addFormat(IFormatT* initFormat)
{
    return guard(message_, static_cast<IFormatT*>(nullptr), [&]() -> IFormatT* {
        if (globals_.formats.size() >= kMaxCellFormats) throw xlerror("too many formats");
        // Everything that may fail is made aside first; the book takes the
        // font, the number format and the format only when all of them are
        // whole, so that a failure leaves the book as it was.
        auto f = std::make_unique<FormatImplT>(*this);
        f->protection = 0x0001;  // a locked cell XF with parent style 0
        std::unique_ptr<FontImplT> font;
        NumFormat numFormat;
        bool newNumFormat = false;
        if (initFormat) {
            if (IFontT* srcFont = initFormat->font()) font = copiedFont(*srcFont);
            f->numFmt = static_cast<std::uint16_t>(copiedNumFormat(*initFormat, numFormat, newNumFormat));
            // A format of a .xlsx book hands its colours over as RGB values,
            // and a format of a .xls book tells the colours of its palette
            // indexes: each takes the entry of this book's palette that
            // shows that colour.
            auto* rgbSource = dynamic_cast<ColorModeSource*>(initFormat);
            auto* paletteSource = dynamic_cast<PaletteColorSource*>(initFormat);
            const ResolvedColorScope resolved(rgbSource);
            auto color = [&](int value, int automatic) {
                return copiedColor(value, automatic, rgbSource, paletteSource);
            };
            f->setHorizontalAlignment(initFormat->horizontalAlignment());
            f->setVerticalAlignment(initFormat->verticalAlignment());
            f->setWrapText(initFormat->wrapText());
            f->setRotation(initFormat->rotation());
            f->setIndent(initFormat->indent());
            f->setShrinkToFit(initFormat->shrinkToFit());
            f->setBorderLeft(initFormat->borderLeft());
            f->setBorderRight(initFormat->borderRight());
            f->setBorderTop(initFormat->borderTop());
            f->setBorderBottom(initFormat->borderBottom());
            f->setBorderLeftColor(color(initFormat->borderLeftColor(), kAutomaticBorderColor));
            f->setBorderRightColor(color(initFormat->borderRightColor(), kAutomaticBorderColor));
            f->setBorderTopColor(color(initFormat->borderTopColor(), kAutomaticBorderColor));
            f->setBorderBottomColor(color(initFormat->borderBottomColor(), kAutomaticBorderColor));
            f->setBorderDiagonal(initFormat->borderDiagonal());
            f->setBorderDiagonalStyle(initFormat->borderDiagonalStyle());
            f->setBorderDiagonalColor(color(initFormat->borderDiagonalColor(), kAutomaticBorderColor));
            f->setFillPattern(initFormat->fillPattern());
            f->setPatternForegroundColor(color(initFormat->patternForegroundColor(), kAutomaticPatternForeground));
            f->setPatternBackgroundColor(color(initFormat->patternBackgroundColor(), kAutomaticPatternBackground));
            f->setLocked(initFormat->locked());
            f->setHidden(initFormat->hidden());
        }
        roomForOne(globals_.fonts);
        roomForOne(globals_.numFormats);
        roomForOne(globals_.formats);
        // Nothing below allocates.
        if (font) {
            const std::size_t p = globals_.fonts.size();
            f->fontIndex = static_cast<std::uint16_t>(p < 4 ? p : p + 1);
            takeFont(std::move(font));
        }
        if (newNumFormat) globals_.numFormats.push_back(std::move(numFormat));
        f->place = globals_.formats.size();
        globals_.formats.push_back(std::move(f));
        message_ = "ok";
        return globals_.formats.back().get();
    });
}

int BookImplT::copiedNumFormat(IFormatT& from, NumFormat& made, bool& isNew)
{
    isNew = false;
    const int id = from.numFormat();
    // A format of this book keeps its id.
    auto* own = dynamic_cast<FormatImplT*>(&from);
    if (own && &own->book() == this) return id;
    // A number format that the source book defines travels by its text,
    // whatever its id: an equal one of this book is taken, else a new id.
    // Only a built-in one travels as its id.
    auto* source = dynamic_cast<NumFormatTextSource*>(&from);
    u16string text;
    if (source && source->customNumFormatText(text)) return customNumFormatFor(text, made, isNew);
    return id >= kFirstCustomFormat ? 0 : id;
}

const NumFormat* BookImplT::numFormatOf(int id) const noexcept
{
    const std::vector<NumFormat>& list = globals_.numFormats;
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i].ifmt == id) return &list[i];
    return nullptr;
}

int BookImplT::customNumFormatFor(u16view text, NumFormat& made, bool& isNew)
{
    // The format keeps the text in one record: longer texts are refused.
    if (text.size() > 255) throw xlerror("string is too long");
    // An id of that text is one whose definition (its last record) has it: a
    // record that a later one of its index replaces shows nothing.
    const std::vector<NumFormat>& list = globals_.numFormats;
    std::vector<bool> replaced(list.size(), false);
    std::unordered_set<std::uint16_t> later;
    for (std::size_t i = list.size(); i-- > 0;) replaced[i] = !later.insert(list[i].ifmt).second;
    std::vector<bool> taken(kLastCustomFormat + 1, false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const NumFormat& f = list[i];
        if (!replaced[i] && (f.text.text ? f.text.view() == text : text.empty())) return static_cast<int>(f.ifmt);
        if (f.ifmt <= kLastCustomFormat) taken[f.ifmt] = true;
    }
    for (int id = kFirstCustomFormat; id <= kLastCustomFormat; ++id) {
        if (!taken[static_cast<std::size_t>(id)]) {
            made.ifmt = static_cast<std::uint16_t>(id);
            // The whole text: one copied from a loaded book may hold NULs.
            made.text.assign(text, *pool_);
            isNew = true;
            return id;
        }
    }
    throw xlerror("maximum number of custom formats is exceeded");
}

// ---- number formats -------------------------------------------------------

int BookImplT::addCustomNumFormat(const char16_t* customNumFormat)
{
    return addCustomNumFormatSized(customNumFormat, -1);
}

int BookImplT::addCustomNumFormatSized(const char16_t* customNumFormat, int length)
{
    return guard(message_, 0, [&] {
        // The whole text: a NUL unit is a character of it like any other.
        const u16view text = length < 0 || !customNumFormat ? u16(customNumFormat)
                                                            : u16view(customNumFormat, static_cast<std::size_t>(length));
        NumFormat made;
        bool isNew = false;
        const int id = customNumFormatFor(text, made, isNew);
        if (isNew) globals_.numFormats.push_back(std::move(made));
        return id;
    });
}

const char16_t* BookImplT::customNumFormat(int fmt) { return customNumFormatSized(fmt, nullptr); }

const char16_t* BookImplT::customNumFormatSized(int fmt, int* length)
{
    if (length) *length = 0;
    return guard(message_, static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        const NumFormat* f = numFormatOf(fmt);
        if (!f) throw xlerror("custom number format not found");
        if (!f->text.text) return nullptr;
        // A text read from a file may hold NUL units: its count tells them
        // from the terminator.
        textBuffer_ = f->text.view();
        if (length) *length = static_cast<int>(textBuffer_.size());
        return textBuffer_.c_str();
    });
}

// ---- dates ----------------------------------------------------------------

double BookImplT::packedDate(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return guard(message_, 0.0,
                 [&] { return packCalendarDate(date1904(), year, month, day, hour, min, sec, msec); });
}

bool BookImplT::unpackedDate(double value, int* year, int* month, int* day, int* hour, int* min, int* sec,
                             int* msec)
{
    return guard(message_, false, [&] {
        putDateParts(unpackDate(date1904(), value), year, month, day, hour, min, sec, msec);
        return true;
    });
}

// ---- colours, modes, locale -----------------------------------------------

int BookImplT::packColor(int red, int green, int blue)
{
    return guard(message_, 0, [&] {
        paletteChanged_ = true;
        return palette_.allocColor(red, green, blue);
    });
}

void BookImplT::unpackColor(int color, int* red, int* green, int* blue)
{
    guardVoid(message_, [&] { palette_.unpackColor(color, red, green, blue); });
}

bool BookImplT::rgbMode()
{
    message_ = "ok";
    return rgbMode_;
}

void BookImplT::setRgbMode(bool rgbMode)
{
    rgbMode_ = rgbMode;
    message_ = "ok";
}

bool BookImplT::setLocale(const char* locale)
{
    return guard(message_, false, [&] {
        if (!locale_.set(locale ? locale : "")) throw xlerror("setlocale error");
        return true;
    });
}

const char16_t* BookImplT::defaultFont(int* fontSize)
{
    return guard(message_, static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        if (globals_.fonts.empty()) throw xlerror("fonts is empty");
        FontImplT& f = *globals_.fonts.front();
        if (fontSize) *fontSize = f.size();
        if (!f.faceName.text) return nullptr;
        textBuffer_ = f.faceName.view();
        return textBuffer_.c_str();
    });
}

void BookImplT::setDefaultFont(const char16_t* fontName, int fontSize)
{
    guardVoid(message_, [&] {
        if (globals_.fonts.empty()) throw xlerror("fonts is empty");
        FontImplT& f = *globals_.fonts.front();
        if (!f.setName(fontName)) throw xlerror(message_);
        f.setSize(fontSize);
        message_ = "ok";
    });
}

bool BookImplT::refR1C1()
{
    message_ = "ok";
    if (sheets_.empty()) return r1c1_;
    return sheets_.back()->r1c1();
}

void BookImplT::setRefR1C1(bool refR1C1)
{
    message_ = "ok";
    for (auto& s : sheets_) s->setR1C1(refR1C1);
    r1c1_ = refR1C1;
}

}  // namespace celvo
