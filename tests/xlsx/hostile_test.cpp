// Hostile .xlsx packages of our own making, as one table: each is refused
// with a message that says what is wrong (naming the part where one part
// is at fault), or loads with the sound reading; never a crash, a hang or
// memory without bound. The packages are written entry by entry here, so
// that sizes, checksums and compression can be forged.
#include "test_support.h"
#include "zip_forge.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../xls/picture_fixtures.h"
#include "xlsx/zip_package.h"
#include "book_cells.h"
#include "celvo/IBookT.h"
#include "celvo/IFontT.h"
#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/text.h"
#include "shared/picture_kind.h"
#include "xlsx/sheet.h"

namespace celvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::RawEntry;
using test::storedEntry;

Bytes archive(const std::vector<RawEntry>& entries) { return test::zipArchive(entries); }

// A deflated entry of `megabytes` MiB of one byte (spaces unless said
// otherwise); the declared size and checksum are the true ones unless the
// case forges them.
RawEntry spacesBomb(const std::string& name, std::uint64_t megabytes, std::uint8_t byte = ' ',
                    const std::string& head = std::string())
{
    return test::bombEntry(name, megabytes, byte, head);
}

// ---- the parts of a small book ------------------------------------------

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + type + "\" Target=\"" + target + "\"/>";
}

std::string relationships(const std::string& items)
{
    return kHead + "<Relationships xmlns=\"" + kPkgRel + "\">" + items + "</Relationships>";
}

std::string worksheet(const std::string& rows, const std::string& after = "")
{
    return kHead + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheetData>" + rows +
           "</sheetData>" + after + "</worksheet>";
}

std::string drawing(const std::string& fromCol, const std::string& fromRow)
{
    return kHead +
           "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + kRel + "\">"
           "<xdr:twoCellAnchor><xdr:from><xdr:col>" + fromCol + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           fromRow + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>0"
           "</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr>"
           "<xdr:cNvPr id=\"2\" name=\"Picture 1\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId1\"/>"
           "<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/>"
           "</a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
}

// The parts of a book of one sheet "Data" with shared strings ("zero",
// "one"), styles of two cell formats and a drawing of one picture; a case
// changes or adds parts by name.
std::map<std::string, std::string> bookParts()
{
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    std::map<std::string, std::string> p;
    p["[Content_Types].xml"] =
        kHead + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + ct + "spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct + "spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"" + ct + "drawing+xml\"/></Types>";
    p["_rels/.rels"] = relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"));
    p["xl/workbook.xml"] = kHead + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                           "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    p["xl/_rels/workbook.xml.rels"] =
        relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                      relationship("rId2", "sharedStrings", "sharedStrings.xml") +
                      relationship("rId3", "styles", "styles.xml"));
    p["xl/worksheets/sheet1.xml"] = worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>");
    p["xl/sharedStrings.xml"] = kHead + "<sst xmlns=\"" + kMain +
                                "\" count=\"2\" uniqueCount=\"2\"><si><t>zero</t></si><si><t>one</t></si></sst>";
    p["xl/styles.xml"] =
        kHead + "<styleSheet xmlns=\"" + kMain + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
        "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
        "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" fillId=\"1\" borderId=\"0\" xfId=\"0\"/>"
        "</cellXfs></styleSheet>";
    p["xl/drawings/drawing1.xml"] = drawing("1", "1");
    p["xl/drawings/_rels/drawing1.xml.rels"] = relationships(relationship("rId1", "image", "../media/image1.png"));
    p["xl/media/image1.png"] = test::onePixelPng();
    return p;
}

// The sheet holds the drawing when it is among the parts and the sheet
// names none of its own.
void linkDrawing(std::map<std::string, std::string>& parts)
{
    const auto sheet = parts.find("xl/worksheets/sheet1.xml");
    if (sheet != parts.end() && parts.count("xl/drawings/drawing1.xml") &&
        sheet->second.find("<drawing ") == std::string::npos &&
        sheet->second.find("</sheetData>") != std::string::npos) {
        sheet->second.insert(sheet->second.rfind("</worksheet>"), "<drawing r:id=\"rIdD\"/>");
        parts["xl/worksheets/_rels/sheet1.xml.rels"] =
            relationships(relationship("rIdD", "drawing", "../drawings/drawing1.xml"));
    }
}

// The book's parts as an archive (linkDrawing first).
Bytes package(std::map<std::string, std::string> parts)
{
    linkDrawing(parts);
    std::vector<RawEntry> entries;
    entries.push_back(storedEntry("[Content_Types].xml", parts["[Content_Types].xml"]));
    for (const auto& p : parts)
        if (p.first != "[Content_Types].xml") entries.push_back(storedEntry(p.first, p.second));
    return archive(entries);
}

Bytes withSheet(const std::string& sheetXml)
{
    auto parts = bookParts();
    parts["xl/worksheets/sheet1.xml"] = sheetXml;
    return package(parts);
}

Bytes withPart(const std::string& name, const std::string& text)
{
    auto parts = bookParts();
    parts[name] = text;
    return package(parts);
}

// The package of the parts (the book's by default) with one entry replaced
// by a forged one.
Bytes withEntry(const RawEntry& forged, std::map<std::string, std::string> parts = bookParts())
{
    std::vector<RawEntry> entries;
    entries.push_back(storedEntry("[Content_Types].xml", parts["[Content_Types].xml"]));
    for (const auto& p : parts)
        if (p.first != "[Content_Types].xml" && p.first != forged.name) entries.push_back(storedEntry(p.first, p.second));
    entries.push_back(forged);
    return archive(entries);
}

// Adds an Override to [Content_Types].xml.
void addOverride(std::map<std::string, std::string>& parts, const std::string& name, const std::string& type)
{
    std::string& types = parts["[Content_Types].xml"];
    types.insert(types.rfind("</Types>"), "<Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>");
}

// The book's package with the entry, declared of the type by an Override.
Bytes withDeclaredEntry(const RawEntry& entry, const std::string& type)
{
    auto parts = bookParts();
    addOverride(parts, "/" + entry.name, "application/vnd.openxmlformats-officedocument." + type);
    return withEntry(entry, parts);
}

std::string nested(int depth)
{
    std::string open, close;
    open.reserve(depth * 3);
    close.reserve(depth * 4);
    for (int i = 0; i < depth; ++i) {
        open += "<x>";
        close += "</x>";
    }
    return worksheet("", "<extLst><ext uri=\"{00000000-0000-0000-0000-000000000000}\">" + open + close +
                             "</ext></extLst>");
}

// `content` inside `depth` blocks of markup compatibility, each the content
// of the Fallback of the one around it.
std::string nestedBlocks(int depth, const std::string& content)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
               "<mc:Fallback>";
    out += content;
    for (int i = 0; i < depth; ++i) out += "</mc:Fallback></mc:AlternateContent>";
    return out;
}

std::string billionLaughs()
{
    std::string doctype = "<!DOCTYPE worksheet [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doctype += "&lol" + std::to_string(i - 1) + ";";
        doctype += "\">";
    }
    doctype += "]>";
    return kHead + doctype + "<worksheet xmlns=\"" + kMain + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                             "<is><t>&lol9;</t></is></c></row></sheetData></worksheet>";
}

// ---- the reading --------------------------------------------------------

struct Book {
    IBookT* b = createXlsxBook();
    ~Book() { b->release(); }
    ISheetT* sheet() const { return b->sheetCount() > 0 ? b->sheet(0) : nullptr; }
};

// What the book holds in the cells of its first sheet, as text:
// "A1=one" for a text, "B2=3" for a number, "C1 blank", "D1 error".
std::string cellsOf(ISheetT& s)
{
    std::string out;
    for (int r = s.firstRow(); r < s.lastRow(); ++r)
        for (int c = s.firstColumn(); c < s.lastColumn(); ++c) {
            const int type = s.cellType(r, c);
            if (type == CELLTYPE_EMPTY) continue;
            std::string cell;
            if (c < 26) cell += static_cast<char>('A' + c);
            else cell += "col" + std::to_string(c);
            cell += std::to_string(r + 1);
            if (type == CELLTYPE_STRING) {
                const char16_t* text = s.readString(r, c, nullptr);
                cell += "=" + (text ? utf16ToUtf8(text) : std::string("(null)"));
            } else if (type == CELLTYPE_NUMBER) {
                char number[32];
                std::snprintf(number, sizeof number, "=%g", s.readNumber(r, c, nullptr));
                cell += number;
            } else if (type == CELLTYPE_BLANK) {
                cell += " blank";
            } else if (type == CELLTYPE_ERROR) {
                cell += " error";
            } else {
                cell += s.readBool(r, c, nullptr) ? "=TRUE" : "=FALSE";
            }
            out += (out.empty() ? "" : " ") + cell;
        }
    return out;
}

// A case: the package, and either the message of its refusal or what
// the loaded book must read (checked by `check`, which returns "" when the
// reading is sound, else what is wrong).
struct HostileCase {
    const char* what;
    std::function<Bytes()> make;
    const char* refusal;  // null: the package loads
    std::function<std::string(IBookT&)> check;
};

std::string expectCells(IBookT& book, const std::string& expected)
{
    ISheetT* s = book.sheetCount() > 0 ? book.sheet(0) : nullptr;
    if (!s) return "no sheet";
    const std::string got = cellsOf(*s);
    return got == expected ? "" : "cells " + got + ", expected " + expected;
}

// A saved book loads again and reads the same cells.
std::string savesAndReadsAgain(IBookT& book)
{
    const char* data = nullptr;
    unsigned size = 0;
    if (!book.saveToMemory(&data, &size)) return std::string("not saved: ") + book.errorMessage();
    Book again;
    if (!again.b->loadFromMemory(data, size)) return std::string("saved book refused: ") + again.b->errorMessage();
    ISheetT* before = book.sheet(0);
    ISheetT* after = again.sheet();
    if (!before || !after) return "no sheet";
    const std::string a = cellsOf(*before), b = cellsOf(*after);
    return a == b ? "" : "after a save: " + b + ", before: " + a;
}

// The entries of a saved package, by name as stored.
std::map<std::string, std::string> savedEntries(const char* data, unsigned size)
{
    std::map<std::string, std::string> out;
    for (const auto& e : readZipPackage(reinterpret_cast<const std::uint8_t*>(data), size))
        out[utf16ToUtf8(e.name)] = std::string(e.data.begin(), e.data.end());
    return out;
}

// The book saved holds the text given in the part named (its line ends and
// indentation taken away), "" when so.
std::string savedPartHolds(IBookT& book, const std::string& part, const std::string& text)
{
    const char* data = nullptr;
    unsigned size = 0;
    if (!book.saveToMemory(&data, &size)) return std::string("not saved: ") + book.errorMessage();
    const std::map<std::string, std::string> saved = savedEntries(data, size);
    const auto found = saved.find(part);
    if (found == saved.end()) return part + " not saved";
    std::string flat;
    for (char c : found->second)
        if (c != '\n' && c != '\t') flat += c;
    return flat.find(text) != std::string::npos ? "" : part + " saved without " + text + ": " + flat;
}

// The check of a book that reads the cells expected, then saves and reads
// them again.
std::function<std::string(IBookT&)> readsAndSaves(const std::string& expected)
{
    return [expected](IBookT& b) {
        std::string wrong = expectCells(b, expected);
        return wrong.empty() ? savesAndReadsAgain(b) : wrong;
    };
}

// The package with the parts changed by `change` (on the book's parts).
Bytes changed(const std::function<void(std::map<std::string, std::string>&)>& change)
{
    auto parts = bookParts();
    change(parts);
    return package(parts);
}

// The entries of a package as they are stored, by name.
std::map<std::string, ZipPackedEntry> storedEntries(const Bytes& bytes)
{
    std::map<std::string, ZipPackedEntry> out;
    ZipReader reader(bytes.data(), bytes.size());
    std::uint64_t total = 0;
    ZipLimits limits;
    limits.maxTotalSize = ~0ull;
    for (std::uint32_t i = 0; i < reader.count(); ++i)
        out[utf16ToUtf8(reader.name(i))] = reader.packed(i, limits, total);
    return out;
}

// "" when the package holds each of the entries under its name, stored
// exactly as it is; else the first that is not.
std::string holdsAsStored(const Bytes& saved, const std::vector<RawEntry>& originals)
{
    const auto entries = storedEntries(saved);
    for (const RawEntry& original : originals) {
        const auto it = entries.find(original.name);
        if (it == entries.end()) return "the part " + original.name + " was not saved";
        const ZipPackedEntry& e = it->second;
        if (e.method != original.method || e.crc != original.crc || e.size != original.size ||
            !std::equal(e.bytes.begin(), e.bytes.end(), original.stored.begin(), original.stored.end()))
            return "the part " + original.name + " was not saved as it was stored";
    }
    return "";
}

// The book saves; its saved package reads the same cells and holds the
// entry stored exactly as `original` was (a part the engine never read,
// copied as it came).
std::string keptAsStored(IBookT& b, const RawEntry& original)
{
    const char* data = nullptr;
    unsigned size = 0;
    if (!b.saveToMemory(&data, &size)) return std::string("not saved: ") + b.errorMessage();
    const Bytes saved(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
    const std::string wrong = holdsAsStored(saved, {original});
    return wrong.empty() ? savesAndReadsAgain(b) : wrong;
}

// The growth of the process's peak resident memory during a call, in MiB.
long peakGrowthMiB(const std::function<void()>& call) { return test::peakGrowthKiB(call) / 1024; }

// The sheet's one picture is not read, with the message.
std::string pictureRefused(IBookT& b, const std::string& expected)
{
    ISheetT* s = b.sheet(0);
    if (!s) return "no sheet";
    if (s->pictureCount() != 1)
        return "pictures: " + std::to_string(s->pictureCount()) + " (" + b.errorMessage() + ")";
    int rowTop = 0, colLeft = 0, rowBottom = 0, colRight = 0, w = 0, h = 0, x = 0, y = 0;
    if (s->getPicture(0, &rowTop, &colLeft, &rowBottom, &colRight, &w, &h, &x, &y) != -1)
        return "read at column " + std::to_string(colLeft) + ", row " + std::to_string(rowTop);
    const std::string message = b.errorMessage();
    return message == expected ? "" : "message: " + message;
}

// The sheet's drawing is not read, with the message; the book saves, the
// drawing as it was stored (`kept`), and reads again.
std::function<std::string(IBookT&)> drawingRefused(const std::string& expected, const RawEntry& kept)
{
    return [expected, kept](IBookT& b) {
        if (b.sheet(0)->pictureCount() != -1) return std::string("the drawing read");
        const std::string message = b.errorMessage();
        return message == expected ? keptAsStored(b, kept) : "message: " + message;
    };
}

// The book's drawing as package() stores it.
RawEntry storedDrawing(const std::string& fromCol, const std::string& fromRow)
{
    return storedEntry("xl/drawings/drawing1.xml", drawing(fromCol, fromRow));
}

// `size` bytes that deflate does not shrink (a sequence of a generator from
// `seed`).
std::string incompressible(std::size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// A JPEG whose frame comes after `padding` bytes of metadata.
std::string jpegFramePast(std::size_t padding)
{
    const test::PictureBytes small = test::jpegExif();
    std::string out(small.begin(), small.begin() + 2);
    for (std::size_t done = 0; done < padding; done += 60000) {
        // An APP2 segment: its marker, its length (with the length's own two
        // bytes) and its data.
        out += "\xFF\xE2";
        out += static_cast<char>(60002 >> 8);
        out += static_cast<char>(60002 & 0xFF);
        out += incompressible(60000, static_cast<std::uint32_t>(done));
    }
    out.append(small.begin() + 2, small.end());
    return out;
}

// The book's parts, its sheet's picture the image `image` (of a name of its
// own, whose extension the content types declare), as a package.
Bytes withImage(const RawEntry& image)
{
    auto parts = bookParts();
    parts.erase("xl/media/image1.png");
    std::string& types = parts["[Content_Types].xml"];
    types.insert(types.find("<Override"), "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>");
    parts["xl/drawings/_rels/drawing1.xml.rels"] =
        relationships(relationship("rId1", "image", "../media/" + image.name.substr(image.name.rfind('/') + 1)));
    linkDrawing(parts);
    return withEntry(image, parts);
}

// The book's drawing deflated, its data damaged past its start.
RawEntry damagedDrawing()
{
    RawEntry e = test::deflatedEntry("xl/drawings/drawing1.xml", drawing("1", "1"));
    for (std::size_t i = e.stored.size() / 3; i < e.stored.size(); i += 2) e.stored[i] = 0xFF;
    return e;
}

// A PNG whose deflate stream breaks in a part of it past the first 64 KiB
// (that the book reads at load to tell its kind).
RawEntry brokenImage()
{
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += "row " + std::to_string(i * 7919 % 100003) + " of the image; ";
    RawEntry e = test::deflatedEntry("xl/media/image1.png", test::onePixelPng() + incompressible(70000, 4) + text);
    for (std::size_t i = e.stored.size() * 3 / 4; i < e.stored.size() * 3 / 4 + 16; ++i) e.stored[i] = 0xFF;
    return e;
}

// Each of the picture operations fails with the message, and the image is
// saved as it came: "read" takes the bytes of the book's one picture,
// "place" sets it on the sheet at its own size.
std::function<std::string(IBookT&)> imageRefused(std::vector<std::string> operations, std::string expected,
                                                 std::function<RawEntry()> image)
{
    return [=](IBookT& b) -> std::string {
        if (b.pictureCount() != 1) return "pictures: " + std::to_string(b.pictureCount());
        for (const std::string& operation : operations) {
            if (operation == "read") {
                const char* data = nullptr;
                unsigned size = 0;
                if (b.getPicture(0, &data, &size) != kPictureError) return "read: " + std::to_string(size) + " bytes";
            } else {
                b.sheet(0)->setPicture(5, 5, 0, 1.0, 0, 0);
            }
            const std::string message = b.errorMessage();
            if (message != expected) return operation + ": " + message;
        }
        return keptAsStored(b, image());
    };
}

// A1 holds 5 and shows the book's first cell format, before and after the
// book adds two formats of dates; saved, it reads so again.
std::string firstFormatThroughAddedOnes(IBookT& b)
{
    std::string wrong = expectCells(b, "A1=5");
    if (!wrong.empty()) return wrong;
    ISheetT* s = b.sheet(0);
    for (int round = 0; round < 3; ++round) {
        if (s->cellFormat(0, 0) != b.format(0)) return "A1 shows another format than the first (round " +
                                                       std::to_string(round) + ")";
        if (s->isDate(0, 0)) return "A1 is a date (round " + std::to_string(round) + ")";
        if (round == 2) break;
        IFormatT* date = b.addFormat(nullptr);
        if (!date) return std::string("no format added: ") + b.errorMessage();
        date->setNumFormat(14);
    }
    return savesAndReadsAgain(b);
}

// Loads each case's package into a new book and into one that holds a
// sound book: a refusal leaves each as it was, a load reads soundly.
template <std::size_t N>
void checkCases(const HostileCase (&cases)[N])
{
    const Bytes sound = package(bookParts());
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.make();
        Book book;
        bool loaded = false;
        // The load never takes memory for what it does not read: a part is
        // not inflated unless the book reads it.
        const long growth = peakGrowthMiB([&] {
            loaded = book.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
        });
        EXPECT_LT(growth, 64) << "MiB of peak memory more for the load";
        const std::string message = book.b->errorMessage() ? book.b->errorMessage() : "";
        if (c.refusal) {
            EXPECT_FALSE(loaded) << "loaded";
            EXPECT_EQ(message, c.refusal);
            EXPECT_EQ(book.b->sheetCount(), 0) << "a failed load keeps what the book had";
            // A book that held another keeps it.
            Book held;
            ASSERT_TRUE(held.b->loadFromMemory(reinterpret_cast<const char*>(sound.data()), static_cast<unsigned>(sound.size())));
            EXPECT_FALSE(held.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size())));
            EXPECT_EQ(expectCells(*held.b, "A1=one"), "") << "a failed load keeps what the book had";
        } else {
            ASSERT_TRUE(loaded) << message;
            EXPECT_EQ(c.check(*book.b), "");
        }
    }
}

TEST(XlsxHostile, PackagesAreRefusedWithAMessageOrReadSoundly)
{
    const std::string sst = "xl/sharedStrings.xml";
    const HostileCase cases[] = {
        {"the book itself", [] { return package(bookParts()); }, nullptr,
         [](IBookT& b) { return expectCells(b, "A1=one"); }},
        {"zip bomb: a part of 3 GiB of spaces", [] { return withEntry(spacesBomb("xl/worksheets/sheet1.xml", 3072)); },
         "declared size is past the limit of 1 GiB a part in part /xl/worksheets/sheet1.xml", nullptr},
        {"zip bomb whose declared size is small",
         [] {
             RawEntry e = spacesBomb("xl/worksheets/sheet1.xml", 2048);
             e.size = 600;
             return withEntry(e);
         },
         "damaged data in part /xl/worksheets/sheet1.xml", nullptr},
        {"declared size larger than the data",
         [] {
             RawEntry e = storedEntry("xl/sharedStrings.xml", bookParts()["xl/sharedStrings.xml"]);
             e.size += 100000;
             return withEntry(e);
         },
         "damaged data in part /xl/sharedStrings.xml", nullptr},
        {"deflated part longer than declared",
         [] {
             RawEntry e = spacesBomb("xl/worksheets/sheet1.xml", 1);
             e.size -= 1;
             return withEntry(e);
         },
         "damaged data in part /xl/worksheets/sheet1.xml", nullptr},
        // Elements nest as deep as the reader's limit, blocks of markup
        // compatibility and their branches among them, and no deeper: a
        // deeper part is refused naming the limit (it is well formed).
        {"part nested 100,000 elements deep", [] { return withSheet(nested(100000)); },
         "elements nested more than 512 deep in part /xl/worksheets/sheet1.xml", nullptr},
        {"a cell in 253 nested blocks, as deep as the reader takes",
         [] {
             return withSheet(worksheet("<row r=\"1\">" + nestedBlocks(253, "<c r=\"A1\"><v>5</v></c>") + "</row>"));
         },
         nullptr, readsAndSaves("A1=5")},
        {"a cell in 254 nested blocks",
         [] {
             return withSheet(worksheet("<row r=\"1\">" + nestedBlocks(254, "<c r=\"A1\"><v>5</v></c>") + "</row>"));
         },
         "elements nested more than 512 deep in part /xl/worksheets/sheet1.xml", nullptr},
        {"billion laughs", [] { return withSheet(billionLaughs()); },
         "document type declarations are not allowed in part /xl/worksheets/sheet1.xml", nullptr},
        // A string cell names an item of the table, however its cell is
        // read (the scanner of plain rows and cells, or the reader), and
        // whatever other parts may name items: the book would read nothing
        // there, and once its saved table grew, a text the cell never held.
        {"shared-string index -1",
         [] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>")); },
         "cell A1 names no shared string (index -1, the table holds 2) in part /xl/worksheets/sheet1.xml", nullptr},
        {"shared-string index 2^40",
         [] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1099511627776</v></c></row>")); },
         "cell A1 names no shared string (index 1099511627776, the table holds 2) in part /xl/worksheets/sheet1.xml",
         nullptr},
        {"shared-string index past the table",
         [] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>")); },
         "cell A1 names no shared string (index 2, the table holds 2) in part /xl/worksheets/sheet1.xml", nullptr},
        {"shared-string index past the table in a plain row after others",
         [] {
             return withSheet(worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>7</v></c></row>"));
         },
         "cell B2 names no shared string (index 7, the table holds 2) in part /xl/worksheets/sheet1.xml", nullptr},
        {"shared-string index past the table in a cell the scanner leaves to the reader",
         [] {
             return withSheet(worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\">"
                                        "<c r=\"C2\" t=\"s\" xmlns:q=\"urn:q\" q:a=\"1\"><v>3</v></c></row>"));
         },
         "cell C2 names no shared string (index 3, the table holds 2) in part /xl/worksheets/sheet1.xml", nullptr},
        {"shared-string index past the table beside a macro sheet, whose table is saved as it is",
         [] {
             return changed([](std::map<std::string, std::string>& parts) {
                 parts["xl/worksheets/sheet1.xml"] = worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>");
                 parts["xl/macrosheets/sheet1.xml"] = kHead + "<xm:macrosheet xmlns:xm=\"urn:m\"/>";
                 std::string& types = parts["[Content_Types].xml"];
                 types.insert(types.rfind("</Types>"), "<Override PartName=\"/xl/macrosheets/sheet1.xml\" "
                                                       "ContentType=\"application/vnd.ms-excel.macrosheet+xml\"/>");
                 std::string& rels = parts["xl/_rels/workbook.xml.rels"];
                 rels.insert(rels.rfind("</Relationships>"),
                             relationship("rId7", "xlMacrosheet", "macrosheets/sheet1.xml"));
             });
         },
         "cell A1 names no shared string (index 2, the table holds 2) in part /xl/worksheets/sheet1.xml", nullptr},
        // In a book without shared strings, a string cell that names one
        // reads as an empty cell (as LibreOffice and Gnumeric read it),
        // under a warning, and is saved without its value.
        {"a string cell in a book without shared strings",
         [] {
             return changed([](std::map<std::string, std::string>& parts) {
                 parts.erase("xl/sharedStrings.xml");
                 parts["xl/_rels/workbook.xml.rels"] =
                     relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                                   relationship("rId3", "styles", "styles.xml"));
             });
         },
         nullptr,
         [](IBookT& b) {
             const std::string message = b.errorMessage();
             if (message != "warning: cell A1 names a shared string (value \"1\") in part /xl/worksheets/sheet1.xml, "
                            "but the book has no shared strings: it reads as an empty cell")
                 return "the load said " + message;
             return readsAndSaves("A1 blank")(b);
         }},
        {"a string cell whose value is no index",
         [] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>one</v></c></row>")); },
         "cell A1 names no shared string (index \"one\" is no whole number) in part /xl/worksheets/sheet1.xml",
         nullptr},
        {"a string cell without a value",
         [] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"/><c r=\"B1\" t=\"s\"><v>0</v></c></row>")); },
         nullptr,
         readsAndSaves("A1 blank B1=zero")},
        // A style that names no cell format of the book's styles is refused,
        // naming the cell and its part: dropped, it would lose what the file
        // says, and kept, the first format the book adds would take its index.
        {"style id 4,000,000,000 on a cell",
         [] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" s=\"4000000000\"><v>5</v></c></row>")); },
         "cell A1 names no cell format (style 4000000000, the styles hold 2) in part /xl/worksheets/sheet1.xml",
         nullptr},
        {"style past the cell formats",
         [] {
             return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" s=\"0\"><v>5</v></c>"
                                        "<c r=\"B1\" s=\"1\"><v>5</v></c></row><row r=\"3\">"
                                        "<c r=\"C3\" s=\"2\"><v>5</v></c></row>"));
         },
         "cell C3 names no cell format (style 2, the styles hold 2) in part /xl/worksheets/sheet1.xml", nullptr},
        // In a book whose styles relationship names no styles part, every
        // cell shows the book's first format, and stays so when the book
        // adds formats: the first one added takes the index the cell named.
        {"styles named by no styles relationship",
         [] {
             return changed([](std::map<std::string, std::string>& parts) {
                 parts["xl/worksheets/sheet1.xml"] =
                     worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>5</v></c></row>");
                 std::string& rels = parts["xl/_rels/workbook.xml.rels"];
                 const std::size_t at = rels.find("relationships/styles\"");
                 if (at != std::string::npos) rels.replace(at, std::strlen("relationships/styles"), "relationships/x");
             });
         },
         nullptr, firstFormatThroughAddedOnes},
        // A list that the schema asks one item of at least, empty, is a list
        // without items: with no cell format, style 0 is the default format
        // and a style past it names none; with no indexed colours, the
        // palette is the default one.
        {"styles without cell formats or indexed colours",
         [] {
             std::string styles = bookParts()["xl/styles.xml"];
             const std::size_t from = styles.find("<cellXfs"), to = styles.find("</cellXfs>") + 10;
             styles.replace(from, to - from, "<cellXfs count=\"0\"/>");
             styles.insert(styles.rfind("</styleSheet>"), "<colors><indexedColors></indexedColors></colors>");
             styles.insert(styles.find("<name val="), "<color indexed=\"10\"/>");
             return changed([&](std::map<std::string, std::string>& parts) {
                 parts["xl/styles.xml"] = styles;
                 parts["xl/worksheets/sheet1.xml"] = worksheet(
                     "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"0\"><v>43832</v></c></row>");
             });
         },
         nullptr,
         [](IBookT& b) {
             std::string wrong = expectCells(b, "A1=one B1=43832");
             if (!wrong.empty()) return wrong;
             if (b.sheet(0)->isDate(0, 1)) return std::string("B1 reads as a date");
             IFormatT* f = b.sheet(0)->cellFormat(0, 1);
             if (!f || f->numFormat() != 0 || f->font() != b.font(0)) return std::string("B1 has no default format");
             b.setRgbMode(true);
             if (b.font(0)->color() != 0xFF0000) return "palette colour 10 reads " + std::to_string(b.font(0)->color());
             b.setRgbMode(false);
             return savesAndReadsAgain(b);
         }},
        {"a style past an empty list of cell formats",
         [] {
             std::string styles = bookParts()["xl/styles.xml"];
             const std::size_t from = styles.find("<cellXfs"), to = styles.find("</cellXfs>") + 10;
             styles.replace(from, to - from, "<cellXfs></cellXfs>");
             return changed([&](std::map<std::string, std::string>& parts) {
                 parts["xl/styles.xml"] = styles;
                 parts["xl/worksheets/sheet1.xml"] = worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>5</v></c></row>");
             });
         },
         "cell A1 names no cell format (style 1, the styles hold 1) in part /xl/worksheets/sheet1.xml", nullptr},
        // An element the engine only carries is read whatever its schema asks
        // of its children, in either form, and saved as read (no colour made
        // up for a gradient stop without one).
        {"a gradient stop without its colour",
         [] {
             std::string styles = bookParts()["xl/styles.xml"];
             styles.replace(styles.find("<fill><patternFill patternType=\"none\"/></fill>"), 46,
                            "<fill><gradientFill><stop position=\"0.5\"/></gradientFill></fill>");
             return withPart("xl/styles.xml", styles);
         },
         nullptr,
         [](IBookT& b) {
             const std::string wrong = savedPartHolds(b, "xl/styles.xml", "<gradientFill><stop position=\"0.5\"/>");
             return wrong.empty() ? readsAndSaves("A1=one")(b) : wrong;
         }},
        {"a gradient stop without its colour, with an end tag",
         [] {
             std::string styles = bookParts()["xl/styles.xml"];
             styles.replace(styles.find("<fill><patternFill patternType=\"none\"/></fill>"), 46,
                            "<fill><gradientFill><stop position=\"0.5\"></stop></gradientFill></fill>");
             return withPart("xl/styles.xml", styles);
         },
         nullptr,
         [](IBookT& b) {
             const std::string wrong = savedPartHolds(b, "xl/styles.xml", "<gradientFill><stop position=\"0.5\"/>");
             return wrong.empty() ? readsAndSaves("A1=one")(b) : wrong;
         }},
        {"fill id 4,000,000,000 in a cell format",
         [] {
             std::string styles = bookParts()["xl/styles.xml"];
             styles.replace(styles.find("fillId=\"1\""), 10, "fillId=\"4000000000\"");
             return withPart("xl/styles.xml", styles);
         },
         nullptr,
         [](IBookT& b) {
             if (b.formatCount() != 2) return "format count " + std::to_string(b.formatCount());
             IFormatT* f = b.format(1);
             if (!f || f->numFormat() != 14) return std::string("the format lost its number format");
             f->setFillPattern(1);  // solid
             return savesAndReadsAgain(b);
         }},
        {"cell reference XFE1048577",
         [] { return withSheet(worksheet("<row r=\"1\"><c r=\"XFE1048577\"><v>1</v></c></row>")); },
         "invalid value for its type in attribute r of element c in part /xl/worksheets/sheet1.xml", nullptr},
        {"row 1048577",
         [] { return withSheet(worksheet("<row r=\"1048577\"><c><v>1</v></c></row>")); },
         "value greater than its maximum in attribute r of element row in part /xl/worksheets/sheet1.xml", nullptr},
        // The sheet names a part the package does not hold.
        {"worksheet at ../../../etc/passwd",
         [] {
             return withPart("xl/_rels/workbook.xml.rels",
                             relationships(relationship("rId1", "worksheet", "../../../etc/passwd") +
                                           relationship("rId2", "sharedStrings", "sharedStrings.xml") +
                                           relationship("rId3", "styles", "styles.xml")));
         },
         "sheet part not found: /etc/passwd", nullptr},
        {"picture at ../../../etc/passwd",
         [] {
             return withPart("xl/drawings/_rels/drawing1.xml.rels",
                             relationships(relationship("rId1", "image", "../../../etc/passwd")));
         },
         nullptr,
         [](IBookT& b) {
             std::string wrong = pictureRefused(b, "picture not found (relationship rId1) in part /xl/drawings/drawing1.xml");
             return wrong.empty() ? savesAndReadsAgain(b) : wrong;
         }},
        {"drawing marker at column 2^31-1", [] { return withPart("xl/drawings/drawing1.xml", drawing("2147483647", "1")); },
         nullptr,
         [](IBookT& b) {
             std::string wrong = pictureRefused(b, "picture anchor is outside the sheet in part /xl/drawings/drawing1.xml");
             return wrong.empty() ? savesAndReadsAgain(b) : wrong;
         }},
        // A drawing is read when a picture operation needs it: one that does
        // not read fails that operation with a message naming the part.
        {"drawing marker at row -1", [] { return withPart("xl/drawings/drawing1.xml", drawing("1", "-1")); }, nullptr,
         drawingRefused("value less than its minimum in element xdr:row in part /xl/drawings/drawing1.xml",
                        storedDrawing("1", "-1"))},
        {"a drawing whose picture is an empty element",
         [] {
             std::string d = drawing("1", "1");
             const std::size_t from = d.find("<xdr:pic>"), to = d.find("</xdr:pic>") + 10;
             return withPart("xl/drawings/drawing1.xml", d.replace(from, to - from, "<xdr:pic/>"));
         },
         nullptr,
         [] {
             std::string d = drawing("1", "1");
             const std::size_t from = d.find("<xdr:pic>"), to = d.find("</xdr:pic>") + 10;
             return drawingRefused("unexpected empty element xdr:pic in part /xl/drawings/drawing1.xml",
                                   storedEntry("xl/drawings/drawing1.xml", d.replace(from, to - from, "<xdr:pic/>")));
         }()},
        {"a drawing whose deflated data is damaged",
         [] {
             auto parts = bookParts();
             linkDrawing(parts);
             return withEntry(damagedDrawing(), parts);
         },
         nullptr, drawingRefused("damaged data in part /xl/drawings/drawing1.xml", damagedDrawing())},
        // The sheet's drawing element names its drawing through the sheet's
        // relationships: one that names none is refused naming the sheet.
        {"a sheet whose drawing relationship is missing",
         [] {
             auto parts = bookParts();
             linkDrawing(parts);
             parts["xl/worksheets/_rels/sheet1.xml.rels"] = relationships("");
             return package(parts);
         },
         nullptr,
         drawingRefused("the drawing relationship rIdD is not found in part /xl/worksheets/sheet1.xml",
                        storedDrawing("1", "1"))},
        {"a sheet whose drawing relationship names the styles",
         [] {
             auto parts = bookParts();
             linkDrawing(parts);
             parts["xl/worksheets/_rels/sheet1.xml.rels"] = relationships(relationship("rIdD", "drawing", "../styles.xml"));
             return package(parts);
         },
         nullptr,
         drawingRefused("the drawing relationship rIdD names no drawing part: \"../styles.xml\" in part "
                        "/xl/worksheets/sheet1.xml",
                        storedDrawing("1", "1"))},
        {"a sheet whose drawing relationship names a part outside the package",
         [] {
             auto parts = bookParts();
             linkDrawing(parts);
             parts["xl/worksheets/_rels/sheet1.xml.rels"] =
                 relationships("<Relationship Id=\"rIdD\" Type=\"" + kRel + "/drawing\" Target=\"file:///etc/passwd\" "
                               "TargetMode=\"External\"/>");
             return package(parts);
         },
         nullptr,
         drawingRefused("the drawing relationship rIdD names no drawing part: \"file:///etc/passwd\" in part "
                        "/xl/worksheets/sheet1.xml",
                        storedDrawing("1", "1"))},
        // An image is read after the load, when a script asks for its bytes
        // or for the size of a JPEG whose frame lies past the first bytes
        // read at load: a damaged one fails that operation naming its part,
        // and is saved as it came.
        {"an image whose checksum is wrong",
         [] {
             RawEntry e = test::deflatedEntry("xl/media/image1.png", test::onePixelPng() + incompressible(100000, 3));
             e.crc ^= 1;
             return withImage(e);
         },
         nullptr,
         imageRefused({"read"}, "data does not match its checksum in part /xl/media/image1.png", [] {
             RawEntry e = test::deflatedEntry("xl/media/image1.png", test::onePixelPng() + incompressible(100000, 3));
             e.crc ^= 1;
             return e;
         })},
        {"a JPEG whose frame lies past its first 64 KiB, its checksum wrong",
         [] {
             RawEntry e = test::deflatedEntry("xl/media/image1.jpeg", jpegFramePast(100000));
             e.crc ^= 1;
             return withImage(e);
         },
         nullptr,
         imageRefused({"place", "read"}, "data does not match its checksum in part /xl/media/image1.jpeg", [] {
             RawEntry e = test::deflatedEntry("xl/media/image1.jpeg", jpegFramePast(100000));
             e.crc ^= 1;
             return e;
         })},
        {"an image whose deflate stream breaks past its first 64 KiB",
         [] { return withImage(brokenImage()); }, nullptr,
         imageRefused({"read"}, "damaged data in part /xl/media/image1.png", brokenImage)},
        {"a JPEG whose frame lies past its first 64 KiB, shorter than it declares",
         [] {
             RawEntry e = test::deflatedEntry("xl/media/image1.jpeg", jpegFramePast(100000));
             e.size += 1000;
             return withImage(e);
         },
         nullptr,
         imageRefused({"place", "read"}, "damaged data in part /xl/media/image1.jpeg", [] {
             RawEntry e = test::deflatedEntry("xl/media/image1.jpeg", jpegFramePast(100000));
             e.size += 1000;
             return e;
         })},
        {"rows and cells in reverse and twice",
         [] {
             return withSheet(worksheet("<row r=\"3\"><c r=\"C3\"><v>33</v></c><c r=\"A3\"><v>31</v></c></row>"
                                        "<row r=\"1\"><c r=\"B1\"><v>12</v></c><c r=\"A1\"><v>11</v></c>"
                                        "<c r=\"B1\"><v>13</v></c></row>"
                                        "<row r=\"3\"><c r=\"B3\"><v>32</v></c></row>"));
         },
         nullptr,
         [](IBookT& b) {
             std::string wrong = expectCells(b, "A1=11 B1=13 A3=31 B3=32 C3=33");
             return wrong.empty() ? savesAndReadsAgain(b) : wrong;
         }},
        {"cells without references after a reference",
         [] { return withSheet(worksheet("<row><c r=\"B1\"><v>2</v></c><c><v>3</v></c></row><row><c><v>4</v></c></row>")); },
         nullptr,
         [](IBookT& b) {
             std::string wrong = expectCells(b, "B1=2 C1=3 A2=4");
             return wrong.empty() ? savesAndReadsAgain(b) : wrong;
         }},
        // A cell stands where its own reference puts it, as other readers
        // place it, whatever row holds it: first in a row (read through its
        // whole form), after another cell, in a row of plain cells, in a row
        // without a reference (a cell without one after it stays in that
        // row), and over a cell of the row it names that came before.
        {"cells whose references name other rows than theirs",
         [] {
             return withSheet(worksheet("<row r=\"1\"><c r=\"A5\"><v>5</v></c><c r=\"B1\"><v>2</v></c></row>"
                                        "<row r=\"3\"><c r=\"C3\"><v>3</v></c><c r=\"A1\"><v>1</v></c>"
                                        "<c r=\"D7\"><v>7</v></c></row><row r=\"7\"><c r=\"D7\"><v>6</v></c></row>"
                                        "<row><c r=\"B9\"><v>9</v></c><c><v>10</v></c></row>"
                                        "<row r=\"6\"><c r=\"A5\"><v>55</v></c></row>"));
         },
         nullptr,
         readsAndSaves("A1=1 B1=2 C3=3 A5=55 D7=6 C8=10 B9=9")},
        // A part that nothing reads is not inflated: it stays as it was
        // stored, and is saved so.
        {"a part of 400 MiB of zeros that nothing names",
         [] { return withEntry(spacesBomb("xl/zeros.bin", 400, 0)); }, nullptr,
         [](IBookT& b) { return keptAsStored(b, spacesBomb("xl/zeros.bin", 400, 0)); }},
        // Nor is an image, of which the book reads only the first bytes to
        // tell its kind, nor a drawing until a picture operation reads it.
        {"an image of 400 MiB of zeros that nothing names",
         [] { return withEntry(spacesBomb("xl/media/image9.png", 400, 0)); }, nullptr,
         [](IBookT& b) {
             if (b.pictureCount() != 2) return std::string("not two pictures");
             return keptAsStored(b, spacesBomb("xl/media/image9.png", 400, 0));
         }},
        {"a picture of the sheet whose image runs 400 MiB past its header",
         [] {
             auto parts = bookParts();
             linkDrawing(parts);
             return withEntry(spacesBomb("xl/media/image1.png", 400, 0, test::onePixelPng()), parts);
         },
         nullptr,
         [](IBookT& b) {
             int row = -1, col = -1;
             if (b.pictureCount() != 1 ||
                 b.sheet(0)->getPicture(0, &row, &col, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
                 return std::string("the picture is not the sheet's: ") + b.errorMessage();
             return keptAsStored(b, spacesBomb("xl/media/image1.png", 400, 0, test::onePixelPng()));
         }},
        {"a drawing of 400 MiB of spaces that nothing names",
         [] { return withDeclaredEntry(spacesBomb("xl/drawings/drawing9.xml", 400), "drawing+xml"); },
         nullptr,
         [](IBookT& b) { return keptAsStored(b, spacesBomb("xl/drawings/drawing9.xml", 400)); }},
        // Nor a styles part that the workbook does not name; the one it
        // names is read.
        {"a styles part of 400 MiB of spaces that nothing names",
         [] { return withDeclaredEntry(spacesBomb("xl/styles9.xml", 400), "spreadsheetml.styles+xml"); },
         nullptr,
         [](IBookT& b) {
             if (b.formatCount() != 2) return "formats: " + std::to_string(b.formatCount());
             return keptAsStored(b, spacesBomb("xl/styles9.xml", 400));
         }},
        // Nor one of a workbook type that is not the workbook the package
        // names.
        {"a second workbook of 400 MiB of zeros that nothing names",
         [] { return withDeclaredEntry(spacesBomb("xl/workbook2.xml", 400, 0), "spreadsheetml.sheet.main+xml"); },
         nullptr,
         [](IBookT& b) {
             std::string wrong = expectCells(b, "A1=one");
             return wrong.empty() ? keptAsStored(b, spacesBomb("xl/workbook2.xml", 400, 0)) : wrong;
         }},
        // A drawing whose checksum is wrong is copied as it came, and fails
        // the picture operations that read it with a message naming it.
        {"a drawing of the sheet whose checksum is wrong",
         [] {
             auto parts = bookParts();
             linkDrawing(parts);
             RawEntry e = test::deflatedEntry("xl/drawings/drawing1.xml", drawing("1", "1"));
             e.crc ^= 1;
             return withEntry(e, parts);
         },
         nullptr,
         [](IBookT& b) {
             if (b.sheet(0)->pictureCount() != -1) return std::string("the drawing read");
             const std::string message = b.errorMessage();
             if (message != "data does not match its checksum in part /xl/drawings/drawing1.xml") return "message: " + message;
             RawEntry e = test::deflatedEntry("xl/drawings/drawing1.xml", drawing("1", "1"));
             e.crc ^= 1;
             return keptAsStored(b, e);
         }},
        {"an embedded object stored as it is",
         [] { return withEntry(storedEntry("xl/embeddings/object1.bin", std::string(300000, 'e'))); }, nullptr,
         [](IBookT& b) {
             return keptAsStored(b, storedEntry("xl/embeddings/object1.bin", std::string(300000, 'e')));
         }},
        // What a part kept as it was stored must be to be copied: stored or
        // deflated, not encrypted, a stored part of its declared size, its
        // data in a range of its own, its declared size within the limits.
        // Its checksum and deflated data are checked only when it is read: a
        // damaged part is copied as it came, its damage with it.
        {"a part nothing reads, encrypted",
         [] {
             RawEntry e = storedEntry("xl/printerSettings/printerSettings1.bin", std::string(64, 'p'));
             e.flags = 1;
             return withEntry(e);
         },
         "encrypted data in part /xl/printerSettings/printerSettings1.bin", nullptr},
        {"a part nothing reads, of another compression method",
         [] {
             RawEntry e = test::deflatedEntry("xl/embeddings/object1.bin", std::string(5000, 'o'));
             e.method = 12;
             return withEntry(e);
         },
         "unsupported compression method in part /xl/embeddings/object1.bin", nullptr},
        {"a part nothing reads, stored, its data shorter than declared",
         [] {
             RawEntry e = storedEntry("xl/embeddings/object1.bin", std::string(5000, 'o'));
             e.size = 6000;
             return withEntry(e);
         },
         "stored data is not the size it declares in part /xl/embeddings/object1.bin", nullptr},
        {"a part nothing reads, its data running into the next entry",
         [] {
             auto parts = bookParts();
             std::vector<RawEntry> entries;
             entries.push_back(storedEntry("[Content_Types].xml", parts["[Content_Types].xml"]));
             RawEntry e = test::deflatedEntry("xl/embeddings/object1.bin", std::string(5000, 'o'));
             e.packedSize = e.stored.size() + 40;
             entries.push_back(e);
             for (const auto& p : parts)
                 if (p.first != "[Content_Types].xml") entries.push_back(storedEntry(p.first, p.second));
             return archive(entries);
         },
         "data runs into the next entry in part /xl/embeddings/object1.bin", nullptr},
        {"a part nothing reads, declared larger than a part may be",
         [] {
             RawEntry e = spacesBomb("xl/embeddings/object1.bin", 1);
             e.size = (1ull << 30) + 1;
             return withEntry(e);
         },
         "declared size is past the limit of 1 GiB a part in part /xl/embeddings/object1.bin", nullptr},
        {"parts nothing reads, declared larger together than a package may be",
         [] {
             auto parts = bookParts();
             std::vector<RawEntry> entries;
             for (const auto& p : parts) entries.push_back(storedEntry(p.first, p.second));
             for (int i = 0; i < 2; ++i) {
                 RawEntry e = spacesBomb("xl/embeddings/object" + std::to_string(i) + ".bin", 1);
                 e.size = 1ull << 30;
                 entries.push_back(e);
             }
             return archive(entries);
         },
         "declared size is past the limit of 2 GiB in all in part /xl/embeddings/object1.bin", nullptr},
        // Two records of the central directory that name one entry's data:
        // the later of them is refused, naming its part.
        {"an embedded object whose record names another's data",
         [] {
             auto parts = bookParts();
             std::vector<RawEntry> entries;
             for (const auto& p : parts) entries.push_back(storedEntry(p.first, p.second));
             RawEntry object = storedEntry("xl/embeddings/oleObject1.bin", std::string(5000, 'o'));
             entries.push_back(object);
             object.name = "xl/embeddings/oleObject9.bin";
             object.dataOf = "xl/embeddings/oleObject1.bin";
             entries.push_back(object);
             return archive(entries);
         },
         "data shared with another entry in part /xl/embeddings/oleObject9.bin", nullptr},
        {"a part nothing reads whose checksum is wrong",
         [] {
             RawEntry e = test::deflatedEntry("xl/embeddings/object1.bin", std::string(5000, 'o'));
             e.crc ^= 1;
             return withEntry(e);
         },
         nullptr,
         [](IBookT& b) {
             RawEntry e = test::deflatedEntry("xl/embeddings/object1.bin", std::string(5000, 'o'));
             e.crc ^= 1;
             return keptAsStored(b, e);
         }},
        // ZIP64 records, as writers that use them for every archive write
        // them: the package reads as the plain one does.
        {"a package in the ZIP64 form",
         [] {
             std::vector<RawEntry> entries;
             auto parts = bookParts();
             linkDrawing(parts);
             for (const auto& p : parts) entries.push_back(test::deflatedEntry(p.first, p.second));
             return test::zipArchive(entries, test::ZipForm::zip64);
         },
         nullptr,
         readsAndSaves("A1=one")},
        {"a package streamed in the ZIP64 form, with data descriptors",
         [] {
             std::vector<RawEntry> entries;
             auto parts = bookParts();
             linkDrawing(parts);
             parts["xl/embeddings/object1.bin"] = std::string(3000, 'x');
             for (const auto& p : parts) entries.push_back(test::deflatedEntry(p.first, p.second));
             return test::zipArchive(entries, test::ZipForm::streamed);
         },
         nullptr,
         [](IBookT& b) {
             std::string wrong = expectCells(b, "A1=one");
             return wrong.empty()
                        ? keptAsStored(b, test::deflatedEntry("xl/embeddings/object1.bin", std::string(3000, 'x')))
                        : wrong;
         }},
    };
    checkCases(cases);
}

// Forms of the markup itself: a part in UTF-16 whose last unit lacks a byte
// once its element has closed (LibreOffice and Gnumeric read it: the markup
// is whole) reads as the whole part; the same short unit inside the element
// is refused. A style index past the 32 bits of an index is refused naming
// the cell and the index as the part gives it. A "<" written as itself in an
// attribute value is not well-formed XML, refused naming the part, wherever
// it stands.
TEST(XlsxHostile, MarkupFormsReadAsXMLReadsThem)
{
    // A part's text in UTF-16 (little-endian, with a byte-order mark),
    // declared so; the text is ASCII.
    auto utf16 = [](std::string text) {
        const std::string declared = "encoding=\"UTF-8\"";
        text.replace(text.find(declared), declared.size(), "encoding=\"UTF-16\"");
        std::string out = "\xFF\xFE";
        for (char c : text) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    };
    const std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>";
    const HostileCase cases[] = {
        {"a sheet in UTF-16 with a byte after its element", [&] { return withSheet(utf16(worksheet(rows)) + "\n"); },
         nullptr, readsAndSaves("A1=one B1=2")},
        {"a sheet in UTF-16 with a byte inside its element",
         [&] {
             std::string text = utf16(worksheet(rows));
             return withSheet(text.substr(0, text.size() - 4) + "\x3E");
         },
         "character encoding not supported in part /xl/worksheets/sheet1.xml", nullptr},
        {"style index 4294967296",
         [&] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" s=\"4294967296\"><v>5</v></c></row>")); },
         "cell A1 names no cell format (style 4294967296, the styles hold 2) in part /xl/worksheets/sheet1.xml",
         nullptr},
        {"style index 18446744073709551615 with a sign and spaces",
         [&] {
             return withSheet(worksheet("<row r=\"1\"><c r=\"A1\"><v>5</v></c><c r=\"B1\" s=\" +18446744073709551615 \">"
                                        "<v>5</v></c></row>"));
         },
         "cell B1 names no cell format (style 18446744073709551615, the styles hold 2) in part "
         "/xl/worksheets/sheet1.xml",
         nullptr},
        // (A style past the type's range is no index at all: it costs only
        // itself, the cell reads with no style of its own, under the load's
        // warning.)
        {"style index 18446744073709551616",
         [&] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" s=\"18446744073709551616\"><v>5</v></c></row>")); },
         nullptr,
         [](IBookT& b) -> std::string {
             const std::string warning = "warning: value greater than its maximum in attribute s of element c (value "
                                         "\"18446744073709551616\") in part /xl/worksheets/sheet1.xml: it reads as not "
                                         "given";
             if (b.errorMessage() != warning) return std::string("message: ") + b.errorMessage();
             if (b.sheet(0)->cellFormat(0, 0) != b.format(0)) return "A1 shows another format than the first";
             return readsAndSaves("A1=5")(b);
         }},
        {"'<' in a row's height",
         [&] { return withSheet(worksheet("<row r=\"1\" ht=\"<\"><c r=\"A1\"><v>5</v></c></row>")); },
         "xml is not well formed in part /xl/worksheets/sheet1.xml", nullptr},
        {"'<' in a cell's attribute of another namespace",
         [&] { return withSheet(worksheet("<row r=\"1\"><c r=\"A1\" x:y=\"a<b\" xmlns:x=\"urn:x\"><v>5</v></c></row>")); },
         "xml is not well formed in part /xl/worksheets/sheet1.xml", nullptr},
        {"'<' in a sheet's name",
         [] {
             std::string workbook = bookParts()["xl/workbook.xml"];
             workbook.replace(workbook.find("name=\"Data\""), 11, "name=\"D<ta\"");
             return withPart("xl/workbook.xml", workbook);
         },
         "xml is not well formed in part /xl/workbook.xml", nullptr},
        {"'<' in a number format's text",
         [] {
             std::string styles = bookParts()["xl/styles.xml"];
             styles.replace(styles.find("<fonts"), 0,
                            "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"[<0]0\"/></numFmts>");
             return withPart("xl/styles.xml", styles);
         },
         "xml is not well formed in part /xl/styles.xml", nullptr},
    };
    checkCases(cases);
}


// ---- what a package says of its own structure --------------------------
//
// Relationships, content types and entry names that lie: nothing they say
// may cost the book a part it needs. Each package is refused with a message
// naming what is wrong, or loads, saves, and loads again reading exactly what
// it read the first time (every sheet, cell and formula).

const std::string kWorkbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const std::string kCalcChainType = "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml";

std::string calcChainPart()
{
    return kHead + "<calcChain xmlns=\"" + kMain + "\"><c r=\"A1\" i=\"1\"/></calcChain>";
}

// Adds relationships to the workbook's relationships part.
void addWorkbookRelationships(std::map<std::string, std::string>& parts, const std::string& items)
{
    std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    rels.insert(rels.rfind("</Relationships>"), items);
}

// The book with a calculation chain /xl/calcChain.xml, and a workbook
// relationship of that type whose target is `target` (the chain's own
// name, or that of another part).
std::map<std::string, std::string> withCalcChain(const std::string& target)
{
    auto parts = bookParts();
    parts["xl/calcChain.xml"] = calcChainPart();
    addOverride(parts, "/xl/calcChain.xml", kCalcChainType);
    addWorkbookRelationships(parts, relationship("rId9", "calcChain", target));
    return parts;
}

// The book's parts as an archive whose entries are named otherwise:
// `names` maps a part's usual entry name to the one written.
Bytes packageNamed(std::map<std::string, std::string> parts, const std::map<std::string, std::string>& names)
{
    const Bytes usual = package(parts);
    std::vector<RawEntry> entries;
    for (const auto& e : readZipPackage(usual.data(), usual.size())) {
        const std::string name = utf16ToUtf8(e.name);
        const auto renamed = names.find(name);
        entries.push_back(storedEntry(renamed == names.end() ? name : renamed->second,
                                      std::string(e.data.begin(), e.data.end())));
    }
    return archive(entries);
}

// What a book reads: its sheets, cells and formulas, and the pictures of
// each sheet.
std::u16string everything(IBookT& book)
{
    std::u16string out = test::bookText(book);
    for (int i = 0; i < book.sheetCount(); ++i)
        if (ISheetT* s = book.sheet(i)) out += u"pictures " + widenAscii(std::to_string(s->pictureCount())) + u"\n";
    return out;
}

// The book is saved, and the saved package read again reads what the book
// read; `saved` receives the saved entries. "" when so, else what differs.
std::string roundTrip(IBookT& book, std::map<std::string, std::string>* saved = nullptr)
{
    const std::u16string before = everything(book);
    const char* data = nullptr;
    unsigned size = 0;
    if (!book.saveToMemory(&data, &size)) return std::string("not saved: ") + book.errorMessage();
    if (saved) *saved = savedEntries(data, size);
    Book again;
    if (!again.b->loadFromMemory(data, size)) return std::string("saved book refused: ") + again.b->errorMessage();
    const std::u16string after = everything(*again.b);
    return after == before ? "" : "read after a save:\n" + utf16ToUtf8(after) + "before:\n" + utf16ToUtf8(before);
}

// The saved package holds no calculation chain: no part, no declaration,
// no relationship of that type.
std::string noCalcChainIn(const std::map<std::string, std::string>& saved)
{
    if (saved.count("xl/calcChain.xml")) return "the calculation chain was saved";
    if (saved.at("[Content_Types].xml").find("calcChain") != std::string::npos) return "its Override was saved";
    if (saved.at("xl/_rels/workbook.xml.rels").find("calcChain") != std::string::npos)
        return "its relationship was saved";
    return "";
}

// The saved package holds every part of `parts` but the calculation chain,
// each under its own name.
std::string keepsEveryPart(const std::map<std::string, std::string>& parts,
                           const std::map<std::string, std::string>& saved)
{
    for (const auto& p : parts)
        if (p.first != "xl/calcChain.xml" && !saved.count(p.first)) return "the part " + p.first + " was not saved";
    return "";
}

// The book whose sheet relationship's target is given as its attribute text.
Bytes withSheetTarget(const std::string& attributes, std::map<std::string, std::string> parts = bookParts())
{
    std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    const std::string usual = "Target=\"worksheets/sheet1.xml\"";
    rels.replace(rels.find(usual), usual.size(), attributes);
    return package(parts);
}

// A row whose cells differ from the book's.
const std::string kOtherRow = "<row r=\"1\"><c r=\"A1\"><v>99</v></c></row>";

// The book's parts with its sheet's drawing related.
std::map<std::string, std::string> withDrawing()
{
    auto parts = bookParts();
    linkDrawing(parts);
    return parts;
}

// The book with a second sheet, "Again", that names the first sheet's part,
// by the first sheet's relationship or by one of its own.
std::map<std::string, std::string> twoSheetsOfOnePart(bool ownRelationship)
{
    auto parts = withDrawing();
    if (ownRelationship) addWorkbookRelationships(parts, relationship("rId9", "worksheet", "worksheets/sheet1.xml"));
    std::string& wb = parts["xl/workbook.xml"];
    wb.insert(wb.find("</sheets>"), std::string("<sheet name=\"Again\" sheetId=\"2\" r:id=\"") +
                                        (ownRelationship ? "rId9" : "rId1") + "\"/>");
    return parts;
}

// The copy of a book of two sheets that named one part holds a worksheet
// and a drawing for each; each sheet reads the cells, an edit of one
// leaves the other as it was, and once the first is deleted the other
// reads and saves as before.
std::string twoSheetsApart(IBookT& b, const std::map<std::string, std::string>& saved)
{
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/drawings/drawing1.xml",
                             "xl/drawings/drawing2.xml"})
        if (!saved.count(part)) return std::string("the copy holds no ") + part;
    if (b.sheetCount() != 2 || b.sheet(0) == b.sheet(1)) return "not two sheets";
    for (int i = 0; i < 2; ++i)
        if (cellsOf(*b.sheet(i)) != "A1=one") return "sheet " + std::to_string(i) + " reads " + cellsOf(*b.sheet(i));
    if (!b.sheet(1)->writeNumber(0, 0, 5, nullptr)) return "not written";
    if (cellsOf(*b.sheet(0)) != "A1=one") return "the edit of the second sheet shows in the first";
    if (!b.deleteSheet(0)) return std::string("not deleted: ") + b.errorMessage();
    if (cellsOf(*b.sheet(0)) != "A1=5" || b.sheet(0)->pictureCount() != 1) return "the sheet left reads otherwise";
    return savesAndReadsAgain(b);
}

// A book holding `twins`, entries whose names differ only in letter case
// from parts the package holds, reads as the book without them, and its
// copy holds none of them.
std::function<std::string(IBookT&, const std::map<std::string, std::string>&)> leftOut(
    std::vector<std::string> twins)
{
    return [twins](IBookT& b, const std::map<std::string, std::string>& saved) {
        for (const std::string& twin : twins)
            if (saved.count(twin)) return "the copy holds " + twin;
        std::string wrong = keepsEveryPart(withDrawing(), saved);
        return wrong.empty() ? expectCells(b, "A1=one") : wrong;
    };
}

// The warning of a load that left out such entries: it names the first and
// the part (`part`) whose name it has, and counts the others.
std::string leftOutWarning(const std::vector<std::string>& twins, const std::string& part)
{
    std::string message = "warning: the package holds the entry \"" + twins.front() +
                          "\", whose name differs only in letter case from the part " + part +
                          ": no relationship reaches it, and the book leaves it out";
    if (twins.size() == 2) message += ", as it leaves 1 more such entry";
    if (twins.size() > 2) message += ", as it leaves " + std::to_string(twins.size() - 1) + " more such entries";
    return message;
}

struct ClaimCase {
    std::string what;
    std::function<Bytes()> make;
    const char* refusal;  // null: the package loads, saves and reads the same
    std::function<std::string(IBookT&, const std::map<std::string, std::string>&)> saved;  // may be null
    std::string refusalText = {};  // a refusal made by the test, in place of `refusal`
    std::string loadMessage = {};  // the message of the load, where it is asked
};

TEST(XlsxHostile, WhatAPackageSaysNeverCostsThePartsTheBookNeeds)
{
    const std::string sst = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
    auto everyPartButTheChain = [](const std::string& target) {
        return [target](IBookT&, const std::map<std::string, std::string>& saved) {
            auto parts = withCalcChain(target);
            linkDrawing(parts);
            std::string wrong = keepsEveryPart(parts, saved);
            if (wrong.empty() && saved.at("xl/_rels/workbook.xml.rels").find("calcChain") != std::string::npos)
                wrong = "the relationship that claims to name a calculation chain was saved";
            return wrong;
        };
    };
    std::vector<ClaimCase> cases = {
        {"a calculation chain", [] { return package(withCalcChain("calcChain.xml")); }, nullptr,
         [](IBookT&, const std::map<std::string, std::string>& saved) { return noCalcChainIn(saved); }},
        {"a calculation chain named absolutely and in other letters",
         [] { return package(withCalcChain("/XL/CalcChain.XML")); }, nullptr,
         [](IBookT&, const std::map<std::string, std::string>& saved) { return noCalcChainIn(saved); }},
        {"2,000 relationships to one calculation chain",
         [] {
             auto parts = withCalcChain("calcChain.xml");
             std::string items;
             for (int i = 0; i < 2000; ++i) items += relationship("rIdc" + std::to_string(i), "calcChain", "calcChain.xml");
             addWorkbookRelationships(parts, items);
             return package(parts);
         },
         nullptr, [](IBookT&, const std::map<std::string, std::string>& saved) { return noCalcChainIn(saved); }},
        // A relationship of the calculation-chain type under the Id the
        // sheet list names is the sheet's: it stays.
        {"the sheet's relationship claims the calculation-chain type",
         [] {
             auto parts = bookParts();
             std::string& rels = parts["xl/_rels/workbook.xml.rels"];
             rels.replace(rels.find("/worksheet\""), 11, "/calcChain\"");
             return package(parts);
         },
         nullptr, nullptr},
        // Declared a calculation chain and named by one, but the sheet list
        // names it too: a sheet the engine does not read, kept.
        {"the sheet's part declared a calculation chain and named by one",
         [] {
             auto parts = withCalcChain("worksheets/sheet1.xml");
             addOverride(parts, "/xl/worksheets/sheet1.xml", kCalcChainType);
             return package(parts);
         },
         nullptr, everyPartButTheChain("worksheets/sheet1.xml")},
        // Declared otherwise, the styles part (whose root is a
        // stylesheet's) is neither kind: the relationship that names it as
        // styles is refused, naming the part and its type.
        {"the styles declared a calculation chain and named by one",
         [] {
             auto parts = withCalcChain("styles.xml");
             addOverride(parts, "/xl/styles.xml", kCalcChainType);
             return package(parts);
         },
         "the styles relationship rId3 names part /xl/styles.xml, whose content type "
         "(\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\") is not that of a styles "
         "part",
         nullptr},
        // The office document is a part held as a workbook, whatever an
        // Override declares: [Content_Types].xml and a relationships part
        // declared of the workbook type and named as the office document
        // are not (a part named as relationships is one, whatever its
        // type): the book's one workbook part is read.
        {"[Content_Types].xml declared a workbook and named as the office document",
         [] {
             auto parts = bookParts();
             addOverride(parts, "/[Content_Types].xml", kWorkbookType);
             parts["_rels/.rels"] = relationships(relationship("rId1", "officeDocument", "[Content_Types].xml"));
             return package(parts);
         },
         nullptr, nullptr},
        {"the workbook's relationships declared a workbook and named as the office document",
         [] {
             auto parts = bookParts();
             addOverride(parts, "/xl/_rels/workbook.xml.rels", kWorkbookType);
             parts["_rels/.rels"] = relationships(relationship("rId1", "officeDocument", "xl/_rels/workbook.xml.rels"));
             return package(parts);
         },
         nullptr,
         [](IBookT& b, const std::map<std::string, std::string>&) { return expectCells(b, "A1=one"); }},
        // Entry names: the one rule (canonicalPartName) finds the part the
        // relationship names, and the package is saved under that name.
        {"an entry named with a leading backslash",
         [] { return packageNamed(bookParts(), {{"xl/sharedStrings.xml", "\\xl/sharedStrings.xml"}}); }, nullptr,
         [](IBookT& b, const std::map<std::string, std::string>& saved) {
             std::string wrong = expectCells(b, "A1=one");
             return wrong.empty() && !saved.count("xl/sharedStrings.xml") ? "saved under another name" : wrong;
         }},
        {"entries named with a leading slash, doubled slashes, backslashes and a dot",
         [] {
             return packageNamed(bookParts(), {{"xl/sharedStrings.xml", "/xl//./sharedStrings.xml"},
                                               {"xl/worksheets/sheet1.xml", "xl\\worksheets\\sheet1.xml"},
                                               {"xl/styles.xml", "XL/Styles.xml"}});
         },
         nullptr,
         [](IBookT& b, const std::map<std::string, std::string>& saved) {
             std::string wrong = expectCells(b, "A1=one");
             if (wrong.empty() && (!saved.count("xl/sharedStrings.xml") || !saved.count("xl/worksheets/sheet1.xml")))
                 wrong = "saved under other names";
             return wrong;
         }},
        {"two entries that name one part",
         [] {
             auto parts = bookParts();
             parts["\\xl\\sharedStrings.xml"] = parts["xl/sharedStrings.xml"];
             return package(parts);
         },
         "the package holds two parts named /xl/sharedStrings.xml", nullptr},
        {"an entry that names no part",
         [] {
             auto parts = bookParts();
             parts["xl/.."] = "x";
             return package(parts);
         },
         "the package holds an entry that names no part: \"xl/..\"", nullptr},
        // The sheet list: every sheet names a part of its own that is there.
        {"a sheet whose part is missing",
         [] {
             auto parts = bookParts();
             parts.erase("xl/worksheets/sheet1.xml");
             parts.erase("xl/drawings/drawing1.xml");
             return package(parts);
         },
         "sheet part not found: /xl/worksheets/sheet1.xml", nullptr},
        {"a sheet whose relationship is missing",
         [] {
             auto parts = bookParts();
             std::string& wb = parts["xl/workbook.xml"];
             wb.replace(wb.find("r:id=\"rId1\""), 11, "r:id=\"rId7\"");
             return package(parts);
         },
         "relationship of sheet 'Data' not found: rId7", nullptr},
        {"a sheet outside the package",
         [] { return withSheetTarget("Target=\"file:///etc/passwd\" TargetMode=\"External\""); },
         "sheet 'Data' names a part outside the package: file:///etc/passwd", nullptr},
        {"a sheet that names the styles",
         [] { return withSheetTarget("Target=\"styles.xml\""); },
         "the part of sheet 'Data' is not a sheet: /xl/styles.xml", nullptr},
        // (A styles part that the workbook does not name stays as it was
        // stored, but is no more a sheet for that.)
        {"a sheet that names a styles part that nothing else names",
         [] {
             auto parts = bookParts();
             parts["xl/styles2.xml"] = parts["xl/styles.xml"];
             addOverride(parts, "/xl/styles2.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
             return withSheetTarget("Target=\"styles2.xml\"", parts);
         },
         "the part of sheet 'Data' is not a sheet: /xl/styles2.xml", nullptr},
        {"a sheet that names the workbook",
         [] { return withSheetTarget("Target=\"/xl/workbook.xml\""); },
         "the part of sheet 'Data' is not a sheet: /xl/workbook.xml", nullptr},
        // Two sheets that name one part, by one relationship or by two,
        // are two sheets of the same cells (as LibreOffice, Gnumeric and
        // openpyxl show them), each with a part of its own from the load
        // on: the later takes a copy of the part and of its drawing, an
        // edit of one leaves the other as it was, and either can be
        // deleted.
        {"two sheets that name one part by one relationship", [] { return package(twoSheetsOfOnePart(false)); },
         nullptr, twoSheetsApart, "", "ok"},
        {"two sheets that name one part by two relationships", [] { return package(twoSheetsOfOnePart(true)); },
         nullptr, twoSheetsApart, "", "ok"},
        // (A table's name is the workbook's: a part that relates one can't
        // be copied, and such a book is refused.)
        {"two sheets that name one part that relates a table",
         [] {
             auto parts = twoSheetsOfOnePart(false);
             std::string& rels = parts["xl/worksheets/_rels/sheet1.xml.rels"];
             rels.insert(rels.rfind("</Relationships>"), relationship("rIdT", "table", "../tables/table1.xml"));
             parts["xl/tables/table1.xml"] = kHead + "<table xmlns=\"" + kMain +
                                             "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:A2\"/>";
             addOverride(parts, "/xl/tables/table1.xml",
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml");
             return package(parts);
         },
         "two sheets of the workbook name one part, and a sheet with tables, pivot tables, slicers or threaded "
         "comments can't be copied: /xl/worksheets/sheet1.xml",
         nullptr},
        // Of entries whose names differ only in letter case, the part is
        // the one a relationship reaches, as the applications read it,
        // wherever it stands in the archive; the others are left out of
        // the book and its copy, under a warning that names the first and
        // counts the others. Two that relationships reach are refused.
        {"an entry no relationship reaches, named as the worksheet in other letters, after it",
         [] { return withEntry(storedEntry("XL/WORKSHEETS/SHEET1.XML", worksheet(kOtherRow)), withDrawing()); },
         nullptr, leftOut({"XL/WORKSHEETS/SHEET1.XML"}), "",
         leftOutWarning({"XL/WORKSHEETS/SHEET1.XML"}, "/xl/worksheets/sheet1.xml")},
        {"an entry no relationship reaches, named as the worksheet in other letters, before it",
         [] {
             auto parts = bookParts();
             parts["XL/WORKSHEETS/SHEET1.XML"] = worksheet(kOtherRow);
             return package(parts);
         },
         nullptr, leftOut({"XL/WORKSHEETS/SHEET1.XML"}), "",
         leftOutWarning({"XL/WORKSHEETS/SHEET1.XML"}, "/xl/worksheets/sheet1.xml")},
        {"entries no relationship reaches, named as the content types, the shared strings and the workbook's "
         "relationships in other letters",
         [] {
             auto parts = bookParts();
             parts["[content_types].XML"] = "not content types";
             parts["XL/SharedStrings.xml"] = kHead + "<sst xmlns=\"" + kMain + "\"><si><t>other</t></si></sst>";
             parts["xl/_rels/Workbook.xml.rels"] = relationships(relationship("rId1", "worksheet", "nothing.xml"));
             return package(parts);
         },
         nullptr,
         leftOut({"[content_types].XML", "xl/_rels/Workbook.xml.rels", "XL/SharedStrings.xml"}), "",
         leftOutWarning({"[content_types].XML", "xl/_rels/Workbook.xml.rels", "XL/SharedStrings.xml"},
                        "/[Content_Types].xml")},
        {"two entries in other letters that relationships both reach",
         [] {
             auto parts = bookParts();
             parts["xl/WORKSHEETS/SHEET1.XML"] = worksheet(kOtherRow);
             addWorkbookRelationships(parts, relationship("rId9", "worksheet", "WORKSHEETS/SHEET1.XML"));
             std::string& wb = parts["xl/workbook.xml"];
             wb.insert(wb.find("</sheets>"), "<sheet name=\"Upper\" sheetId=\"2\" r:id=\"rId9\"/>");
             return package(parts);
         },
         "the package holds two parts named /xl/worksheets/sheet1.xml", nullptr},
        {"a workbook without sheets",
         [] {
             auto parts = bookParts();
             std::string& wb = parts["xl/workbook.xml"];
             const std::size_t at = wb.find("<sheet ");
             wb.erase(at, wb.find("/>", at) + 2 - at);
             return package(parts);
         },
         "the workbook has no sheets", nullptr},
        // A chart sheet has a part of its own that the engine keeps.
        {"a chart sheet",
         [] {
             auto parts = bookParts();
             parts["xl/chartsheets/sheet1.xml"] = kHead + "<chartsheet xmlns=\"" + kMain + "\"/>";
             addOverride(parts, "/xl/chartsheets/sheet1.xml",
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml");
             addWorkbookRelationships(parts, relationship("rId8", "chartsheet", "chartsheets/sheet1.xml"));
             std::string& wb = parts["xl/workbook.xml"];
             wb.insert(wb.find("</sheets>"), "<sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId8\"/>");
             return package(parts);
         },
         nullptr,
         [](IBookT& b, const std::map<std::string, std::string>& saved) -> std::string {
             if (b.sheetCount() != 2) return "sheets: " + std::to_string(b.sheetCount());
             return saved.count("xl/chartsheets/sheet1.xml") ? "" : "the chart sheet was not saved";
         }},
        // A failure of the archive names the part.
        {"a part whose checksum is wrong",
         [] {
             RawEntry e = storedEntry("xl/sharedStrings.xml", bookParts()["xl/sharedStrings.xml"]);
             e.crc ^= 1;
             return withEntry(e);
         },
         "data does not match its checksum in part /xl/sharedStrings.xml", nullptr},
        {"a part whose deflated data is not deflate",
         [] {
             RawEntry e = test::deflatedEntry("xl/styles.xml", bookParts()["xl/styles.xml"]);
             for (std::size_t i = 0; i < e.stored.size(); i += 3) e.stored[i] = 0xFF;
             return withEntry(e);
         },
         "damaged data in part /xl/styles.xml", nullptr},
        {"a part shorter than its declared size",
         [] {
             RawEntry e = test::deflatedEntry("xl/worksheets/sheet1.xml", bookParts()["xl/worksheets/sheet1.xml"]);
             e.size += 10;
             return withEntry(e);
         },
         "damaged data in part /xl/worksheets/sheet1.xml", nullptr},
        {"a damaged [Content_Types].xml",
         [] {
             std::vector<RawEntry> entries;
             for (const auto& p : bookParts()) entries.push_back(storedEntry(p.first, p.second));
             for (RawEntry& e : entries)
                 if (e.name == "[Content_Types].xml") e.crc ^= 0x100;
             return archive(entries);
         },
         "data does not match its checksum in part /[Content_Types].xml", nullptr},
    };
    // The shared strings and the styles: a relationship of their type whose
    // target is no part of their kind (a part of another kind, the other of
    // the two among them, a target outside the package or one it does not
    // hold) names no part, as LibreOffice and Gnumeric read it. The book
    // reads as one without that part: the cell that names a shared string
    // reads as an empty cell, under a warning that names it and the
    // relationship; the part the relationship named stays what it is, and
    // the part of the kind, which no relationship reaches now, is kept as
    // it came. The copy relates no part of the kind.
    const struct {
        const char* usual;
        const char* id;
        const char* kind;
        const char* other;  // the other part of the two
        const char* relType;
    } bookRelationships[] = {{"sharedStrings.xml", "rId2", "shared-strings", "styles.xml", "/sharedStrings\""},
                             {"styles.xml", "rId3", "styles", "sharedStrings.xml", "/styles\""}};
    for (const auto& r : bookRelationships) {
        const std::string usual = r.usual;
        for (const std::string& target :
             {std::string("workbook.xml"), std::string("../../outside.xml"), std::string(), std::string("."),
              std::string("/"), std::string("http://example.com/") + usual, usual + "#part", usual + "?x=1",
              std::string("worksheets/sheet1.xml"), std::string(r.other), std::string("../[Content_Types].xml"),
              std::string("_rels/workbook.xml.rels"), std::string("drawings/drawing1.xml")}) {
            for (const bool external : {false, true}) {
                if (external && target != "http://example.com/" + usual) continue;
                const std::string attributes =
                    "Target=\"" + target + "\"" + (external ? " TargetMode=\"External\"" : "");
                const bool strings = std::string(r.kind) == "shared-strings";
                cases.push_back({std::string("a ") + r.kind + " relationship to \"" + target + "\"" +
                                     (external ? " outside the package" : ""),
                                 [usual, attributes] {
                                     auto parts = bookParts();
                                     std::string& rels = parts["xl/_rels/workbook.xml.rels"];
                                     const std::string old = "Target=\"" + usual + "\"";
                                     rels.replace(rels.find(old), old.size(), attributes);
                                     return package(parts);
                                 },
                                 nullptr,
                                 [r, usual, strings](IBookT& b, const std::map<std::string, std::string>& saved) {
                                     auto parts = bookParts();
                                     linkDrawing(parts);
                                     if (saved.at("xl/" + usual) != parts.at("xl/" + usual))
                                         return "the part " + usual + " was not kept as it came";
                                     std::string wrong = keepsEveryPart(parts, saved);
                                     if (wrong.empty() &&
                                         saved.at("xl/_rels/workbook.xml.rels").find(r.relType) != std::string::npos)
                                         wrong = std::string("a ") + r.kind + " relationship was saved";
                                     return wrong.empty() ? expectCells(b, strings ? "A1 blank" : "A1=one") : wrong;
                                 },
                                 "",
                                 strings ? "warning: cell A1 names a shared string (value \"1\") in part "
                                           "/xl/worksheets/sheet1.xml, but the shared-strings relationship rId2 "
                                           "names no shared-strings part (\"" +
                                               target + "\"): it reads as an empty cell"
                                         : "ok"});
            }
        }
    }
    // The relationship the sheet list names for a sheet is the sheet's,
    // whatever type it claims (a fuzzed book's sheet relationship typed as
    // the shared strings' or the styles'): the sheet reads through it, and
    // the copy keeps it under its Id, as a sheet's, so that the copy's
    // sheet list names a relationship the copy holds.
    for (const char* kind : {"sharedStrings", "styles"}) {
        cases.push_back({std::string("the sheet's relationship typed as ") + kind,
                         [kind] {
                             auto parts = bookParts();
                             std::string& rels = parts["xl/_rels/workbook.xml.rels"];
                             const std::string old = "relationships/worksheet\"";
                             rels.replace(rels.find(old), old.size(), std::string("relationships/") + kind + "\"");
                             return package(parts);
                         },
                         nullptr,
                         [](IBookT& b, const std::map<std::string, std::string>& saved) {
                             const std::string& rels = saved.at("xl/_rels/workbook.xml.rels");
                             bool kept = false;
                             for (std::size_t at = rels.find("<Relationship "); at != std::string::npos && !kept;
                                  at = rels.find("<Relationship ", at + 1)) {
                                 const std::string item = rels.substr(at, rels.find("/>", at) - at);
                                 kept = item.find("Id=\"rId1\"") != std::string::npos &&
                                        item.find("Target=\"worksheets/sheet1.xml\"") != std::string::npos;
                             }
                             return kept ? expectCells(b, "A1=one")
                                         : "the sheet's relationship was not kept:\n" + rels;
                         },
                         "", "ok"});
    }
    // A relationship of the calculation-chain type may name any part: it
    // goes alone, and the part stays.
    for (const char* target :
         {"_rels/workbook.xml.rels", "../[Content_Types].xml", "workbook.xml", "/xl/worksheets/sheet1.xml",
          "sharedStrings.xml", "styles.xml", "../_rels/.rels", "drawings/drawing1.xml",
          "drawings/_rels/drawing1.xml.rels", "media/image1.png", "worksheets/_rels/sheet1.xml.rels", "nothing.xml"}) {
        cases.push_back({std::string("a calculation-chain relationship to ") + target,
                         [target] {
                             auto parts = withCalcChain(target);
                             parts.erase("xl/calcChain.xml");
                             return package(parts);
                         },
                         nullptr,
                         [target, everyPartButTheChain](IBookT& b, const std::map<std::string, std::string>& saved) {
                             std::string wrong = everyPartButTheChain(target)(b, saved);
                             return wrong.empty() ? expectCells(b, "A1=one") : wrong;
                         }});
    }

    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.make();
        Book book;
        const bool loaded = book.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<unsigned>(bytes.size()));
        const std::string message = book.b->errorMessage() ? book.b->errorMessage() : "";
        const char* refusal = c.refusalText.empty() ? c.refusal : c.refusalText.c_str();
        if (refusal) {
            EXPECT_FALSE(loaded) << "loaded";
            EXPECT_EQ(message, refusal);
            EXPECT_EQ(book.b->sheetCount(), 0) << "a failed load keeps what the book had";
            continue;
        }
        ASSERT_TRUE(loaded) << message;
        if (!c.loadMessage.empty()) {
            EXPECT_EQ(message, c.loadMessage);
        }
        std::map<std::string, std::string> saved;
        EXPECT_EQ(roundTrip(*book.b, &saved), "");
        if (c.saved && !saved.empty()) {
            EXPECT_EQ(c.saved(*book.b, saved), "");
        }
    }
}

// A workbook whose shared-strings relationship names no part of them (R's
// openxlsx relates a part it leaves out in every book; a table outside the
// package is no more one the book reads) loads without that relationship,
// as does a book without one: a string cell that names a shared string
// reads as an empty cell, as LibreOffice and Gnumeric read it, under a
// warning that names the first such cell and the relationship and counts
// the others; a string cell without a value names none. Where a part whose
// cells the engine does not read may name one (a macro sheet), the book is
// refused, naming the relationship: those cells would name the items of a
// table the book makes later. A part no relationship reaches names
// nothing, whatever its type.
TEST(XlsxHostile, AMissingSharedStringsPartGoesButWhereAnUnreadPartMayNameAString)
{
    const std::string refusal = "the shared-strings relationship rId2 names no shared-strings part: \"sharedStrings.xml\"";
    const std::string ms = "application/vnd.ms-excel.";
    // The book's parts without the shared strings, its first sheet's rows
    // given, then changed by `change`.
    const auto withoutStrings = [](const std::string& rows,
                                   std::function<void(std::map<std::string, std::string>&)> change = nullptr) {
        return [rows, change] {
            auto parts = bookParts();
            parts.erase("xl/sharedStrings.xml");
            parts["xl/worksheets/sheet1.xml"] = worksheet(rows);
            if (change) change(parts);
            return package(parts);
        };
    };
    // Adds a part declared of the type, related by the workbook unless
    // relType is empty.
    const auto addPart = [](const std::string& name, const std::string& type, const std::string& relType,
                            const std::string& text) {
        return [=](std::map<std::string, std::string>& parts) {
            parts["xl/" + name] = text;
            addOverride(parts, "/xl/" + name, type);
            if (relType.empty()) return;
            std::string& rels = parts["xl/_rels/workbook.xml.rels"];
            rels.insert(rels.rfind("</Relationships>"), relationship("rId9", relType, name));
        };
    };
    const std::string numbers = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    const std::string named = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    const std::string macroSheet = kHead + "<xm:macrosheet xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\" "
                                           "xmlns=\"" + kMain + "\"><sheetData>" + named + "</sheetData></xm:macrosheet>";
    const std::string revisionLog =
        kHead + "<revisions xmlns=\"" + kMain + "\"><rcc rId=\"1\" sId=\"1\"><nc r=\"A1\" t=\"s\"><v>0</v></nc>"
                "</rcc></revisions>";
    // The book reads those cells of its first sheet, and the saved workbook
    // relates no shared strings (the book wrote none).
    const auto reads = [](const std::string& cells) {
        return [cells](IBookT& b, const std::map<std::string, std::string>& saved) {
            if (saved.at("xl/_rels/workbook.xml.rels").find("sharedStrings") != std::string::npos)
                return std::string("the saved workbook relates shared strings");
            return expectCells(b, cells);
        };
    };
    const std::string emptyCell = "warning: cell A1 names a shared string (value \"0\") in part "
                                  "/xl/worksheets/sheet1.xml, but the shared-strings relationship rId2 names no "
                                  "shared-strings part (\"sharedStrings.xml\"): it reads as an empty cell";
    const auto noRelationship = [](std::map<std::string, std::string>& parts) {
        std::string& rels = parts["xl/_rels/workbook.xml.rels"];
        const std::size_t at = rels.find("<Relationship Id=\"rId2\"");
        rels.erase(at, rels.find("/>", at) + 2 - at);
    };
    std::vector<ClaimCase> cases = {
        {"numbers alone", withoutStrings(numbers), nullptr, reads("A1=1"), "", "ok"},
        {"a string cell without a value",
         withoutStrings("<row r=\"1\"><c r=\"A1\" t=\"s\"/><c r=\"B1\"><v>2</v></c></row>"), nullptr,
         reads("A1 blank B1=2"), "", "ok"},
        {"a string cell of a value, an inline string and a formula's text",
         withoutStrings("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>\"a\"</f><v>a</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>b"
                        "</t></is></c></row>"),
         nullptr, reads("A1=a B1=b"), "", "ok"},
        {"a cell that names a shared string", withoutStrings(named), nullptr, reads("A1 blank"), "", emptyCell},
        {"cells of two worksheets that name shared strings",
         withoutStrings(named,
                        [&](std::map<std::string, std::string>& parts) {
                            addPart("worksheets/sheet2.xml",
                                    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
                                    "worksheet", worksheet(named))(parts);
                            std::string& book = parts["xl/workbook.xml"];
                            book.insert(book.find("</sheets>"), "<sheet name=\"Two\" sheetId=\"2\" r:id=\"rId9\"/>");
                        }),
         nullptr, reads("A1 blank"), "", emptyCell + ", as does 1 more cell that names a shared string"},
        {"a cell that names a shared string in a book without a shared-strings relationship",
         withoutStrings(named, noRelationship), nullptr, reads("A1 blank"), "",
         "warning: cell A1 names a shared string (value \"0\") in part /xl/worksheets/sheet1.xml, but the book has no "
         "shared strings: it reads as an empty cell"},
        {"a macro sheet", withoutStrings(numbers, addPart("macrosheets/sheet1.xml", ms + "macrosheet+xml",
                                                           "xlMacrosheet", macroSheet)),
         refusal.c_str(), nullptr},
        {"an international macro sheet",
         withoutStrings(numbers, addPart("macrosheets/intl1.xml", ms + "intlmacrosheet+xml", "xlIntlMacrosheet",
                                         macroSheet)),
         refusal.c_str(), nullptr},
        {"a macro sheet no relationship reaches",
         withoutStrings(numbers, addPart("macrosheets/sheet1.xml", ms + "macrosheet+xml", "", macroSheet)), nullptr,
         reads("A1=1"), "", "ok"},
        {"a revision log no relationship reaches",
         withoutStrings(numbers,
                        addPart("revisions/revisionLog1.xml",
                                "application/vnd.openxmlformats-officedocument.spreadsheetml.revisionLog+xml", "",
                                revisionLog)),
         nullptr, reads("A1=1"), "", "ok"},
        {"a table outside the package",
         withoutStrings(named,
                        [](std::map<std::string, std::string>& parts) {
                            std::string& rels = parts["xl/_rels/workbook.xml.rels"];
                            const std::string old = "Target=\"sharedStrings.xml\"";
                            rels.replace(rels.find(old), old.size(),
                                         "Target=\"http://example.com/sharedStrings.xml\" TargetMode=\"External\"");
                        }),
         nullptr, reads("A1 blank"), "",
         "warning: cell A1 names a shared string (value \"0\") in part /xl/worksheets/sheet1.xml, but the "
         "shared-strings relationship rId2 names no shared-strings part (\"http://example.com/sharedStrings.xml\"): "
         "it reads as an empty cell"},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.make();
        Book book;
        const bool loaded = book.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<unsigned>(bytes.size()));
        const std::string message = book.b->errorMessage() ? book.b->errorMessage() : "";
        if (c.refusal) {
            EXPECT_FALSE(loaded) << "loaded";
            EXPECT_EQ(message, c.refusal);
            EXPECT_EQ(book.b->sheetCount(), 0) << "a failed load keeps what the book had";
            continue;
        }
        ASSERT_TRUE(loaded) << message;
        if (!c.loadMessage.empty()) {
            EXPECT_EQ(message, c.loadMessage);
        }
        std::map<std::string, std::string> saved;
        EXPECT_EQ(roundTrip(*book.b, &saved), "");
        if (c.saved && !saved.empty()) {
            EXPECT_EQ(c.saved(*book.b, saved), "");
        }
    }
}

// A sheet copied within the book takes its own copy of the parts it alone
// depends on (its drawing), and names the parts the book rests on as they
// are, whatever its relationships call them; a relationships part that the
// package left for a part it does not hold is never taken over.
TEST(XlsxHostile, ACopiedSheetCopiesOnlyWhatItAloneDependsOn)
{
    auto parts = bookParts();
    linkDrawing(parts);
    std::string& rels = parts["xl/worksheets/_rels/sheet1.xml.rels"];
    rels.insert(rels.rfind("</Relationships>"), relationship("rIdW", "x", "../workbook.xml") +
                                                    relationship("rIdC", "x", "../../[Content_Types].xml") +
                                                    relationship("rIdS", "styles", "../styles.xml") +
                                                    relationship("rIdT", "x", "../sharedStrings.xml") +
                                                    relationship("rIdR", "x", "../_rels/workbook.xml.rels") +
                                                    relationship("rIdO", "x", "sheet1.xml"));
    const std::string stale = relationships(relationship("rId1", "x", "elsewhere.xml"));
    parts["xl/worksheets/_rels/sheet2.xml.rels"] = stale;
    const Bytes bytes = package(parts);
    Book book;
    ASSERT_TRUE(book.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size())))
        << book.b->errorMessage();
    ASSERT_NE(book.b->addSheet(u"Copy", book.b->sheet(0)), nullptr) << book.b->errorMessage();
    std::map<std::string, std::string> saved;
    EXPECT_EQ(roundTrip(*book.b, &saved), "");
    std::string names;
    for (const auto& e : saved) names += e.first + " ";
    EXPECT_TRUE(saved.count("xl/worksheets/sheet3.xml")) << names;
    EXPECT_TRUE(saved.count("xl/drawings/drawing2.xml")) << names;
    const std::string kept = saved["xl/worksheets/_rels/sheet2.xml.rels"];
    EXPECT_TRUE(kept.find("elsewhere.xml") != std::string::npos && kept.find("drawing") == std::string::npos) << kept;
    for (const auto& e : saved) {
        for (const char* copied : {"workbook1", "workbook.xml1", "Content_Types]1", "styles1", "sharedStrings1",
                                   "sheet4", "image2"}) {
            EXPECT_EQ(e.first.find(copied), std::string::npos) << "a copy of a part the book rests on: " << e.first;
        }
    }
    const std::string copyRels = saved["xl/worksheets/_rels/sheet3.xml.rels"];
    EXPECT_NE(copyRels.find("Target=\"../workbook.xml\""), std::string::npos) << copyRels;
    EXPECT_NE(copyRels.find("Target=\"../drawings/drawing2.xml\""), std::string::npos) << copyRels;
}

// ---- drawings that no call reads -----------------------------------------
//
// A drawing of a loaded package stays as it was stored until a picture
// operation on its own sheet reads it. Every other call that reaches it (a
// copy of its sheet, an edit or a reading of another sheet's pictures, a
// sheet added or deleted, the book's pictures) leaves it so: the saved
// package holds it stored exactly as it came, and inflated it is the
// drawing that was written, never bytes the book would have made of it.

// A book of three sheets: "Data" with the drawing under test (deflated),
// "Other" with a drawing of its own, "Plain" with none.
std::map<std::string, std::string> threeSheetParts()
{
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    auto parts = bookParts();
    linkDrawing(parts);
    addOverride(parts, "/xl/worksheets/sheet2.xml", ct + "spreadsheetml.worksheet+xml");
    addOverride(parts, "/xl/worksheets/sheet3.xml", ct + "spreadsheetml.worksheet+xml");
    addOverride(parts, "/xl/drawings/drawing2.xml", ct + "drawing+xml");
    std::string& wb = parts["xl/workbook.xml"];
    wb.insert(wb.find("</sheets>"), "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId12\"/>"
                                    "<sheet name=\"Plain\" sheetId=\"3\" r:id=\"rId13\"/>");
    addWorkbookRelationships(parts, relationship("rId12", "worksheet", "worksheets/sheet2.xml") +
                                        relationship("rId13", "worksheet", "worksheets/sheet3.xml"));
    parts["xl/worksheets/sheet2.xml"] =
        worksheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>", "<drawing r:id=\"rIdD\"/>");
    parts["xl/worksheets/_rels/sheet2.xml.rels"] =
        relationships(relationship("rIdD", "drawing", "../drawings/drawing2.xml"));
    parts["xl/drawings/drawing2.xml"] = drawing("2", "3");
    parts["xl/drawings/_rels/drawing2.xml.rels"] = relationships(relationship("rId1", "image", "../media/image1.png"));
    parts["xl/worksheets/sheet3.xml"] = worksheet("<row r=\"1\"><c r=\"A1\"><v>3</v></c></row>");
    return parts;
}

// The drawing under test as it is stored.
RawEntry drawingUnderTest() { return test::deflatedEntry("xl/drawings/drawing1.xml", drawing("1", "1")); }

TEST(XlsxHostile, DrawingsThatNoCallReadsAreSavedAsTheyWereStored)
{
    const std::string original = drawing("1", "1");
    const Bytes bytes = withEntry(drawingUnderTest(), threeSheetParts());
    const std::string picture = test::onePixelPng();
    struct Case {
        const char* what;
        // The call; false when it failed.
        std::function<bool(IBookT&)> call;
        // Parts of the saved package besides drawing1.xml that must hold the
        // drawing as it was stored (the copy of its sheet's).
        std::vector<std::string> copies;
        // Where the sheet "Data" stands after the call.
        int data = 0;
    };
    const Case cases[] = {
        {"nothing", [](IBookT&) { return true; }, {}},
        {"AddSheet copying the sheet with the drawing",
         [](IBookT& b) { return b.addSheet(u"Copy", b.sheet(0)) != nullptr; }, {"xl/drawings/drawing3.xml"}},
        {"InsertSheet copying the sheet with the drawing before it",
         [](IBookT& b) { return b.insertSheet(0, u"Copy", b.sheet(0)) != nullptr; }, {"xl/drawings/drawing3.xml"}, 1},
        {"AddSheet copying the other sheet", [](IBookT& b) { return b.addSheet(u"Copy", b.sheet(1)) != nullptr; }, {}},
        {"AddSheet of a new sheet", [](IBookT& b) { return b.addSheet(u"New", nullptr) != nullptr; }, {}},
        {"a picture placed on the sheet without a drawing",
         [](IBookT& b) {
             b.sheet(2)->setPicture(2, 2, 0, 1.0, 0, 0);
             return b.sheet(2)->pictureCount() == 1;
         },
         {}},
        {"a picture placed on the other sheet",
         [](IBookT& b) {
             b.sheet(1)->setPicture(9, 9, 0, 1.0, 0, 0);
             return b.sheet(1)->pictureCount() == 2;
         },
         {}},
        {"the pictures of the other sheet read",
         [](IBookT& b) {
             int row = -1, col = -1;
             return b.sheet(1)->pictureCount() == 1 &&
                    b.sheet(1)->getPicture(0, &row, &col, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
                    row == 3 && col == 2;
         },
         {}},
        {"the book's picture read",
         [](IBookT& b) {
             const char* data = nullptr;
             unsigned size = 0;
             return b.getPicture(0, &data, &size) == kPicturePng;
         },
         {}},
        {"a picture added to the book",
         [&picture](IBookT& b) {
             return b.addPictureFromMemory(picture.data(), static_cast<unsigned>(picture.size())) == 1;
         },
         {}},
        {"DeleteSheet of the other sheet", [](IBookT& b) { return b.deleteSheet(1); }, {}},
        {"DeleteSheet of the sheet without a drawing", [](IBookT& b) { return b.deleteSheet(2); }, {}},
        {"a save before the save",
         [](IBookT& b) {
             const char* data = nullptr;
             unsigned size = 0;
             return b.saveToMemory(&data, &size);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        ASSERT_TRUE(book.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size())))
            << book.b->errorMessage();
        const char* data = nullptr;
        unsigned size = 0;
        if (!c.call(*book.b) || !book.b->saveToMemory(&data, &size)) {
            ADD_FAILURE() << book.b->errorMessage();
            continue;
        }
        const Bytes saved(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
        std::vector<RawEntry> expected{drawingUnderTest()};
        for (const std::string& copy : c.copies) {
            expected.push_back(drawingUnderTest());
            expected.back().name = copy;
        }
        EXPECT_EQ(holdsAsStored(saved, expected), "");
        // Inflated, each is the drawing that was written.
        const std::map<std::string, std::string> entries = savedEntries(data, size);
        for (const RawEntry& e : expected) {
            const auto it = entries.find(e.name);
            EXPECT_TRUE(it != entries.end() && it->second == original) << e.name << " differs from the drawing written";
        }
        // And the book saved reads its picture there.
        Book again;
        if (!again.b->loadFromMemory(data, size)) {
            ADD_FAILURE() << "the saved book is refused: " << again.b->errorMessage();
            continue;
        }
        int row = -1, col = -1;
        EXPECT_EQ(again.b->sheet(c.data)->getPicture(0, &row, &col, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0)
            << again.b->errorMessage();
        EXPECT_EQ(row * 10 + col, 11);
    }
}

// ---- parts larger than the window they are read through -----------------
//
// Worksheet and shared-strings parts are read as they are inflated, a window
// of some hundred kilobytes at a time. A part of megabytes whose rows, cells
// and texts of every kind fall across the window's edges reads as written;
// one whose archive or markup fails midway is refused as the part read whole
// would be.

// A cell as the book should read it: "n:" and the number (%.17g), or "s:"
// and the text.
struct WrittenCell {
    int row;
    int col;
    std::string value;
};

std::string numberText(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "n:%.17g", v);
    return text;
}

// The shared strings: item i is "item i" and a few characters of two to
// four bytes.
std::string sharedItem(int i) { return "item " + std::to_string(i) + " \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"; }

std::string largeSharedStrings(int count)
{
    std::string x = kHead + "<sst xmlns=\"" + kMain + "\" count=\"" + std::to_string(count) + "\" uniqueCount=\"" +
                    std::to_string(count) + "\">";
    for (int i = 0; i < count; ++i) x += "<si><t>" + sharedItem(i) + "</t></si>";
    return x + "</sst>";
}

// A sheet of `rows` rows: numbers written in many forms and shared
// strings, and among them what the scanner of plain cells leaves to the
// reader (inline strings, formulas, carriage returns, comments, references,
// rows and cells without references) and a row wider than the window.
std::string largeSheet(int rows, int strings, std::vector<WrittenCell>& cells)
{
    static const char* const numbers[] = {"1.5", "-0", "0.0001234", "123456789012345", "1.0", "1e5",
                                          "0.30000000000000004", "12345678901234567890", "7", "-2.25",
                                          "10000000000000000", "0.1"};
    std::string x;
    int row = 0;
    for (int i = 0; i < rows; ++i) {
        const bool noRowRef = i % 29 == 5;
        row = noRowRef ? row + 1 : row + 1 + (i % 3 == 0 ? 1 : 0);
        x += noRowRef ? "<row>" : "<row r=\"" + std::to_string(row) + "\">";
        int col = 0;
        auto ref = [&](int c) {
            std::string name;
            for (int n = c + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
            return name + std::to_string(row);
        };
        auto open = [&](int c, const std::string& more) {
            const bool noRef = i % 23 == 7 && c == col;
            return "<c" + (noRef ? std::string() : " r=\"" + ref(c) + "\"") + more;
        };
        const char* number = numbers[i % (sizeof numbers / sizeof *numbers)];
        x += open(col, "><v>" + std::string(number) + "</v></c>");
        cells.push_back({row, col, numberText(std::strtod(number, nullptr))});
        ++col;
        x += open(col, " t=\"s\"><v>" + std::to_string(i % strings) + "</v></c>");
        cells.push_back({row, col, "s:" + sharedItem(i % strings)});
        ++col;
        if (i % 13 == 0) x += "\r\n";
        if (i % 7 == 0) {
            x += open(col, " t=\"inlineStr\"><is><t>inline \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80 " + std::to_string(i) +
                               "</t></is></c>");
            cells.push_back({row, col, "s:inline \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80 " + std::to_string(i)});
            ++col;
        }
        if (i % 17 == 0) x += "<!-- a comment -->";
        if (i % 11 == 0) {
            x += open(col, "><f>1+1</f><v>2</v></c>");
            cells.push_back({row, col, numberText(2)});
            ++col;
        }
        if (i % 19 == 0) {
            x += open(col, " t=\"str\"><v>a&amp;b &#x4E2D;</v></c>");
            cells.push_back({row, col, "s:a&b \xE4\xB8\xAD"});
            ++col;
        }
        x += open(col, "><v>" + std::to_string(i) + ".25</v></c>");
        cells.push_back({row, col, numberText(i + 0.25)});
        if (i == rows / 2) {
            // A row of every column: wider than the window.
            for (int c = col + 1; c < 16384; ++c) {
                x += "<c r=\"" + ref(c) + "\"><v>" + std::to_string(c) + "</v></c>";
                cells.push_back({row, c, numberText(c)});
            }
        }
        x += "</row>";
    }
    return worksheet(x);
}

// The part names deflated or stored, in a package of the book's parts.
Bytes largePackage(const std::map<std::string, std::string>& large, bool deflated)
{
    auto parts = bookParts();
    for (const auto& p : large) parts[p.first] = p.second;
    linkDrawing(parts);
    std::vector<RawEntry> entries;
    entries.push_back(storedEntry("[Content_Types].xml", parts["[Content_Types].xml"]));
    for (const auto& p : parts) {
        if (p.first == "[Content_Types].xml") continue;
        entries.push_back(deflated && large.count(p.first) ? test::deflatedEntry(p.first, p.second)
                                                           : storedEntry(p.first, p.second));
    }
    return archive(entries);
}

TEST(XlsxHostile, LargePartsReadAsWrittenAcrossTheWindow)
{
    const int strings = 30000;
    std::vector<WrittenCell> cells;
    const std::string sheet = largeSheet(20000, strings, cells);
    const std::string sst = largeSharedStrings(strings);
    ASSERT_GT(sheet.size(), 2u << 20);
    ASSERT_GT(sst.size(), 1u << 20);
    for (const bool deflated : {true, false}) {
        SCOPED_TRACE(deflated ? "deflated" : "stored");
        const Bytes bytes = largePackage({{"xl/worksheets/sheet1.xml", sheet}, {"xl/sharedStrings.xml", sst}}, deflated);
        Book book;
        ASSERT_TRUE(book.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<unsigned>(bytes.size())))
            << book.b->errorMessage();
        ISheetT& s = *book.sheet();
        std::size_t wrong = 0;
        for (const WrittenCell& c : cells) {
            std::string got;
            const int type = s.cellType(c.row - 1, c.col);
            if (type == CELLTYPE_NUMBER) {
                got = numberText(s.readNumber(c.row - 1, c.col, nullptr));
            } else if (type == CELLTYPE_STRING) {
                const char16_t* text = s.readString(c.row - 1, c.col, nullptr);
                got = text ? "s:" + utf16ToUtf8(text) : "s:(null)";
            } else {
                got = "type " + std::to_string(type);
            }
            if (got != c.value && ++wrong <= 5)
                ADD_FAILURE() << "row " << c.row << " column " << c.col << ": " << got << ", written " << c.value;
        }
        EXPECT_EQ(0u, wrong);
        EXPECT_EQ(s.lastColumn(), 16384);
    }
}

// ---- large parts kept as they were stored, from a file ------------------
//
// A book loaded from a file keeps its large parts as they were stored in the
// bytes it read, not in copies of them, and gives back what it keeps of the
// file besides them: what it holds must then still read and save as it was
// stored, whatever becomes of the file, through several saves and loads.

bool writeBytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

Bytes readBytes(const std::string& path)
{
    Bytes out;
    EXPECT_TRUE(readWholeFile(path, out)) << path;
    return out;
}

// "" when the saved package holds the large entries stored exactly so, and
// the image (which the book read) with its bytes.
std::string holdsLargeParts(const Bytes& saved, const std::vector<RawEntry>& large, const std::string& image)
{
    for (const ZipEntry& e : readZipPackage(saved.data(), saved.size()))
        if (utf16ToUtf8(e.name) == "xl/media/image1.jpeg" && std::string(e.data.begin(), e.data.end()) != image)
            return "the image was not saved with its bytes";
    return holdsAsStored(saved, large);
}

TEST(XlsxHostile, LargePartsKeptAsStoredOutliveTheFileTheyCameFrom)
{
    auto parts = bookParts();
    linkDrawing(parts);
    parts["[Content_Types].xml"].insert(parts["[Content_Types].xml"].find("<Override"),
                                        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                                        "<Default Extension=\"bin\" ContentType=\"application/"
                                        "vnd.openxmlformats-officedocument.oleObject\"/>");
    parts["xl/drawings/_rels/drawing1.xml.rels"] = relationships(relationship("rId1", "image", "../media/image1.jpeg"));
    parts.erase("xl/media/image1.png");
    const std::string jpeg = jpegFramePast(3u << 20);
    // Large entries before, between and after the book's own parts: one of
    // them larger than the pieces a save writes at a time, and a picture
    // whose size is read from the kept bytes only once it is placed.
    // (The image, once read, is saved as any part the book read.)
    const std::vector<RawEntry> large = {
        storedEntry("xl/embeddings/oleObject1.bin", incompressible(12u << 20, 1)),
        test::deflatedEntry("xl/embeddings/oleObject2.bin", incompressible(2u << 20, 2) + std::string(1u << 20, 'z')),
    };
    std::vector<RawEntry> entries{storedEntry("[Content_Types].xml", parts["[Content_Types].xml"]), large[0]};
    for (const auto& p : parts)
        if (p.first != "[Content_Types].xml") {
            entries.push_back(storedEntry(p.first, p.second));
            if (p.first == "xl/drawings/drawing1.xml") entries.push_back(test::deflatedEntry("xl/media/image1.jpeg", jpeg));
        }
    entries.push_back(large[1]);
    const Bytes bytes = archive(entries);

    // The picture placed in a book read from memory: what the book read
    // from the file must give the same.
    auto placed = [](IBookT& b, std::string& bytesRead) {
        const char* data = nullptr;
        unsigned size = 0;
        if (b.getPicture(0, &data, &size) != kPictureJpeg) return std::string("no JPEG: ") + b.errorMessage();
        bytesRead.assign(data, size);
        ISheetT* s = b.sheet(0);
        s->setPicture(5, 5, 0, 1.0, 0, 0);
        int rowBottom = 0, colRight = 0, w = 0, h = 0;
        if (s->getPicture(s->pictureCount() - 1, nullptr, nullptr, &rowBottom, &colRight, &w, &h, nullptr, nullptr) != 0)
            return std::string("not placed: ") + b.errorMessage();
        return std::to_string(w) + "x" + std::to_string(h);
    };
    std::string expectedSize, fromMemory;
    {
        Book b;
        ASSERT_TRUE(b.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size())))
            << b.b->errorMessage();
        expectedSize = placed(*b.b, fromMemory);
    }
    ASSERT_EQ(fromMemory, jpeg);
    ASSERT_EQ(expectedSize, "8x8");

    const std::string dir = test::processTempDir();
    const std::string source = dir + "kept_source.xlsx", first = dir + "kept_first.xlsx", second = dir + "kept_second.xlsx";
    ASSERT_TRUE(writeBytes(source, bytes));
    Book b;
    ASSERT_TRUE(b.b->load(utf8ToUtf16(source).c_str())) << b.b->errorMessage();
    // The file is overwritten: the book does not read it again.
    ASSERT_TRUE(writeBytes(source, Bytes(bytes.size(), 0)));
    EXPECT_EQ(expectCells(*b.b, "A1=one"), "");
    std::string fromFile;
    EXPECT_EQ(placed(*b.b, fromFile), expectedSize);
    EXPECT_TRUE(fromFile == jpeg) << "the picture's bytes differ from the image's";
    for (const std::string& target : {first, second}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(b.b->save(utf8ToUtf16(target).c_str())) << b.b->errorMessage();
        EXPECT_EQ(holdsLargeParts(readBytes(target), large, jpeg), "");
    }
    // Loaded again from what it saved, over what it held.
    ASSERT_TRUE(b.b->load(utf8ToUtf16(first).c_str())) << b.b->errorMessage();
    ASSERT_TRUE(b.b->save(utf8ToUtf16(second).c_str())) << b.b->errorMessage();
    EXPECT_EQ(holdsLargeParts(readBytes(second), large, jpeg), "");
    EXPECT_EQ(expectCells(*b.b, "A1=one"), "");
}

// What the archive says of the entry when it is read whole: its message,
// as the load names it.
std::string wholeEntryFailure(const Bytes& bytes, const std::string& name)
{
    ZipReader reader(bytes.data(), bytes.size());
    for (std::uint32_t i = 0; i < reader.count(); ++i) {
        if (utf16ToUtf8(reader.name(i)) != name) continue;
        std::uint64_t total = 0;
        try {
            reader.extract(i, ZipLimits(), total);
        } catch (const std::exception& e) {
            std::string text = e.what();
            while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
            return text + " in part /" + name;
        }
        return "read whole";
    }
    return "no entry";
}

TEST(XlsxHostile, LargePartsFailingMidwayAreRefusedAsWholeParts)
{
    std::vector<WrittenCell> cells;
    const std::string sheet = largeSheet(20000, 2, cells);
    const std::string name = "xl/worksheets/sheet1.xml";
    auto entry = [&](const std::string& text) {
        auto parts = bookParts();
        parts[name] = text;
        linkDrawing(parts);
        return test::deflatedEntry(name, parts[name]);
    };
    // The message of the markup read whole, as the load names the part.
    auto markupFailure = [&](const std::string& text) {
        try {
            XMLSheetImplT whole(text.data(), text.size());
        } catch (const std::exception& e) {
            return std::string(e.what()) + " in part /" + name;
        }
        return std::string("read whole");
    };
    std::string broken = sheet;
    broken.insert(broken.size() * 3 / 5, "<row r=\"5\"><c><v>1</x></c></row>");
    struct Case {
        const char* what;
        RawEntry entry;
        std::string message;  // empty: the archive's, as it says of the entry read whole
    };
    std::vector<Case> cases;
    {
        RawEntry e = entry(sheet);
        for (std::size_t i = e.stored.size() / 2; i < e.stored.size() / 2 + 64; ++i) e.stored[i] ^= 0x5A;
        cases.push_back({"deflated data damaged midway", e, ""});
    }
    {
        RawEntry e = entry(sheet);
        e.crc ^= 1;
        cases.push_back({"a checksum that the data does not have", e, ""});
    }
    {
        RawEntry e = entry(sheet);
        e.size += 1;
        cases.push_back({"a declared size one more than the data", e, ""});
    }
    {
        RawEntry e = entry(sheet);
        e.stored.resize(e.stored.size() * 4 / 5);
        cases.push_back({"deflated data cut short", e, ""});
    }
    cases.push_back({"markup broken midway", entry(broken), markupFailure(broken)});
    {
        RawEntry e = entry(broken);
        e.crc ^= 1;
        cases.push_back({"markup broken midway, and a wrong checksum", e, ""});
    }
    // A large part of another edition says which, from its first bytes.
    const std::string standard = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const struct {
        const char* what;
        std::string ns;
        std::string message;
    } editions[] = {
        {"a large part of the strict edition", "http://purl.oclc.org/ooxml/spreadsheetml/main",
         "strict Open XML is not supported in part /" + name},
        {"a large part of a pre-standard draft", "http://schemas.openxmlformats.org/spreadsheetml/2006/5/main",
         "part /" + name + " uses the pre-standard SpreadsheetML namespace, which is not supported"},
    };
    for (const auto& edition : editions) {
        std::string text = sheet;
        const std::size_t at = text.find(standard);
        ASSERT_LT(at, 4096u);
        text.replace(at, standard.size(), edition.ns);
        cases.push_back({edition.what, entry(text), edition.message});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = withEntry(c.entry);
        const std::string expected = c.message.empty() ? wholeEntryFailure(bytes, name) : c.message;
        EXPECT_NE(expected.find("part /" + name), std::string::npos) << expected;
        Book book;
        EXPECT_FALSE(book.b->loadFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<unsigned>(bytes.size())));
        EXPECT_EQ(expected, std::string(book.b->errorMessage()));
        EXPECT_EQ(book.b->sheetCount(), 0);
    }
}

// Packages that Python's zipfile writes in the ZIP64 form (its thresholds
// at zero, every entry forced to ZIP64), to a file and to a stream that
// cannot seek (data descriptors), with an embedded object that the engine
// keeps as it was stored: each loads as the plain package does, and is saved
// in the plain form, the object copied as it came, which unzip, zipfile and
// openpyxl read.
TEST(XlsxHostile, PackagesOfZip64WritersLoadAndSaveForOtherReaders)
{
    auto parts = bookParts();
    std::string object(200000, '\0');
    std::uint32_t x = 7;
    for (char& c : object) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    parts["xl/embeddings/oleObject1.bin"] = object;
    addOverride(parts, "/xl/embeddings/oleObject1.bin", "application/vnd.openxmlformats-officedocument.oleObject");
    const Bytes plain = package(parts);
    const std::string dir = test::processTempDir();
    auto put = [](const std::string& path, const std::string& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    };
    put(dir + "plain.xlsx", std::string(plain.begin(), plain.end()));
    put(dir + "object.bin", object);
    const std::string script = CELVO_XLSX_TEST_DIR "/zip64_packages.py";
    std::string out;
    CELVO_ASSERT_CHECKER(test::pythonScript(script, "repack " + test::shellQuoted(dir + "plain.xlsx") + " " +
                                                        test::shellQuoted(dir + "seekable.xlsx") + " " +
                                                        test::shellQuoted(dir + "streamed.xlsx")),
                         out);
    for (const char* name : {"seekable", "streamed"}) {
        SCOPED_TRACE(name);
        Book book;
        ASSERT_TRUE(book.b->load(widenAscii(dir + name + ".xlsx").c_str())) << book.b->errorMessage();
        EXPECT_EQ(expectCells(*book.b, "A1=one"), "");
        const std::string saved = dir + "saved-" + name + ".xlsx";
        ASSERT_TRUE(book.b->save(widenAscii(saved).c_str())) << book.b->errorMessage();
        CELVO_ASSERT_CHECKER(test::pythonScript(script, "check " + test::shellQuoted(saved) +
                                                            " xl/embeddings/oleObject1.bin " +
                                                            test::shellQuoted(dir + "object.bin")),
                             out);
        EXPECT_NE(out.find("A1=one"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace celvo
