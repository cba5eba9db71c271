// A block of markup compatibility (mc:AlternateContent) in a list whose
// items the engine counts or reads by place: the block is one item of the
// list, the content of the branch a reader takes (the first Choice whose
// every required prefix names a namespace the binding reads, else the
// Fallback, a block inside that branch taken the same way), so that every
// later item keeps the place readers give it. The block is written back as
// read while its item is as read; an item added after it takes the place
// after it; an item of it that changed is written as itself.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "element_cases.h"
#include "ooxml/dml-spreadsheetDrawing3.h"
#include "ooxml/sml-sharedStringTable.h"
#include "ooxml/sml-styles.h"
#include "ooxml/sml-workbook.h"
#include "test_support.h"

namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";

// A document of one of the bindings, with the list a case looks at.
struct Doc {
    virtual ~Doc() = default;
    virtual nimb::enimb_error read(const std::string& text) = 0;
    virtual std::string write() = 0;
    virtual nimb::c_child_list& list() = 0;
    virtual const char* itemName() const = 0;
    // The items of the list the engine counts, in order (those of a list
    // that also keeps any other element whole leave such elements out).
    virtual std::vector<const nimb::c_binding*> items()
    {
        std::vector<const nimb::c_binding*> out;
        for (std::size_t i = 0; i < list().size(); ++i)
            if (counts(*list().object_at(i))) out.push_back(list().object_at(i));
        return out;
    }
    std::function<bool(const nimb::c_binding&)> counts = [](const nimb::c_binding&) { return true; };
};

template <class Root>
struct DocOf final : Doc {
    DocOf(std::function<nimb::c_child_list&(Root&)> pick, const char* name) : pick_(std::move(pick)), name_(name) {}
    nimb::enimb_error read(const std::string& text) override { return root_.unmarshal(text.data(), text.size()); }
    std::string write() override
    {
        std::string out;
        EXPECT_EQ(root_.marshal(out), nimb::e_no_error);
        return celvo::test::flat(out);
    }
    nimb::c_child_list& list() override { return pick_(root_); }
    const char* itemName() const override { return name_; }

    Root root_;
    std::function<nimb::c_child_list&(Root&)> pick_;
    const char* name_;
};

template <class Root, class Pick>
std::function<std::unique_ptr<Doc>()> doc(Pick pick, const char* name)
{
    return [pick, name] { return std::unique_ptr<Doc>(new DocOf<Root>(pick, name)); };
}

// The anchors of a drawing: its anchor list keeps every other element whole
// as an item, which the engine does not count.
std::function<std::unique_ptr<Doc>()> anchors()
{
    return [] {
        auto* d = new DocOf<drawing::c_wsDr>([](drawing::c_wsDr& r) -> nimb::c_child_list& { return r.anchors; },
                                             "anchor");
        d->counts = [](const nimb::c_binding& item) {
            const auto& anchor = static_cast<const drawing::c_EG_Anchor&>(item);
            return anchor.has_twoCellAnchor() || anchor.has_oneCellAnchor() || anchor.has_absoluteAnchor();
        };
        return std::unique_ptr<Doc>(d);
    };
}

// The markup of item i of the list (of those the engine counts) as a
// document of its own.
std::string itemMarkup(Doc& d, std::size_t i)
{
    std::string out;
    EXPECT_EQ(nimb::marshal_document(*d.items().at(i), d.itemName(), out), nimb::e_no_error);
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A list: the document around its items (the items stand at "@"), and
// three items, each told by a mark its markup holds: the first, the
// Fallback's and the last. The Choice holds the Fallback's item with an
// attribute of the writer's own namespace, as the writer of a real book
// does. `known` is a namespace the list's reader knows.
struct Case {
    const char* what;
    std::function<std::unique_ptr<Doc>()> make;
    std::string around;
    std::string first, fallback, choice, last;
    std::string firstMark, fallbackMark, lastMark;
    std::string known = kMain;
};

std::string block(const Case& c)
{
    return "<mc:AlternateContent xmlns:mc=\"" + kMc + "\"><mc:Choice xmlns:hs=\"urn:writer\" Requires=\"hs\">" +
           c.choice + "</mc:Choice><mc:Fallback>" + c.fallback + "</mc:Fallback></mc:AlternateContent>";
}

std::string document(const Case& c, const std::string& items)
{
    std::string text = c.around;
    text.replace(text.find('@'), 1, items);
    return text;
}

std::vector<Case> cases()
{
    namespace st = styles;
    namespace wb = workbook;
    namespace ss = sharedStringTable;
    const std::string styles = "<styleSheet xmlns=\"" + kMain + "\">";
    auto xf = [](const char* id) {
        return std::string("<xf numFmtId=\"") + id + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
    };
    // An anchor of a picture at x, its picture of id `id`.
    auto anchor = [](const char* x, const char* id, const std::string& more) {
        return std::string("<xdr:absoluteAnchor") + more + "><xdr:pos x=\"" + x +
               "\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + id +
               "\" name=\"p\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill/><xdr:spPr/></xdr:pic><xdr:clientData/>"
               "</xdr:absoluteAnchor>";
    };
    return {
        {"number formats", doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& {
             return r.get_numFmts()->numFmt; }, "numFmt"),
         styles + "<numFmts>@</numFmts></styleSheet>", "<numFmt numFmtId=\"164\" formatCode=\"0.0\"/>",
         "<numFmt numFmtId=\"165\" formatCode=\"0.00\"/>", "<numFmt numFmtId=\"165\" formatCode=\"0.00\" hs:x=\"1\"/>",
         "<numFmt numFmtId=\"166\" formatCode=\"0.000\"/>", "\"164\"", "\"165\"", "\"166\""},
        {"fonts", doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& { return r.get_fonts()->font; },
                                        "font"),
         styles + "<fonts>@</fonts></styleSheet>", "<font><sz val=\"10\"/></font>", "<font><sz val=\"11\"/></font>",
         "<font><sz val=\"11\"/><hs:ratio val=\"100\"/></font>", "<font><sz val=\"12\"/></font>", "\"10\"", "\"11\"",
         "\"12\""},
        {"fills", doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& { return r.get_fills()->fill; },
                                        "fill"),
         styles + "<fills>@</fills></styleSheet>", "<fill><patternFill patternType=\"none\"/></fill>",
         "<fill><patternFill patternType=\"solid\"/></fill>",
         "<fill><patternFill patternType=\"solid\" hs:x=\"1\"/></fill>",
         "<fill><patternFill patternType=\"gray125\"/></fill>", "none", "solid", "gray125"},
        {"borders",
         doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& { return r.get_borders()->border; },
                               "border"),
         styles + "<borders>@</borders></styleSheet>", "<border><left style=\"thin\"/></border>",
         "<border><left style=\"thick\"/></border>", "<border hs:x=\"1\"><left style=\"thick\"/></border>",
         "<border><left style=\"double\"/></border>", "thin", "thick", "double"},
        {"cell style formats",
         doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& { return r.get_cellStyleXfs()->xf; },
                               "xf"),
         styles + "<cellStyleXfs>@</cellStyleXfs></styleSheet>", xf("1"),
         xf("2"), "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" hs:x=\"1\"/>",
         xf("3"), "\"1\"", "\"2\"", "\"3\""},
        {"cell formats",
         doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& { return r.get_cellXfs()->xf; }, "xf"),
         styles + "<cellXfs>@</cellXfs></styleSheet>", xf("1"), xf("2"),
         "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" hs:x=\"1\"><hs:p/></xf>",
         xf("3"), "\"1\"", "\"2\"", "\"3\""},
        {"cell styles",
         doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& {
             return r.get_cellStyles()->cellStyle; }, "cellStyle"),
         styles + "<cellStyles>@</cellStyles></styleSheet>", "<cellStyle name=\"A\" xfId=\"0\"/>",
         "<cellStyle name=\"B\" xfId=\"0\"/>", "<cellStyle name=\"B\" xfId=\"0\" hs:x=\"1\"/>",
         "<cellStyle name=\"C\" xfId=\"0\"/>", "\"A\"", "\"B\"", "\"C\""},
        // (The engine only carries the differential formats: their list is
        // reached as the generic reader reaches it, through the holder's
        // untyped base.)
        {"differential formats",
         doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& {
             return static_cast<st::c_CT_Dxfs*>(r.dxfs.get_object(nimb::create_object<st::c_CT_Dxfs>))->dxf; }, "dxf"),
         styles + "<dxfs>@</dxfs></styleSheet>", "<dxf><font><sz val=\"10\"/></font></dxf>",
         "<dxf><font><sz val=\"11\"/></font></dxf>", "<dxf hs:x=\"1\"><font><sz val=\"11\"/></font></dxf>",
         "<dxf><font><sz val=\"12\"/></font></dxf>", "\"10\"", "\"11\"", "\"12\""},
        {"indexed colours",
         doc<st::c_styleSheet>([](st::c_styleSheet& r) -> nimb::c_child_list& {
             return r.get_colors()->get_indexedColors()->rgbColor; }, "rgbColor"),
         styles + "<colors><indexedColors>@</indexedColors></colors></styleSheet>", "<rgbColor rgb=\"FF000001\"/>",
         "<rgbColor rgb=\"FF000002\"/>", "<rgbColor rgb=\"FF000002\" hs:x=\"1\"/>", "<rgbColor rgb=\"FF000003\"/>",
         "000001", "000002", "000003"},
        {"sheets",
         doc<wb::c_workbook>([](wb::c_workbook& r) -> nimb::c_child_list& { return r.get_sheets()->sheet; }, "sheet"),
         "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>@</sheets></workbook>",
         "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>", "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>",
         "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\" hs:x=\"1\"/>", "<sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\"/>",
         "\"A\"", "\"B\"", "\"C\""},
        {"defined names",
         doc<wb::c_workbook>([](wb::c_workbook& r) -> nimb::c_child_list& {
             return r.get_definedNames()->definedName; }, "definedName"),
         "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets><sheet name=\"S\" sheetId=\"1\" " +
             "r:id=\"rId1\"/></sheets><definedNames>@</definedNames></workbook>",
         "<definedName name=\"A\">1</definedName>", "<definedName name=\"B\">2</definedName>",
         "<definedName name=\"B\" hs:x=\"1\">2</definedName>", "<definedName name=\"C\">3</definedName>", "\"A\"",
         "\"B\"", "\"C\""},
        {"shared strings", doc<ss::c_sst>([](ss::c_sst& r) -> nimb::c_child_list& { return r.si; }, "si"),
         "<sst xmlns=\"" + kMain + "\">@</sst>", "<si><t>A</t></si>", "<si><t>B</t></si>",
         "<si><t>B</t><hs:x/></si>", "<si><t>C</t></si>", ">A<", ">B<", ">C<"},
        {"drawing anchors", anchors(), "<xdr:wsDr xmlns:xdr=\"" + kDrawing + "\">@</xdr:wsDr>", anchor("10", "2", ""),
         anchor("20", "3", ""), anchor("20", "3", " hs:x=\"1\""), anchor("30", "4", ""), "\"10\"", "\"20\"",
         "\"30\"", kDrawing},
    };
}

TEST(AlternateItems, ABlockIsTheItemOfItsTakenBranchInEveryCountedList)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::string items = c.first + block(c) + c.last;
        std::unique_ptr<Doc> d = c.make();
        ASSERT_EQ(d->read(document(c, items)), nimb::e_no_error);
        // Three items: the block's is the Fallback's, the last keeps place 2.
        ASSERT_EQ(d->list().size(), 3u);
        ASSERT_EQ(d->items().size(), 3u);
        EXPECT_NE(itemMarkup(*d, 0).find(c.firstMark), std::string::npos) << itemMarkup(*d, 0);
        EXPECT_NE(itemMarkup(*d, 1).find(c.fallbackMark), std::string::npos) << itemMarkup(*d, 1);
        EXPECT_EQ(itemMarkup(*d, 1).find("urn:writer"), std::string::npos) << "the Choice is not taken";
        EXPECT_NE(itemMarkup(*d, 2).find(c.lastMark), std::string::npos) << itemMarkup(*d, 2);
        // Written back as read.
        const std::string written = d->write();
        EXPECT_NE(written.find(items), std::string::npos) << written;

        // An item added after the block takes the place after it; the block
        // is written once, as read.
        std::unique_ptr<nimb::c_binding> added(d->list().object_at(2)->clone());
        d->list().adopt_object(std::move(added));
        const std::string more = d->write();
        EXPECT_NE(more.find(items + c.last), std::string::npos) << more;
        EXPECT_EQ(occurrences(more, "<mc:AlternateContent"), 1u) << more;

        // Without its item the block goes.
        ASSERT_TRUE(d->list().erase(1));
        const std::string less = d->write();
        EXPECT_NE(less.find(c.first + c.last + c.last), std::string::npos) << less;
        EXPECT_EQ(less.find("AlternateContent"), std::string::npos) << less;
    }
}

// Every form that element content takes, in every counted list: an element
// the format does not define first, between the items, last, or holding an
// item (which is then no item), is passed over and written back where it
// stood; a block with a known Choice, an unknown one, or nested in another
// block's Fallback or known Choice stands for the item of its chosen
// branch; character data, a comment and a processing instruction between
// items are passed over. Each list reads its three items in order, and
// writes back the blocks and the elements it does not define as read.
TEST(AlternateItems, EveryFormOfElementContentInEveryCountedList)
{
    const std::string undefined = "<u:ext xmlns:u=\"urn:u\"><u:inner a=\"1\"/></u:ext>";
    const std::string mc = "<mc:AlternateContent xmlns:mc=\"" + kMc + "\">";
    const std::string end = "</mc:AlternateContent>";
    // A Choice of the namespace the list is read in (a prefix of its own),
    // and one of the writer's own namespace.
    auto known = [&](const Case& c, const std::string& content) {
        return "<mc:Choice xmlns:x=\"" + c.known + "\" Requires=\"x\">" + content + "</mc:Choice>";
    };
    auto unknown = [&](const std::string& content) {
        return "<mc:Choice xmlns:hs=\"urn:writer\" Requires=\"hs\">" + content + "</mc:Choice>";
    };
    auto fallback = [&](const std::string& content) { return "<mc:Fallback>" + content + "</mc:Fallback>"; };
    // The writer's own item in a Fallback.
    auto own = [&](const Case& c) { return "<mc:Fallback xmlns:hs=\"urn:writer\">" + c.choice + "</mc:Fallback>"; };
    struct Form {
        const char* what;
        std::function<std::string(const Case&)> items;
        bool asRead;  // written back as read (else: the three items, in order)
    };
    const Form forms[] = {
        {"an undefined element first", [&](const Case& c) { return undefined + c.first + c.fallback + c.last; }, true},
        {"an undefined element between", [&](const Case& c) { return c.first + undefined + c.fallback + c.last; },
         true},
        {"an undefined element last", [&](const Case& c) { return c.first + c.fallback + c.last + undefined; }, true},
        {"an undefined element holding an item",
         [&](const Case& c) {
             return c.first + "<u:ext xmlns:u=\"urn:u\">" + c.last + "</u:ext>" + c.fallback + c.last;
         },
         true},
        {"a block with a known Choice",
         [&](const Case& c) { return c.first + mc + known(c, c.fallback) + own(c) + end + c.last; }, true},
        {"a block with an unknown Choice", [&](const Case& c) { return c.first + block(c) + c.last; }, true},
        {"a block nested in a Fallback",
         [&](const Case& c) { return c.first + mc + unknown(c.choice) + fallback(block(c)) + end + c.last; }, true},
        {"a block nested in a known Choice",
         [&](const Case& c) { return c.first + mc + known(c, block(c)) + own(c) + end + c.last; }, true},
        {"character data", [&](const Case& c) { return c.first + " x " + c.fallback + " y " + c.last; }, false},
        {"a comment", [&](const Case& c) { return c.first + "<!-- c -->" + c.fallback + c.last; }, false},
        {"a processing instruction", [&](const Case& c) { return c.first + "<?p i?>" + c.fallback + c.last; }, false},
    };
    for (const Case& c : cases()) {
        for (const Form& f : forms) {
            SCOPED_TRACE(std::string(c.what) + ": " + f.what);
            const std::string items = f.items(c);
            std::unique_ptr<Doc> d = c.make();
            ASSERT_EQ(d->read(document(c, items)), nimb::e_no_error);
            ASSERT_EQ(d->items().size(), 3u);
            EXPECT_NE(itemMarkup(*d, 0).find(c.firstMark), std::string::npos) << itemMarkup(*d, 0);
            EXPECT_NE(itemMarkup(*d, 1).find(c.fallbackMark), std::string::npos) << itemMarkup(*d, 1);
            EXPECT_EQ(itemMarkup(*d, 1).find("urn:writer"), std::string::npos) << "the chosen branch's item";
            EXPECT_NE(itemMarkup(*d, 2).find(c.lastMark), std::string::npos) << itemMarkup(*d, 2);
            const std::string written = d->write();
            EXPECT_NE(written.find(f.asRead ? items : c.first + c.fallback + c.last), std::string::npos) << written;
        }
    }
}

// The branch taken: the first Choice whose every prefix names a namespace
// the binding reads, else the Fallback; a block whose taken branch holds
// more items stands for them all (those of a block nested in it among them),
// and an element there that the list does not take is passed over; one
// whose branch is empty stands for no item and is kept where it stood.
TEST(AlternateItems, TheBranchTakenByTheMarkupCompatibilityRules)
{
    const std::string head = "<styleSheet xmlns=\"" + kMain + "\" xmlns:x=\"" + kMain + "\"><numFmts>";
    const std::string tail = "</numFmts></styleSheet>";
    auto fmt = [](const char* id) { return std::string("<numFmt numFmtId=\"") + id + "\" formatCode=\"0\"/>"; };
    struct Branch {
        const char* what;
        std::string block;
        std::vector<std::string> ids;  // the numFmtIds of the items, in order
    };
    const std::string mc = "<mc:AlternateContent xmlns:mc=\"" + kMc + "\">";
    const Branch branches[] = {
        {"a Choice of the main namespace", mc + "<mc:Choice Requires=\"x\">" + fmt("2") +
             "</mc:Choice><mc:Fallback>" + fmt("3") + "</mc:Fallback></mc:AlternateContent>", {"1", "2", "9"}},
        {"a Choice of both namespaces, one unknown", mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"x w\">" +
             fmt("2") + "</mc:Choice><mc:Fallback>" + fmt("3") + "</mc:Fallback></mc:AlternateContent>",
         {"1", "3", "9"}},
        {"a Choice of both namespaces, the unknown one first", mc +
             "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w x\">" + fmt("2") + "</mc:Choice><mc:Fallback>" + fmt("3") +
             "</mc:Fallback></mc:AlternateContent>", {"1", "3", "9"}},
        {"the first of two Choices that can be taken", mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">" +
             fmt("2") + "</mc:Choice><mc:Choice Requires=\"x\">" + fmt("4") + "</mc:Choice><mc:Choice Requires=\"x\">" +
             fmt("5") + "</mc:Choice><mc:Fallback>" + fmt("3") + "</mc:Fallback></mc:AlternateContent>",
         {"1", "4", "9"}},
        {"a Fallback of two items", mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">" + fmt("2") +
             "</mc:Choice><mc:Fallback>" + fmt("3") + "<!-- c --> " + fmt("4") + "</mc:Fallback></mc:AlternateContent>",
         {"1", "3", "4", "9"}},
        {"an empty Fallback", mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">" + fmt("2") +
             "</mc:Choice><mc:Fallback/></mc:AlternateContent>", {"1", "9"}},
        {"no Fallback", mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">" + fmt("2") +
             "</mc:Choice></mc:AlternateContent>", {"1", "9"}},
        {"a Fallback holding an element the list does not take, passed over", mc +
             "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">" + fmt("2") + "</mc:Choice><mc:Fallback>" + fmt("3") +
             "<font/></mc:Fallback></mc:AlternateContent>", {"1", "3", "9"}},
        {"a block nested in the Fallback", mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">" + fmt("2") +
             "</mc:Choice><mc:Fallback>" + mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">" + fmt("4") +
             "</mc:Choice><mc:Fallback>" + fmt("3") + "</mc:Fallback></mc:AlternateContent>" + fmt("5") +
             "</mc:Fallback></mc:AlternateContent>", {"1", "3", "5", "9"}},
    };
    for (const Branch& b : branches) {
        SCOPED_TRACE(b.what);
        const std::string text = head + fmt("1") + b.block + fmt("9") + tail;
        styles::c_styleSheet root;
        ASSERT_EQ(root.unmarshal(text.data(), text.size()), nimb::e_no_error);
        const auto& list = root.numFmts.peek()->numFmt;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < list.size(); ++i) ids.push_back(std::to_string(list.at(i)->numFmtId.value));
        EXPECT_EQ(ids, b.ids);
        std::string out;
        ASSERT_EQ(root.marshal(out), nimb::e_no_error);
        EXPECT_NE(celvo::test::flat(out).find(fmt("1") + b.block + fmt("9")), std::string::npos) << out;
    }
}

// An item of a block that changed is written as itself, in the block's
// place; its neighbours of the same block go as themselves too. A value the
// taken branch holds is checked as any item's: one outside an acted-on
// type fails the read.
TEST(AlternateItems, AChangedItemIsWrittenAsItselfAndABadOneFails)
{
    const std::string mc = "<mc:AlternateContent xmlns:mc=\"" + kMc + "\">";
    const std::string text = "<styleSheet xmlns=\"" + kMain + "\"><cellXfs>" + mc +
                             "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\"><xf numFmtId=\"2\" w:a=\"1\"/></mc:Choice>"
                             "<mc:Fallback><xf numFmtId=\"2\"/><xf numFmtId=\"3\"/></mc:Fallback>"
                             "</mc:AlternateContent><xf numFmtId=\"4\"/></cellXfs></styleSheet>";
    styles::c_styleSheet root;
    ASSERT_EQ(root.unmarshal(text.data(), text.size()), nimb::e_no_error);
    auto& xfs = root.cellXfs.peek()->xf;
    ASSERT_EQ(xfs.size(), 3u);
    xfs.at(1)->set_numFmtId(7);
    std::string out;
    ASSERT_EQ(root.marshal(out), nimb::e_no_error);
    EXPECT_NE(celvo::test::flat(out).find("<cellXfs><xf numFmtId=\"2\"/><xf numFmtId=\"7\"/><xf numFmtId=\"4\"/></cellXfs>"),
              std::string::npos)
        << out;

    const std::string bad = "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>" + mc +
                            "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\"><sheet name=\"A\" sheetId=\"1\" r:id=\"a\"/>"
                            "</mc:Choice><mc:Fallback><sheet name=\"A\" sheetId=\"1\" r:id=\"a\" state=\"gone\"/>"
                            "</mc:Fallback></mc:AlternateContent></sheets></workbook>";
    workbook::c_workbook book;
    nimb::c_error_record error;
    EXPECT_EQ(book.unmarshal(bad.data(), bad.size(), &error), nimb::e_not_an_enumeration);
    EXPECT_EQ(error.item, "@state");
}

}  // namespace
