// Books that Gnumeric writes, made by its ssconvert in the test from a small
// Gnumeric file: an Excel 95 export (BIFF5: manual page breaks of 2 bytes a
// break, a long text in a LABEL record and the CONTINUE record after it, rich
// texts in RSTRING records) and an Excel 97 export (BIFF8: RSTRING records)
// load and read as xlrd reads them: the sheets' page breaks, every cell's
// type, value and cell format. xlrd reads only the first 2,072 bytes of the
// long text, which the engine and Gnumeric itself read whole.
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "book_test_util.h"
#include "sheet_test_util.h"
#include "xls/book.h"
#include "xls/compound_document.h"
#include "xls/format.h"

namespace celvo {
namespace {

using test::BookHolder;
using test::jsonOf;

// The long text: 300 pieces of 12 characters, ü and ß among them (one byte
// each in Windows Latin 1, where the Excel 95 export writes them).
u16string longText()
{
    u16string text;
    for (int i = 0; i < 300; ++i) {
        char piece[8];
        std::snprintf(piece, sizeof piece, "%04d", i);
        text += u"Grüße " + utf8ToUtf16(piece) + u"; ";
    }
    return text;
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// Two sheets: breaks before column D and rows 6 and 10 on the first, before
// row 3 on the second; texts plain and rich (bold and italic runs), short
// and long, a number.
std::string gnumericFile()
{
    auto cellOf = [&](int row, int col, int type, const std::string& markup, const std::string& value) {
        std::string attrs = markup.empty() ? "" : " ValueFormat=\"@[" + markup + "]\"";
        char head[128];
        std::snprintf(head, sizeof head, R"(<gnm:Cell Row="%d" Col="%d" ValueType="%d")", row, col, type);
        return std::string(head) + attrs + ">" + xmlEscaped(value) + "</gnm:Cell>\n";
    };
    std::string first = cellOf(0, 0, 60, "", "short") + cellOf(1, 0, 40, "", "2.5") +
                        cellOf(2, 1, 60, "bold=1:2:5", "rich text") + cellOf(3, 1, 60, "italic=1:5:8", "café €!") +
                        cellOf(0, 3, 60, "", "€ and ü") + cellOf(11, 2, 60, "", utf16ToUtf8(longText()));
    std::string second = cellOf(0, 0, 60, "bold=1:0:1", "xy") + cellOf(4, 1, 40, "", "-7");
    auto sheet = [](const char* name, const std::string& breaks, const std::string& cells) {
        return std::string("<gnm:Sheet><gnm:Name>") + name + "</gnm:Name><gnm:MaxCol>3</gnm:MaxCol>"
               "<gnm:MaxRow>12</gnm:MaxRow><gnm:PrintInformation>" + breaks + "</gnm:PrintInformation><gnm:Cells>\n" +
               cells + "</gnm:Cells></gnm:Sheet>\n";
    };
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">\n"
                       "<gnm:SheetNameIndex><gnm:SheetName>Breaks</gnm:SheetName>"
                       "<gnm:SheetName>Second</gnm:SheetName></gnm:SheetNameIndex><gnm:Sheets>\n") +
           sheet("Breaks",
                 R"(<gnm:vPageBreaks count="1"><gnm:break pos="3" type="manual"/></gnm:vPageBreaks>)"
                 R"(<gnm:hPageBreaks count="2"><gnm:break pos="5" type="manual"/>)"
                 R"(<gnm:break pos="9" type="manual"/></gnm:hPageBreaks>)",
                 first) +
           sheet("Second", R"(<gnm:hPageBreaks count="1"><gnm:break pos="2" type="manual"/></gnm:hPageBreaks>)",
                 second) +
           "</gnm:Sheets></gnm:Workbook>\n";
}

// The ids of a file's workbook stream, in order.
std::vector<std::uint16_t> recordIds(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Xls xls;
    xls.read(file);
    const ByteSpan stream = xls.input().bytes();
    return test::idsOf(test::recordsOf(std::vector<std::uint8_t>(stream.begin(), stream.end())));
}

bool follows(const std::vector<std::uint16_t>& ids, std::uint16_t first, std::uint16_t second)
{
    for (std::size_t i = 0; i + 1 < ids.size(); ++i)
        if (ids[i] == first && ids[i + 1] == second) return true;
    return false;
}

bool holds(const std::vector<std::uint16_t>& ids, std::uint16_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// What the engine reads of the book, in the lines xlrd_cells.py prints (the
// encoding line aside); the long text as xlrd gives it, its first `cut`
// characters, when cut is not 0.
std::string engineLines(BookImplT* book, std::size_t cut)
{
    std::ostringstream out;
    for (int s = 0; s < book->sheetCount(); ++s) {
        ISheetT* sheet = book->sheet(s);
        out << "sheet " << jsonOf(u16(sheet->name())) << "\n";
        out << "hbreaks ";
        for (int i = 0; i < sheet->horizontalPageBreakCount(); ++i) out << (i ? "," : "") << sheet->horizontalPageBreak(i);
        out << "\nvbreaks ";
        for (int i = 0; i < sheet->verticalPageBreakCount(); ++i) out << (i ? "," : "") << sheet->verticalPageBreak(i);
        out << "\n";
        for (int r = sheet->firstRow(); r < sheet->lastRow(); ++r)
            for (int c = sheet->firstColumn(); c < sheet->lastColumn(); ++c) {
                const int type = sheet->cellType(r, c);
                if (type == 0 || type == 4) continue;
                IFormatT* format = sheet->cellFormat(r, c);
                const auto* f = dynamic_cast<FormatImplT*>(format);
                out << "cell " << r << " " << c << " " << (type == 2 ? 1 : type == 1 ? (sheet->isDate(r, c) ? 3 : 2) : type)
                    << " " << (f ? static_cast<int>(f->place) : -1) << " ";
                if (type == 2) {
                    u16string text(u16(sheet->readString(r, c, nullptr)));
                    if (cut && text == longText()) text.resize(cut);
                    out << jsonOf(text);
                } else {
                    char number[32];
                    std::snprintf(number, sizeof number, "%.17g", sheet->readNumber(r, c, nullptr));
                    out << number;
                }
                out << "\n";
            }
    }
    return out.str();
}

// xlrd's lines made comparable: the encoding line and the runs out, numbers
// in the engine's form.
std::string xlrdLines(const std::string& output)
{
    std::istringstream in(output);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("encoding ", 0) == 0 || line.rfind("runs ", 0) == 0) continue;
        int r, c, type, xf;
        char value[64];
        if (std::sscanf(line.c_str(), "cell %d %d %d %d %63s", &r, &c, &type, &xf, value) == 5 && type != 1) {
            char number[32];
            std::snprintf(number, sizeof number, "%.17g", std::strtod(value, nullptr));
            out << "cell " << r << " " << c << " " << type << " " << xf << " " << number << "\n";
            continue;
        }
        out << line << "\n";
    }
    return out.str();
}

struct Export {
    const char* what;
    const char* type;  // ssconvert's export type
    int biffVersion;
    // xlrd's length of the long text (0: the whole text).
    std::size_t xlrdCut;
};

TEST(GnumericBooks, ExportsReadAsXlrdReadsThem)
{
    CELVO_REQUIRE_COMMAND("ssconvert", "Gnumeric");
    const std::string dir = test::processTempDir();
    const std::string source = dir + "gnumeric-source.gnumeric";
    std::ofstream(source, std::ios::binary) << gnumericFile();
    const Export exports[] = {
        {"Excel 95 (BIFF5)", "Gnumeric_Excel:excel_biff7", 0x0500, 2072},
        {"Excel 97 (BIFF8)", "Gnumeric_Excel:excel_biff8", 0x0600, 0},
    };
    for (const Export& e : exports) {
        const std::string path = dir + "gnumeric-" + std::to_string(e.biffVersion) + ".xls";
        const test::OutsideRun made =
            test::runOutside("ssconvert -T " + std::string(e.type) + " " + test::shellQuoted(source) + " " + test::shellQuoted(path));
        ASSERT_EQ(made.status, 0) << e.what << ": " << made.output;

        // The export holds what the test is about: RSTRING records, and in
        // BIFF5 the 2-byte page breaks and a LABEL with a CONTINUE record.
        const std::vector<std::uint16_t> ids = recordIds(path);
        EXPECT_TRUE(holds(ids, 0x00D6)) << e.what << ": an RSTRING record";
        if (e.biffVersion == 0x0500) {
            EXPECT_TRUE(follows(ids, 0x0204, 0x003C)) << e.what << ": a LABEL record going on in a CONTINUE record";
            EXPECT_TRUE(holds(ids, 0x001A) && holds(ids, 0x001B)) << e.what << ": page breaks";
        }

        BookHolder book;
        ASSERT_TRUE(book->load(utf8ToUtf16(path).c_str())) << e.what << ": " << book->errorMessage();
        EXPECT_EQ(book->biffVersion(), e.biffVersion) << e.what;
        std::string out;
        CELVO_ASSERT_CHECKER(test::pythonScript(CELVO_XLS_TEST_DIR "/xlrd_cells.py", test::shellQuoted(path)), out);
        EXPECT_EQ(engineLines(book.book, e.xlrdCut), xlrdLines(out)) << e.what;

        // The long text whole, as the engine and Gnumeric read it.
        const char16_t* text = book->sheet(0)->readString(11, 2, nullptr);
        ASSERT_NE(text, nullptr) << e.what;
        EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(longText())) << e.what;
        const std::string csv = dir + "gnumeric-" + std::to_string(e.biffVersion) + ".csv";
        const test::OutsideRun read = test::runOutside("ssconvert " + test::shellQuoted(path) + " " + test::shellQuoted(csv));
        ASSERT_EQ(read.status, 0) << e.what << ": " << read.output;
        std::ifstream in(csv, std::ios::binary);
        const std::string gnumeric((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(gnumeric.find(utf16ToUtf8(longText())), std::string::npos) << e.what << ": Gnumeric reads the text whole";
    }
}

}  // namespace
}  // namespace celvo
