// Workbooks of the formats neither engine reads are refused with a message
// that names the format whether the book loads them from a file or from
// memory, by a .xls and a .xlsx book alike, and the book stays as it was:
// the worksheets and workbooks of Excel 2.x to 4.0 (bare, and as the
// workbook stream of a compound document), the XML workbooks of Excel 2003
// (in UTF-8, and in UTF-16 of either byte order with its byte order mark or
// without it, with white space before the markup or none) and a binary
// .xlsb package.
#include "test_support.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "book_bytes.h"
#include "celvo/IBookT.h"
#include "celvo/factory.h"
#include "xls/compound_document.h"
#include "zip_forge.h"

namespace celvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes record(std::uint16_t id, const Bytes& data)
{
    Bytes out = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                 static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A bare stream of one worksheet of Excel 2.x to 4.0 (or of the kind
// given): BOF, the number 1.5 in A1, EOF.
Bytes oldSheet(std::uint16_t bofId, std::uint16_t kind = 0x0010)
{
    const Bytes one = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};  // 1.5
    if (bofId == 0x0009)
        return joined({record(bofId, {2, 0, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8)}),
                       record(0x0003, joined({{0, 0, 0, 0, 0, 0, 0}, one})), record(0x000A, {})});
    return joined({record(bofId, {0, 0, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8), 0, 0}),
                   record(0x0203, joined({{0, 0, 0, 0, 0x0F, 0}, one})), record(0x000A, {})});
}

// A compound document whose workbook stream is the one given.
Bytes compoundDocument(const Bytes& stream)
{
    Xls xls;
    xls.create();
    xls.output().writeBytes(stream.data(), stream.size());
    return xls.write();
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const std::string kSs2003 =
    "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
    "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Sheet1\"><Table><Row><Cell>"
    "<Data ss:Type=\"Number\">1.5</Data></Cell></Row></Table></Worksheet></Workbook>\n";

// The XML workbook in UTF-16 with its byte order mark, as .NET writers
// save it; or without the mark, or with white space (the blanks given)
// before its markup.
Bytes utf16(const std::string& ascii, bool bigEndian, bool byteOrderMark = true, const std::string& before = "")
{
    std::string declared = ascii;
    declared.replace(0, std::string("<?xml version=\"1.0\"?>").size(), "<?xml version=\"1.0\" encoding=\"utf-16\"?>");
    declared = before + declared;
    Bytes out = !byteOrderMark ? Bytes{} : bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char c : declared) {
        out.push_back(bigEndian ? 0 : static_cast<std::uint8_t>(c));
        out.push_back(bigEndian ? static_cast<std::uint8_t>(c) : 0);
    }
    return out;
}

// A package whose office document is a binary workbook part.
Bytes xlsb()
{
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "</Types>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.bin\"/></Relationships>";
    return test::zipArchive({test::storedEntry("[Content_Types].xml", types), test::storedEntry("_rels/.rels", rels),
                             test::storedEntry("xl/workbook.bin", std::string("\x83\x01\x00\x84\x01\x00", 6))});
}

const std::string kSs2003Message = "the file is a SpreadsheetML 2003 XML workbook (Excel 2002 and 2003), which is not read";
const std::string kCompoundMessage =
    "the file is a compound document (an encrypted workbook or a .xls file), not a package";

struct Case {
    const char* what;
    Bytes file;
    std::string xls;   // the message of a .xls book
    std::string xlsx;  // of a .xlsx book, when it differs
};

// The message of a load of the file from memory and from a file into a
// book of one sheet, which must stay the book it was.
void expectRefused(IBookT* (*create)() noexcept, const char* kind, const Case& c, const std::string& want)
{
    const std::string path = test::processTempDir() + "unread-format";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    for (const bool fromMemory : {true, false}) {
        SCOPED_TRACE(std::string(kind) + " given " + c.what + (fromMemory ? " from memory" : " from a file"));
        IBookT* book = create();
        ASSERT_NE(book, nullptr);
        ASSERT_NE(book->addSheet(u"Mine", nullptr), nullptr);
        const std::u16string wide(path.begin(), path.end());
        EXPECT_FALSE(fromMemory ? test::loadBytes(book, c.file) : book->load(wide.c_str()));
        EXPECT_EQ(std::string(book->errorMessage()), want);
        EXPECT_EQ(book->sheetCount(), 1) << "the book as it was";
        book->release();
    }
    std::remove(path.c_str());
}

void expectAllRefused(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        expectRefused(createXlsBook, "a .xls book", c, c.xls);
        expectRefused(createXlsxBook, "a .xlsx book", c, c.xlsx.empty() ? c.xls : c.xlsx);
    }
}

TEST(UnreadFormats, ALoadFromMemoryNamesTheFormatAsALoadFromAFile)
{
    expectAllRefused({
        {"a BIFF2 worksheet", oldSheet(0x0009), "the file is a BIFF2 worksheet (Excel 2.x), which is not read", ""},
        {"a BIFF3 worksheet", oldSheet(0x0209), "the file is a BIFF3 worksheet (Excel 3.0), which is not read", ""},
        {"a BIFF4 worksheet", oldSheet(0x0409), "the file is a BIFF4 worksheet (Excel 4.0), which is not read", ""},
        {"a BIFF4 workbook", oldSheet(0x0409, 0x0100), "the file is a BIFF4 workbook (Excel 4.0), which is not read",
         ""},
        {"a SpreadsheetML 2003 workbook in UTF-8", text(kSs2003), kSs2003Message, ""},
        {"a binary workbook", xlsb(),
         "the file is a ZIP package (a .xlsx workbook, for a book from CreateXMLBook, or a .xlsb one, which is not "
         "read), not a compound document",
         "the file is a .xlsb binary workbook (Excel 2007 and later), which is not read"},
    });
}

// An XML workbook in UTF-16, and the records of Excel 2.x to 4.0 in a
// compound document (which a .xlsx book, opening no compound document,
// names as any compound document).
TEST(UnreadFormats, Utf16WorkbooksAndOldStreamsInCompoundDocumentsAreNamed)
{
    expectAllRefused({
        {"a SpreadsheetML 2003 workbook in UTF-16LE", utf16(kSs2003, false), kSs2003Message, ""},
        {"a SpreadsheetML 2003 workbook in UTF-16BE", utf16(kSs2003, true), kSs2003Message, ""},
        {"a UTF-16LE workbook with blank lines before its markup", utf16(kSs2003, false, true, "\r\n\n"),
         kSs2003Message, ""},
        {"a UTF-16BE workbook with blank lines before its markup", utf16(kSs2003, true, true, "\n\r\n"),
         kSs2003Message, ""},
        {"a UTF-16LE workbook with spaces and a tab before its markup", utf16(kSs2003, false, true, "  \t "),
         kSs2003Message, ""},
        {"a UTF-16BE workbook with spaces and a tab before its markup", utf16(kSs2003, true, true, " \t  "),
         kSs2003Message, ""},
        {"a UTF-16LE workbook without a byte order mark, blanks before its markup",
         utf16(kSs2003, false, false, " \r\n"), kSs2003Message, ""},
        {"a UTF-16BE workbook without a byte order mark, blanks before its markup",
         utf16(kSs2003, true, false, "\n "), kSs2003Message, ""},
        {"a BIFF4 worksheet in a compound document", compoundDocument(oldSheet(0x0409)),
         "the file is a BIFF4 worksheet (Excel 4.0), which is not read", kCompoundMessage},
        {"a BIFF2 worksheet in a compound document", compoundDocument(oldSheet(0x0009)),
         "the file is a BIFF2 worksheet (Excel 2.x), which is not read", kCompoundMessage},
        {"a BIFF3 workbook in a compound document", compoundDocument(oldSheet(0x0209, 0x0100)),
         "the file is a BIFF3 workbook (Excel 3.0), which is not read", kCompoundMessage},
    });
}

}  // namespace
}  // namespace celvo
