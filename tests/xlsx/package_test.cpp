// Part names, the part map, the factory, relationships and content types.
#include "test_support.h"

#include <string>
#include <vector>

#include "xlsx/package_parts.h"
#include "xlsx/package_types.h"
#include "xlsx/part_drawing.h"
#include "xlsx/part_content_types.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_shared_strings.h"
#include "xlsx/part_styles.h"
#include "xlsx/sheet.h"

namespace celvo {
namespace {

// Converts UTF-16 text to UTF-8, so that gtest can print names and types in failure messages and
// compare them as readable strings.
std::string u8(u16view s) { return utf16ToUtf8(s); }

// Copies each char of the string into one byte, because createPart takes the raw bytes of a part
// rather than a string.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// The error text of a call, "" when it throws nothing.
template <class F>
std::string errorOf(F&& f)
{
    // Only std::exception is caught; anything else propagates out of the test. Since no throw
    // returns "", an expected "" asserts that the call succeeded.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Each name is normalized in place, and then the extension, folder, file and directory are all
// read from that normalized form.
TEST(PartNames, FormsOfAName)
{
    struct Case {
        u16string name, normalized, extension, folder, file;
    };
    // The "/a.b/c" row shows that the extension is everything after the last dot, even across a
    // slash, giving "b/c". A trailing dot or no dot gives an empty extension. The empty row
    // expects "-" to stay in folder and file.
    const std::vector<Case> cases = {
        {u"xl\\workbook.xml", u"/xl/workbook.xml", u"xml", u"/xl", u"workbook.xml"},
        {u"/xl/workbook.xml", u"/xl/workbook.xml", u"xml", u"/xl", u"workbook.xml"},
        {u"/XL/Media/Image1.PNG", u"/XL/Media/Image1.PNG", u"PNG", u"/XL/Media", u"Image1.PNG"},
        {u"/a.b/c", u"/a.b/c", u"b/c", u"/a.b", u"c"},
        {u"/xl/name.", u"/xl/name.", u"", u"/xl", u"name."},
        {u"/xl/noext", u"/xl/noext", u"", u"/xl", u"noext"},
        {u"/_rels/.rels", u"/_rels/.rels", u"rels", u"/_rels", u".rels"},
        {u"", u"", u"", u"-", u"-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.name));
        u16string n = c.name;
        normalizePartName(n);
        EXPECT_EQ(n, c.normalized);
        EXPECT_EQ(partExtension(n), c.extension);
        // Both outputs are filled with "-" first so the test can see whether splitPartName wrote
        // them at all. For the empty name it writes neither.
        u16string folder = u"-", file = u"-";
        splitPartName(n, folder, file);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
        // partDirectory matches the split folder, except that for the empty name it returns ""
        // where split left the "-" untouched.
        EXPECT_EQ(partDirectory(n), c.folder == u"-" ? u"" : c.folder);
    }
}

// One rule for the name of an entry and of an Override: every form of a
// name gives the one form in which the package is saved, and that form
// gives itself.
TEST(PartNames, EveryFormOfANameIsOneName)
{
    // Backslashes become slashes, repeated slashes collapse, "." segments drop, ".." pops one
    // segment and stops at the root, a trailing slash goes, and a leading slash is added. Letter
    // case is kept. Only the exact segments "." and ".." are special: ".b" and "..b" stay. Empty,
    // "." and "xl/.." all give "/".
    const std::vector<std::pair<u16string, u16string>> cases = {
        {u"/xl/workbook.xml", u"/xl/workbook.xml"},
        {u"xl/workbook.xml", u"/xl/workbook.xml"},
        {u"\\xl/sharedStrings.xml", u"/xl/sharedStrings.xml"},
        {u"xl\\worksheets\\sheet1.xml", u"/xl/worksheets/sheet1.xml"},
        {u"//xl//./styles.xml", u"/xl/styles.xml"},
        {u"/xl/x/../styles.xml", u"/xl/styles.xml"},
        {u"../../xl/styles.xml", u"/xl/styles.xml"},
        {u"/XL/Styles.xml/", u"/XL/Styles.xml"},
        {u"/[Content_Types].xml", u"/[Content_Types].xml"},
        {u"[Content_Types].xml", u"/[Content_Types].xml"},
        {u"/_rels/.rels", u"/_rels/.rels"},
        {u"/a.", u"/a."},
        {u"/a/.b", u"/a/.b"},
        {u"/a/..b", u"/a/..b"},
        {u"/a/.", u"/a"},
        {u"", u"/"},
        {u"/", u"/"},
        {u"xl/..", u"/"},
        {u".", u"/"},
    };
    for (const auto& [name, canonical] : cases) {
        EXPECT_EQ(u8(canonicalPartName(name)), u8(canonical)) << u8(name);
        // The canonical form must map to itself, so canonicalizing twice never changes a name.
        EXPECT_EQ(u8(canonicalPartName(canonical)), u8(canonical)) << u8(name);
    }
}

TEST(PartNames, CompareWithoutCaseInPackageOrder)
{
    EXPECT_TRUE(samePartName(u"/XL/Styles.xml", u"/xl/styles.xml"));
    EXPECT_FALSE(samePartName(u"/xl/styles.xml", u"/xl/styles.xm"));
    // Only ASCII letters fold.
    EXPECT_FALSE(samePartName(u"/xl/\u00C9.xml", u"/xl/\u00E9.xml"));
    // This order holds only if letters compare as lower case. '_' (0x5F) sorts before 'd' (0x64)
    // but after 'D' (0x44), so "/_rels" before "/docProps" rules out upper-case folding.
    // "/XL/Workbook.xml" sits between the lower-case names.
    const std::vector<u16string> order = {u"/[Content_Types].xml", u"/_rels/.rels", u"/docProps/app.xml",
                                          u"/xl/_rels/workbook.xml.rels", u"/xl/styles.xml", u"/XL/Workbook.xml",
                                          u"/xl/worksheets/sheet1.xml"};
    // Each adjacent pair must compare strictly less. With i + 1 < size, an empty list would simply
    // skip the loop.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        EXPECT_LT(comparePartNames(order[i], order[i + 1]), 0) << u8(order[i]) << " " << u8(order[i + 1]);
}

// A relative target resolves against the folder of its source. A target starting with a slash is
// taken from the root. Extra ".." segments stop at the root, as in "../../../x.xml" from
// "/xl/a.xml". An empty source or "/" acts as the root.
TEST(PartNames, TargetsResolveAgainstTheirSource)
{
    struct Case {
        u16string source, target, part;
    };
    const std::vector<Case> cases = {
        {u"/xl/workbook.xml", u"worksheets/sheet2.xml", u"/xl/worksheets/sheet2.xml"},
        {u"/xl/workbook.xml", u"/xl/styles.xml", u"/xl/styles.xml"},
        {u"/xl/worksheets/sheet1.xml", u"../drawings/drawing1.xml", u"/xl/drawings/drawing1.xml"},
        {u"/xl/drawings/drawing1.xml", u"../media/image1.png", u"/xl/media/image1.png"},
        {u"/xl/workbook.xml", u"./a/../b.xml", u"/xl/b.xml"},
        {u"/xl/a.xml", u"../../../x.xml", u"/x.xml"},
        {u"/xl/workbook.xml", u"a//b.xml", u"/xl/a/b.xml"},
        {u"/", u"xl/workbook.xml", u"/xl/workbook.xml"},
        {u"", u"xl/workbook.xml", u"/xl/workbook.xml"},
        {u"/wtf/workbook.xml", u"worksheets/sheet1.xml", u"/wtf/worksheets/sheet1.xml"},
        {u"/", u"/", u"/"},
        // "\\" separates as "/" does, as in the names of entries.
        {u"/xl/workbook.xml", u"worksheets\\sheet2.xml", u"/xl/worksheets/sheet2.xml"},
        {u"/xl/workbook.xml", u"\\xl\\styles.xml", u"/xl/styles.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(u8(resolveTarget(c.source, c.target)), u8(c.part)) << u8(c.target);

    struct Relative {
        u16string source, part, target;
    };
    // relativeTarget gives the shortest path from the source's folder, comparing folders without
    // case, so "/XL/workbook.xml" to "/xl/styles.xml" is just "styles.xml". From "/a/b/c.xml" the
    // folder is "/a/b", so "/a/b.xml" needs "../b.xml".
    const std::vector<Relative> relative = {
        {u"/xl/workbook.xml", u"/xl/worksheets/sheet1.xml", u"worksheets/sheet1.xml"},
        {u"/xl/worksheets/sheet1.xml", u"/xl/media/image1.png", u"../media/image1.png"},
        {u"/", u"/xl/workbook.xml", u"xl/workbook.xml"},
        {u"/xl/workbook.xml", u"/docProps/app.xml", u"../docProps/app.xml"},
        {u"/XL/workbook.xml", u"/xl/styles.xml", u"styles.xml"},
        {u"/a/b/c.xml", u"/a/b.xml", u"../b.xml"},
        {u"/a/b.xml", u"/a/b/c.xml", u"b/c.xml"},
    };
    for (const Relative& c : relative) {
        EXPECT_EQ(u8(relativeTarget(c.source, c.part)), u8(c.target));
        // The round trip is checked with samePartName rather than equality, because the resolved
        // name takes the source's letter case for shared folders.
        EXPECT_TRUE(samePartName(resolveTarget(c.source, relativeTarget(c.source, c.part)), c.part));
    }

    // The rels name puts a "_rels" folder beside the part and appends ".rels" to its file name.
    // The root and the empty name both give the package-level "/_rels/.rels".
    EXPECT_EQ(relsPartName(u"/xl/workbook.xml"), u"/xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relsPartName(u"/xl/worksheets/sheet3.xml"), u"/xl/worksheets/_rels/sheet3.xml.rels");
    EXPECT_EQ(relsPartName(u"/"), u"/_rels/.rels");
    EXPECT_EQ(relsPartName(u""), u"/_rels/.rels");
}

// A part that counts its own destruction.
struct CountedPart : XFile {
    // Holds a reference to a counter that the destructor bumps, so the test can see exactly which
    // parts a map deletes. The counter must outlive every such part.
    explicit CountedPart(int& gone) : gone(gone) {}
    ~CountedPart() override { ++gone; }
    void serialize(std::string& out) override { out = "x"; }
    int& gone;
};

TEST(PartMap, NamesWithoutCaseOwnershipAndFreeNames)
{
    // The unowned part lives outside the map's scope. Its destruction at the end of the test comes
    // after the final count is checked.
    int gone = 0;
    CountedPart unowned(gone);
    {
        PartMap map;
        // insert returns the raw pointer of the part it now owns; the test uses it for identity
        // checks below.
        XFile* styles = map.insert(u"/xl/styles.xml", std::make_unique<CountedPart>(gone));
        EXPECT_EQ(map.find(u"/XL/Styles.xml"), styles);
        // A part refused is deleted.
        EXPECT_EQ(errorOf([&] { map.insert(u"/XL/STYLES.XML", std::make_unique<CountedPart>(gone)); }),
                  "the package already holds a part named /XL/STYLES.XML");
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(map.size(), 1u);
        // Lookup folds case, but the stored name keeps the spelling of the first insert, not that
        // of a later lookup or refused insert.
        EXPECT_EQ(map.nameOf(styles), u"/xl/styles.xml");  // the first letter case stays
        map.insertUnowned(u"/xl/workbook.xml", &unowned);
        map.insert(u"/xl/media/image1.png", std::make_unique<CountedPart>(gone));
        map.insert(u"/xl/media/image3.png", std::make_unique<CountedPart>(gone));
        // insertUnique takes the lowest free number after the stem. With image1 and image3 taken,
        // the first call fills the gap with 2, and the second call skips 3 and gets 4.
        EXPECT_EQ(map.insertUnique(u"/xl/media/image", u"png", std::make_unique<CountedPart>(gone)),
                  u"/xl/media/image2.png");
        EXPECT_EQ(map.insertUnique(u"/xl/media/image", u"png", std::make_unique<CountedPart>(gone)),
                  u"/xl/media/image4.png");
        std::vector<u16string> names;
        // Iteration yields entries ordered by name: media first, then styles, then workbook.
        for (const auto& e : map) names.push_back(e.first);
        EXPECT_EQ(names, (std::vector<u16string>{u"/xl/media/image1.png", u"/xl/media/image2.png",
                                                 u"/xl/media/image3.png", u"/xl/media/image4.png",
                                                 u"/xl/styles.xml", u"/xl/workbook.xml"}));
        // erase finds the entry without case and deletes the owned part, which brings the count
        // from 1 to 2.
        map.erase(u"/XL/MEDIA/IMAGE3.PNG");
        EXPECT_EQ(gone, 2);
        EXPECT_FALSE(map.contains(u"/xl/media/image3.png"));
        // release hands out only owned parts; for a part inserted unowned it returns nullptr.
        EXPECT_EQ(map.release(u"/xl/workbook.xml"), nullptr);  // not the map's to hand out
        map.insertUnowned(u"/xl/workbook.xml", &unowned);
        EXPECT_EQ(map.findAs<CountedPart>(u"/xl/workbook.xml"), &unowned);
    }
    // Six deletions: one refused insert, one erase, and the four owned parts left at scope end
    // (styles, image1, image2, image4).
    EXPECT_EQ(gone, 6);  // every owned part, never the unowned one
}

TEST(PartFactory, ContentTypesChooseThePartClass)
{
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
    const std::string xml = "<?xml version=\"1.0\"?><root><a/></root>";
    const std::string worksheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
    const std::string styleSheet =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><fonts count=\"0\"/></styleSheet>";
    const std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
    // Each Kind names the class createPart must return for a row; None means it must return
    // nullptr.
    enum Kind { Rels, Sheet, Strings, StylesPart, DrawingPart, Bytes, None };
    struct Case {
        const char16_t* type;
        std::string data;
        Kind kind;
    };
    // The four workbook main types produce no part. Theme, core properties, images, the empty type
    // and every unlisted type become byte parts. Matching is exact, so a capitalized or
    // parameterized relationships type is treated as bytes and its non-XML data is never parsed.
    const std::vector<Case> cases = {
        {packagetype::kRelationships, rels, Rels},
        {packagetype::kWorksheet, worksheet, Sheet},
        {packagetype::kSharedStrings, sst, Strings},
        {packagetype::kStyles, styleSheet, StylesPart},
        {packagetype::kWorkbook, xml, None},
        {u"application/vnd.ms-excel.sheet.macroEnabled.main+xml", xml, None},
        {u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", xml, None},
        {u"application/vnd.ms-excel.template.macroEnabled.main+xml", xml, None},
        {u"application/vnd.openxmlformats-officedocument.theme+xml", xml, Bytes},
        {u"application/vnd.openxmlformats-package.core-properties+xml", xml, Bytes},
        // A drawing is read when a picture operation first needs it.
        {packagetype::kDrawing, xml, DrawingPart},
        {u"image/png", "\x89PNG", Bytes},
        {u"", "anything", Bytes},
        // Another letter case or trailing parameters are another type.
        {u"Application/vnd.openxmlformats-package.relationships+xml", "not xml", Bytes},
        {u"application/vnd.openxmlformats-package.relationships+xml; charset=utf-8", "not xml", Bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.type));
        std::unique_ptr<XFile> part = createPart(bytesOf(c.data), c.type);
        switch (c.kind) {
        case Rels: EXPECT_NE(dynamic_cast<Relationships*>(part.get()), nullptr); break;
        case Sheet: EXPECT_NE(dynamic_cast<XMLSheetImplT*>(part.get()), nullptr); break;
        case Strings: EXPECT_NE(dynamic_cast<SharedStrings*>(part.get()), nullptr); break;
        case StylesPart: EXPECT_NE(dynamic_cast<Styles*>(part.get()), nullptr); break;
        case DrawingPart: EXPECT_NE(dynamic_cast<Drawing*>(part.get()), nullptr); break;
        case Bytes: EXPECT_NE(dynamic_cast<BinaryFile*>(part.get()), nullptr); break;
        case None: EXPECT_EQ(part, nullptr); break;
        }
        if (part) {
            // Every part writes back what it read: the parts held as their
            // bytes exactly, the others from their bindings.
            std::string out = "old";
            part->serialize(out);
            // Parsed parts are rebuilt from their bindings, so only a telling fragment is searched
            // for. Relationships output is not compared. Drawings and byte parts must return their
            // input bytes exactly.
            if (c.kind == Sheet) {
                EXPECT_NE(out.find("<sheetData/>"), std::string::npos) << out;
            } else if (c.kind == Strings) {
                EXPECT_NE(out.find("<sst "), std::string::npos) << out;
            } else if (c.kind == StylesPart) {
                EXPECT_NE(out.find("<fonts count=\"0\"/>"), std::string::npos) << out;
            } else if (c.kind != Rels) {
                EXPECT_EQ(out, c.data);
            }
        }
    }
    std::string out = "old";
    // A byte part made from no data writes an empty string, replacing "old".
    createPart({}, u"image/png")->serialize(out);
    EXPECT_EQ(out, "");

    // Malformed XML parts throw the runtime's message.
    const std::string kMain = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    struct Bad {
        const char16_t* type;
        std::string data, message;
    };
    // The shared-strings DOCTYPE row also lacks the namespace, yet it reports the DOCTYPE message.
    // So the document type declaration is rejected before the root is looked up.
    const std::vector<Bad> bad = {
        {packagetype::kRelationships, "", "data is empty"},
        {packagetype::kWorksheet, "", "data is empty"},
        {packagetype::kRelationships, "<Relationships", "element not found"},
        {packagetype::kWorksheet, "<worksheet><sheetData/></worksheet>", "element not found"},
        {packagetype::kWorksheet, kMain + "<sheetData></worksheet>", "bad end of element"},
        {packagetype::kWorksheet, kMain + "<sheetData/>", "unexpected end of document"},
        {packagetype::kWorksheet, "<worksheet", "element not found"},
        {packagetype::kWorksheet, kMain + "<sheetData/></worksheet><worksheet/>", "xml is not well formed"},
        {packagetype::kSharedStrings, "<sst xmlns=\"x\"/>", "element not found"},
        {packagetype::kSharedStrings, "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\"><si><t>a</si></sst>", "bad end of element"},
        {packagetype::kSharedStrings, "<!DOCTYPE sst [<!ENTITY a 'aaaa'>]><sst>&a;</sst>",
         "document type declarations are not allowed"},
        {packagetype::kRelationships,
         "<!DOCTYPE Relationships><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>",
         "document type declarations are not allowed"},
    };
    for (const Bad& c : bad)
        EXPECT_EQ(errorOf([&] { createPart(bytesOf(c.data), c.type); }), c.message) << c.data;
}

// Every kind of the table has what the load of its parts calls: a reader
// for a kind read at load, one from a source for a kind read as it is
// inflated, the type of the relationship that names a kind held until
// named, and the object that keeps a part as it was stored. No two rows name
// one content type (the second would never be found), and each type finds
// its own row; a type of no row finds the kind of every other part.
TEST(PartKinds, EveryKindHasWhatItsLoadNeeds)
{
    // Rows are counted so that an empty table cannot pass the loop without checking anything.
    std::size_t rows = 0;
    for (const PartKind& kind : PartKinds()) {
        SCOPED_TRACE(u8(kind.contentType));
        ++rows;
        EXPECT_FALSE(kind.contentType.empty());
        // partKind must return this very row by address. If two rows shared a content type, the
        // later one would fail here because the lookup would return the earlier one.
        EXPECT_EQ(&partKind(kind.contentType), &kind);
        const bool readAtLoad = kind.load == PartLoad::ReadWhole || kind.load == PartLoad::Streamed ||
                                kind.load == PartLoad::HeldUntilNamed;
        EXPECT_TRUE(!readAtLoad || kind.read != nullptr);
        EXPECT_EQ(kind.readStreamed != nullptr, kind.load == PartLoad::Streamed);
        EXPECT_EQ(!kind.namedBy.empty(), kind.load == PartLoad::HeldUntilNamed);
        EXPECT_NE(kind.keep, nullptr);
        EXPECT_EQ(isWorkbookType(kind.contentType), kind.load == PartLoad::HeldAsWorkbook);
    }
    EXPECT_GT(rows, 0u);
    // Unknown, empty and wrongly cased types all fall back to one kind kept as stored, with no
    // reader but with a keeper.
    for (const char16_t* type : {u"", u"image/png", u"application/vnd.openxmlformats-officedocument.theme+xml",
                                 u"Application/vnd.openxmlformats-package.relationships+xml"}) {
        SCOPED_TRACE(u8(type));
        const PartKind& other = partKind(type);
        EXPECT_EQ(other.load, PartLoad::KeptAsStored);
        EXPECT_EQ(other.read, nullptr);
        EXPECT_NE(other.keep, nullptr);
        // The fallback row must be separate from every table row, so no listed kind is silently
        // reused for unknown types.
        for (const PartKind& kind : PartKinds()) EXPECT_NE(&other, &kind);
    }
}

const std::u16string kWorksheetType = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

TEST(RelationshipsPart, NextIdAddFindRemove)
{
    struct Case {
        std::vector<const char16_t*> ids;
        const char16_t* next;
    };
    // The number after the leading letters counts, with leading space skipped and reading stopping
    // at the first non-digit: "rId5x9" counts 5, "img7" counts 7, and "rId 3" counts 3. A negative
    // or absent number counts as none, giving rId1. The 23-digit Id is capped so the next is
    // rId1000000000000000001.
    const std::vector<Case> cases = {
        {{}, u"rId1"},
        {{u"rId2", u"rId10"}, u"rId11"},
        {{u"rId1", u"rId3"}, u"rId4"},
        {{u"rId"}, u"rId1"},
        {{u"rIdx"}, u"rId1"},
        {{u"img7"}, u"rId8"},
        {{u"rId-5"}, u"rId1"},
        {{u"rId 3"}, u"rId4"},
        {{u"rId5x9"}, u"rId6"},
        {{u"rId99999999999999999999999"}, u"rId1000000000000000001"},
    };
    for (const Case& c : cases) {
        std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (const char16_t* id : c.ids)
            xml += "<Relationship Id=\"" + u8(id) + "\" Type=\"t\" Target=\"x\"/>";
        xml += "</Relationships>";
        // The Relationships object is built straight from the XML bytes, the same way createPart
        // hands it the contents of a stored part.
        Relationships rels(xml.data(), xml.size());
        EXPECT_EQ(u8(rels.nextId()), u8(c.next)) << xml;
    }

    Relationships rels;
    // add takes its Id from nextId, so Ids continue from the largest one in use.
    EXPECT_EQ(rels.add(kWorksheetType, u"worksheets/sheet1.xml"), u"rId1");
    EXPECT_EQ(rels.targetById(u"rId1"), u"worksheets/sheet1.xml");
    // Id lookup is case-sensitive, and a miss returns an empty target.
    EXPECT_EQ(rels.targetById(u"RID1"), u"");  // Ids compare exactly
    EXPECT_EQ(rels.add(kWorksheetType, u"worksheets/sheet2.xml"), u"rId2");
    // The strict-edition URI gets its own Id but is later matched as the same worksheet type.
    EXPECT_EQ(rels.add(u"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", u"ws3.xml"), u"rId3");
    EXPECT_EQ(rels.add(u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", u"styles.xml"),
              u"rId4");
    // Both editions' type URIs are the same type; types are known by their word.
    std::vector<u16string> targets;
    // ofType matches the last word of the type URI, and matches it whole: "sheet" does not match
    // "worksheet". Results keep the file order.
    for (const auto* r : rels.ofType(u"worksheet")) targets.push_back(r->Target.value);
    EXPECT_EQ(targets, (std::vector<u16string>{u"worksheets/sheet1.xml", u"worksheets/sheet2.xml", u"ws3.xml"}));
    EXPECT_EQ(rels.firstTargetOfType(u"styles"), u"styles.xml");
    EXPECT_EQ(rels.firstTargetOfType(u"sharedStrings"), u"");
    EXPECT_TRUE(rels.ofType(u"sheet").empty());

    EXPECT_TRUE(rels.removeById(u"rId1"));
    EXPECT_FALSE(rels.removeById(u"rId1"));
    EXPECT_EQ(rels.targetById(u"rId2"), u"worksheets/sheet2.xml");
    // With rId1 gone, the largest Id left is still rId4, the styles entry, so the next is rId5.
    EXPECT_EQ(rels.nextId(), u"rId5");
    EXPECT_FALSE(rels.removeByTarget(u"STYLES.XML"));  // targets compare exactly
    EXPECT_TRUE(rels.removeByTarget(u"styles.xml"));
    // After styles (rId4) is removed, only rId2 and rId3 are left, so nextId drops back to rId4.
    EXPECT_EQ(rels.nextId(), u"rId4");  // only the Ids left count
    EXPECT_EQ(rels.size(), 2u);

    // After the removals, item 0 is the rId2 sheet2 relationship. A copy keeping its Id is refused
    // with the message below.
    Relationships::Item copy = rels.at(0);
    EXPECT_EQ(errorOf([&] { rels.addCopy(copy); }), "relationship id is already used");
    copy.set_Id(u"rId9");
    rels.addCopy(copy);
    // Adding rId9 raises the largest Id, so the next becomes rId10.
    EXPECT_EQ(rels.nextId(), u"rId10");

    // Written and read back.
    std::string out;
    // Items come back in insertion order, so the copy is the third item. Its type URI is kept
    // verbatim, in the transitional edition.
    rels.serialize(out);
    Relationships back(out.data(), out.size());
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.targetById(u"rId9"), u"worksheets/sheet2.xml");
    EXPECT_EQ(back.at(2).Type.value, kWorksheetType);
}

// A relationship removed: only the Ids left count for the next Id, and an
// Id that a file gave twice still finds the item left.
TEST(RelationshipsPart, RemovalLeavesTheIdsOfTheItemsLeft)
{
    struct Case {
        std::vector<const char*> ids;  // targets t0, t1, ... in order
        std::size_t removed;
        const char* find;              // an Id, and the target it finds after
        const char* target;
        const char* next;
    };
    // Where an Id appears twice, lookup returns the first item still carrying it. Removing index 0
    // of "rId5, rId5, rId2" makes rId5 find t1, while removing index 2 of "rId5, rId2, rId5"
    // leaves it finding t0. In the first row, removing rId7 leaves 3 as the largest, so the next
    // Id is rId4.
    const std::vector<Case> cases = {
        {{"rId1", "rId7", "rId3"}, 1, "rId3", "t2", "rId4"},
        {{"rId1", "rId7", "rId3"}, 0, "rId7", "t1", "rId8"},
        {{"rId5", "rId5", "rId2"}, 0, "rId5", "t1", "rId6"},
        {{"rId5", "rId2", "rId5"}, 0, "rId5", "t2", "rId6"},
        {{"rId5", "rId2", "rId5"}, 2, "rId5", "t0", "rId6"},
    };
    for (const Case& c : cases) {
        std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (std::size_t i = 0; i < c.ids.size(); ++i)
            xml += std::string("<Relationship Id=\"") + c.ids[i] + "\" Type=\"t\" Target=\"t" + std::to_string(i) +
                   "\"/>";
        xml += "</Relationships>";
        Relationships rels(xml.data(), xml.size());
        rels.removeAt(c.removed);
        const std::string what = xml + " less " + std::to_string(c.removed);
        EXPECT_EQ(u8(rels.targetById(widenAscii(c.find))), c.target) << what;
        EXPECT_EQ(u8(rels.nextId()), c.next) << what;
        EXPECT_EQ(rels.size(), c.ids.size() - 1) << what;
    }
}

// The Overrides of a part go whatever form its name takes in each, when a
// file declares it twice too.
// The items of a table go back as read: their escapes as spelled and their
// white space at an end unmarked where the book did not mark it. A write of
// the text of such an item takes an item of its own, written as the engine
// writes a new text (marked, escaped as the applications escape), so that
// readers read the new cell as written; an item written as the engine
// writes its text is taken again.
TEST(SharedStringsPart, ItemsAsReadAndWritesOfTheirTexts)
{
    // The items are " d " with no preserve mark, a carriage return escaped in lower-case hex,
    // plain text, and " m " marked preserve. The serialized output must contain these bytes
    // unchanged.
    const std::string items = "<si><t> d </t></si><si><t>a_x000d_</t></si><si><t>plain</t></si>"
                              "<si><t xml:space=\"preserve\"> m </t></si>";
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\""
                            "http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + items + "</sst>";
    SharedStrings table(doc.data(), doc.size());
    // Unmarked edge spaces are still read, and the lower-case escape "_x000d_" decodes to "\r".
    EXPECT_EQ(u" d ", u16string(table.getString(0)));
    EXPECT_EQ(u"a\r", u16string(table.getString(1)));
    // addString reuses an item only when the engine would write it the same way. "plain" and the
    // marked " m " are reused as 2 and 3.
    EXPECT_EQ(2u, table.addString(u"plain"));
    EXPECT_EQ(3u, table.addString(u" m "));
    // " d " and "a\r" were spelled differently from how the engine writes them, so each gets a new
    // item, 4 and 5. The repeated " d " then finds the new item 4.
    EXPECT_EQ(4u, table.addString(u" d "));
    EXPECT_EQ(5u, table.addString(u"a\r"));
    EXPECT_EQ(4u, table.addString(u" d "));
    std::string out;
    table.serialize(out);
    // The new items follow the old ones: " d " gains the preserve mark, and the carriage return is
    // written as "_x000D_" in upper case.
    EXPECT_NE(std::string::npos, out.find(items + "<si><t xml:space=\"preserve\"> d </t></si>"
                                                   "<si><t xml:space=\"preserve\">a_x000D_</t></si>"))
        << out;
}

TEST(ContentTypesPart, EveryOverrideOfAPartGoes)
{
    const std::string xml =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/xl/a.xml\" ContentType=\"a/1\"/>"
        "<Override PartName=\"/xl/b.xml\" ContentType=\"a/b\"/>"
        "<Override PartName=\"/XL/A.XML\" ContentType=\"a/2\"/>"
        "</Types>";
    // The table holds no Defaults here, so the child count below is just the three Overrides.
    ContentTypes types(xml.data(), xml.size());
    // Both Overrides name the same part without regard to case; the lookup returns the later one.
    EXPECT_EQ(types.contentType(u"/xl/a.xml"), u"a/2") << "the later of the two";
    // One removal by a third spelling drops both entries for that part, leaving only b.xml.
    types.removeOverride(u"/xl/A.xml");
    EXPECT_EQ(types.root().inner_CT_Types.size(), 1u);
    EXPECT_FALSE(types.hasOverride(u"/xl/a.xml"));
    EXPECT_EQ(types.contentType(u"/xl/b.xml"), u"a/b");
    types.removeOverride(u"/xl/b.xml");
    EXPECT_EQ(types.root().inner_CT_Types.size(), 0u);
}

TEST(ContentTypesPart, LookUpDeclareRemove)
{
    const std::string xml =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"a/ws\"/>"
        "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"a/cc\"/>"
        "</Types>";
    // The child count includes both Defaults and Overrides, so it starts at 4.
    ContentTypes types(xml.data(), xml.size());
    struct Case {
        const char16_t* name;
        const char16_t* type;
    };
    // Names are normalized and matched without case. An Override wins over a Default, and a
    // Default matches its extension without case. A name without an extension, or ending in a dot,
    // finds no type, as does an extension without a Default.
    for (const Case& c : std::vector<Case>{{u"xl/worksheets/sheet1.xml", u"a/ws"},
                                           {u"xl\\worksheets\\sheet1.xml", u"a/ws"},
                                           {u"/XL/Worksheets/Sheet1.XML", u"a/ws"},
                                           {u"/XL/Media/Image1.PNG", u"image/png"},
                                           {u"/xl/other.xml", u"application/xml"},
                                           {u"/xl/noext", u""},
                                           {u"/xl/name.", u""},
                                           {u"/xl/a.gif", u""}})
        EXPECT_EQ(u8(types.contentType(c.name)), u8(c.type)) << u8(c.name);

    auto count = [&] { return types.root().inner_CT_Types.size(); };
    // An Override for a part already declared in another case replaces the old one, so the count
    // stays at 4.
    types.addOverride(u"/XL/WORKSHEETS/SHEET1.XML", u"a/ws2");
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(types.contentType(u"/xl/worksheets/sheet1.xml"), u"a/ws2");
    // addDefault also replaces by extension without case: "PNG" updates the png entry rather than
    // adding one.
    types.addDefault(u"PNG", u"image/x-png");
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(types.contentType(u"/a.png"), u"image/x-png");
    types.addOverride(u"/xl/styles.xml", u"a/st");
    EXPECT_EQ(count(), 5u);
    EXPECT_TRUE(types.hasOverride(u"/XL/styles.xml"));
    // A part typed only by a Default has no Override.
    EXPECT_FALSE(types.hasOverride(u"/xl/other.xml"));

    // Overrides go in any letter case; defaults stay.
    types.removeOverride(u"/XL/CALCCHAIN.XML");
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(types.contentType(u"/xl/calcChain.xml"), u"application/xml");
    // Removing an Override that does not exist changes nothing.
    types.removeOverride(u"/xl/nothing.xml");
    EXPECT_EQ(count(), 4u);

    std::string out;
    types.serialize(out);
    // Reading the written table back must give the same types and the same four children.
    ContentTypes back(out.data(), out.size());
    EXPECT_EQ(back.contentType(u"/xl/styles.xml"), u"a/st");
    EXPECT_EQ(back.contentType(u"/xl/worksheets/sheet1.xml"), u"a/ws2");
    EXPECT_EQ(back.root().inner_CT_Types.size(), 4u);
}

}  // namespace
}  // namespace celvo
