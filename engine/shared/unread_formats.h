// Workbook files of the formats that neither engine reads, told apart from
// other files so that a load refuses one with a message that names it: the
// worksheets and workbooks of Excel 2.x to 4.0 (BIFF2, BIFF3 and BIFF4, a
// stream of records that starts with its BOF record, bare or as the
// workbook stream of a compound document) and the XML workbooks of Excel
// 2002 and 2003 (SpreadsheetML 2003: an XML document, in UTF-8 or UTF-16,
// whose element is a Workbook of the namespace
// urn:schemas-microsoft-com:office:spreadsheet). A binary
// workbook (.xlsb) is a package, which only the .xlsx engine opens; its
// message is here for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace celvo {

// The bytes of a file that are looked at to name it: its first 64 KiB (an
// XML workbook's element stands after its declaration and processing
// instructions, well within them).
constexpr std::size_t kUnreadFormatHead = 64 * 1024;

// Reads the element of an XML document held in memory, as far as its start
// tag: its namespace URI and local name, false when there is none.
using DocumentElementReader = bool (*)(const void* data, std::size_t size, std::string& ns, std::string& local);

// The message that refuses a file of one of those formats, from its first
// bytes (at most kUnreadFormatHead are looked at): "the file is a BIFF4
// worksheet (Excel 4.0), which is not read" and the like; empty when the
// bytes are of none of them. Without a reader of XML documents, only the
// old BIFF streams are named (the first bytes of a compound document's
// workbook stream are looked at so).
std::string unreadFormatMessage(const std::uint8_t* head, std::size_t size, DocumentElementReader documentElement);

// The message that refuses a binary workbook (.xlsb).
extern const char* const kBinaryWorkbookMessage;

}  // namespace celvo
