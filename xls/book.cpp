// A new .xls book with its default styles, and its end.
#include "xls/book.h"

#include <memory>
#include <utility>

#include "xls/sheet.h"

namespace celvo {

BookImplT::BookImplT()
{
    // (The locale is the environment's until the book is given another:
    // it is looked up only when a narrow text is converted.)
    initDefaultStyles();
    message_ = "ok";
}

BookImplT::BookImplT(ForLoad) { message_ = "ok"; }

BookImplT::~BookImplT() = default;

void BookImplT::release() { delete this; }

const char* BookImplT::errorMessage() { return message_.c_str(); }

bool BookImplT::reserveMessage(int size) { return celvo::reserveMessage(message_, size); }

void BookImplT::addWarning(const char* warning) { celvo::addWarning(message_, warning); }

void BookImplT::initDefaultStyles()
{
    struct XfRow { std::uint16_t font, numFmt; int protection; int align; int used; };
    // -1: the format's default.
    static const XfRow kXfs[21] = {
        {0, 0, -1, 0x20, 0x00}, {1, 0, -1, -1, -1}, {1, 0, -1, -1, -1}, {2, 0, -1, -1, -1},
        {2, 0, -1, -1, -1},     {0, 0, -1, -1, -1}, {0, 0, -1, -1, -1}, {0, 0, -1, -1, -1},
        {0, 0, -1, -1, -1},     {0, 0, -1, -1, -1}, {0, 0, -1, -1, -1}, {0, 0, -1, -1, -1},
        {0, 0, -1, -1, -1},     {0, 0, -1, -1, -1}, {0, 0, -1, -1, -1}, {0, 0, 0x0001, 0x20, 0x00},
        {1, 44, -1, 0x20, 0xF8}, {1, 42, -1, 0x20, 0xF8}, {1, 9, -1, 0x20, 0xF8},
        {1, 43, -1, 0x20, 0xF8}, {1, 41, -1, 0x00, 0x00},
    };
    globals_.formats.clear();
    for (const XfRow& row : kXfs) {
        auto f = std::make_unique<FormatImplT>(*this);
        f->fontIndex = row.font;
        f->numFmt = row.numFmt;
        if (row.protection >= 0) f->protection = static_cast<std::uint16_t>(row.protection);
        // The alignment byte is the low byte of the alignment word, the
        // attribute-used byte its high byte.
        if (row.align >= 0) f->align = (f->align & ~0xFFu) | static_cast<std::uint32_t>(row.align);
        if (row.used >= 0)
            f->align = (f->align & 0x00FFFFFFu) | (static_cast<std::uint32_t>(row.used) << 24);
        f->place = globals_.formats.size();
        globals_.formats.push_back(std::move(f));
    }
    // The currency and accounting formats are built in, but their text
    // depends on the locale, so the applications write them in every file
    // and readers take a cell of such an id as General without its record.
    // A new book writes the en-US texts in the order the applications do.
    struct NumFormatRow { std::uint16_t id; const char16_t* text; };
    static const NumFormatRow kNumFormats[8] = {
        {5, u"\"$\"#,##0_);\\(\"$\"#,##0\\)"},
        {6, u"\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
        {7, u"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
        {8, u"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
        {42, u"_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
        {41, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
        {44, u"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
        {43, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    };
    globals_.numFormats.clear();
    for (const NumFormatRow& row : kNumFormats) {
        NumFormat f;
        f.pool = pool_.get();
        f.ifmt = row.id;
        // (The texts are the table's own: a new book copies none.)
        f.text.refer(row.text);
        globals_.numFormats.push_back(std::move(f));
    }
    globals_.fonts.clear();
    for (int i = 0; i < 5; ++i) {
        globals_.fonts.push_back(std::make_unique<FontImplT>(*this));
        globals_.fonts.back()->place = globals_.fonts.size() - 1;
    }

    struct StyleRow { std::uint16_t ixfe; std::uint8_t id; };
    static const StyleRow kStyles[6] = {{0x8010, 4}, {0x8011, 7}, {0x8000, 0}, {0x8012, 5}, {0x8013, 3}, {0x8014, 6}};
    globals_.styles.clear();
    for (const StyleRow& row : kStyles) {
        Style s;
        s.ixfe = row.ixfe;
        s.istyBuiltIn = row.id;
        s.iLevel = 0xFF;
        globals_.styles.push_back(s);
    }
    rgbMode_ = false;
}

int BookImplT::biffVersion() { return globals_.bof.version; }

}  // namespace celvo
