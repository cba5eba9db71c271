// Content types and relationship types of the parts a .xlsx book knows.
#pragma once

#include "platform/text.h"

namespace celvo::packagetype {

// Content types, each written here alone: the rest of the engine uses these
// names, never the strings. (The types of pictures, "image/png" and the
// like, are those of shared/picture_kind.h.)
//
// Those of the package itself.
inline constexpr char16_t kRelationships[] = u"application/vnd.openxmlformats-package.relationships+xml";
inline constexpr char16_t kXml[] = u"application/xml";

// The workbook part: the plain workbook, which a new book has, and the
// template, macro-enabled and add-in kinds, all read as workbooks.
inline constexpr char16_t kWorkbook[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr char16_t kTemplate[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
inline constexpr char16_t kMacroEnabledWorkbook[] = u"application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr char16_t kMacroEnabledTemplate[] = u"application/vnd.ms-excel.template.macroEnabled.main+xml";
inline constexpr char16_t kMacroEnabledAddin[] = u"application/vnd.ms-excel.addin.macroEnabled.main+xml";
// The workbook part of a binary workbook (.xlsb), which the engine does not
// read.
inline constexpr char16_t kBinaryWorkbook[] = u"application/vnd.ms-excel.sheet.binary.macroEnabled.main";

// The parts the engine reads or writes.
inline constexpr char16_t kWorksheet[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr char16_t kSharedStrings[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr char16_t kStyles[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr char16_t kDrawing[] = u"application/vnd.openxmlformats-officedocument.drawing+xml";

// The calculation chain, which a save drops.
inline constexpr char16_t kCalcChain[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml";
inline constexpr char16_t kPivotCacheDefinition[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";

// Parts the engine keeps as their bytes but knows by their type: chart and
// dialog sheets, which name no shared strings; macro sheets and
// revision logs, whose cells may; and the parts that carry names or ids
// unique in the workbook, which a copied sheet cannot take with it.
inline constexpr char16_t kChartsheet[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
inline constexpr char16_t kDialogsheet[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml";
inline constexpr char16_t kMacrosheet[] = u"application/vnd.ms-excel.macrosheet+xml";
inline constexpr char16_t kIntlMacrosheet[] = u"application/vnd.ms-excel.intlmacrosheet+xml";
inline constexpr char16_t kRevisionLog[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.revisionLog+xml";
inline constexpr char16_t kRevisionHeaders[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.revisionHeaders+xml";
inline constexpr char16_t kTable[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
inline constexpr char16_t kPivotTable[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
inline constexpr char16_t kQueryTable[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml";
inline constexpr char16_t kSlicer[] = u"application/vnd.ms-excel.slicer+xml";
inline constexpr char16_t kTimeline[] = u"application/vnd.ms-excel.timeline+xml";
// Charts, of both editions, whose series and titles name cells by formulas.
inline constexpr char16_t kChart[] = u"application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
inline constexpr char16_t kChartEx[] = u"application/vnd.ms-office.chartex+xml";
inline constexpr char16_t kThreadedComments[] = u"application/vnd.ms-excel.threadedcomments+xml";

// True for the type of a picture or other image: any type of the "image/"
// family ("image/png", "image/x-wmf").
inline bool isImageType(u16view contentType) noexcept { return contentType.substr(0, 6) == u"image/"; }

// Relationship types are full URIs; a type is known by its last word
// ("worksheet", "styles", "calcChain") under the prefix of either edition
// of the format.
bool relTypeIs(u16view type, u16view word) noexcept;
// The type URI of a word, for relationships this book adds.
u16string relType(u16view word);

}  // namespace celvo::packagetype
