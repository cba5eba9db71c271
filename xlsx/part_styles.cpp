#include "xlsx/part_styles.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "celvo/xlerror.h"
#include "xlsx/colours.h"
#include "xlsx/font.h"
#include "xlsx/format.h"
#include "xlsx/part_xml_facts.h"
#include "platform/digit_width.h"
#include "shared/palette.h"

namespace celvo {

namespace {

constexpr int kFirstCustomFormat = 166;
constexpr int kLastCustomFormat = 392;
// The most cell formats a book of the applications holds.
constexpr std::size_t kMaxFormats = 64000;

// Whether an object keeps nothing of other namespaces.
bool keepsNothing(const nimb::c_binding& object)
{
    const nimb::c_kept* k = object.kept();
    return !k || (k->attributes.empty() && k->elements.empty());
}

// A fill of no pattern and no colours.
bool isEmptyFill(const styles::c_CT_Fill& fill)
{
    if (!keepsNothing(fill) || fill.choice.which() != 0 || !fill.choice.object()) return false;
    const auto& p = *static_cast<const styles::c_CT_PatternFill*>(fill.choice.object());
    return keepsNothing(p) && (!p.patternType.present || p.patternType.value == u"none") && !p.fgColor.has() &&
           !p.bgColor.has();
}

// A border of no line and no colour on any side.
bool isEmptyBorder(const styles::c_CT_Border& border)
{
    if (!keepsNothing(border)) return false;
    if ((border.diagonalUp.present && border.diagonalUp.value) ||
        (border.diagonalDown.present && border.diagonalDown.value))
        return false;
    using B = styles::c_CT_Border;
    for (auto side : {&B::left, &B::right, &B::top, &B::bottom, &B::diagonal, &B::vertical, &B::horizontal}) {
        const styles::c_CT_BorderPr* pr = (border.*side).peek();
        if (pr && (!keepsNothing(*pr) || (pr->style.present && pr->style.value != u"none") || pr->color.has()))
            return false;
    }
    return true;
}

void addFontProperty(styles::c_CT_Font& font, double size, const char16_t* name)
{
    if (name) styles::c_CT_Font::get_name(font.append_inner_CT_Font())->set_val(name);
    else styles::c_CT_Font::get_sz(font.append_inner_CT_Font())->set_val(size);
}

}  // namespace

Styles::Styles()
{
    auto& sheet = root_;
    auto* borders = sheet.get_borders();
    auto* border = borders->border.append();
    border->get_left();
    border->get_right();
    border->get_top();
    border->get_bottom();
    border->get_diagonal();
    borders->set_count(1);
    auto* fills = sheet.get_fills();
    fills->fill.append()->get_patternFill()->set_patternType(u"none");
    fills->fill.append()->get_patternFill()->set_patternType(u"gray125");
    fills->set_count(2);
    auto* xfs = sheet.get_cellXfs();
    auto* xf = xfs->xf.append();
    xf->set_numFmtId(0);
    xf->set_fontId(0);
    xf->set_fillId(0);
    xf->set_borderId(0);
    xf->set_xfId(0);
    xfs->set_count(1);
    auto* fonts = sheet.get_fonts();
    auto* font = fonts->font.append();
    addFontProperty(*font, 11, nullptr);
    addFontProperty(*font, 0, u"Calibri");
    fonts->set_count(1);
    auto* styleXfs = sheet.get_cellStyleXfs();
    auto* base = styleXfs->xf.append();
    base->set_numFmtId(0);
    base->set_fontId(0);
    base->set_fillId(0);
    base->set_borderId(0);
    styleXfs->set_count(1);
    auto* cellStyles = sheet.get_cellStyles();
    auto* normal = cellStyles->cellStyle.append();
    normal->set_name(u"Normal");
    normal->set_xfId(0);
    normal->set_builtinId(0);
    cellStyles->set_count(1);
    wrapRecords();
}

Styles::Styles(const char* data, std::size_t size)
{
    load(data, size);
    wrapRecords();
}

Styles::~Styles() = default;

Styles::Draft::Draft() = default;
Styles::Draft::Draft(Draft&&) noexcept = default;
Styles::Draft::~Draft() = default;

void Styles::wrapRecords()
{
    formats_.clear();
    fonts_.clear();
    baseFills_ = root_.fills.peek() ? root_.fills.peek()->fill.size() : 0;
    baseBorders_ = root_.borders.peek() ? root_.borders.peek()->border.size() : 0;
    emptyFill_ = emptyBorder_ = -1;
    if (auto* fonts = root_.fonts.peek()) {
        for (std::size_t i = 0; i < fonts->font.size(); ++i) {
            fonts_.push_back(std::make_unique<XMLFontImplT>(*this, *fonts->font.at(i)));
            fonts_.back()->place = i;
        }
    }
    if (auto* xfs = root_.cellXfs.peek()) {
        for (std::size_t i = 0; i < xfs->xf.size(); ++i) {
            formats_.push_back(std::make_unique<XMLFormatImplT>(*this, *xfs->xf.at(i), false));
            formats_.back()->place = i;
        }
    }
}

XMLFormatImplT* Styles::format(int index) const
{
    if (index < 0 || index >= formatCount()) throw xlerror("index is out of range");
    return formats_[static_cast<std::size_t>(index)].get();
}

XMLFontImplT* Styles::font(int index) const
{
    if (index < 0 || index >= fontCount()) throw xlerror("index is out of range");
    return fonts_[static_cast<std::size_t>(index)].get();
}

XMLFormatImplT* Styles::formatOrNull(std::uint32_t index) const noexcept
{
    return index < formats_.size() ? formats_[index].get() : nullptr;
}

XMLFormatImplT* Styles::defaultFormat()
{
    Draft d = draft();
    const DraftLists lists = draftLists(d);
    if (!lists) return formatOrNull(0);
    // The stylesheet lacks records format 0 rests on. A read made them: the
    // document is kept as it was read and as they leave it, so that a save
    // writes it as it was read while nothing else changed it. Everything is
    // made before the stylesheet takes the records, in a step that cannot
    // fail.
    auto kept = std::make_unique<MadeForRead>();
    writtenBytes(*this, kept->asRead);
    settle(d);
    swapDraftLists(d, lists);
    try {
        writtenBytes(*this, kept->made);
    } catch (...) {
        swapDraftLists(d, lists);
        throw;
    }
    swapDraftLists(d, lists);
    take(d);
    madeForRead_ = std::move(kept);
    return formatOrNull(0);
}

Styles::DraftLists Styles::draftLists(const Draft& d) noexcept
{
    return (d.fonts ? 1u : 0u) | (d.fills ? 2u : 0u) | (d.borders ? 4u : 0u) | (d.styleXfs ? 8u : 0u) |
           (d.xfs ? 16u : 0u);
}

void Styles::swapDraftLists(Draft& d, DraftLists lists) noexcept
{
    const auto swapList = [](auto& holder, auto& list) {
        auto* held = holder.release();
        holder.reset(list.release());
        list.reset(held);
    };
    if (lists & 1u) swapList(root_.fonts, d.fonts);
    if (lists & 2u) swapList(root_.fills, d.fills);
    if (lists & 4u) swapList(root_.borders, d.borders);
    if (lists & 8u) swapList(root_.cellStyleXfs, d.styleXfs);
    if (lists & 16u) swapList(root_.cellXfs, d.xfs);
}

void Styles::serialize(std::string& out)
{
    XmlFile<styles::c_styleSheet>::serialize(out);
    if (madeForRead_ && out == madeForRead_->made) out = madeForRead_->asRead;
}

XMLFontImplT* Styles::fontOrNull(std::uint32_t index) const noexcept
{
    return index < fonts_.size() ? fonts_[index].get() : nullptr;
}

int Styles::formatIndex(const IFormatT* format) const noexcept
{
    // A format of this stylesheet is the one at its place.
    const auto* f = dynamic_cast<const XMLFormatImplT*>(format);
    if (!f || f->place >= formats_.size() || formats_[f->place].get() != f) return -1;
    return static_cast<int>(f->place);
}

int Styles::fontIndex(const IFontT* font) const noexcept
{
    const auto* f = dynamic_cast<const XMLFontImplT*>(font);
    if (!f || f->place >= fonts_.size() || fonts_[f->place].get() != f) return -1;
    return static_cast<int>(f->place);
}

namespace {

// Makes room for `more` items beyond those held, growing the list as pushes
// would (by half again or more), so that as many pushes cannot fail and a
// run of them costs what the pushes cost.
template <class List>
void roomFor(List& list, std::size_t more)
{
    const std::size_t need = list.size() + more;
    if (need <= list.capacity()) return;
    list.reserve(std::max(need, list.size() + std::max<std::size_t>(8, list.size() / 2)));
}

// The records of an empty border: no line on its sides, written out as the
// sides of a new book's border are.
std::unique_ptr<styles::c_CT_Border> emptyBorder()
{
    auto border = std::make_unique<styles::c_CT_Border>();
    border->get_left();
    border->get_right();
    border->get_top();
    border->get_bottom();
    border->get_diagonal();
    return border;
}

// A fill of no pattern, written out as such: a fill without a pattern is
// valid, but not every reader takes it.
std::unique_ptr<styles::c_CT_Fill> emptyFill()
{
    auto fill = std::make_unique<styles::c_CT_Fill>();
    fill->get_patternFill()->set_patternType(u"none");
    return fill;
}

}  // namespace

Styles::Draft Styles::draft()
{
    // A stylesheet from a file may lack the records that every book has:
    // the default font, the two reserved fills, the empty border, the base
    // style and the cell format 0 that unstyled cells use. They come before
    // the first new format or font, so that a new one never takes the
    // place of format 0.
    Draft d;
    const bool noFonts = !root_.fonts.peek() || root_.fonts.peek()->font.size() == 0;
    const bool noFills = !root_.fills.peek() || root_.fills.peek()->fill.size() < 2;
    const bool noBorders = !root_.borders.peek() || root_.borders.peek()->border.size() == 0;
    const bool noStyleXfs = !root_.cellStyleXfs.peek() || root_.cellStyleXfs.peek()->xf.size() == 0;
    const bool noXfs = !root_.cellXfs.peek() || root_.cellXfs.peek()->xf.size() == 0;
    if (!(noFonts || noFills || noBorders || noStyleXfs || noXfs)) return d;
    const Styles base;
    const auto& from = base.root_;
    if (noFonts) d.fonts = std::make_unique<styles::c_CT_Fonts>(*from.fonts.peek());
    if (noFills && (!root_.fills.peek() || root_.fills.peek()->fill.size() == 0))
        d.fills = std::make_unique<styles::c_CT_Fills>(*from.fills.peek());
    if (noBorders) d.borders = std::make_unique<styles::c_CT_Borders>(*from.borders.peek());
    if (noStyleXfs) d.styleXfs = std::make_unique<styles::c_CT_CellStyleXfs>(*from.cellStyleXfs.peek());
    if (noXfs) d.xfs = std::make_unique<styles::c_CT_CellXfs>(*from.cellXfs.peek());
    // There are no font or format objects of the lists replaced: the
    // objects of the others stay as they are.
    if (d.fonts) {
        for (std::size_t i = 0; i < d.fonts->font.size(); ++i) {
            d.baseFonts.push_back(std::make_unique<XMLFontImplT>(*this, *d.fonts->font.at(i)));
            d.baseFonts.back()->place = i;
        }
    }
    if (d.xfs) {
        const auto* fills = d.fills ? d.fills.get() : root_.fills.peek();
        const auto* borders = d.borders ? d.borders.get() : root_.borders.peek();
        for (std::size_t i = 0; i < d.xfs->xf.size(); ++i) {
            styles::c_CT_Xf& xf = *d.xfs->xf.at(i);
            auto* fill = fills && xf.fillId.present ? fills->fill.at(xf.fillId.value) : nullptr;
            auto* border = borders && xf.borderId.present ? borders->border.at(xf.borderId.value) : nullptr;
            d.baseFormats.push_back(std::make_unique<XMLFormatImplT>(*this, xf, fill, false, border, false));
            d.baseFormats.back()->place = i;
        }
    }
    return d;
}

XMLFormatImplT& Styles::draftFormat(Draft& d)
{
    if (formats_.size() + d.baseFormats.size() >= kMaxFormats) throw xlerror("too many formats");
    d.xf = std::make_unique<styles::c_CT_Xf>();
    d.xf->set_numFmtId(0);
    d.xf->set_fontId(0);
    d.xf->set_xfId(0);
    d.fill = emptyFill();
    d.border = emptyBorder();
    d.format = std::make_unique<XMLFormatImplT>(*this, *d.xf, d.fill.get(), true, d.border.get(), true);
    return *d.format;
}

XMLFontImplT& Styles::draftFont(Draft& d)
{
    d.font = std::make_unique<styles::c_CT_Font>();
    d.fontObject = std::make_unique<XMLFontImplT>(*this, *d.font);
    if (d.xf) d.xf->set_fontId(static_cast<unsigned>(fonts_.size() + d.baseFonts.size()));
    return *d.fontObject;
}

namespace {

constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

// The place of the first empty record among the first `base` of a list
// (those no format changes in place), but `skip`; -1 when there is none.
// `known` is a place found before (-1: none).
template <class Items, class IsEmpty>
long long firstEmpty(const Items& items, std::size_t base, long long known, std::size_t skip, IsEmpty isEmpty)
{
    if (known >= 0 && static_cast<std::size_t>(known) < items.size()) return known;
    for (std::size_t i = 0; i < std::min(base, items.size()); ++i)
        if (i != skip && isEmpty(*items.at(i))) return static_cast<long long>(i);
    return -1;
}

// The record a new format's fill or border settles on: its own (`made`),
// which goes at the end of the list, or, when `shared`, the list's empty
// record at `empty`; where the list has none (-1), its own becomes that
// record. The record's id in `id`, whether the format owns it in `own`.
template <class Record, class Items>
Record* settled(std::unique_ptr<Record>& made, const Items& items, bool shared, long long empty, unsigned& id,
                bool& own)
{
    own = !shared;
    if (shared && empty >= 0) {
        made.reset();
        id = static_cast<unsigned>(empty);
        return items.at(static_cast<std::size_t>(empty));
    }
    id = static_cast<unsigned>(items.size());
    return made.get();
}

}  // namespace

void Styles::settle(Draft& d)
{
    // Every list that take() grows is there by now, the stylesheet's own or
    // the draft's.
    auto* fonts = d.fonts ? d.fonts.get() : root_.fonts.peek();
    auto* fills = d.fills ? d.fills.get() : root_.fills.peek();
    auto* borders = d.borders ? d.borders.get() : root_.borders.peek();
    auto* xfs = d.xfs ? d.xfs.get() : root_.cellXfs.peek();
    if (!fonts && d.font) throw xlerror("fonts are not found");
    if (!fills && d.fill) throw xlerror("fills are not found");
    if (!borders && d.border) throw xlerror("borders are not found");
    if (!xfs && d.xf) throw xlerror("cell formats are not found");
    if (d.format) {
        // A format whose fill or border is empty shares the stylesheet's
        // empty record (the first of those read or made with the
        // stylesheet, but the reserved gray125 fill 1), or has its own
        // become that record.
        d.sharedFill = isEmptyFill(*d.fill);
        d.sharedBorder = isEmptyBorder(*d.border);
        long long emptyFill = -1, emptyBorder = -1;
        if (d.sharedFill)
            emptyFill = firstEmpty(fills->fill, d.fills ? fills->fill.size() : baseFills_, d.fills ? -1 : emptyFill_,
                                   1, isEmptyFill);
        if (d.sharedBorder)
            emptyBorder = firstEmpty(borders->border, d.borders ? borders->border.size() : baseBorders_,
                                     d.borders ? -1 : emptyBorder_, kNoPlace, isEmptyBorder);
        unsigned fillId = 0, borderId = 0;
        bool ownFill = false, ownBorder = false;
        auto* fill = settled(d.fill, fills->fill, d.sharedFill, emptyFill, fillId, ownFill);
        auto* border = settled(d.border, borders->border, d.sharedBorder, emptyBorder, borderId, ownBorder);
        d.xf->set_fillId(fillId);
        d.xf->set_borderId(borderId);
        d.format->seat(fill, ownFill, border, ownBorder);
    }
    roomFor(formats_, d.baseFormats.size() + (d.format ? 1 : 0));
    roomFor(fonts_, d.baseFonts.size() + (d.fontObject ? 1 : 0));
    if (d.xf) xfs->xf.make_room(1);
    if (d.font) fonts->font.make_room(1);
    if (d.fill) fills->fill.make_room(1);
    if (d.border) borders->border.make_room(1);
    if (d.numFmt) (d.numFmts ? d.numFmts.get() : root_.numFmts.peek())->numFmt.make_room(1);
}

void Styles::take(Draft& d) noexcept
{
    if (d.fonts) root_.fonts.reset(d.fonts.release());
    if (d.fills) {
        root_.fills.reset(d.fills.release());
        baseFills_ = root_.fills.peek()->fill.size();
        emptyFill_ = -1;
    }
    if (d.borders) {
        root_.borders.reset(d.borders.release());
        baseBorders_ = root_.borders.peek()->border.size();
        emptyBorder_ = -1;
    }
    if (d.styleXfs) root_.cellStyleXfs.reset(d.styleXfs.release());
    if (d.xfs) root_.cellXfs.reset(d.xfs.release());
    for (auto& font : d.baseFonts) fonts_.push_back(std::move(font));
    for (auto& format : d.baseFormats) formats_.push_back(std::move(format));
    if (d.font) {
        auto* fonts = root_.fonts.peek();
        fonts->font.adopt(std::move(d.font));
        fonts->set_count(static_cast<unsigned>(fonts->font.size()));
        d.fontObject->place = fonts_.size();
        fonts_.push_back(std::move(d.fontObject));
    }
    if (d.format) {
        if (d.sharedFill) emptyFill_ = d.xf->fillId.value;
        if (d.sharedBorder) emptyBorder_ = d.xf->borderId.value;
    }
    if (d.fill) {
        auto* fills = root_.fills.peek();
        fills->fill.adopt(std::move(d.fill));
        fills->set_count(static_cast<unsigned>(fills->fill.size()));
    }
    if (d.border) {
        auto* borders = root_.borders.peek();
        borders->border.adopt(std::move(d.border));
        borders->set_count(static_cast<unsigned>(borders->border.size()));
    }
    if (d.numFmts) root_.numFmts.reset(d.numFmts.release());
    if (d.numFmt) {
        auto* numFmts = root_.numFmts.peek();
        numFmts->numFmt.adopt(std::move(d.numFmt));
        numFmts->set_count(static_cast<unsigned>(numFmts->numFmt.size()));
    }
    if (d.xf) {
        auto* xfs = root_.cellXfs.peek();
        xfs->xf.adopt(std::move(d.xf));
        xfs->set_count(static_cast<unsigned>(xfs->xf.size()));
        d.format->place = formats_.size();
        formats_.push_back(std::move(d.format));
    }
}

XMLFormatImplT* Styles::addFormat()
{
    Draft d = draft();
    XMLFormatImplT& format = draftFormat(d);
    settle(d);
    take(d);
    return &format;
}

XMLFontImplT* Styles::addFont()
{
    Draft d = draft();
    XMLFontImplT& font = draftFont(d);
    settle(d);
    take(d);
    return &font;
}

namespace {

// The definition of number format `id` in the list: the last of those of
// that id, as the applications take it where a stylesheet defines an id
// twice; null when it defines none.
const styles::c_CT_NumFmt* definitionOf(const styles::c_CT_NumFmts& list, int id) noexcept
{
    if (id < 0) return nullptr;
    for (std::size_t i = list.numFmt.size(); i-- > 0;) {
        const auto* f = list.numFmt.at(i);
        if (f->numFmtId.present && f->numFmtId.value == static_cast<unsigned>(id)) return f;
    }
    return nullptr;
}

// The code of a number format: one written without it shows General, as
// the applications read it.
u16view codeOf(const styles::c_CT_NumFmt& f) noexcept
{
    const u16string* code = f.formatCode.find();
    return code ? u16view(*code) : u16view(u"General");
}

}  // namespace

const char16_t* Styles::customNumFormat(int id)
{
    const auto* numFmts = root_.numFmts.peek();
    const styles::c_CT_NumFmt* f = numFmts ? definitionOf(*numFmts, id) : nullptr;
    if (!f) return nullptr;
    textBuffer_ = codeOf(*f);
    return textBuffer_.c_str();
}

bool Styles::numFormatText(int id, u16string& text) const
{
    const auto* numFmts = root_.numFmts.peek();
    const styles::c_CT_NumFmt* f = numFmts ? definitionOf(*numFmts, id) : nullptr;
    if (!f) return false;
    text = codeOf(*f);
    return true;
}

int Styles::draftNumFormat(Draft& d, u16view text)
{
    std::vector<bool> taken(kLastCustomFormat + 1, false);
    if (const auto* numFmts = root_.numFmts.peek()) {
        // An id of that text is one whose definition (its last) has it: a
        // definition that a later one of its id replaces shows nothing.
        const std::size_t n = numFmts->numFmt.size();
        std::vector<bool> replaced(n, false);
        std::unordered_set<unsigned> later;
        for (std::size_t i = n; i-- > 0;) {
            const auto* f = numFmts->numFmt.at(i);
            if (f->numFmtId.present) replaced[i] = !later.insert(f->numFmtId.value).second;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const auto* f = numFmts->numFmt.at(i);
            if (codeOf(*f) == text && f->numFmtId.present && !replaced[i])
                return static_cast<int>(f->numFmtId.value);
            if (f->numFmtId.value <= kLastCustomFormat) taken[f->numFmtId.value] = true;
        }
    }
    if (d.numFmt) {
        if (codeOf(*d.numFmt) == text) return static_cast<int>(d.numFmt->numFmtId.value);
        throw xlerror("a draft holds one custom number format");
    }
    for (int id = kFirstCustomFormat; id <= kLastCustomFormat; ++id) {
        if (taken[static_cast<std::size_t>(id)]) continue;
        auto entry = std::make_unique<styles::c_CT_NumFmt>();
        entry->set_numFmtId(static_cast<unsigned>(id));
        entry->set_formatCode(u16string(text));
        if (!root_.numFmts.has()) d.numFmts = std::make_unique<styles::c_CT_NumFmts>();
        d.numFmt = std::move(entry);
        return id;
    }
    throw xlerror("maximum number of custom formats is exceeded");
}

int Styles::addCustomNumFormat(u16view text)
{
    Draft d;
    const int id = draftNumFormat(d, text);
    settle(d);
    take(d);
    return id;
}

const char16_t* Styles::defaultFont(int* size)
{
    int sz = 0;
    textBuffer_.clear();
    const auto* fonts = root_.fonts.peek();
    if (fonts && fonts->font.size() > 0) {
        for (auto& item : fonts->font.at(0)->inner_CT_Font) {
            // (A size or name without its value reads as not given.)
            if (item.which() == 11 && item.object()) {
                if (const double* given = static_cast<styles::c_CT_FontSize*>(item.object())->val.find()) {
                    const double v = *given;
                    sz = std::isfinite(v) && std::fabs(v) < 32768 ? static_cast<int>(static_cast<std::int16_t>(v)) : 0;
                }
            } else if (item.which() == 0 && item.object()) {
                if (const u16string* given = static_cast<styles::c_CT_FontName*>(item.object())->val.find())
                    textBuffer_ = *given;
            }
        }
    }
    if (size) *size = sz;
    return textBuffer_.c_str();
}

double Styles::defaultFontSize() const
{
    const auto* fonts = root_.fonts.peek();
    if (!fonts || fonts->font.size() == 0) return 0;
    for (auto& item : fonts->font.at(0)->inner_CT_Font)
        if (item.which() == 11 && item.object())
            if (const double* given = static_cast<styles::c_CT_FontSize*>(item.object())->val.find()) return *given;
    return 0;
}

void Styles::setDefaultFont(u16view name, int size)
{
    auto* fonts = root_.fonts.peek();
    if (!fonts || fonts->font.size() == 0) throw xlerror("fonts are not found");
    styles::c_CT_Font& font = *fonts->font.at(0);
    bool hasSize = false, hasName = false;
    for (auto& item : font.inner_CT_Font) {
        if (item.which() == 11) {
            styles::c_CT_Font::get_sz(item)->set_val(size);
            hasSize = true;
        } else if (item.which() == 0) {
            styles::c_CT_Font::get_name(item)->set_val(u16string(name));
            hasName = true;
        }
    }
    if (!hasSize) styles::c_CT_Font::get_sz(font.append_inner_CT_Font())->set_val(size);
    if (!hasName) styles::c_CT_Font::get_name(font.append_inner_CT_Font())->set_val(u16string(name));
}

int Styles::digitWidth() const
{
    if (fonts_.empty()) return kFallbackDigitWidth;
    XMLFontImplT& font = *fonts_.front();
    return maxDigitWidth(font.name(), font.size());
}

void Styles::makeColor(int value, styles::c_CT_Color& color) const
{
    color = styles::c_CT_Color();
    if (rgbMode_) {
        color.set_rgb(nimb::c_binary{0xFF, static_cast<unsigned char>((value >> 16) & 255),
                                     static_cast<unsigned char>((value >> 8) & 255),
                                     static_cast<unsigned char>(value & 255)});
    } else {
        color.set_indexed(static_cast<unsigned>(value));
    }
}

namespace {

// A colour made lighter (tint above 0) or darker (below 0) by the share of
// the tint, in hue, lightness and saturation as the applications do.
int tinted(int rgb, double tint)
{
    if (!(tint != 0) || !std::isfinite(tint)) return rgb;
    tint = std::max(-1.0, std::min(1.0, tint));
    HslColor c = hslOf(rgb);
    c.l = tint < 0 ? c.l * (1 + tint) : c.l * (1 - tint) + tint;
    return rgbOf(c);
}

}  // namespace

bool Styles::hasTheme() const
{
    if (themeRead_ == 0) themeRead_ = themeSource_ && themeSource_->themeColors(theme_) ? 1 : -1;
    return themeRead_ > 0;
}

int Styles::resolvedColor(const styles::c_CT_Color& color) const
{
    if (color.auto_.present && color.auto_.value) return -1;
    int rgb = -1;
    if (color.theme.present) {
        if (!hasTheme() || color.theme.value >= theme_.size()) return -1;
        rgb = theme_[color.theme.value];
    } else if (color.rgb.present || color.indexed.present) {
        rgb = namedColorValue(color);
    }
    if (rgb < 0) return -1;
    return color.tint.present ? tinted(rgb, color.tint.value) : rgb;
}

int Styles::colorValue(const styles::c_CT_Color& color) const
{
    return resolved_ && rgbMode_ ? resolvedColor(color) : namedColorValue(color);
}

int Styles::namedColorValue(const styles::c_CT_Color& color) const
{
    if (color.rgb.present) {
        // Four bytes are alpha, red, green and blue; three, as some writers
        // make them, red, green and blue of an opaque colour.
        const nimb::c_binary& b = color.rgb.value;
        if (b.size() != 4 && b.size() != 3) throw xlerror("rgb color is invalid");
        const std::size_t red = b.size() - 3;
        const int rgb = (b[red] << 16) | (b[red + 1] << 8) | b[red + 2];
        if (rgbMode_) return rgb;
        if (b.size() == 4 && b[0] != 0xFF) return -1;
        for (int i = kFirstPaletteIndex; i < kFirstPaletteIndex + static_cast<int>(kPaletteEntries); ++i)
            if (defaultPaletteColor(i) == rgb) return i;
        return -1;
    }
    if (color.indexed.present) {
        const unsigned index = color.indexed.value;
        if (!rgbMode_) return index > 0x7FFFFFFFu ? -1 : static_cast<int>(index);
        return indexedColor(index);
    }
    return -1;
}

int Styles::indexedColor(unsigned index) const
{
    if (const auto* colors = root_.colors.peek()) {
        if (const auto* indexed = colors->indexedColors.peek()) {
            if (index < indexed->rgbColor.size()) {
                const nimb::c_binary& b = indexed->rgbColor.at(index)->rgb.value;
                if (b.size() == 4) return (b[1] << 16) | (b[2] << 8) | b[3];
                if (b.size() == 3) return (b[0] << 16) | (b[1] << 8) | b[2];
                return -1;
            }
        }
    }
    return index > 63 ? -1 : defaultPaletteColor(static_cast<int>(index));
}

bool Styles::copiedColor(const Styles& from, const styles::c_CT_Color& color, styles::c_CT_Color& copy) const
{
    copy = color;
    if (&from == this || (color.auto_.present && color.auto_.value)) return true;
    auto asRgb = [&](int rgb) {
        copy.unset_theme();
        copy.unset_indexed();
        copy.set_rgb(nimb::c_binary{0xFF, static_cast<unsigned char>((rgb >> 16) & 255),
                                    static_cast<unsigned char>((rgb >> 8) & 255), static_cast<unsigned char>(rgb & 255)});
    };
    if (color.theme.present) {
        // A theme colour names the entry of this book's theme, where it
        // gives one.
        const unsigned index = color.theme.value;
        if (hasTheme() && (index >= theme_.size() || theme_[index] != kThemeColorMissing)) return true;
        // The colour the theme of the source gives, its tint applied.
        const int rgb = from.resolvedColor(color);
        if (rgb < 0) return false;
        asRgb(rgb);
        copy.unset_tint();
        return true;
    }
    if (color.indexed.present) {
        const int theirs = from.indexedColor(color.indexed.value);
        // The colour of the source's palette, its tint kept.
        if (theirs >= 0 && theirs != indexedColor(color.indexed.value)) asRgb(theirs);
    }
    return true;
}

styles::c_CT_Fill* Styles::appendFill(const styles::c_CT_Fill* from, unsigned& id)
{
    auto made = from ? std::make_unique<styles::c_CT_Fill>(*from) : emptyFill();
    auto* fills = root_.get_fills();
    fills->fill.make_room(1);
    styles::c_CT_Fill* fill = fills->fill.adopt(std::move(made));
    id = static_cast<unsigned>(fills->fill.size() - 1);
    fills->set_count(static_cast<unsigned>(fills->fill.size()));
    return fill;
}

styles::c_CT_Border* Styles::appendBorder(const styles::c_CT_Border* from, unsigned& id)
{
    auto made = from ? std::make_unique<styles::c_CT_Border>(*from) : emptyBorder();
    auto* borders = root_.get_borders();
    borders->border.make_room(1);
    styles::c_CT_Border* border = borders->border.adopt(std::move(made));
    id = static_cast<unsigned>(borders->border.size() - 1);
    borders->set_count(static_cast<unsigned>(borders->border.size()));
    return border;
}

styles::c_CT_Fill* Styles::fillAt(std::uint32_t id) const noexcept
{
    const auto* fills = root_.fills.peek();
    return fills ? fills->fill.at(id) : nullptr;
}

styles::c_CT_Border* Styles::borderAt(std::uint32_t id) const noexcept
{
    const auto* borders = root_.borders.peek();
    return borders ? borders->border.at(id) : nullptr;
}

}  // namespace celvo
