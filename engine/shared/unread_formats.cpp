#include "shared/unread_formats.h"

#include <algorithm>
#include <iterator>

#include "platform/bytes.h"

namespace celvo {

const char* const kBinaryWorkbookMessage = "the file is a .xlsb binary workbook (Excel 2007 and later), which is not read";

namespace {

// The BOF record that a BIFF2, BIFF3 or BIFF4 stream starts with: its id
// (the version in the high byte), its length and its data, a version word
// and a word that tells the kind of substream.
struct OldBof {
    std::uint16_t id;
    const char* format;
    const char* application;  // the one that wrote the format
};
constexpr OldBof kOldBofs[] = {
    {0x0009, "BIFF2", "Excel 2.x"},
    {0x0209, "BIFF3", "Excel 3.0"},
    {0x0409, "BIFF4", "Excel 4.0"},
};

std::string oldBiffMessage(const std::uint8_t* head, std::size_t size)
{
    if (size < 8) return std::string();
    const std::uint16_t id = getU16(head);
    const std::uint16_t length = getU16(head + 2);
    // The BOF of these versions holds 4 bytes (BIFF2) or 6 (BIFF3, BIFF4);
    // a longer one is of none of them.
    if (length < 4 || length > 6) return std::string();
    const auto bof = std::find_if(std::begin(kOldBofs), std::end(kOldBofs), [&](const OldBof& b) { return b.id == id; });
    if (bof == std::end(kOldBofs)) return std::string();
    const char* kind = "file";
    switch (getU16(head + 6)) {
    case 0x0010: kind = "worksheet"; break;
    case 0x0020: kind = "chart"; break;
    case 0x0040: kind = "macro sheet"; break;
    case 0x0100: kind = "workbook"; break;
    default: break;
    }
    return std::string("the file is a ") + bof->format + " " + kind + " (" + bof->application + "), which is not read";
}

// Whether the bytes may begin an XML document: a byte order mark of UTF-8
// or UTF-16, white space, then markup, in units of one byte, or of two in
// either order for UTF-16 (with its byte order mark or without, when the
// first unit is markup or white space, as XML tells its encoding).
bool startsLikeXml(const std::uint8_t* head, std::size_t size)
{
    std::size_t i = 0;
    std::size_t width = 1;
    bool bigEndian = false;
    if (size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        i = 3;
    } else if (size >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        i = 2;
        width = 2;
    } else if (size >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        i = 2;
        width = 2;
        bigEndian = true;
    } else if (size >= 2 && head[0] != 0 && head[1] == 0) {
        width = 2;
    } else if (size >= 2 && head[0] == 0 && head[1] != 0) {
        width = 2;
        bigEndian = true;
    }
    const auto unit = [&](std::size_t at) -> unsigned {
        if (width == 1) return head[at];
        return bigEndian ? (unsigned(head[at]) << 8 | head[at + 1]) : (unsigned(head[at + 1]) << 8 | head[at]);
    };
    const auto isSpace = [](unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (size - i >= width && isSpace(unit(i))) i += width;
    return size - i >= width && unit(i) == '<';
}

}  // namespace

std::string unreadFormatMessage(const std::uint8_t* head, std::size_t size, DocumentElementReader documentElement)
{
    size = std::min(size, kUnreadFormatHead);
    std::string message = oldBiffMessage(head, size);
    if (!message.empty() || !documentElement || !startsLikeXml(head, size)) return message;
    std::string ns, local;
    if (documentElement(head, size, ns, local) && ns == "urn:schemas-microsoft-com:office:spreadsheet" &&
        local == "Workbook")
        return "the file is a SpreadsheetML 2003 XML workbook (Excel 2002 and 2003), which is not read";
    return std::string();
}

}  // namespace celvo
