// The .xlsx book: a new book, its sheet list, loading and saving packages.
#include "test_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "xlsx/zip_package.h"
#include "ooxml/sml-workbook.h"
#include "xlsx/book.h"
#include "celvo/IBookT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "xlsx/package_types.h"
#include "xlsx/part_content_types.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_shared_strings.h"
#include "xlsx/sheet.h"

namespace celvo {
namespace {

std::string u8(u16view s) { return utf16ToUtf8(s); }

// A book released at the end of the scope.
struct Book {
    XMLBookImplT* b = new XMLBookImplT();
    ~Book() { b->release(); }
    XMLBookImplT* operator->() const { return b; }
    std::string message() const { return b->errorMessage(); }
};

std::vector<u16string> partNames(XMLBookImplT& book)
{
    std::vector<u16string> names;
    for (const auto& e : book.parts()) names.push_back(e.first);
    return names;
}

std::string sheetName(ISheetT* s) { return s && s->name() ? u8(s->name()) : "(none)"; }

// The names of the book's sheets in tab order.
std::string sheetNames(XMLBookImplT& book)
{
    std::string out;
    for (int i = 0; i < book.sheetCount(); ++i) out += (i ? "," : "") + sheetName(book.sheetAt(i));
    return out;
}

// A book of sheets named by the letters of `names`.
void addSheets(XMLBookImplT& book, const std::string& names)
{
    for (char c : names) ASSERT_NE(book.addSheet(widenAscii(std::string(1, c)).c_str(), nullptr), nullptr);
}

// ---- packages made by hand -------------------------------------------------

const char* kTypes = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
const char* kWorkbookRelsStart = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char* kSheetXml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";

std::string rel(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kR + type + "\" Target=\"" + target + "\"/>";
}

std::string override(const std::string& part, const std::string& type)
{
    return "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
}

const std::string kWs = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const std::string kWb = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

std::string workbookXml(const std::vector<std::string>& names, const std::string& extra = "")
{
    std::string x = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    for (std::size_t i = 0; i < names.size(); ++i)
        x += "<sheet name=\"" + names[i] + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" +
             std::to_string(i + 1) + "\"/>";
    return x + "</sheets>" + extra + "</workbook>";
}

using Entries = std::vector<ZipEntry>;

ZipEntry entry(const char16_t* name, const std::string& data)
{
    return {name, std::vector<std::uint8_t>(data.begin(), data.end())};
}

// A package of sheets "One", "Two", "Three" with extra entries, extra
// content types, workbook relationships and workbook content.
Entries threeSheets(const std::string& moreTypes = "", const std::string& moreRels = "",
                    const std::string& workbookExtra = "")
{
    std::string types = kTypes + override("/xl/workbook.xml", kWb);
    for (int i = 1; i <= 3; ++i) types += override("/xl/worksheets/sheet" + std::to_string(i) + ".xml", kWs);
    types += moreTypes + "</Types>";
    std::string wbRels = kWorkbookRelsStart;
    for (int i = 1; i <= 3; ++i)
        wbRels += rel("rId" + std::to_string(i), "worksheet", "worksheets/sheet" + std::to_string(i) + ".xml");
    wbRels += moreRels + "</Relationships>";
    return {
        entry(u"[Content_Types].xml", types),
        entry(u"_rels/.rels", std::string(kWorkbookRelsStart) + rel("rId1", "officeDocument", "xl/workbook.xml") +
                                  "</Relationships>"),
        entry(u"xl/workbook.xml", workbookXml({"One", "Two", "Three"}, workbookExtra)),
        entry(u"xl/_rels/workbook.xml.rels", wbRels),
        entry(u"xl/worksheets/sheet1.xml", kSheetXml),
        entry(u"xl/worksheets/sheet2.xml", kSheetXml),
        entry(u"xl/worksheets/sheet3.xml", kSheetXml),
    };
}

bool loadEntries(XMLBookImplT& book, const Entries& entries)
{
    const std::vector<std::uint8_t> bytes = writeZipPackage(entries);
    return book.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// The entries of the book saved to memory.
Entries saved(XMLBookImplT& book)
{
    const char* data = nullptr;
    unsigned size = 0;
    if (!book.saveToMemory(&data, &size)) {
        ADD_FAILURE() << "saveToMemory: " << book.errorMessage();
        return {};
    }
    return readZipPackage(reinterpret_cast<const std::uint8_t*>(data), size);
}

std::vector<std::string> names(const Entries& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(u8(e.name));
    return out;
}

std::string text(const Entries& entries, const char16_t* name)
{
    for (const auto& e : entries)
        if (e.name == name) return std::string(e.data.begin(), e.data.end());
    return "(missing)";
}

// ---- a new book and its sheet list -------------------------------------------

TEST(XlsxBook, NewBookHoldsFourParts)
{
    Book book;
    EXPECT_EQ(book.message(), "ok");
    EXPECT_EQ(partNames(*book.b), (std::vector<u16string>{u"/[Content_Types].xml", u"/_rels/.rels",
                                                          u"/xl/_rels/workbook.xml.rels", u"/xl/workbook.xml"}));
    EXPECT_EQ(book->sheetCount(), 0);
    EXPECT_EQ(book->activeSheetNumber(), 0);
    // A workbook needs a sheet before it can be saved.
    const char* data = nullptr;
    unsigned size = 0;
    EXPECT_FALSE(book->saveToMemory(&data, &size));
    EXPECT_EQ(book.message(), "a workbook without sheets can't be saved");
    EXPECT_EQ(book->biffVersion(), 0);
}

TEST(XlsxBook, ThreeSheetsGetTheirPartsIdsAndPlaces)
{
    Book book;
    addSheets(*book.b, "ABC");
    EXPECT_EQ(book.message(), "ok");
    EXPECT_EQ(book->activeSheetNumber(), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const workbook::c_CT_Sheet* e = book->sheetEntry(i);
        EXPECT_EQ(e->sheetId.value, static_cast<unsigned>(i + 1));
        EXPECT_EQ(e->id.value, u"rId" + widenAscii(std::to_string(i + 1)));
        EXPECT_EQ(book->sheetPartName(i), u"/xl/worksheets/sheet" + widenAscii(std::to_string(i + 1)) + u".xml");
        EXPECT_EQ(book->contentTypes().contentType(book->sheetPartName(i)), packagetype::kWorksheet);
        EXPECT_EQ(book->sheet(i), book->sheetAt(i));
        EXPECT_EQ(book->sheetAt(i)->sheetNumber(), i);
    }
    EXPECT_EQ(book->workbookRels().targetById(u"rId2"), u"worksheets/sheet2.xml");
    const Entries out = saved(*book.b);
    EXPECT_EQ(names(out), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                                     "xl/workbook.xml", "xl/worksheets/sheet1.xml",
                                                     "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"}));
}

TEST(XlsxBook, NamesAndPlacesAreChecked)
{
    Book book;
    addSheets(*book.b, "AB");
    struct Case {
        int index;
        u16string name;
        std::string message;
        bool made;
    };
    const u16string forty = u"Quarterly figures of the north-east region";
    const std::vector<Case> cases = {
        {0, u"a", "book already contains such sheet name", false},
        {3, u"C", "index is out of range", false},
        {-1, u"C", "index is out of range", false},
        {0, u"", "sheet name can't be empty", false},
        {2, forty, "warning: sheet's name is cut to 31 characters", true},
        {3, u"SHEET1", "ok", true},
        {4, u"Sheet1", "book already contains such sheet name", false},
        {4, u16string(31, u'x'), "ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.name));
        const int before = book->sheetCount();
        ISheetT* s = book->insertSheet(c.index, c.name.c_str(), nullptr);
        EXPECT_EQ(book.message(), c.message);
        EXPECT_EQ(s != nullptr, c.made);
        EXPECT_EQ(book->sheetCount(), before + (c.made ? 1 : 0));
    }
    EXPECT_EQ(sheetName(book->sheetAt(2)), u8(forty.substr(0, 31)));
    EXPECT_EQ(book->sheet(9), nullptr);
    EXPECT_EQ(book.message(), "index is out of range");
    book->setActiveSheetNumber(5);
    EXPECT_EQ(book.message(), "index is out of range");
    EXPECT_EQ(book->activeSheetNumber(), 0);
}

TEST(XlsxBook, InsertKeepsTheActiveSheet)
{
    // {place of the new sheet, active place after}: the active sheet was
    // at place 2 of three.
    for (const auto& [at, active] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 2}}) {
        Book book;
        addSheets(*book.b, "ABC");
        book->setActiveSheetNumber(2);
        ASSERT_NE(book->insertSheet(at, u"New", nullptr), nullptr);
        EXPECT_EQ(book->activeSheetNumber(), active) << at;
        EXPECT_EQ(sheetName(book->sheetAt(book->activeSheetNumber())), "C") << at;
    }
}

TEST(XlsxBook, DeleteKeepsTheActiveSheetOnItsSheet)
{
    struct Case {
        int active, deleted;
        std::string left;
        int activeAfter;
    };
    const std::vector<Case> cases = {
        {2, 2, "A,B", 1},  // the last sheet went: the one before it
        {2, 0, "B,C", 1},  // an earlier sheet went: still C
        {0, 1, "A,C", 0},
        {1, 0, "B,C", 0},
        {1, 1, "A,C", 1},  // the active sheet went: the one in its place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.active) + " " + std::to_string(c.deleted));
        Book book;
        addSheets(*book.b, "ABC");
        book->setActiveSheetNumber(c.active);
        EXPECT_TRUE(book->deleteSheet(c.deleted));
        EXPECT_EQ(book.message(), "ok");
        EXPECT_EQ(sheetNames(*book.b), c.left);
        EXPECT_EQ(book->activeSheetNumber(), c.activeAfter);
    }
    Book one;
    addSheets(*one.b, "A");
    EXPECT_FALSE(one->deleteSheet(0));
    EXPECT_EQ(one.message(), "can't remove the last sheet in workbook");
    EXPECT_FALSE(one->deleteSheet(1));
    EXPECT_EQ(one.message(), "index is out of range");
}

// The sheets whose first view has its tab selected, by name.
std::string selectedTabs(XMLBookImplT& book)
{
    std::string out;
    for (int i = 0; i < book.sheetCount(); ++i) {
        const sheet::c_CT_SheetViews* views = book.sheetAt(i)->root().sheetViews.peek();
        const sheet::c_CT_SheetView* first = views && !views->sheetView.empty() ? views->sheetView.at(0) : nullptr;
        const std::string_view selected = first ? nimb::c_carried_storage::text(first->tabSelected) : "";
        if (selected == "1" || selected == "true")
            out += (out.empty() ? "" : ",") + sheetName(book.sheetAt(i));
    }
    return out;
}

// The active sheet's tab is the one selected, whatever selected others
// before: a package read with several (into a book that had its own active
// sheet), a copy of the selected sheet.
TEST(XlsxBook, OnlyTheActiveSheetsTabIsSelected)
{
    // A package whose sheets A and C both have selected tabs.
    std::string package;
    {
        Book made;
        addSheets(*made.b, "ABCD");
        for (int i : {0, 2}) {
            sheet::c_CT_SheetView* view = made->sheetAt(i)->root().get_sheetViews()->sheetView.get(0);
            view->set_workbookViewId(0);
            view->set_tabSelected(true);
        }
        const char* data = nullptr;
        unsigned size = 0;
        ASSERT_TRUE(made->saveToMemory(&data, &size)) << made.message();
        package.assign(data, size);
    }
    Book book;
    addSheets(*book.b, "XY");
    book->setActiveSheetNumber(1);
    EXPECT_EQ(selectedTabs(*book.b), "Y");
    ASSERT_TRUE(book->loadFromMemory(package.data(), static_cast<unsigned>(package.size()))) << book.message();
    EXPECT_EQ(selectedTabs(*book.b), "A,C") << "as read";
    book->setActiveSheetNumber(1);
    EXPECT_EQ(selectedTabs(*book.b), "B");
    book->setActiveSheetNumber(3);
    EXPECT_EQ(selectedTabs(*book.b), "D");
    // A copy of the selected sheet comes with its selected tab, until the
    // active sheet changes.
    ASSERT_NE(book->addSheet(u"Copy", book->sheetAt(3)), nullptr) << book.message();
    EXPECT_EQ(selectedTabs(*book.b), "D,Copy");
    book->setActiveSheetNumber(0);
    EXPECT_EQ(selectedTabs(*book.b), "A");
    // The active sheet deleted, the one in its place takes the selection.
    EXPECT_TRUE(book->deleteSheet(0));
    EXPECT_EQ(selectedTabs(*book.b), "B");
    book->setActiveSheetNumber(2);
    EXPECT_EQ(selectedTabs(*book.b), "D");
}

TEST(XlsxBook, SheetsStayBoundToTheirEntries)
{
    Book book;
    addSheets(*book.b, "ABC");
    ISheetT* a = book->sheet(0);
    ISheetT* c = book->sheet(2);
    ASSERT_NE(book->insertSheet(0, u"Z", nullptr), nullptr);
    EXPECT_EQ(sheetName(a), "A");
    EXPECT_EQ(sheetName(c), "C");
    EXPECT_TRUE(book->deleteSheet(2));  // B
    EXPECT_EQ(sheetName(a), "A");
    EXPECT_EQ(sheetName(c), "C");
    EXPECT_EQ(sheetNames(*book.b), "Z,A,C");
    EXPECT_FALSE(book->parts().contains(u"/xl/worksheets/sheet2.xml"));
    EXPECT_EQ(book->workbookRels().size(), 3u);
    // The next sheet takes the number after the highest one left.
    ASSERT_NE(book->addSheet(u"D", nullptr), nullptr);
    EXPECT_EQ(book->sheetPartName(3), u"/xl/worksheets/sheet5.xml");
    EXPECT_EQ(book->sheetEntry(3)->sheetId.value, 5u);
}

// The book keeps the sheets' names, the highest number of a worksheet part
// and the highest sheetId for the sheets it adds; after the list changes
// (a sheet deleted, inserted, renamed, another package loaded), a name is
// taken or free as the list says, and a new sheet takes the part name, the
// sheetId and the relationship Id that follow what the list holds.
TEST(XlsxBook, NewSheetsFollowWhatTheListHolds)
{
    enum class Op { Add, Delete, Rename, Load };
    struct Step {
        Op op;
        int sheet;  // the place inserted at, deleted or renamed
        const char16_t* name;
        const char* message;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // The sheets in tab order, and the part, sheetId and relationship Id
        // of the last one.
        std::string sheets;
        const char16_t* lastPart;
        unsigned lastSheetId;
        const char16_t* lastRelId;
    };
    // Each case starts from the package of sheets One, Two and Three
    // (sheet1.xml to sheet3.xml, sheetId 1 to 3, rId1 to rId3).
    const std::vector<Case> cases = {
        {"the last sheet deleted",
         {{Op::Delete, 2, nullptr, "ok"}, {Op::Add, 2, u"New", "ok"}},
         "One,Two,New", u"/xl/worksheets/sheet3.xml", 3, u"rId3"},
        {"the sheet added last deleted",
         {{Op::Add, 3, u"Four", "ok"}, {Op::Delete, 3, nullptr, "ok"}, {Op::Add, 3, u"New", "ok"}},
         "One,Two,Three,New", u"/xl/worksheets/sheet4.xml", 4, u"rId4"},
        {"a middle sheet deleted and its name taken again",
         {{Op::Delete, 1, nullptr, "ok"}, {Op::Add, 2, u"TWO", "ok"}},
         "One,Three,TWO", u"/xl/worksheets/sheet4.xml", 4, u"rId4"},
        {"sheets inserted before others",
         {{Op::Add, 0, u"Zero", "ok"}, {Op::Add, 1, u"zero", "book already contains such sheet name"},
          {Op::Add, 4, u"New", "ok"}},
         "Zero,One,Two,Three,New", u"/xl/worksheets/sheet5.xml", 5, u"rId5"},
        {"a sheet renamed",
         {{Op::Rename, 1, u"Deux", "ok"}, {Op::Add, 3, u"deux", "book already contains such sheet name"},
          {Op::Add, 3, u"two", "ok"}},
         "One,Deux,Three,two", u"/xl/worksheets/sheet4.xml", 4, u"rId4"},
        {"another package loaded over a book of its own sheets",
         {{Op::Load, 0, nullptr, "ok"}, {Op::Add, 3, u"one", "book already contains such sheet name"},
          {Op::Add, 3, u"A", "ok"}},
         "One,Two,Three,A", u"/xl/worksheets/sheet4.xml", 4, u"rId4"},
    };
    const Entries package = threeSheets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        if (c.steps.front().op == Op::Load) {
            addSheets(*book.b, "ABCDEF");
            ASSERT_TRUE(book->deleteSheet(5)) << book.message();
        }
        ASSERT_TRUE(loadEntries(*book.b, package)) << book.message();
        if (c.steps.front().op != Op::Load) {
            // What the book keeps is made before the list changes.
            EXPECT_EQ(book->insertSheet(0, u"one", nullptr), nullptr);
        }
        for (const Step& step : c.steps) {
            switch (step.op) {
            case Op::Add:
                book->insertSheet(step.sheet, step.name, nullptr);
                break;
            case Op::Delete:
                book->deleteSheet(step.sheet);
                break;
            case Op::Rename:
                book->sheet(step.sheet)->setName(step.name);
                break;
            case Op::Load:
                break;
            }
            EXPECT_EQ(book.message(), step.message);
        }
        EXPECT_EQ(sheetNames(*book.b), c.sheets);
        const int last = book->sheetCount() - 1;
        EXPECT_EQ(u8(book->sheetPartName(last)), u8(c.lastPart));
        EXPECT_EQ(book->sheetEntry(last)->sheetId.value, c.lastSheetId);
        EXPECT_EQ(u8(book->sheetEntry(last)->id.value), u8(c.lastRelId));
    }
}

// A sheet added takes the sheetId after the highest of the list, and where
// that is the largest there is, the lowest from 1 that no sheet has (other
// readers key custom views, pivot caches and external links on it).
TEST(XlsxBook, NewSheetsTakeSheetIdsNoSheetHas)
{
    struct Case {
        std::vector<unsigned> ids;  // of the sheets One, Two and Three
        int deleted;                // the sheet deleted first, or -1
        std::vector<unsigned> added;
    };
    const unsigned kMax = 4294967295u;
    const std::vector<Case> cases = {
        {{1, 2, 3}, -1, {4, 5}},
        {{7, 2, 3}, -1, {8, 9}},
        {{kMax, 1, 2}, -1, {3, 4}},
        {{kMax, kMax, 1}, -1, {2, 3}},
        {{2, kMax, 3}, -1, {1, 4}},
        {{0, kMax, 1}, -1, {2, 3}},
        {{kMax - 1, 1, 2}, -1, {kMax, 3}},
        {{1, kMax, 5}, 1, {6, 7}},
        {{1, 2, kMax}, 0, {1, 3}},
    };
    for (const Case& c : cases) {
        std::string ids;
        for (unsigned id : c.ids) ids += std::to_string(id) + " ";
        SCOPED_TRACE("sheetIds " + ids + "deleted " + std::to_string(c.deleted));
        Entries package = threeSheets();
        for (ZipEntry& e : package) {
            if (e.name != u"xl/workbook.xml") continue;
            std::string x(e.data.begin(), e.data.end());
            for (std::size_t i = 0; i < 3; ++i) {
                const std::string old = "sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1);
                x.replace(x.find(old), old.size(),
                          "sheetId=\"" + std::to_string(c.ids[i]) + "\" r:id=\"rId" + std::to_string(i + 1));
            }
            e.data.assign(x.begin(), x.end());
        }
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, package)) << book.message();
        if (c.deleted >= 0) {
            ASSERT_TRUE(book->deleteSheet(c.deleted)) << book.message();
        }
        std::vector<unsigned> added;
        for (const char16_t* name : {u"Four", u"Five"}) {
            ASSERT_NE(book->addSheet(name, nullptr), nullptr) << book.message();
            added.push_back(book->sheetEntry(book->sheetCount() - 1)->sheetId.value);
        }
        EXPECT_EQ(added, c.added);
    }
}

TEST(XlsxBook, CopiesComeOnlyFromThisBook)
{
    Book book, other;
    addSheets(*book.b, "A");
    addSheets(*other.b, "B");
    EXPECT_EQ(book->addSheet(u"C", other->sheet(0)), nullptr);
    EXPECT_EQ(book.message(), "initSheet belongs to another book");
    IBookT* xls = createXlsBook();
    ASSERT_NE(xls, nullptr);
    ISheetT* xlsSheet = xls->addSheet(u"X", nullptr);
    EXPECT_EQ(book->addSheet(u"C", xlsSheet), nullptr);
    EXPECT_EQ(book.message(), "initSheet belongs to another book");
    xls->release();
    EXPECT_EQ(book->sheetCount(), 1);
    ISheetT* copy = book->addSheet(u"C", book->sheet(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(sheetNames(*book.b), "A,C");
}

TEST(XlsxBook, CopiedSheetTakesItsOwnDependentParts)
{
    const std::string drawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
    const std::string chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
    const std::string tableType = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
    Entries in = threeSheets(override("/xl/drawings/drawing1.xml", drawingType) +
                             override("/xl/charts/chart1.xml", chartType) + override("/xl/tables/table1.xml", tableType) +
                             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                             "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>");
    in.push_back(entry(u"xl/worksheets/_rels/sheet1.xml.rels",
                       std::string(kWorkbookRelsStart) + rel("rId1", "drawing", "../drawings/drawing1.xml") +
                           rel("rId2", "printerSettings", "../printerSettings/printerSettings1.bin") +
                           "<Relationship Id=\"rId3\" Type=\"" + kR + "hyperlink\" Target=\"http://example.com/\" "
                           "TargetMode=\"External\"/></Relationships>"));
    in.push_back(entry(u"xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"d\"/>"));
    in.push_back(entry(u"xl/drawings/_rels/drawing1.xml.rels",
                       std::string(kWorkbookRelsStart) + rel("rId1", "image", "../media/image1.png") +
                           rel("rId2", "chart", "/xl/charts/chart1.xml") + "</Relationships>"));
    in.push_back(entry(u"xl/charts/chart1.xml", "<c:chartSpace xmlns:c=\"c\"/>"));
    in.push_back(entry(u"xl/media/image1.png", "\x89PNG"));
    in.push_back(entry(u"xl/printerSettings/printerSettings1.bin", "printer"));
    in.push_back(entry(u"xl/worksheets/_rels/sheet2.xml.rels",
                       std::string(kWorkbookRelsStart) + rel("rId1", "table", "../tables/table1.xml") + "</Relationships>"));
    in.push_back(entry(u"xl/tables/table1.xml", "<table/>"));
    Book book;
    ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
    const std::size_t parts = book->parts().size();

    // A table has a name of its own in the workbook: its sheet is not copied.
    EXPECT_EQ(book->addSheet(u"Copy of Two", book->sheet(1)), nullptr);
    EXPECT_EQ(book.message(), "a sheet with tables, pivot tables, slicers or threaded comments can't be copied");
    EXPECT_EQ(book->parts().size(), parts);
    EXPECT_EQ(book->sheetCount(), 3);
    EXPECT_EQ(book->workbookRels().size(), 3u);

    ISheetT* copy = book->insertSheet(1, u"Copy of One", book->sheet(0));
    ASSERT_NE(copy, nullptr) << book.message();
    EXPECT_EQ(sheetNames(*book.b), "One,Copy of One,Two,Three");
    const Entries out = saved(*book.b);
    // Drawing, chart and printer settings are copied; the picture is shared.
    EXPECT_EQ(text(out, u"xl/drawings/drawing2.xml"), "<xdr:wsDr xmlns:xdr=\"d\"/>");
    EXPECT_EQ(text(out, u"xl/charts/chart2.xml"), "<c:chartSpace xmlns:c=\"c\"/>");
    EXPECT_EQ(text(out, u"xl/printerSettings/printerSettings2.bin"), "printer");
    EXPECT_EQ(text(out, u"xl/media/image2.png"), "(missing)");
    EXPECT_EQ(book->contentTypes().contentType(u"/xl/drawings/drawing2.xml"), utf8ToUtf16(drawingType));
    EXPECT_EQ(book->contentTypes().contentType(u"/xl/charts/chart2.xml"), utf8ToUtf16(chartType));
    const u16string copyPart = book->sheetPartName(1);
    EXPECT_EQ(copyPart, u"/xl/worksheets/sheet4.xml");
    const Relationships* rels = book->relationshipsOf(copyPart);
    ASSERT_NE(rels, nullptr);
    ASSERT_EQ(rels->size(), 3u);
    EXPECT_EQ(rels->targetById(u"rId1"), u"../drawings/drawing2.xml");
    EXPECT_EQ(rels->targetById(u"rId2"), u"../printerSettings/printerSettings2.bin");
    EXPECT_EQ(rels->targetById(u"rId3"), u"http://example.com/");
    const Relationships* drawingRels = book->relationshipsOf(u"/xl/drawings/drawing2.xml");
    ASSERT_NE(drawingRels, nullptr);
    EXPECT_EQ(drawingRels->targetById(u"rId1"), u"../media/image1.png");
    EXPECT_EQ(drawingRels->targetById(u"rId2"), u"../charts/chart2.xml");
    // The original's parts are as they were.
    EXPECT_EQ(book->relationshipsOf(u"/xl/drawings/drawing1.xml")->targetById(u"rId2"), u"/xl/charts/chart1.xml");
}

// A deleted sheet takes the parts only it reached (a drawing, its chart
// when nothing else names it, printer settings); a part another sheet or
// the workbook relates stays, and so does every part the book rests on,
// whatever the deleted sheet's relationships call it.
TEST(XlsxBook, DeletedSheetTakesThePartsOnlyItUsed)
{
    const std::string drawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
    const std::string chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
    const std::string stylesType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
    Entries in = threeSheets(override("/xl/drawings/drawing1.xml", drawingType) +
                                 override("/xl/charts/chart1.xml", chartType) +
                                 override("/xl/charts/chart2.xml", chartType) + override("/xl/styles.xml", stylesType) +
                                 "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-"
                                 "officedocument.spreadsheetml.printerSettings\"/>",
                             rel("rId9", "styles", "styles.xml") + rel("rId8", "custom", "custom1.bin"));
    // Three: a drawing with two charts, printer settings of its own, and
    // relationships to the styles, sheet One, the workbook and a part the
    // workbook relates.
    in.push_back(entry(u"xl/worksheets/_rels/sheet3.xml.rels",
                       std::string(kWorkbookRelsStart) + rel("rId1", "drawing", "../drawings/drawing1.xml") +
                           rel("rId2", "printerSettings", "../printerSettings/printerSettings2.bin") +
                           rel("rId3", "printerSettings", "../styles.xml") + rel("rId4", "drawing", "sheet1.xml") +
                           rel("rId5", "chart", "/xl/workbook.xml") + rel("rId6", "image", "../custom1.bin") +
                           "</Relationships>"));
    in.push_back(entry(u"xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"d\"/>"));
    in.push_back(entry(u"xl/drawings/_rels/drawing1.xml.rels",
                       std::string(kWorkbookRelsStart) + rel("rId1", "chart", "../charts/chart1.xml") +
                           rel("rId2", "chart", "../charts/chart2.xml") + "</Relationships>"));
    in.push_back(entry(u"xl/charts/chart1.xml", "<c:chartSpace xmlns:c=\"c\"/>"));
    in.push_back(entry(u"xl/charts/chart2.xml", "<c:chartSpace xmlns:c=\"c\"/>"));
    // One names chart 2 and printer settings 1 too.
    in.push_back(entry(u"xl/worksheets/_rels/sheet1.xml.rels",
                       std::string(kWorkbookRelsStart) + rel("rId1", "chart", "../charts/chart2.xml") +
                           rel("rId2", "printerSettings", "../printerSettings/printerSettings1.bin") +
                           "</Relationships>"));
    in.push_back(entry(u"xl/printerSettings/printerSettings1.bin", "printer 1"));
    in.push_back(entry(u"xl/printerSettings/printerSettings2.bin", "printer 2"));
    in.push_back(entry(u"xl/custom1.bin", "custom"));
    in.push_back(entry(u"xl/styles.xml",
                       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"));
    Book book;
    ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
    ASSERT_TRUE(book->deleteSheet(2)) << book.message();
    EXPECT_EQ(sheetNames(*book.b), "One,Two");
    for (const char16_t* gone : {u"/xl/worksheets/sheet3.xml", u"/xl/worksheets/_rels/sheet3.xml.rels",
                                 u"/xl/drawings/drawing1.xml", u"/xl/drawings/_rels/drawing1.xml.rels",
                                 u"/xl/charts/chart1.xml", u"/xl/printerSettings/printerSettings2.bin"}) {
        EXPECT_FALSE(book->parts().contains(gone)) << u8(gone);
        EXPECT_FALSE(book->contentTypes().hasOverride(gone)) << u8(gone);
    }
    for (const char16_t* kept : {u"/xl/charts/chart2.xml", u"/xl/printerSettings/printerSettings1.bin",
                                 u"/xl/styles.xml", u"/xl/worksheets/sheet1.xml", u"/xl/worksheets/sheet2.xml",
                                 u"/xl/workbook.xml", u"/xl/custom1.bin", u"/xl/_rels/workbook.xml.rels"})
        EXPECT_TRUE(book->parts().contains(kept)) << u8(kept);
    EXPECT_NE(book->stylesPart(), nullptr);
    // One deleted: what it alone named goes now.
    ASSERT_TRUE(book->deleteSheet(0)) << book.message();
    for (const char16_t* gone : {u"/xl/charts/chart2.xml", u"/xl/printerSettings/printerSettings1.bin"})
        EXPECT_FALSE(book->parts().contains(gone)) << u8(gone);
    const Entries out = saved(*book.b);
    EXPECT_EQ(names(out), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                                    "xl/custom1.bin", "xl/styles.xml", "xl/workbook.xml",
                                                    "xl/worksheets/sheet2.xml"}));
}

// The parts a part's relationships reach, and theirs in turn, by name.
std::set<u16string> reachedFrom(XMLBookImplT& book, const u16string& part)
{
    std::set<u16string> seen;
    std::vector<u16string> work{part};
    while (!work.empty()) {
        const u16string source = work.back();
        work.pop_back();
        const Relationships* rels = book.relationshipsOf(source);
        for (std::size_t i = 0; rels && i < rels->size(); ++i) {
            const u16string name = resolveTarget(source, rels->at(i).Target.value);
            if (seen.insert(name).second) work.push_back(name);
        }
    }
    return seen;
}

// A part the deleted sheet reached stays when a part that stays reaches it,
// however far down the chain (a drawing another sheet shows, with its chart
// and the chart's own parts); what only the deleted sheet reached goes,
// down to the end of the chain. A copy of the sheet, made first, has its
// own copy of the whole chain, and keeps it.
TEST(XlsxBook, DeletedSheetLeavesWhatPartsThatStayReach)
{
    const std::string drawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
    const std::string chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
    const std::string colorsType = "application/vnd.ms-office.chartcolorstyle+xml";
    const std::string styleType = "application/vnd.ms-office.chartstyle+xml";
    struct Link {
        const char16_t* rels;  // the relationships part
        const char* type;
        const char* target;
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        std::vector<const char16_t*> kept, gone;
    };
    const Link oneShowsDrawing1{u"xl/worksheets/_rels/sheet1.xml.rels", "drawing", "../drawings/drawing1.xml"};
    const Link threeShowsDrawing1{u"xl/worksheets/_rels/sheet3.xml.rels", "drawing", "../drawings/drawing1.xml"};
    const Link drawing1HoldsChart{u"xl/drawings/_rels/drawing1.xml.rels", "chart", "../charts/chart1.xml"};
    const Link chartColors{u"xl/charts/_rels/chart1.xml.rels", "chartColorStyle", "colors1.xml"};
    const Link chartStyle{u"xl/charts/_rels/chart1.xml.rels", "chartStyle", "style1.xml"};
    const std::vector<Case> cases = {
        {"a drawing two sheets show, with a chart and the chart's parts",
         {oneShowsDrawing1, threeShowsDrawing1, drawing1HoldsChart, chartColors, chartStyle},
         {u"/xl/drawings/drawing1.xml", u"/xl/charts/chart1.xml", u"/xl/charts/colors1.xml",
          u"/xl/charts/style1.xml"},
         {}},
        {"a chart the deleted sheet's drawing and another sheet's drawing hold",
         {{u"xl/worksheets/_rels/sheet1.xml.rels", "drawing", "../drawings/drawing2.xml"},
          {u"xl/drawings/_rels/drawing2.xml.rels", "chart", "/xl/charts/chart1.xml"}, threeShowsDrawing1,
          drawing1HoldsChart, chartColors, chartStyle},
         {u"/xl/drawings/drawing2.xml", u"/xl/charts/chart1.xml", u"/xl/charts/colors1.xml",
          u"/xl/charts/style1.xml"},
         {u"/xl/drawings/drawing1.xml"}},
        {"a drawing only the deleted sheet shows",
         {threeShowsDrawing1, drawing1HoldsChart, chartColors, chartStyle},
         {},
         {u"/xl/drawings/drawing1.xml", u"/xl/charts/chart1.xml", u"/xl/charts/colors1.xml",
          u"/xl/charts/style1.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries in = threeSheets(override("/xl/drawings/drawing1.xml", drawingType) +
                                 override("/xl/drawings/drawing2.xml", drawingType) +
                                 override("/xl/charts/chart1.xml", chartType) +
                                 override("/xl/charts/colors1.xml", colorsType) +
                                 override("/xl/charts/style1.xml", styleType));
        std::map<u16string, std::string> rels;
        for (std::size_t i = 0; i < c.links.size(); ++i)
            rels[c.links[i].rels] += rel("rId" + std::to_string(i + 1), c.links[i].type, c.links[i].target);
        for (const auto& r : rels)
            in.push_back(entry(r.first.c_str(), std::string(kWorkbookRelsStart) + r.second + "</Relationships>"));
        in.push_back(entry(u"xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"d\"/>"));
        in.push_back(entry(u"xl/drawings/drawing2.xml", "<xdr:wsDr xmlns:xdr=\"d\"/>"));
        in.push_back(entry(u"xl/charts/chart1.xml", "<c:chartSpace xmlns:c=\"c\"/>"));
        in.push_back(entry(u"xl/charts/colors1.xml", "<cs:colorStyle xmlns:cs=\"s\"/>"));
        in.push_back(entry(u"xl/charts/style1.xml", "<cs:chartStyle xmlns:cs=\"s\"/>"));
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
        const std::set<u16string> reached = reachedFrom(*book.b, book->sheetPartName(2));
        EXPECT_EQ(reached.size(), 4u);
        ASSERT_NE(book->addSheet(u"Copy", book->sheet(2)), nullptr) << book.message();
        const std::set<u16string> copied = reachedFrom(*book.b, book->sheetPartName(3));
        EXPECT_EQ(copied.size(), reached.size());
        ASSERT_TRUE(book->deleteSheet(2)) << book.message();
        for (const u16string& part : copied) {
            EXPECT_TRUE(book->parts().contains(part)) << u8(part);
            EXPECT_EQ(reached.count(part), 0u) << u8(part);
        }
        for (const char16_t* kept : c.kept) {
            EXPECT_TRUE(book->parts().contains(kept)) << u8(kept);
            EXPECT_TRUE(book->contentTypes().hasOverride(kept)) << u8(kept);
        }
        for (const char16_t* gone : c.gone) {
            EXPECT_FALSE(book->parts().contains(gone)) << u8(gone);
            EXPECT_FALSE(book->parts().contains(relsPartName(gone))) << u8(gone);
            EXPECT_FALSE(book->contentTypes().hasOverride(gone)) << u8(gone);
        }
        // The saved book holds what it kept.
        std::vector<std::string> stored = names(saved(*book.b));
        for (const char16_t* kept : c.kept)
            EXPECT_NE(std::find(stored.begin(), stored.end(), u8(kept).substr(1)), stored.end()) << u8(kept);
    }
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The shared strings that no cell names are dropped on save and the string
// cells renumbered (an index past the table is refused when the book loads:
// see the hostile packages). A package whose macro sheet may name items too
// keeps its table as it is.
TEST(XlsxBook, SavedStringTableHoldsWhatTheCellsName)
{
    const std::string sstType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
    const std::string macroType = "application/vnd.ms-excel.macrosheet+xml";
    const std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"9\" "
                            "uniqueCount=\"4\"><si><t>a</t></si><si><r><t>b1</t></r><r><t>b2</t></r></si>"
                            "<si><t>c</t></si><si><t>d</t></si></sst>";
    const std::string ns = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (const bool macro : {false, true}) {
        SCOPED_TRACE(macro ? "with a macro sheet" : "worksheets alone");
        Entries in = threeSheets(override("/xl/sharedStrings.xml", sstType) +
                                     (macro ? override("/xl/macrosheets/sheet1.xml", macroType) : ""),
                                 rel("rId9", "sharedStrings", "sharedStrings.xml") +
                                     (macro ? rel("rId8", "xlMacrosheet", "macrosheets/sheet1.xml") : ""));
        for (ZipEntry& e : in) {
            if (e.name == u"xl/worksheets/sheet1.xml")
                e = entry(e.name.c_str(), ns + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row></sheetData></worksheet>");
            if (e.name == u"xl/worksheets/sheet2.xml")
                e = entry(e.name.c_str(), ns + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>3</v>"
                                               "</c></row></sheetData></worksheet>");
        }
        in.push_back(entry(u"xl/sharedStrings.xml", sst));
        if (macro)
            in.push_back(entry(u"xl/macrosheets/sheet1.xml", "<xm:macrosheet xmlns:xm=\"m\"/>"));
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
        const Entries out = saved(*book.b);
        if (macro) {
            EXPECT_TRUE(contains(text(out, u"xl/sharedStrings.xml"), "count=\"9\" uniqueCount=\"4\"><si><t>a</t></si>"))
                << text(out, u"xl/sharedStrings.xml");
            EXPECT_TRUE(contains(text(out, u"xl/worksheets/sheet2.xml"), "<c r=\"A1\" t=\"s\"><v>1</v></c>"));
            continue;
        }
        EXPECT_TRUE(contains(text(out, u"xl/sharedStrings.xml"),
                             "count=\"3\" uniqueCount=\"2\"><si><r><t>b1</t></r><r><t>b2</t></r></si><si><t>d</t></si></sst>"))
            << text(out, u"xl/sharedStrings.xml");
        EXPECT_TRUE(contains(text(out, u"xl/worksheets/sheet1.xml"), "<c r=\"A1\" t=\"s\"><v>1</v></c>"));
        EXPECT_TRUE(contains(text(out, u"xl/worksheets/sheet2.xml"),
                             "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"))
            << text(out, u"xl/worksheets/sheet2.xml");
        // The book reads its cells as before, and writes on.
        auto* two = static_cast<XMLSheetImplT*>(book->sheet(1));
        EXPECT_EQ(u8(two->readString(0, 0, nullptr)), "b1b2");
        EXPECT_EQ(u8(two->readString(0, 1, nullptr)), "d");
        ASSERT_TRUE(two->writeString(1, 0, u"d", nullptr));
        ASSERT_TRUE(two->writeString(1, 1, u"e", nullptr));
        EXPECT_EQ(book->sharedStringsPart()->size(), 3u);
        EXPECT_EQ(u8(two->readString(1, 0, nullptr)), "d");
        EXPECT_EQ(u8(static_cast<XMLSheetImplT*>(book->sheet(0))->readString(0, 0, nullptr)), "d");
    }
}

// ---- defined names follow the sheets -----------------------------------------------

TEST(XlsxBook, DefinedNamesFollowInsertsAndDeletes)
{
    Book book;
    ASSERT_TRUE(loadEntries(*book.b, threeSheets("", "",
        "<definedNames>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Two!$A$1:$B$2</definedName>"
        "<definedName name=\"Local3\" localSheetId=\"2\">Three!$A$1</definedName>"
        "<definedName name=\"ToTwo\">Two!$A$1</definedName>"
        "<definedName name=\"Quoted\">'Two'!A1+'One'!B2</definedName>"
        "<definedName name=\"Tail\">SUM(Two:Three!A1)</definedName>"
        "<definedName name=\"Head\">SUM(One:Two!A1)</definedName>"
        "<definedName name=\"Span\">SUM(One:Three!A1)</definedName>"
        "<definedName name=\"Text\">\"Two!A1\"&amp;Twos!A1&amp;TwoX!A1</definedName>"
        "<definedName name=\"Other\">[1]Two!A1</definedName>"
        "</definedNames>")))
        << book.message();
    ASSERT_NE(book->insertSheet(0, u"New", nullptr), nullptr);  // Two is now at place 2
    EXPECT_TRUE(book->deleteSheet(2));
    std::vector<std::string> got;
    const auto* list = book->root().definedNames.peek();
    ASSERT_NE(list, nullptr);
    for (std::size_t i = 0; i < list->definedName.size(); ++i) {
        const auto* n = list->definedName.at(i);
        got.push_back(u8(n->name.value) + (n->localSheetId.present ? "@" + std::to_string(n->localSheetId.value) : "") +
                      "=" + u8(n->content.value));
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "Local3@2=Three!$A$1",
                       "ToTwo=#REF!",
                       "Quoted=#REF!+'One'!B2",
                       "Tail=SUM(Three!A1)",
                       "Head=SUM(One!A1)",
                       "Span=SUM(One:Three!A1)",
                       "Text=\"Two!A1\"&Twos!A1&TwoX!A1",
                       "Other=[1]Two!A1",
                   }));
}

// ---- an entry of the sheet list that names no part -----------------------------------

// A package of sheets A, B and C whose sheet list holds, between A and B,
// an entry with an empty r:id (Excel wrote one for a hidden macro sheet),
// with names scoped to each sheet and to the entry, and the first view's
// active and first tabs on B.
Entries bookWithUnlistedEntry()
{
    Entries in = threeSheets();
    const std::string x =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView activeTab=\"2\" firstSheet=\"2\"/><workbookView activeTab=\"3\"/></bookViews><sheets>"
        "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
        "<sheet name=\"Macro1\" sheetId=\"9\" state=\"hidden\" r:id=\"\"/>"
        "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>"
        "<sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\"/>"
        "</sheets><definedNames>"
        "<definedName name=\"InA\" localSheetId=\"0\">A!$A$1</definedName>"
        "<definedName name=\"InMacro\" localSheetId=\"1\">Macro1!$A$1</definedName>"
        "<definedName name=\"InB\" localSheetId=\"2\">B!$A$1</definedName>"
        "<definedName name=\"InC\" localSheetId=\"3\">C!$A$1</definedName>"
        "<definedName name=\"Global\">B!$B$2</definedName>"
        "</definedNames></workbook>";
    for (ZipEntry& e : in)
        if (e.name == u"xl/workbook.xml") e.data.assign(x.begin(), x.end());
    return in;
}

// The sheet list of a workbook part as written ("name#sheetId" for each
// entry, with "(state,r:id)" for one whose r:id is empty), and what the
// places it numbers name: each scoped name as "name@sheet", the first
// view's tabs, and the second view's active tab as its number.
struct WrittenPlaces {
    std::string sheets;
    std::string names;
    std::string activeTab;
    std::string firstSheet;
    std::string secondActiveTab;
};

WrittenPlaces writtenPlaces(const std::string& workbookPart)
{
    XmlFile<workbook::c_workbook> doc;
    doc.load(workbookPart.data(), workbookPart.size());
    const workbook::c_workbook& root = doc.root();
    std::vector<std::string> list;
    WrittenPlaces out;
    for (std::size_t i = 0; i < root.sheets.peek()->sheet.size(); ++i) {
        const workbook::c_CT_Sheet* e = root.sheets.peek()->sheet.at(i);
        list.push_back(u8(e->name.value));
        out.sheets += (i ? "," : "") + list.back() + "#" + std::to_string(e->sheetId.value);
        if (e->id.value.empty()) out.sheets += "(" + u8(e->state.value) + ",'" + u8(e->id.value) + "')";
    }
    auto at = [&](unsigned place) { return place < list.size() ? list[place] : "past " + std::to_string(place); };
    if (const auto* names = root.definedNames.peek())
        for (std::size_t i = 0; i < names->definedName.size(); ++i) {
            const auto* n = names->definedName.at(i);
            if (n->localSheetId.present)
                out.names += (out.names.empty() ? "" : ",") + u8(n->name.value) + "@" + at(n->localSheetId.value);
        }
    const auto* views = root.bookViews.peek();
    if (views && views->workbookView.size() > 0) {
        out.activeTab = at(views->workbookView.at(0)->activeTab.value);
        out.firstSheet = at(views->workbookView.at(0)->firstSheet.value);
    }
    if (views && views->workbookView.size() > 1)
        out.secondActiveTab = std::to_string(views->workbookView.at(1)->activeTab.value);
    return out;
}

// The names of the book scoped to its sheets, as "name@sheet".
std::string scopedNames(XMLBookImplT& book)
{
    std::string out;
    const auto* names = book.root().definedNames.peek();
    for (std::size_t i = 0; names && i < names->definedName.size(); ++i) {
        const auto* n = names->definedName.at(i);
        if (!n->localSheetId.present) continue;
        const int place = static_cast<int>(n->localSheetId.value);
        const std::string sheet = place >= 0 && place < book.sheetCount() ? sheetName(book.sheetAt(place)) : "none";
        out += (out.empty() ? "" : ",") + u8(n->name.value) + "@" + sheet;
    }
    return out;
}

// The book leaves the entry out: its sheets, their places, names and the
// active sheet are those of the others. Sheets inserted and deleted around
// it keep it before the sheet it stood before; the save writes it back as
// read in that place, and the places the workbook numbers (names' scopes,
// the first view's tabs) name the same sheets in the copy as in the book.
TEST(XlsxBook, EntryWithEmptyRelationshipIdIsLeftOutAndWrittenBack)
{
    const std::string entry = "Macro1#9(hidden,'')";
    struct Case {
        const char* what;
        std::function<bool(XMLBookImplT&)> edit;
        const char* sheets;       // the book's sheets after the edit
        const char* names;        // its scoped names
        const char* active;       // its active sheet
        std::string written;      // the copy's sheet list
        const char* writtenNames;  // the copy's scoped names
    };
    const Case cases[] = {
        {"no edit", [](XMLBookImplT&) { return true; }, "A,B,C", "InA@A,InMacro@none,InB@B,InC@C", "B",
         "A#1," + entry + ",B#2,C#3", "InA@A,InMacro@Macro1,InB@B,InC@C"},
        {"a sheet inserted where the entry stands",
         [](XMLBookImplT& b) { return b.insertSheet(1, u"N", nullptr) != nullptr; }, "A,N,B,C",
         "InA@A,InMacro@none,InB@B,InC@C", "B", "A#1,N#10," + entry + ",B#2,C#3", "InA@A,InMacro@Macro1,InB@B,InC@C"},
        {"a sheet inserted before both", [](XMLBookImplT& b) { return b.insertSheet(0, u"N", nullptr) != nullptr; },
         "N,A,B,C", "InA@A,InMacro@none,InB@B,InC@C", "B", "N#10,A#1," + entry + ",B#2,C#3",
         "InA@A,InMacro@Macro1,InB@B,InC@C"},
        {"a sheet added after the last", [](XMLBookImplT& b) { return b.addSheet(u"N", nullptr) != nullptr; },
         "A,B,C,N", "InA@A,InMacro@none,InB@B,InC@C", "B", "A#1," + entry + ",B#2,C#3,N#10",
         "InA@A,InMacro@Macro1,InB@B,InC@C"},
        {"the sheet before it deleted", [](XMLBookImplT& b) { return b.deleteSheet(0); }, "B,C",
         "InMacro@none,InB@B,InC@C", "B", entry + ",B#2,C#3", "InMacro@Macro1,InB@B,InC@C"},
        {"the sheet after it deleted", [](XMLBookImplT& b) { return b.deleteSheet(1); }, "A,C",
         "InA@A,InMacro@none,InC@C", "C", "A#1," + entry + ",C#3", "InA@A,InMacro@Macro1,InC@C"},
        {"a sheet inserted, then the one before it deleted",
         [](XMLBookImplT& b) { return b.insertSheet(1, u"N", nullptr) != nullptr && b.deleteSheet(0); }, "N,B,C",
         "InMacro@none,InB@B,InC@C", "B", "N#10," + entry + ",B#2,C#3", "InMacro@Macro1,InB@B,InC@C"},
        {"the last sheet made active", [](XMLBookImplT& b) { b.setActiveSheetNumber(2); return true; }, "A,B,C",
         "InA@A,InMacro@none,InB@B,InC@C", "C", "A#1," + entry + ",B#2,C#3", "InA@A,InMacro@Macro1,InB@B,InC@C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, bookWithUnlistedEntry())) << book.message();
        EXPECT_EQ(book.message(), "ok");
        ASSERT_TRUE(c.edit(*book.b)) << book.message();
        EXPECT_EQ(sheetNames(*book.b), c.sheets);
        EXPECT_EQ(scopedNames(*book.b), c.names);
        EXPECT_EQ(sheetName(book->sheet(book->activeSheetNumber())), c.active);
        // The copy lists the entry as read, beside the sheet it stood
        // before, and its places name the sheets the book's name.
        const Entries out = saved(*book.b);
        const WrittenPlaces w = writtenPlaces(text(out, u"xl/workbook.xml"));
        EXPECT_EQ(w.sheets, c.written);
        EXPECT_EQ(w.names, c.writtenNames);
        EXPECT_EQ(w.activeTab, c.active);
        // The second view is carried as read.
        EXPECT_EQ(w.secondActiveTab, "3");
        // The book is as it was before the save, and reads its copy alike.
        EXPECT_EQ(sheetNames(*book.b), c.sheets);
        EXPECT_EQ(scopedNames(*book.b), c.names);
        Book again;
        ASSERT_TRUE(loadEntries(*again.b, out)) << again.message();
        EXPECT_EQ(sheetNames(*again.b), c.sheets);
        EXPECT_EQ(scopedNames(*again.b), c.names);
        EXPECT_EQ(sheetName(again->sheet(again->activeSheetNumber())), c.active);
        EXPECT_EQ(writtenPlaces(text(saved(*again.b), u"xl/workbook.xml")).sheets, c.written);
    }
}

// The first view's tabs name the same sheet as read when nothing moved them;
// a tab that names the entry left out names the sheet after it, or the last
// sheet when the entry is last; an r:id that names no relationship is still
// refused; the name of the entry stays taken.
TEST(XlsxBook, EntryWithEmptyRelationshipIdKeepsItsPlaceAndName)
{
    {
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, bookWithUnlistedEntry())) << book.message();
        const WrittenPlaces w = writtenPlaces(text(saved(*book.b), u"xl/workbook.xml"));
        EXPECT_EQ(w.firstSheet, "B");
        EXPECT_EQ(w.activeTab, "B");
        // No sheet of the book takes the entry's name, in any letter case.
        EXPECT_EQ(book->addSheet(u"MACRO1", nullptr), nullptr);
        EXPECT_EQ(book.message(), "book already contains such sheet name");
        EXPECT_EQ(book->insertSheet(0, u"macro1", nullptr), nullptr);
        EXPECT_EQ(book.message(), "book already contains such sheet name");
        book->sheetAt(0)->setName(u"Macro1");
        EXPECT_EQ(sheetName(book->sheetAt(0)), "A");
        EXPECT_EQ(sheetNames(*book.b), "A,B,C");
    }
    const std::string entry = "<sheet name=\"Macro1\" sheetId=\"9\" state=\"hidden\" r:id=\"\"/>";
    const std::string listed = "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\"/>";
    struct TabCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;  // texts of the workbook part replaced
        const char* active;                                        // the book's active sheet
        const char* written;                                       // the copy's sheet list
        const char* writtenActive;                                 // the sheet its active tab names
        const char* writtenFirst;                                  // and its first tab
    };
    const TabCase tabs[] = {
        {"the active tab on the entry", {{"activeTab=\"2\"", "activeTab=\"1\""}}, "B",
         "A#1,Macro1#9(hidden,''),B#2,C#3", "B", "B"},
        {"the first tab on the entry", {{"firstSheet=\"2\"", "firstSheet=\"1\""}}, "B",
         "A#1,Macro1#9(hidden,''),B#2,C#3", "B", "B"},
        {"the entry last, both tabs on it",
         {{entry + listed, listed + entry}, {"activeTab=\"2\" firstSheet=\"2\"", "activeTab=\"3\" firstSheet=\"3\""}},
         "C", "A#1,B#2,C#3,Macro1#9(hidden,'')", "C", "C"},
    };
    for (const TabCase& c : tabs) {
        SCOPED_TRACE(c.what);
        Entries in = bookWithUnlistedEntry();
        for (ZipEntry& e : in)
            if (e.name == u"xl/workbook.xml") {
                std::string x(e.data.begin(), e.data.end());
                for (const auto& [from, to] : c.edits) {
                    const std::size_t at = x.find(from);
                    ASSERT_NE(at, std::string::npos) << from;
                    x.replace(at, from.size(), to);
                }
                e.data.assign(x.begin(), x.end());
            }
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
        EXPECT_EQ(sheetNames(*book.b), "A,B,C");
        EXPECT_EQ(sheetName(book->sheet(book->activeSheetNumber())), c.active);
        const WrittenPlaces w = writtenPlaces(text(saved(*book.b), u"xl/workbook.xml"));
        EXPECT_EQ(w.sheets, c.written);
        EXPECT_EQ(w.activeTab, c.writtenActive);
        EXPECT_EQ(w.firstSheet, c.writtenFirst);
    }
    {
        // An r:id that names no relationship is refused as before.
        Entries in = bookWithUnlistedEntry();
        for (ZipEntry& e : in)
            if (e.name == u"xl/workbook.xml") {
                std::string x(e.data.begin(), e.data.end());
                x.replace(x.find("r:id=\"\""), 7, "r:id=\"rId9\"");
                e.data.assign(x.begin(), x.end());
            }
        Book book;
        EXPECT_FALSE(loadEntries(*book.b, in));
        EXPECT_EQ(book.message(), "relationship of sheet 'Macro1' not found: rId9");
    }
}

// ---- formulas follow a deleted sheet ------------------------------------------------

// A package of sheets One, Two and Three whose formulas name Two: plain,
// shared and array formulas, 3-D ranges that end on Two from either side,
// a cell that its row element does not hold, a cell given twice (the later
// one, a number, stays), and a defined name.
Entries sheetsNamingTwo()
{
    Entries in = threeSheets("", "", "<definedNames><definedName name=\"ToTwo\">Two!$A$1</definedName></definedNames>");
    const std::string ns = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    const std::string one =
        ns +
        "<row r=\"1\"><c r=\"A1\"><f>Two!A1+1</f></c><c r=\"B1\"><f t=\"array\" ref=\"B1:B2\">Two!C1:C2*3</f></c>"
        "<c r=\"C1\"><f>SUM(One:Two!A1)</f></c><c r=\"D1\"><f>Three!A1</f></c></row>"
        "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A2:A4\" si=\"0\">Two!B1*2</f></c><c r=\"B2\"/></row>"
        "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/></c></row>"
        "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/></c></row>"
        "<row r=\"10\"><c r=\"E11\"><f>Two!E1</f></c></row>"
        "<row r=\"12\"><c r=\"A12\"><f>Two!A12</f></c><c r=\"A12\"><v>5</v></c></row>"
        "</sheetData></worksheet>";
    const std::string three = ns + "<row r=\"1\"><c r=\"A1\"><f>SUM(Two:Three!A1)</f></c></row></sheetData></worksheet>";
    for (ZipEntry& e : in) {
        if (e.name == u"xl/worksheets/sheet1.xml") e.data.assign(one.begin(), one.end());
        if (e.name == u"xl/worksheets/sheet3.xml") e.data.assign(three.begin(), three.end());
    }
    return in;
}

// What a cell of the named sheet holds: "=" and its formula, its number, or
// "empty".
std::string cellText(XMLBookImplT& book, const std::string& sheet, int row, int col)
{
    for (int i = 0; i < book.sheetCount(); ++i) {
        XMLSheetImplT* s = book.sheetAt(i);
        if (sheetName(s) != sheet) continue;
        if (s->isFormula(row, col)) return "=" + u8(s->readFormula(row, col, nullptr));
        if (s->cellType(row, col) == CELLTYPE_NUMBER) {
            std::ostringstream out;
            out << s->readNumber(row, col, nullptr);
            return out.str();
        }
        return s->cellType(row, col) == CELLTYPE_EMPTY ? "empty" : "other";
    }
    return "no sheet " + sheet;
}

// Every formula of the other sheets that names a deleted sheet turns its
// references to it into #REF!, however the formula came into the book (read,
// written, copied, moved) and whatever else changed the book before (cells
// written over or cleared, sheets inserted or copied, another package loaded
// over the book); a formula that went before the deletion is not brought
// back.
TEST(XlsxBook, FormulasOfEverySheetLoseTheSheetDeleted)
{
    struct Cell {
        const char* sheet;
        int row, col;
        const char* holds;  // after the deletion
    };
    // What the cells of the package read after Two is deleted.
    const std::vector<Cell> asRead = {
        {"One", 0, 0, "=#REF!+1"},
        {"One", 0, 1, "=#REF!*3"},
        {"One", 0, 2, "=SUM(One!A1)"},
        {"One", 0, 3, "=Three!A1"},
        {"One", 1, 0, "=#REF!*2"},
        {"One", 2, 0, "=#REF!*2"},
        {"One", 3, 0, "=#REF!*2"},
        {"One", 10, 4, "=#REF!"},
        {"One", 11, 0, "5"},
        {"Three", 0, 0, "=SUM(Three!A1)"},
    };
    struct Case {
        const char* what;
        std::function<void(XMLBookImplT&)> before;  // on the package loaded
        std::vector<Cell> after;  // beside those of asRead not named here, or in their place
        bool overAsRead = true;
        bool overBook = false;    // the package loaded over a book with formulas of its own
    };
    auto sheet = [](XMLBookImplT& book, int i) { return book.sheetAt(i); };
    auto write = [](ISheetT* s, int row, int col, const char16_t* formula) {
        ASSERT_TRUE(s->writeFormula(row, col, formula, nullptr)) << formula;
    };
    const std::vector<Case> cases = {
        {"as read", [](XMLBookImplT&) {}, {}},
        {"formulas written after the load, into sheets with formulas and without",
         [&](XMLBookImplT& book) {
             write(sheet(book, 0), 4, 0, u"Two!A1*5");
             write(sheet(book, 0), 1, 2, u"'Two'!B2-Three!B2");
             write(sheet(book, 2), 4, 4, u"two!$C$3");
         },
         {{"One", 4, 0, "=#REF!*5"}, {"One", 1, 2, "=#REF!-Three!B2"}, {"Three", 4, 4, "=#REF!"}}},
        {"formulas written over by numbers and values",
         [&](XMLBookImplT& book) {
             write(sheet(book, 0), 5, 0, u"Two!A1");
             ASSERT_TRUE(sheet(book, 0)->writeNumber(5, 0, 7, nullptr));
             ASSERT_TRUE(sheet(book, 0)->writeNumber(0, 0, 8, nullptr));
             ASSERT_TRUE(sheet(book, 0)->writeString(0, 3, u"text", nullptr));
             write(sheet(book, 2), 0, 0, u"Two!A1+Three!A2");
         },
         {{"One", 5, 0, "7"}, {"One", 0, 0, "8"}, {"One", 0, 3, "other"}, {"Three", 0, 0, "=#REF!+Three!A2"}}},
        {"formulas cleared",
         [&](XMLBookImplT& book) {
             write(sheet(book, 0), 5, 0, u"Two!A1");
             ASSERT_TRUE(sheet(book, 0)->clearCells(5, 5, 0, 0));
             ASSERT_TRUE(sheet(book, 0)->clearCells(0, 0, 0, 0));
             ASSERT_TRUE(sheet(book, 0)->clearCells(0, 1, 1, 1));  // the whole array
             ASSERT_TRUE(sheet(book, 0)->clearCells(0, 0, 2, 2));
         },
         {{"One", 5, 0, "empty"}, {"One", 0, 0, "empty"}, {"One", 0, 1, "empty"}, {"One", 0, 2, "empty"}}},
        {"the first cell of a shared formula written over, then the next",
         [&](XMLBookImplT& book) {
             ASSERT_TRUE(sheet(book, 0)->writeNumber(1, 0, 1, nullptr));
             ASSERT_TRUE(sheet(book, 0)->clearCells(2, 2, 0, 0));
         },
         {{"One", 1, 0, "1"}, {"One", 2, 0, "empty"}}},
        {"formulas copied to other cells",
         [&](XMLBookImplT& book) {
             ASSERT_TRUE(sheet(book, 0)->copyCell(0, 0, 6, 0));
             ASSERT_TRUE(sheet(book, 0)->copyCell(2, 0, 6, 1));  // a member of the shared group
             ASSERT_TRUE(sheet(book, 2)->copyCell(0, 0, 6, 2));
         },
         {{"One", 6, 0, "=#REF!+1"}, {"One", 6, 1, "=#REF!*2"}, {"Three", 6, 2, "=SUM(Three!A1)"}}},
        {"rows and columns inserted and removed before the formulas",
         [&](XMLBookImplT& book) {
             ASSERT_TRUE(sheet(book, 0)->insertRows(0, 1));
             ASSERT_TRUE(sheet(book, 0)->removeRows(0, 0));
             ASSERT_TRUE(sheet(book, 0)->insertColumns(0, 0));
         },
         {{"One", 1, 1, "=#REF!+1"},
          {"One", 1, 2, "=#REF!*3"},
          {"One", 1, 3, "=SUM(One!A1)"},  // (a 3-D range stays as it was)
          {"One", 1, 4, "=Three!A1"},
          {"One", 2, 1, "=#REF!*2"},
          {"One", 3, 1, "=#REF!*2"},
          {"One", 4, 1, "=#REF!*2"},
          {"One", 11, 5, "=#REF!"},
          {"One", 12, 1, "5"},
          {"One", 0, 0, "empty"},
          {"One", 0, 1, "empty"},
          {"One", 10, 4, "empty"},
          {"One", 11, 0, "empty"},
          {"Three", 0, 0, "=SUM(Three!A1)"}},
         false},
        {"sheets inserted later, one of them a copy of a sheet with formulas",
         [&](XMLBookImplT& book) {
             ASSERT_NE(book.insertSheet(0, u"Zero", nullptr), nullptr);
             ASSERT_NE(book.addSheet(u"Four", nullptr), nullptr);
             write(sheet(book, 0), 0, 0, u"Two!A1");
             write(sheet(book, 4), 0, 0, u"SUM(Two:Three!A1)+Four!A2");
             ASSERT_NE(book.addSheet(u"Copy", sheet(book, 1)), nullptr);
         },
         {{"Zero", 0, 0, "=#REF!"},
          {"Four", 0, 0, "=SUM(Three!A1)+Four!A2"},
          {"Copy", 0, 0, "=#REF!+1"},
          {"Copy", 0, 1, "=#REF!*3"},
          {"Copy", 2, 0, "=#REF!*2"},
          {"Copy", 10, 4, "=#REF!"}}},
        {"a sheet whose formulas all went, left out by a deletion, given one again",
         [&](XMLBookImplT& book) {
             ASSERT_TRUE(sheet(book, 2)->clearCells(0, 0, 0, 0));
             ASSERT_NE(book.addSheet(u"Spare", nullptr), nullptr);
             ASSERT_TRUE(book.deleteSheet(3)) << book.errorMessage();
             write(sheet(book, 2), 0, 0, u"Two!B1");
         },
         {{"Three", 0, 0, "=#REF!"}}},
        {"the package loaded over a book with formulas of its own", [&](XMLBookImplT&) {}, {}, true, true},
    };
    const Entries package = sheetsNamingTwo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        if (c.overBook) {
            // A book whose sheets Two and Three have formulas that name each
            // other, then the package over it.
            addSheets(*book.b, "X");
            ASSERT_NE(book->addSheet(u"Two", nullptr), nullptr);
            ASSERT_NE(book->addSheet(u"Three", nullptr), nullptr);
            write(book->sheetAt(1), 0, 0, u"Three!A1");
            write(book->sheetAt(2), 0, 0, u"Two!A1");
        }
        ASSERT_TRUE(loadEntries(*book.b, package)) << book.message();
        c.before(*book.b);
        const int two = [&] {
            for (int i = 0; i < book->sheetCount(); ++i)
                if (sheetName(book->sheetAt(i)) == "Two") return i;
            return -1;
        }();
        ASSERT_TRUE(book->deleteSheet(two)) << book.message();
        std::map<std::tuple<std::string, int, int>, std::string> expected;
        if (c.overAsRead)
            for (const Cell& cell : asRead) expected[{cell.sheet, cell.row, cell.col}] = cell.holds;
        for (const Cell& cell : c.after) expected[{cell.sheet, cell.row, cell.col}] = cell.holds;
        for (const auto& [at, holds] : expected) {
            const auto& [name, row, col] = at;
            EXPECT_EQ(cellText(*book.b, name, row, col), holds) << name << " row " << row << " column " << col;
        }
        const workbook::c_CT_DefinedNames* names = book->root().definedNames.peek();
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(u8(names->definedName.at(0)->content.value), "#REF!");
    }
}

// ---- loading and saving -------------------------------------------------------------

// A relationships part is one by its name, whatever type the content types
// give it (by the Default for "rels", or an Override of its own), and
// whatever the letter case of its folder and extension (part names compare
// without case): the workbook's relationships are read, and a sheet's, so
// that a sheet deleted takes its table part with it and the formulas that
// name the table lose it. A part named otherwise is no relationships part,
// whatever its type says, nor is one of the extension "rels" outside a
// folder "_rels": it is kept as its bytes.
TEST(XlsxBook, RelationshipsPartsAreKnownByTheirNames)
{
    const std::string relsType = "application/vnd.openxmlformats-package.relationships+xml";
    const std::string tableType = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
    const std::string relsDefault = "<Default Extension=\"rels\" ContentType=\"" + relsType + "\"/>";
    auto overridesOfRels = [&](const std::string& type) {
        return override("/_rels/.rels", type) + override("/xl/_rels/workbook.xml.rels", type) +
               override("/xl/worksheets/_rels/sheet2.xml.rels", type);
    };
    struct Case {
        const char* what;
        std::string defaultType;  // of the Default for "rels" (empty: none)
        std::string overrides;    // more Overrides
        // The entries of the relationships parts of the workbook and of the
        // second sheet.
        const char16_t* workbookRels = u"xl/_rels/workbook.xml.rels";
        const char16_t* sheetRels = u"xl/worksheets/_rels/sheet2.xml.rels";
    };
    const std::vector<Case> cases = {
        {"declared as relationships", relsType, ""},
        {"a Default of text/plain", "text/plain", ""},
        {"a Default of application/octet-stream", "application/octet-stream", ""},
        {"no Default", "", ""},
        {"an Override of text/plain each", relsType, overridesOfRels("text/plain")},
        {"an Override of application/octet-stream each", "", overridesOfRels("application/octet-stream")},
        {"an Override of a worksheet's type each", relsType, overridesOfRels(kWs)},
        {"an Override of text/plain on the sheet's alone", relsType,
         override("/xl/worksheets/_rels/sheet2.xml.rels", "text/plain")},
        {"folders and extensions in other letter cases", relsType, "", u"xl/_rels/workbook.xml.RELS",
         u"xl/worksheets/_RELS/sheet2.xml.Rels"},
    };
    const std::string junk = "not relationships at all";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries in = threeSheets(override("/xl/tables/table1.xml", tableType) + c.overrides +
                                 override("/xl/custom/links.xml", relsType));
        for (ZipEntry& e : in) {
            if (e.name != u"[Content_Types].xml") continue;
            std::string types(e.data.begin(), e.data.end());
            types.replace(types.find(relsDefault), relsDefault.size(),
                          c.defaultType.empty() ? std::string()
                                                : "<Default Extension=\"rels\" ContentType=\"" + c.defaultType + "\"/>");
            e.data.assign(types.begin(), types.end());
        }
        const std::string ns = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
        const std::string one = ns + "<sheetData><row r=\"1\"><c r=\"A1\"><f>SUM(Tbl[Qty])</f></c><c r=\"B1\">"
                                     "<f>ROWS(Tbl)</f></c></row></sheetData></worksheet>";
        const std::string two = ns + "<sheetData/><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>"
                                     "</worksheet>";
        for (ZipEntry& e : in) {
            if (e.name == u"xl/worksheets/sheet1.xml") e.data.assign(one.begin(), one.end());
            if (e.name == u"xl/worksheets/sheet2.xml") e.data.assign(two.begin(), two.end());
        }
        for (ZipEntry& e : in)
            if (e.name == u"xl/_rels/workbook.xml.rels") e.name = c.workbookRels;
        in.push_back(entry(c.sheetRels, std::string(kWorkbookRelsStart) + rel("rId1", "table", "../tables/table1.xml") +
                                            "</Relationships>"));
        in.push_back(entry(u"xl/tables/table1.xml",
                           "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
                           "name=\"Tbl\" displayName=\"Tbl\" ref=\"A1:B3\"><tableColumns count=\"2\"><tableColumn "
                           "id=\"1\" name=\"Item\"/><tableColumn id=\"2\" name=\"Qty\"/></tableColumns></table>"));
        in.push_back(entry(u"xl/custom/links.xml", junk));
        in.push_back(entry(u"xl/custom/links.rels", junk));
        Book book;
        if (!loadEntries(*book.b, in)) {
            ADD_FAILURE() << "not loaded: " << book.message();
            continue;
        }
        EXPECT_EQ(sheetNames(*book.b), "One,Two,Three");
        EXPECT_NE(book->relationshipsOf(u"/xl/worksheets/sheet2.xml"), nullptr);
        ASSERT_TRUE(book->deleteSheet(1)) << book.message();
        EXPECT_EQ(cellText(*book.b, "One", 0, 0), "=SUM(#REF!)");
        EXPECT_EQ(cellText(*book.b, "One", 0, 1), "=ROWS(#REF!)");
        for (const char16_t* gone : {u"/xl/worksheets/sheet2.xml", u"/xl/worksheets/_rels/sheet2.xml.rels",
                                     u"/xl/tables/table1.xml"}) {
            EXPECT_FALSE(book->parts().contains(gone)) << u8(gone);
            EXPECT_FALSE(book->contentTypes().hasOverride(gone)) << u8(gone);
        }
        // The parts that claim the type of relationships under another name
        // go back as they came; the copy reads as the book does.
        const Entries out = saved(*book.b);
        EXPECT_EQ(text(out, u"xl/custom/links.xml"), junk);
        EXPECT_EQ(text(out, u"xl/custom/links.rels"), junk);
        Book again;
        ASSERT_TRUE(loadEntries(*again.b, out)) << again.message();
        EXPECT_EQ(sheetNames(*again.b), "One,Three");
        EXPECT_EQ(cellText(*again.b, "One", 0, 0), "=SUM(#REF!)");
    }
}

TEST(XlsxBook, CalculationChainGoesByTypeAndName)
{
    const std::string cc = "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml";
    struct Case {
        const char* what;
        std::string override, rel;
        const char16_t* entry;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"relative target", override("/xl/calcChain.xml", cc), rel("rId9", "calcChain", "calcChain.xml"),
         u"xl/calcChain.xml", true},
        {"absolute target, other letter case", override("/XL/CALCCHAIN.XML", cc),
         rel("rId9", "calcChain", "/xl/calcChain.xml"), u"xl/calcChain.xml", true},
        {"other name", override("/xl/chain/c.xml", cc), rel("rId9", "calcChain", "chain/c.xml"), u"xl/chain/c.xml",
         true},
        // Its content type alone does not make a part go: nothing relates
        // it, and it is kept as it came.
        {"no relationship", override("/xl/calcChain.xml", cc), "", u"xl/calcChain.xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries in = threeSheets(c.override, c.rel);
        const std::string chain = "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
        in.push_back(entry(c.entry, chain));
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
        const Entries out = saved(*book.b);
        EXPECT_EQ(text(out, u"xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
        if (c.dropped) {
            EXPECT_EQ(out.size(), in.size() - 1);
            EXPECT_EQ(text(out, c.entry), "(missing)");
            EXPECT_EQ(text(out, u"[Content_Types].xml").find("calcChain"), std::string::npos);
        } else {
            EXPECT_EQ(out.size(), in.size());
            EXPECT_EQ(text(out, c.entry), chain);
            EXPECT_NE(text(out, u"[Content_Types].xml").find("calcChain"), std::string::npos);
        }
    }
}

TEST(XlsxBook, EntriesKeptAsTheyCame)
{
    Entries in = threeSheets(override("/xl/vbaProject.bin", "application/vnd.ms-office.vbaProject") +
                                 "<Default Extension=\"png\" ContentType=\"image/png\"/>",
                             rel("rId4", "theme", "theme/theme1.xml"));
    in.push_back(entry(u"xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0 macros", 12)));
    in.push_back(entry(u"xl/media/image1.png", std::string("\x89PNG\r\n\x1A\n....", 12)));
    in.push_back(entry(u"customXml/item1.dat", "no content type declared"));
    in.push_back(entry(u"xl/empty.png", ""));
    in.push_back(entry(u"xl/theme/theme1.xml", "<a:theme xmlns:a=\"x\"/>"));
    Book book;
    ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
    const Entries out = saved(*book.b);
    ASSERT_EQ(out.size(), in.size());
    for (const ZipEntry& e : in) {
        SCOPED_TRACE(u8(e.name));
        // Parts the engine does not read come back byte for byte.
        if (e.name == u"[Content_Types].xml" || partExtension(e.name) == u"rels" || e.name == u"xl/workbook.xml" ||
            e.name.rfind(u"xl/worksheets/", 0) == 0)
            EXPECT_NE(text(out, e.name.c_str()), "(missing)");
        else
            EXPECT_EQ(text(out, e.name.c_str()), std::string(e.data.begin(), e.data.end()));
    }
    EXPECT_EQ(names(out).front(), "[Content_Types].xml");
}

// A part that no relationship reaches from the package's root is carried as
// its bytes and never read, whatever its name and whatever an Override
// calls it: the binary twins that an archiver of the Mac puts beside every
// entry (under "__MACOSX/", relationships parts by their names among
// them), a relationships part that is empty or binary, of a part the
// package does not hold or of one that nothing reaches (whose relationships
// reach nothing either), and parts typed as a worksheet, shared strings,
// styles, a chart, a macro sheet or a revision log (beside a styles or
// shared-strings relationship that names no part: the book has none of
// those, and the parts are none of its). Each book loads and reads as the
// same book without them (an image, which is a picture of the book
// wherever it stands, adds its picture and nothing else); its copies,
// saved unchanged and after an edit (a number written, a sheet deleted),
// hold each of them byte for byte and load again alike.
TEST(XlsxBook, PartsNoRelationshipReachesAreCarriedUnread)
{
    // An AppleDouble file as the Mac's archiver writes it: binary, with NUL
    // and 0xFF bytes, 229 bytes long.
    std::string twin("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        \x00\x02\x00\x00\x00\x09\x00\x00\x00\x32"
                     "\x00\x00\x00\xB3\x00\x00\x00\x02\x00\x00\x00\xE2\x00\x00\x00\x00",
                     46);
    twin += std::string(229 - twin.size() - 4, '\0') + "\xFF\xFE\xFF\xFF";
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    const std::string rels = std::string(kWorkbookRelsStart) + rel("rId1", "worksheet", "worksheets/sheet9.xml") +
                             rel("rId2", "sharedStrings", "../strings9.xml") + "</Relationships>";
    const std::string sheetNamingStrings =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
        "<c r=\"A1\" t=\"s\"><v>99</v></c></row></sheetData></worksheet>";
    const std::string chart = "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
                              "<c:chart><c:plotArea><c:barChart><c:ser><c:val><c:numRef><c:f>Three!$A$1</c:f>"
                              "</c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
    const std::string png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x00\x02\x00\x00\x00\x03\x08\x02\x00\x00\x00",
                          26);
    struct Case {
        const char* what;
        std::string types;  // more declarations
        std::string rels;   // more relationships of the workbook
        std::vector<std::pair<const char16_t*, std::string>> parts;
        int pictures = 0;  // pictures of the book among the parts
    };
    const std::vector<Case> cases = {
        {"the binary twins of an archiver beside the parts", "", "",
         {{u"__MACOSX/._[Content_Types].xml", twin},
          {u"__MACOSX/_rels/._.rels", twin},
          {u"__MACOSX/.__rels", twin},
          {u"__MACOSX/xl/._workbook.xml", twin},
          {u"__MACOSX/xl/_rels/._workbook.xml.rels", twin},
          {u"__MACOSX/xl/worksheets/._sheet1.xml", twin},
          {u"__MACOSX/xl/worksheets/_rels/._sheet1.xml.rels", twin},
          {u"__MACOSX/._xl", twin}}},
        {"an empty relationships part of a part the package does not hold", "", "",
         {{u"xl/worksheets/_rels/sheet9.xml.rels", ""}}},
        {"binary relationships of a part the package does not hold", "", "",
         {{u"xl/worksheets/_rels/sheet9.xml.rels", twin}}},
        {"binary relationships of no file name", "", "", {{u"xl/_rels/.rels", twin}}},
        {"binary relationships of a part that nothing reaches", "", "",
         {{u"xl/orphan.xml", "<orphan/>"}, {u"xl/_rels/orphan.xml.rels", twin}}},
        {"relationships of a part that nothing reaches, which reach the parts they name no further",
         override("/xl/worksheets/sheet9.xml", kWs) + override("/strings9.xml", ct + "spreadsheetml.sharedStrings+xml"),
         "",
         {{u"xl/orphan.xml", "<orphan/>"},
          {u"xl/_rels/orphan.xml.rels", rels},
          {u"xl/worksheets/sheet9.xml", twin},
          {u"strings9.xml", twin},
          {u"xl/worksheets/_rels/sheet9.xml.rels", twin}}},
        {"binary bytes typed as a worksheet", override("/xl/worksheets/sheet9.xml", kWs), "",
         {{u"xl/worksheets/sheet9.xml", twin}}},
        {"a worksheet that is not well formed", override("/xl/worksheets/sheet9.xml", kWs), "",
         {{u"xl/worksheets/sheet9.xml",
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row>"}}},
        {"a worksheet whose cell names no shared string", override("/xl/worksheets/sheet9.xml", kWs),
         "", {{u"xl/worksheets/sheet9.xml", sheetNamingStrings}}},
        {"binary bytes typed as shared strings", override("/xl/strings9.xml", ct + "spreadsheetml.sharedStrings+xml"),
         "", {{u"xl/strings9.xml", twin}}},
        {"binary bytes typed as styles", override("/xl/styles9.xml", ct + "spreadsheetml.styles+xml"), "",
         {{u"xl/styles9.xml", twin}}},
        {"binary bytes typed as styles, the styles relationship naming no part",
         override("/xl/styles9.xml", ct + "spreadsheetml.styles+xml"), rel("rId9", "styles", "styles.xml"),
         {{u"xl/styles9.xml", twin}}},
        // (A macro sheet or a revision log of the book may name shared
        // strings, which a book whose shared-strings relationship names no
        // part does not hold; these are none of the book's.)
        {"a macro sheet and a revision log naming shared strings, the shared-strings relationship naming no part",
         override("/xl/macrosheets/sheet9.xml", "application/vnd.ms-excel.macrosheet+xml") +
             override("/xl/revisions/revisionLog9.xml", ct + "spreadsheetml.revisionLog+xml"),
         rel("rId9", "sharedStrings", "sharedStrings.xml"),
         {{u"xl/macrosheets/sheet9.xml",
           "<xm:macrosheet xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\" "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
           "<c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></xm:macrosheet>"},
          {u"xl/revisions/revisionLog9.xml",
           "<revisions xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><rcc rId=\"1\" "
           "sId=\"1\"><nc r=\"A1\" t=\"s\"><v>0</v></nc></rcc></revisions>"}}},
        {"a chart naming a sheet that is deleted", override("/xl/charts/chart9.xml", ct + "drawingml.chart+xml"), "",
         {{u"xl/charts/chart9.xml", chart}}},
        {"an image", "<Default Extension=\"png\" ContentType=\"image/png\"/>", "",
         {{u"xl/media/image9.png", png}, {u"xl/media/image10.png", twin}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries in = threeSheets(c.types, c.rels);
        for (const auto& [name, bytes] : c.parts) in.push_back(entry(name, bytes));
        Book book;
        if (!loadEntries(*book.b, in)) {
            ADD_FAILURE() << "not loaded: " << book.message();
            continue;
        }
        EXPECT_EQ(sheetNames(*book.b), "One,Two,Three");
        EXPECT_EQ(book->pictureCount(), c.pictures);
        // Each copy holds every part as it came, and loads again alike.
        auto keepsTheParts = [&](const Entries& out, const char* copy, const std::string& sheets) {
            SCOPED_TRACE(copy);
            for (const auto& [name, bytes] : c.parts) EXPECT_EQ(text(out, name), bytes) << u8(name);
            Book again;
            if (!loadEntries(*again.b, out)) {
                ADD_FAILURE() << "not loaded again: " << again.message();
                return -1.0;
            }
            EXPECT_EQ(sheetNames(*again.b), sheets);
            EXPECT_EQ(again->pictureCount(), c.pictures);
            return again->sheetAt(0)->readNumber(0, 0, nullptr);
        };
        keepsTheParts(saved(*book.b), "saved unchanged", "One,Two,Three");
        ASSERT_TRUE(book->sheetAt(0)->writeNumber(0, 0, 7, nullptr)) << book.message();
        ASSERT_TRUE(book->deleteSheet(2)) << book.message();
        EXPECT_EQ(keepsTheParts(saved(*book.b), "saved after an edit", "One,Two"), 7);
    }
}

TEST(XlsxBook, PackagesOfOtherShapesLoad)
{
    // Backslashes in entry names, the workbook in a folder of its own, a
    // macro-enabled template.
    Entries backslashes = threeSheets();
    for (ZipEntry& e : backslashes) std::replace(e.name.begin(), e.name.end(), u'/', u'\\');
    Book a;
    ASSERT_TRUE(loadEntries(*a.b, backslashes)) << a.message();
    EXPECT_EQ(sheetNames(*a.b), "One,Two,Three");
    EXPECT_EQ(names(saved(*a.b))[2], "xl/_rels/workbook.xml.rels");

    Entries moved;
    for (ZipEntry e : threeSheets()) {
        u16string name = e.name;
        if (name.substr(0, 3) == u"xl/") name = u"book/" + name.substr(3);
        std::string data(e.data.begin(), e.data.end());
        for (std::size_t at; (at = data.find("/xl/")) != std::string::npos;) data.replace(at, 4, "/book/");
        for (std::size_t at; (at = data.find("\"xl/")) != std::string::npos;) data.replace(at, 4, "\"book/");
        moved.push_back(entry(name.c_str(), data));
    }
    Book b;
    ASSERT_TRUE(loadEntries(*b.b, moved)) << b.message();
    EXPECT_EQ(b->workbookPart(), u"/book/workbook.xml");
    ASSERT_NE(b->addSheet(u"Four", nullptr), nullptr);
    EXPECT_EQ(b->sheetPartName(3), u"/book/worksheets/sheet4.xml");
    EXPECT_EQ(b->workbookRels().targetById(b->sheetEntry(3)->id.value), u"worksheets/sheet4.xml");

    Entries template_ = threeSheets();
    std::string types(template_[0].data.begin(), template_[0].data.end());
    types.replace(types.find(kWb), kWb.size(), "application/vnd.ms-excel.template.macroEnabled.main+xml");
    template_[0] = entry(u"[Content_Types].xml", types);
    Book c;
    ASSERT_TRUE(loadEntries(*c.b, template_)) << c.message();
    EXPECT_EQ(c->sheetCount(), 3);
}

TEST(XlsxBook, BadPackagesFailWithAMessageAndLeaveTheBookAsItWas)
{
    auto without = [](const char16_t* name) {
        Entries e = threeSheets();
        e.erase(std::remove_if(e.begin(), e.end(), [&](const ZipEntry& x) { return x.name == name; }), e.end());
        return e;
    };
    auto replaced = [](const char16_t* name, const std::string& data) {
        Entries e = threeSheets();
        for (ZipEntry& x : e)
            if (x.name == name) x = entry(name, data);
        return e;
    };
    struct Case {
        const char* what;
        Entries entries;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no content types", without(u"[Content_Types].xml"), "the package has no [Content_Types].xml"},
        {"no workbook relationships", without(u"xl/_rels/workbook.xml.rels"), "workbook relationships not found: /xl/_rels/workbook.xml.rels"},
        {"no workbook", without(u"xl/workbook.xml"), "workbook part not found"},
        {"empty workbook", replaced(u"xl/workbook.xml", ""), "data is empty in part /xl/workbook.xml"},
        {"malformed workbook", replaced(u"xl/workbook.xml", "<workbook"), "element not found in part /xl/workbook.xml"},
        {"workbook of another kind", replaced(u"xl/workbook.xml", "<book/>"), "element not found in part /xl/workbook.xml"},
        {"doctype in a sheet", replaced(u"xl/worksheets/sheet2.xml", "<!DOCTYPE w><worksheet/>"),
         "document type declarations are not allowed in part /xl/worksheets/sheet2.xml"},
        {"doctype in the workbook relationships",
         replaced(u"xl/_rels/workbook.xml.rels", "<!DOCTYPE r [<!ENTITY a 'b'>]><Relationships/>"),
         "document type declarations are not allowed in part /xl/_rels/workbook.xml.rels"},
    };
    Book book;
    addSheets(*book.b, "XY");
    ISheetT* x = book->sheet(0);
    const Entries before = saved(*book.b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(loadEntries(*book.b, c.entries));
        EXPECT_EQ(book.message(), c.message);
        // Nothing of the book changed: its sheets, its objects, its bytes.
        EXPECT_EQ(sheetNames(*book.b), "X,Y");
        EXPECT_EQ(book->sheet(0), x);
        EXPECT_EQ(sheetName(x), "X");
        const Entries after = saved(*book.b);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].data, before[i].data);
    }
    EXPECT_FALSE(book->loadFromMemory("PK\x03\x04 not a zip", 14));
    EXPECT_EQ(book.message(), "not a zip package (no central directory)");
    EXPECT_FALSE(book->loadFromMemory(nullptr, 3));
    EXPECT_EQ(book.message(), "invalid file format");
    EXPECT_EQ(sheetNames(*book.b), "X,Y");
}

TEST(XlsxBook, PackageOfTooManyEntriesIsRefused)
{
    // 65,539 empty stored entries whose end record counts 3 (the count
    // modulo 65,536, as a writer without ZIP64 leaves it).
    std::vector<std::uint8_t> b, dir;
    const std::uint32_t count = 65539;
    auto put16 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        v[at] = static_cast<std::uint8_t>(x);
        v[at + 1] = static_cast<std::uint8_t>(x >> 8);
    };
    auto put32 = [&](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        put16(v, at, x & 0xFFFF);
        put16(v, at + 2, x >> 16);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = "e" + std::to_string(i);
        std::vector<std::uint8_t> local(30, 0), central(46, 0);
        put32(local, 0, 0x04034b50);
        put16(local, 26, static_cast<std::uint32_t>(name.size()));
        put32(central, 0, 0x02014b50);
        put16(central, 28, static_cast<std::uint32_t>(name.size()));
        put32(central, 42, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), local.begin(), local.end());
        b.insert(b.end(), name.begin(), name.end());
        dir.insert(dir.end(), central.begin(), central.end());
        dir.insert(dir.end(), name.begin(), name.end());
    }
    std::vector<std::uint8_t> end(22, 0);
    put32(end, 0, 0x06054b50);
    put16(end, 8, count & 0xFFFF);
    put16(end, 10, count & 0xFFFF);
    put32(end, 12, static_cast<std::uint32_t>(dir.size()));
    put32(end, 16, static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), dir.begin(), dir.end());
    b.insert(b.end(), end.begin(), end.end());
    Book book;
    EXPECT_FALSE(book->loadFromMemory(reinterpret_cast<const char*>(b.data()), static_cast<unsigned>(b.size())));
    EXPECT_EQ(book.message(), "the package has more than 65,535 entries");
}

TEST(XlsxBook, MemoryAndFileSavesGiveTheSameBytes)
{
    Book book;
    ASSERT_TRUE(loadEntries(*book.b, threeSheets()));
    const std::string path = test::processTempDir() + "same.xlsx";
    ASSERT_TRUE(book->save(utf8ToUtf16(path).c_str())) << book.message();
    std::ifstream f(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const char* first = nullptr;
    unsigned firstSize = 0;
    ASSERT_TRUE(book->saveToMemory(&first, &firstSize));
    EXPECT_EQ(std::string(first, firstSize), file);
    // The second buffer replaces the first; a change shows in it.
    book->setActiveSheetNumber(1);
    const char* second = nullptr;
    unsigned secondSize = 0;
    ASSERT_TRUE(book->saveToMemory(&second, &secondSize));
    EXPECT_NE(std::string(second, secondSize), file);
    // A save to memory leaves the message as it was.
    book->sheet(7);
    ASSERT_TRUE(book->saveToMemory(&second, &secondSize));
    EXPECT_EQ(book.message(), "index is out of range");
    // A loaded save loads.
    Book back;
    EXPECT_TRUE(back->load(utf8ToUtf16(path).c_str())) << back.message();
    EXPECT_EQ(sheetNames(*back.b), "One,Two,Three");
    EXPECT_FALSE(back->load(utf8ToUtf16(path + ".none").c_str()));
    EXPECT_EQ(back.message(), "can't open file for reading");
    EXPECT_FALSE(back->save(utf8ToUtf16(test::processTempDir() + "no/such/folder.xlsx").c_str()));
    EXPECT_EQ(back.message(), "can't open file for writing");
}

// ---- saving beside the target, in both formats ------------------------------

// What the folder showed of the new file beside the target while a save was
// under way.
struct SeenWhileSaving {
    bool seen = false;
    mode_t mode = 0;
    uid_t owner = 0;
    bool saved = false;
};

// Saves the book in a child process while this one watches the folder: when
// the new file appears, the child is stopped, the file's mode and owner are
// read, and the child goes on.
SeenWhileSaving watchSave(IBookT& book, const std::string& folder, const std::string& name)
{
    SeenWhileSaving out;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
        ADD_FAILURE() << "no watch on the folder";
        return out;
    }
    const pid_t child = ::fork();
    if (child == 0) ::_exit(book.save(utf8ToUtf16(folder + name).c_str()) ? 0 : 1);
    const std::string prefix = "." + name + ".";
    alignas(inotify_event) char events[4096];
    pollfd p{watch, POLLIN, 0};
    int status = 0;
    for (;;) {
        if (::waitpid(child, &status, WNOHANG) == child) break;
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; n > 0 && at < n && !out.seen;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->len == 0 || std::string(e->name).rfind(prefix, 0) != 0) continue;
            ::kill(child, SIGSTOP);
            struct stat st {};
            if (::stat((folder + e->name).c_str(), &st) == 0) {
                out.seen = true;
                out.mode = st.st_mode & 07777;
                out.owner = st.st_uid;
            }
            ::kill(child, SIGCONT);
        }
    }
    out.saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::close(watch);
    return out;
}

TEST(BothFormats, APrivateBookStaysPrivateWhileItIsSaved)
{
    // A book of 0600 is saved over and over while the folder is watched: the
    // new file beside it is never readable by others, even under an umask
    // that lets every new file be read, and the saved book keeps its mode
    // (and, saved by root, its owner).
    struct Kind {
        const char* name;
        IBookT* (*make)();
    };
    const Kind kinds[] = {{"private.xls", &createXlsBook}, {"private.xlsx", &createXlsxBook}};
    const std::string folder = test::processTempDir();
    const mode_t umaskBefore = ::umask(0);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        IBookT* book = kind.make();
        ASSERT_NE(book, nullptr);
        ISheetT* sheet = book->addSheet(u"Data", nullptr);
        ASSERT_NE(sheet, nullptr);
        // Enough cells that the save takes a while.
        for (int r = 0; r < 20000; ++r)
            for (int c = 0; c < 10; ++c) {
                if (c % 2) {
                    sheet->writeString(r, c, utf8ToUtf16("text " + std::to_string(r * 7 + c)).c_str(), nullptr);
                } else {
                    sheet->writeNumber(r, c, r * 1.5 + c, nullptr);
                }
            }
        const std::string target = folder + kind.name;
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        }
        int seen = 0;
        for (int attempt = 0; attempt < 20 && seen < 3; ++attempt) {
            const SeenWhileSaving s = watchSave(*book, folder, kind.name);
            ASSERT_TRUE(s.saved);
            std::printf("%s: save %d, the new file %s\n", kind.name, attempt, s.seen ? "seen" : "not seen");
            if (!s.seen) continue;
            ++seen;
            EXPECT_EQ(s.mode, 0600u);
            EXPECT_EQ(s.owner, ::geteuid());
        }
        EXPECT_GT(seen, 0) << "the new file was never seen while the book was saved";
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
        IBookT* back = kind.make();
        EXPECT_TRUE(back->load(utf8ToUtf16(target).c_str())) << back->errorMessage();
        back->release();
        book->release();
    }
    ::umask(umaskBefore);
}

// ---- formulas outside the cells follow a deleted sheet ------------------------------

// A package of sheets One, Two and Three in which One names Two, and a table
// of Two, outside its cells too: conditional formats, data validations,
// hyperlinks, the formulas of its extensions (a conditional format and a
// sparkline of the newer kind) and a chart on its drawing; Three holds a
// table whose calculated column names Two. What names another sheet only is
// there beside each.
const char* kX14Ext =
    "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
    "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
    "<x14:conditionalFormattings><x14:conditionalFormatting "
    "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:cfRule type=\"expression\" priority=\"3\" "
    "id=\"{00000000-0000-0000-0000-000000000001}\"><xm:f>Two!$A$2&gt;1</xm:f><xm:f>Three!$A$2</xm:f></x14:cfRule>"
    "<xm:sqref>A1</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext>"
    "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
    "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
    "<x14:sparklineGroups xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:sparklineGroup>"
    "<x14:sparklines><x14:sparkline><xm:f>Two!A1:A3</xm:f><xm:sqref>D1</xm:sqref></x14:sparkline>"
    "<x14:sparkline><xm:f>One!B1:B3</xm:f><xm:sqref>D2</xm:sqref></x14:sparkline></x14:sparklines>"
    "</x14:sparklineGroup></x14:sparklineGroups></ext></extLst>";

// The whole range of a filtered series, as Excel 2013 and later write it.
const char* kFullRange =
    "<c:extLst><c:ext uri=\"{02D57815-91ED-43cb-92C2-25804820EDAC}\" "
    "xmlns:c15=\"http://schemas.microsoft.com/office/drawing/2012/chart\"><c15:fullRef>"
    "<c15:sqref>Two!$A$1:$A$5</c15:sqref></c15:fullRef></c:ext></c:extLst>";

const std::string kChartXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
    "<c:chart><c:title><c:tx><c:strRef><c:f>Two!$B$1</c:f></c:strRef></c:tx></c:title><c:plotArea><c:barChart>"
    "<c:ser><c:val><c:numRef><c:f>Two!$A$1:$A$3</c:f><c:numCache><c:ptCount val=\"1\"/>"
    "<c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache>" + std::string(kFullRange) + "</c:numRef></c:val></c:ser>"
    "<c:ser><c:val><c:numRef><c:f>One!$B$1:$B$3</c:f></c:numRef></c:val></c:ser>"
    "</c:barChart></c:plotArea></c:chart></c:chartSpace>";

const char* kTableOfThree =
    "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"2\" name=\"Tally\" "
    "displayName=\"Tally\" ref=\"A1:B2\"><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"A\"/>"
    "<tableColumn id=\"2\" name=\"B\"><calculatedColumnFormula>Two!A1*2</calculatedColumnFormula></tableColumn>"
    "</tableColumns></table>";

Entries sheetsNamingTwoOutsideCells()
{
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    Entries in = threeSheets(override("/xl/drawings/drawing1.xml", ct + "drawing+xml") +
                                 override("/xl/charts/chart1.xml", ct + "drawingml.chart+xml") +
                                 override("/xl/tables/table1.xml", ct + "spreadsheetml.table+xml") +
                                 override("/xl/tables/table2.xml", ct + "spreadsheetml.table+xml"),
                             "", "<definedNames><definedName name=\"Gone\">Two!$A$1:$A$3</definedName></definedNames>");
    const std::string one =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><f>Two!A1*2</f></c><c r=\"B1\"><f>SUM(Things[Qty])</f></c>"
        "<c r=\"C1\"><f>SUM(Tally[B])</f></c></row></sheetData>"
        "<conditionalFormatting sqref=\"A1:A3\"><cfRule type=\"expression\" priority=\"1\"><formula>A1&gt;Two!$A$1</formula>"
        "</cfRule><cfRule type=\"expression\" priority=\"2\"><formula>A1&gt;Three!$A$1</formula></cfRule>"
        "</conditionalFormatting>"
        "<dataValidations count=\"2\"><dataValidation type=\"list\" sqref=\"C1\"><formula1>Two!$A$1:$A$3</formula1>"
        "</dataValidation><dataValidation type=\"whole\" sqref=\"C2\"><formula1>Three!A1</formula1>"
        "<formula2>'Two'!A2+COUNT(Things[Qty])</formula2></dataValidation></dataValidations>"
        "<hyperlinks><hyperlink ref=\"D2\" location=\"Two!A1\"/><hyperlink ref=\"D3\" location=\"Three!A1\"/>"
        "</hyperlinks><drawing r:id=\"rId1\"/>" + std::string(kX14Ext) + "</worksheet>";
    const std::string two =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData/>"
        "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>";
    const std::string three =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData/>"
        "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>";
    const std::string drawing =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor>"
        "<xdr:from><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
        "<xdr:to><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
        "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/>"
        "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
        "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/>"
        "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
    const std::string tableOfTwo =
        "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" name=\"Things\" "
        "displayName=\"Things\" ref=\"A1:B2\"><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Item\"/>"
        "<tableColumn id=\"2\" name=\"Qty\"/></tableColumns></table>";
    for (ZipEntry& e : in) {
        if (e.name == u"xl/worksheets/sheet1.xml") e.data.assign(one.begin(), one.end());
        if (e.name == u"xl/worksheets/sheet2.xml") e.data.assign(two.begin(), two.end());
        if (e.name == u"xl/worksheets/sheet3.xml") e.data.assign(three.begin(), three.end());
    }
    auto relsOf = [](const std::string& type, const std::string& target) {
        return std::string(kWorkbookRelsStart) + rel("rId1", type, target) + "</Relationships>";
    };
    in.push_back(entry(u"xl/worksheets/_rels/sheet1.xml.rels", relsOf("drawing", "../drawings/drawing1.xml")));
    in.push_back(entry(u"xl/worksheets/_rels/sheet2.xml.rels", relsOf("table", "../tables/table1.xml")));
    in.push_back(entry(u"xl/worksheets/_rels/sheet3.xml.rels", relsOf("table", "../tables/table2.xml")));
    in.push_back(entry(u"xl/drawings/drawing1.xml", drawing));
    in.push_back(entry(u"xl/drawings/_rels/drawing1.xml.rels", relsOf("chart", "../charts/chart1.xml")));
    in.push_back(entry(u"xl/charts/chart1.xml", kChartXml));
    in.push_back(entry(u"xl/tables/table1.xml", tableOfTwo));
    in.push_back(entry(u"xl/tables/table2.xml", kTableOfThree));
    return in;
}

// The text with each of the pairs replaced, in order, once.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    for (const auto& [from, to] : pairs) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no " << from;
            continue;
        }
        text.replace(at, from.size(), to);
    }
    return text;
}

// After Two is deleted, no part of the saved package names it or its table:
// each reference to them reads #REF! where it stood, as in a cell formula
// (in a defined name too), and what names the other sheets stays. The chart
// and the table that stay change in those formulas alone, byte for byte;
// the chart keeps its cached values. So whatever came before the delete:
// another sheet deleted first (the index of the carried parts is made then,
// and kept), the sheet that names Two copied (its copy, and the copy of its
// chart, lose Two too), another package loaded over the book.
TEST(XlsxBook, FormulasOutsideCellsLoseTheSheetDeleted)
{
    const Entries in = sheetsNamingTwoOutsideCells();
    const std::string chartAfter =
        replaced(kChartXml, {{"<c:f>Two!$B$1</c:f>", "<c:f>#REF!</c:f>"}, {"<c:f>Two!$A$1:$A$3</c:f>", "<c:f>#REF!</c:f>"},
                             {"<c15:sqref>Two!$A$1:$A$5</c15:sqref>", "<c15:sqref>#REF!</c15:sqref>"}});
    const std::string tableAfter = replaced(kTableOfThree, {{">Two!A1*2<", ">#REF!*2<"}});
    // What the first sheet, or a copy of it, holds after the delete.
    const std::vector<std::string> sheetHolds = {
        "<f>#REF!*2</f>",
        "<f>SUM(#REF!)</f>",
        "<f>SUM(Tally[B])</f>",
        "<formula>A1>#REF!</formula>",
        "<formula>A1>Three!$A$1</formula>",
        "<formula1>#REF!</formula1>",
        "<formula1>Three!A1</formula1>",
        "<formula2>#REF!+COUNT(#REF!)</formula2>",
        "location=\"#REF!\"",
        "location=\"Three!A1\"",
        "<xm:f>#REF!&gt;1</xm:f><xm:f>Three!$A$2</xm:f>",
        "<xm:f>#REF!</xm:f><xm:sqref>D1</xm:sqref>",
        "<xm:f>One!B1:B3</xm:f>",
    };
    struct Case {
        const char* what;
        std::function<void(XMLBookImplT&)> before;
        int two;  // Two's place when it is deleted
        std::vector<const char16_t*> sheets;  // the parts that hold what the first sheet held
        std::vector<const char16_t*> charts;
    };
    const std::vector<Case> cases = {
        {"as read", [](XMLBookImplT&) {}, 1, {u"xl/worksheets/sheet1.xml"}, {u"xl/charts/chart1.xml"}},
        {"another sheet deleted first",
         [](XMLBookImplT& book) {
             ASSERT_NE(book.insertSheet(3, u"Four", nullptr), nullptr);
             ASSERT_TRUE(book.deleteSheet(3)) << book.errorMessage();
         },
         1, {u"xl/worksheets/sheet1.xml"}, {u"xl/charts/chart1.xml"}},
        {"the first sheet copied after the first delete",
         [](XMLBookImplT& book) {
             ASSERT_NE(book.insertSheet(3, u"Four", nullptr), nullptr);
             ASSERT_TRUE(book.deleteSheet(3)) << book.errorMessage();
             ASSERT_NE(book.insertSheet(0, u"Copy", book.sheetAt(0)), nullptr) << book.errorMessage();
         },
         2, {u"xl/worksheets/sheet1.xml", u"xl/worksheets/sheet4.xml"},
         {u"xl/charts/chart1.xml", u"xl/charts/chart2.xml"}},
        {"the package loaded over a book that deleted a sheet",
         [&](XMLBookImplT& book) {
             ASSERT_NE(book.insertSheet(3, u"Four", nullptr), nullptr);
             ASSERT_TRUE(book.deleteSheet(3)) << book.errorMessage();
             ASSERT_TRUE(loadEntries(book, in)) << book.errorMessage();
         },
         1, {u"xl/worksheets/sheet1.xml"}, {u"xl/charts/chart1.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        ASSERT_TRUE(loadEntries(*book.b, in)) << book.message();
        c.before(*book.b);
        ASSERT_EQ(sheetName(book->sheetAt(c.two)), "Two");
        ASSERT_TRUE(book->deleteSheet(c.two)) << book.message();
        const Entries out = saved(*book.b);
        for (const ZipEntry& e : out) {
            const std::string data(e.data.begin(), e.data.end());
            EXPECT_EQ(data.find("Two"), std::string::npos) << u8(e.name) << ": " << data;
            EXPECT_EQ(data.find("Things"), std::string::npos) << u8(e.name) << ": " << data;
        }
        for (const char16_t* part : c.sheets) {
            const std::string sheet = text(out, part);
            for (const std::string& holds : sheetHolds) EXPECT_NE(sheet.find(holds), std::string::npos) << holds << " in " << sheet;
        }
        for (const char16_t* part : c.charts) EXPECT_EQ(text(out, part), chartAfter) << u8(part);
        EXPECT_EQ(text(out, u"xl/tables/table2.xml"), tableAfter);
        EXPECT_NE(text(out, u"xl/workbook.xml").find("<definedName name=\"Gone\">#REF!</definedName>"), std::string::npos);
    }
}

}  // namespace
}  // namespace celvo
