// Cell formats and fonts: bit fields, value masking, font indexes, XF and
// FONT records.
#include "test_support.h"

#include <functional>
#include <string>
#include <vector>

#include "xls/book.h"
#include "book_test_util.h"

namespace celvo {
namespace {

using test::BookHolder;
using test::Bytes;
using test::cat;
using test::rec;

// A getter/setter pair of the format and the field it must stay inside.
struct FieldCase {
    const char* what;
    std::function<void(IFormatT&, int)> set;
    std::function<int(IFormatT&)> get;
    int width;  // bits
};

std::vector<FieldCase> formatFields()
{
    return {
        {"horizontal alignment", [](IFormatT& f, int v) { f.setHorizontalAlignment(v); },
         [](IFormatT& f) { return f.horizontalAlignment(); }, 3},
        {"vertical alignment", [](IFormatT& f, int v) { f.setVerticalAlignment(v); },
         [](IFormatT& f) { return f.verticalAlignment(); }, 3},
        {"indent", [](IFormatT& f, int v) { f.setIndent(v); }, [](IFormatT& f) { return f.indent(); }, 4},
        {"left border", [](IFormatT& f, int v) { f.setBorderLeft(v); }, [](IFormatT& f) { return f.borderLeft(); }, 4},
        {"right border", [](IFormatT& f, int v) { f.setBorderRight(v); }, [](IFormatT& f) { return f.borderRight(); }, 4},
        {"top border", [](IFormatT& f, int v) { f.setBorderTop(v); }, [](IFormatT& f) { return f.borderTop(); }, 4},
        {"bottom border", [](IFormatT& f, int v) { f.setBorderBottom(v); }, [](IFormatT& f) { return f.borderBottom(); }, 4},
        {"left border colour", [](IFormatT& f, int v) { f.setBorderLeftColor(v); },
         [](IFormatT& f) { return f.borderLeftColor(); }, 7},
        {"right border colour", [](IFormatT& f, int v) { f.setBorderRightColor(v); },
         [](IFormatT& f) { return f.borderRightColor(); }, 7},
        {"top border colour", [](IFormatT& f, int v) { f.setBorderTopColor(v); },
         [](IFormatT& f) { return f.borderTopColor(); }, 7},
        {"bottom border colour", [](IFormatT& f, int v) { f.setBorderBottomColor(v); },
         [](IFormatT& f) { return f.borderBottomColor(); }, 7},
        {"diagonal borders", [](IFormatT& f, int v) { f.setBorderDiagonal(v); },
         [](IFormatT& f) { return f.borderDiagonal(); }, 2},
        {"diagonal style", [](IFormatT& f, int v) { f.setBorderDiagonalStyle(v); },
         [](IFormatT& f) { return f.borderDiagonalStyle(); }, 4},
        {"diagonal colour", [](IFormatT& f, int v) { f.setBorderDiagonalColor(v); },
         [](IFormatT& f) { return f.borderDiagonalColor(); }, 7},
        {"fill pattern", [](IFormatT& f, int v) { f.setFillPattern(v); }, [](IFormatT& f) { return f.fillPattern(); }, 6},
        {"pattern foreground", [](IFormatT& f, int v) { f.setPatternForegroundColor(v); },
         [](IFormatT& f) { return f.patternForegroundColor(); }, 7},
        {"pattern background", [](IFormatT& f, int v) { f.setPatternBackgroundColor(v); },
         [](IFormatT& f) { return f.patternBackgroundColor(); }, 7},
        {"wrap", [](IFormatT& f, int v) { f.setWrapText(v != 0); }, [](IFormatT& f) { return int(f.wrapText()); }, 1},
        {"shrink", [](IFormatT& f, int v) { f.setShrinkToFit(v != 0); }, [](IFormatT& f) { return int(f.shrinkToFit()); }, 1},
        {"locked", [](IFormatT& f, int v) { f.setLocked(v != 0); }, [](IFormatT& f) { return int(f.locked()); }, 1},
        {"hidden", [](IFormatT& f, int v) { f.setHidden(v != 0); }, [](IFormatT& f) { return int(f.hidden()); }, 1},
    };
}

TEST(FormatImpl, EveryFieldKeepsItsValueAndNoValueBleeds)
{
    BookHolder h;
    const auto fields = formatFields();
    // The mask a field of width bits can hold: width 3 gives 7, width 4 gives 15, width 7 gives
    // 127.
    auto maxOf = [](const FieldCase& field) { return field.width >= 16 ? 0xFFFF : (1 << field.width) - 1; };
    // Every other field first at a value of its own that differs from its
    // neighbours' (then at its complement, so that every bit of every
    // neighbour is seen both set and clear): a setter that writes or clears
    // a neighbour's bits changes what the neighbour reads.
    for (const bool complement : {false, true}) {
        // Each field is tested on a fresh format, so what one field's test sets never carries over
        // into the next.
        for (const auto& field : fields) {
            SCOPED_TRACE(std::string(field.what) + (complement ? ", neighbours complemented" : ""));
            FormatImplT f(*h.book);
            std::vector<int> before;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int max = maxOf(fields[i]);
                // One-bit fields alternate 0 and 1 by index; wider fields take 1 + (i*5) % max,
                // always within 1..max. For example, indent (index 2, max 15) gets 1 + 10 = 11, or
                // 4 when complemented; left border colour (index 7, max 127) gets 36, or 91.
                const int value = max == 1 ? int(i % 2) : int(1 + (i * 5) % max);
                fields[i].set(f, complement ? max - value : value);
                // Each reading is recorded right after its own setter runs, so a later setter in
                // this loop that bleeds into an earlier field also shows up as a mismatch in
                // neighboursKept.
                before.push_back(fields[i].get(f));
                EXPECT_EQ(before.back(), complement ? max - value : value) << fields[i].what;
            }
            // Compares every field except the one under test with its recorded value. The what
            // pointers are compared, not the text, which works because both sides come from the
            // same vector.
            auto neighboursKept = [&](const char* after) {
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (fields[i].what == field.what) continue;
                    EXPECT_EQ(fields[i].get(f), before[i]) << "changed: " << fields[i].what << " after " << after;
                }
            };
            const int max = maxOf(field);
            // Boolean fields reach this as 1; their lambdas turn any nonzero value into true, so
            // 0x7FFFFFFF below also reads back 1.
            field.set(f, max);
            EXPECT_EQ(field.get(f), max);
            neighboursKept("the largest value");
            // A value wider than the field is cut to the field.
            field.set(f, 0x7FFFFFFF);
            EXPECT_EQ(field.get(f), max);
            neighboursKept("a value wider than the field");
            field.set(f, 0);
            EXPECT_EQ(field.get(f), 0);
            neighboursKept("zero");
            // Only the neighbours are checked here. Whatever the setter does with the extra bit
            // inside its own field, it must not spill into the next field.
            field.set(f, max + 1);
            neighboursKept("one past the largest value");
        }
    }
}

// The font's fields likewise: each set while the others hold values of
// their own, which must stay.
TEST(FontImpl, EveryFieldKeepsItsValueAndTheOthersTheirs)
{
    struct Field {
        const char* what;
        std::function<void(IFontT&, int)> set;
        std::function<int(IFontT&)> get;
        // The field is set to both values in turn, so each must differ from the other, or a setter
        // that ignores its argument would pass.
        int first, second;  // two values the field takes
    };
    const std::vector<Field> fields = {
        {"size", [](IFontT& f, int v) { f.setSize(v); }, [](IFontT& f) { return f.size(); }, 14, 9},
        {"italic", [](IFontT& f, int v) { f.setItalic(v != 0); }, [](IFontT& f) { return int(f.italic()); }, 1, 0},
        {"strike-out", [](IFontT& f, int v) { f.setStrikeOut(v != 0); }, [](IFontT& f) { return int(f.strikeOut()); },
         0, 1},
        {"colour", [](IFontT& f, int v) { f.setColor(v); }, [](IFontT& f) { return f.color(); }, 10, 53},
        {"bold", [](IFontT& f, int v) { f.setBold(v != 0); }, [](IFontT& f) { return int(f.bold()); }, 1, 0},
        {"script", [](IFontT& f, int v) { f.setScript(v); }, [](IFontT& f) { return f.script(); }, 2, 1},
        {"underline", [](IFontT& f, int v) { f.setUnderline(v); }, [](IFontT& f) { return f.underline(); }, 0x21, 2},
    };
    BookHolder h;
    for (const bool swap : {false, true}) {
        for (const auto& field : fields) {
            SCOPED_TRACE(std::string(field.what) + (swap ? ", the other values" : ""));
            FontImplT f(*h.book);
            // Every field, including the one under test, starts at its first value (its second in
            // the swap round). Then the field under test is driven through both values while the
            // others must keep theirs.
            for (const auto& other : fields) other.set(f, swap ? other.second : other.first);
            for (const int value : {field.first, field.second}) {
                field.set(f, value);
                EXPECT_EQ(field.get(f), value);
                for (const auto& other : fields) {
                    // The what pointers identify the field under test, as in the format test.
                    if (other.what == field.what) continue;
                    EXPECT_EQ(other.get(f), swap ? other.second : other.first) << "changed: " << other.what;
                }
            }
        }
    }
}

TEST(FormatImpl, NumberFormatsTheBookHoldsAreTaken)
{
    BookHolder h;
    // The format is created through the book with no template, as user code would create it; the
    // number-format check needs the book's table of custom formats.
    IFormatT* f = h.book->addFormat(nullptr);
    const int custom = h.book->addCustomNumFormat(u"0.000");
    struct Case {
        int id;
        const char* message;  // null: taken
    };
    // Built-in ids such as 0, 14 and 163, plus the custom id, are taken. Ids in range that the
    // book lacks are "not found"; 65550 and -1 fall outside the id range altogether.
    const std::vector<Case> cases = {
        {0, nullptr}, {14, nullptr}, {163, nullptr}, {custom, nullptr},
        {custom + 1, "custom number format not found"}, {65535, "custom number format not found"},
        {65550, "number format id is out of range"}, {-1, "number format id is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Resetting to 22 before each case makes a refused id visible: the format must still read
        // 22 afterwards.
        f->setNumFormat(22);
        f->setNumFormat(c.id);
        EXPECT_EQ(f->numFormat(), c.message ? 22 : c.id);
        // A successful call also resets the book's message to "ok".
        EXPECT_STREQ(h.book->errorMessage(), c.message ? c.message : "ok");
    }
}

TEST(FormatImpl, DefaultsOfANewFormat)
{
    BookHolder h;
    FormatImplT f(*h.book);
    ByteWriter expected;
    BiffOutput out;
    // A new format writes one 0xE0 record of 20 payload bytes, pinned here byte for byte.
    f.write(out);
    EXPECT_EQ(out.bytes(), rec(0xE0, {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0, 0xFC, 0, 0, 0x40, 0x20, 0, 0x20, 0, 0,
                                      0xC0, 0x20}));
    EXPECT_EQ(f.rotation(), 0);
    // These defaults are the same values that the 18- and 6-byte XF cases below keep for fields
    // the record does not reach.
    EXPECT_EQ(f.verticalAlignment(), 2);
    EXPECT_EQ(f.borderLeftColor(), 64);
    EXPECT_EQ(f.borderBottomColor(), 64);
    EXPECT_EQ(f.borderDiagonalColor(), 0);
    EXPECT_EQ(f.patternForegroundColor(), 64);
    EXPECT_EQ(f.patternBackgroundColor(), 65);
    EXPECT_TRUE(f.locked());
}

TEST(FormatImpl, RotationBordersAndFonts)
{
    BookHolder h;
    BookImplT& book = *h.book;
    IFormatT* f = book.addFormat(nullptr);
    ASSERT_NE(f, nullptr);

    struct RotationCase { int value; bool ok; int stored; };
    // 0 to 180 and 255 are accepted. A refused value leaves the last stored value, which is why
    // 181, -1 and 254 all read 255, the value 255 set just before them.
    for (const RotationCase& c : std::vector<RotationCase>{{0, true, 0}, {90, true, 90}, {180, true, 180},
                                                          {255, true, 255}, {181, false, 255}, {-1, false, 255},
                                                          {254, false, 255}, {45, true, 45}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(f->setRotation(c.value), c.ok);
        EXPECT_EQ(std::string(book.errorMessage()), c.ok ? "ok" : "rotation must be in range 0-180 or 255");
        EXPECT_EQ(f->rotation(), c.stored);
    }

    f->setBorderDiagonalStyle(5);
    // setBorder sets the four sides but not the diagonal style, which stays 5.
    f->setBorder(1);
    EXPECT_EQ(f->borderLeft(), 1);
    EXPECT_EQ(f->borderRight(), 1);
    EXPECT_EQ(f->borderTop(), 1);
    EXPECT_EQ(f->borderBottom(), 1);
    EXPECT_EQ(f->borderDiagonalStyle(), 5);
    // The four side colours become 10 each (sum 40), while the diagonal colour keeps its default
    // 0.
    f->setBorderColor(10);
    EXPECT_EQ(f->borderLeftColor() + f->borderRightColor() + f->borderTopColor() + f->borderBottomColor(), 40);
    EXPECT_EQ(f->borderDiagonalColor(), 0);

    // Font positions 0-3 are indexes 0-3; from position 4 on the index skips 4.
    ASSERT_EQ(book.fontCount(), 5);
    // The cast exposes fontIndex, the stored index, which differs from the position in the book's
    // font list.
    auto* impl = static_cast<FormatImplT*>(f);
    struct FontCase { int position; int index; };
    // Position 4 is stored as index 5, so the index 4 never names a font.
    for (const FontCase& c : std::vector<FontCase>{{0, 0}, {3, 3}, {4, 5}}) {
        SCOPED_TRACE(c.position);
        IFontT* font = book.font(c.position);
        EXPECT_TRUE(f->setFont(font));
        EXPECT_EQ(impl->fontIndex, c.index);
        EXPECT_EQ(f->font(), font);
        EXPECT_STREQ(book.errorMessage(), "ok");
    }
    // Index 4 maps to no position, so font() returns null and sets the error.
    impl->fontIndex = 4;
    EXPECT_EQ(f->font(), nullptr);
    EXPECT_STREQ(book.errorMessage(), "incorrect font");
    impl->fontIndex = 6;  // position 5: beyond the five fonts
    EXPECT_EQ(f->font(), nullptr);
    EXPECT_STREQ(book.errorMessage(), "incorrect font");

    // A font belonging to a different book is refused even though it is a valid font object.
    BookHolder other;
    EXPECT_FALSE(f->setFont(other.book->font(0)));
    EXPECT_STREQ(book.errorMessage(), "specified font not found");
}

TEST(FormatImpl, ReadsXfRecordsOfEveryAcceptedLength)
{
    const Bytes xf20 = {1, 0, 0xA4, 0, 1, 0, 0x2B, 0x5A, 3, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08,
                        0x0A, 0x11};
    struct Case {
        const char* what;
        Bytes data;
        int version;
        std::string expected;  // fields after reading, or the error
    };
    // Flattens the fields that reading fills into one string, so each case compares a single line
    // and a mismatch shows every field at once.
    auto describe = [](FormatImplT& f) {
        return std::to_string(f.fontIndex) + " " + std::to_string(f.numFmt) + " h" +
               std::to_string(f.horizontalAlignment()) + " v" + std::to_string(f.verticalAlignment()) + " w" +
               std::to_string(f.wrapText()) + " r" + std::to_string(f.rotation()) + " fg" +
               std::to_string(f.patternForegroundColor()) + " bg" + std::to_string(f.patternBackgroundColor()) +
               " fill" + std::to_string(f.fillPattern()) + " bb" + std::to_string(f.borderBottom()) + " bl" +
               std::to_string(f.borderLeft()) + " blc" + std::to_string(f.borderLeftColor());
    };
    // Lengths 20, 18 and 6 are accepted, and 21 reads the same as 20. Lengths 16 and 3 are
    // refused. Under version 0x0500 the same 20 bytes are read with a different layout, so the
    // fields read differently.
    const std::vector<Case> cases = {
        {"20 bytes", xf20, 0x0600, "1 164 h3 v2 w1 r90 fg10 bg34 fill2 bb2 bl1 blc51"},
        {"18 bytes: the pattern colours keep their defaults", Bytes(xf20.begin(), xf20.begin() + 18), 0x0600,
         "1 164 h3 v2 w1 r90 fg64 bg65 fill2 bb2 bl1 blc51"},
        {"6 bytes", Bytes(xf20.begin(), xf20.begin() + 6), 0x0600, "1 164 h0 v2 w0 r0 fg64 bg65 fill0 bb0 bl0 blc64"},
        {"16 bytes end inside a field", Bytes(xf20.begin(), xf20.begin() + 16), 0x0600, "error: XF size is incorrect"},
        {"21 bytes: the byte past the fields is left", cat(xf20, Bytes{0}), 0x0600,
         "1 164 h3 v2 w1 r90 fg10 bg34 fill2 bb2 bl1 blc51"},
        {"3 bytes", Bytes{1, 0, 2}, 0x0600, "error: XF size is incorrect"},
        {"BIFF5: stacked orientation, fill and borders",
         Bytes{2, 0, 5, 0, 1, 0, 0x2A, 0x01, 0x0A, 0x11, 0x43, 0x00, 0x08, 0, 0x22, 0}, 0x0500,
         "2 5 h2 v2 w1 r255 fg10 bg34 fill3 bb1 bl1 blc34"},
        {"BIFF5: orientation code 2 and 3", Bytes{0, 0, 0, 0, 0, 0, 0, 0x02}, 0x0500,
         "0 0 h0 v0 w0 r90 fg64 bg65 fill0 bb0 bl0 blc64"},
        {"BIFF5 record of 20 bytes: its 16 bytes of fields are read", xf20, 0x0500,
         "1 164 h3 v2 w1 r90 fg3 bg8 fill17 bb0 bl6 blc85"},
    };
    BookHolder h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty 0xAA record follows the XF record, so peekRecordId can show where reading
        // stopped.
        BiffInput in(cat(rec(0xE0, c.data), rec(0xAA, {})));
        // A fresh format per case makes the defaults visible for fields a short record leaves
        // unset.
        FormatImplT f(*h.book);
        std::string got;
        try {
            RecordCursor r = in.next();
            f.read(r, c.version);
            got = describe(f);
        } catch (const xlerror& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, c.expected);
        // Whether reading succeeds or throws, it must consume exactly the XF record and leave the
        // input at the next one.
        EXPECT_EQ(in.peekRecordId(), 0xAA);
    }
}

TEST(FontImpl, SizesWeightsAndNames)
{
    BookHolder h;
    BookImplT& book = *h.book;
    FontImplT f(book);
    // A new font reads size 10 and the name Arial before anything is set.
    EXPECT_EQ(f.size(), 10);
    EXPECT_STREQ(reinterpret_cast<const char*>(utf16ToUtf8(f.name()).c_str()), "Arial");

    struct SizeCase { int size; int twips; };
    // Heights are capped at 8191 twips and kept at one point at least.
    for (const SizeCase& c : std::vector<SizeCase>{{10, 200}, {500, 8191}, {409, 8180}, {3277, 8191},
                                                  {1, 20}, {0, 20}, {-5, 20}, {2147483647, 8191}}) {
        SCOPED_TRACE(c.size);
        f.setSize(c.size);
        // height is in twips, 20 per point. Size 10 gives 200 and 409 gives 8180; 500 would give
        // 10000 and is capped at 8191. Sizes of 0 or below become 20, and INT_MAX also lands on
        // 8191.
        EXPECT_EQ(f.height, c.twips);
    }
    f.setSize(500);
    // Reading back 8191 twips divides by 20 and drops the fraction: 8191/20 = 409.55, giving 409.
    EXPECT_EQ(f.size(), 409);

    struct WeightCase { int weight; bool bold; };
    // Bold is read from the weight alone: 699 is not bold, 700 is.
    for (const WeightCase& c : std::vector<WeightCase>{{400, false}, {699, false}, {700, true}, {1000, true}}) {
        f.weight = static_cast<std::uint16_t>(c.weight);
        EXPECT_EQ(f.bold(), c.bold) << c.weight;
    }
    f.weight = 600;
    // Clearing bold rewrites the weight to 400 even from 600 and leaves flags at 0.
    f.setBold(false);
    EXPECT_EQ(f.weight, 400);
    EXPECT_EQ(f.flags, 0);
    f.setBold(true);
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.flags, 0x0001) << "bold fonts of the applications' files carry bit 0";

    f.setItalic(true);
    f.setStrikeOut(true);
    // With bold bit 0 already set, italic adds 0x0002 and strike-out 0x0008, giving 0x000B.
    // Clearing italic leaves 0x0009, and clearing bold leaves 0x0008.
    EXPECT_EQ(f.flags, 0x000B);
    f.setItalic(false);
    EXPECT_EQ(f.flags, 0x0009);
    f.setBold(false);
    EXPECT_EQ(f.flags, 0x0008);

    EXPECT_TRUE(f.setName(u"Liberation Sans"));
    EXPECT_EQ(f.nameString(), u"Liberation Sans");
    // 256 characters is one past the limit; the refused call keeps the previous name.
    EXPECT_FALSE(f.setName(u16string(256, u'x').c_str()));
    EXPECT_STREQ(book.errorMessage(), "string is too long");
    EXPECT_EQ(f.nameString(), u"Liberation Sans");
    EXPECT_TRUE(f.setName(u16string(255, u'y').c_str()));
    // A null name is refused with its own message, distinct from the length error.
    EXPECT_FALSE(f.setName(nullptr));
    EXPECT_STREQ(book.errorMessage(), "font name is null");
}

TEST(FontImpl, ReadsFontRecords)
{
    const Bytes fixed = {0x18, 0x01, 0x02, 0, 0x0A, 0, 0xBC, 0x02, 1, 0, 1, 2, 0, 0};
    struct Case {
        const char* what;
        Bytes data;
        int version;
        std::string expected;
    };
    // A name in 16-bit or 8-bit form is chosen by its option byte in version 0x0600, while version
    // 0x0500 has no option byte. A record of 13 bytes, or a name length running past the record's
    // end, is refused.
    const std::vector<Case> cases = {
        {"16-bit name", cat(fixed, Bytes{2, 1, 'T', 0, 0x14, 0x04}), 0x0600, "280 italic1 colour10 bold1 script1 ul1 TД"},
        {"8-bit name", cat(fixed, Bytes{3, 0, 'A', 'r', 0xE9}), 0x0600, "280 italic1 colour10 bold1 script1 ul1 Aré"},
        {"BIFF5 name without option byte", cat(fixed, Bytes{2, 'O', 'k'}), 0x0500, "280 italic1 colour10 bold1 script1 ul1 Ok"},
        {"13 bytes", Bytes(fixed.begin(), fixed.begin() + 13), 0x0600, "error: Font size is incorrect"},
        {"name longer than the record", cat(fixed, Bytes{40, 1, 'T', 0}), 0x0600, "error: Font size is incorrect"},
    };
    BookHolder h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same 0xAA trailer shows that a refused font record is still consumed whole.
        BiffInput in(cat(rec(0x31, c.data), rec(0xAA, {})));
        FontImplT f(*h.book);
        std::string got;
        try {
            RecordCursor r = in.next();
            f.read(r, c.version);
            got = std::to_string(f.height) + " italic" + std::to_string(f.italic()) + " colour" +
                  std::to_string(f.color()) + " bold" + std::to_string(f.bold()) + " script" +
                  std::to_string(f.script()) + " ul" + std::to_string(f.underline()) + " " + utf16ToUtf8(f.nameString());
        } catch (const xlerror& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(in.peekRecordId(), 0xAA);
    }

    // Written back as read.
    BiffInput in(rec(0x31, cat(fixed, Bytes{3, 0, 'A', 'r', 0xE9})));
    // Reading an 8-bit-name record and writing it again must reproduce the input record's bytes
    // exactly, header included.
    FontImplT f(*h.book);
    RecordCursor r = in.next();
    f.read(r, 0x0600);
    BiffOutput out;
    f.write(out);
    EXPECT_EQ(out.bytes(), in.bytes());
}

}  // namespace
}  // namespace celvo
