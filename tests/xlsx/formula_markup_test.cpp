// The formulas of markup the engine carries are found as XML finds them and
// rewritten in place: only the text of an element of the names asked for,
// in the namespace its prefix is declared for, changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/formulatext.h"
#include "xlsx/formula_markup.h"

namespace celvo {
namespace {

const char kC[] = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const char kXm[] = "http://schemas.microsoft.com/office/excel/2006/main";

// Rewrites the formulas that name the sheet Gone; "unchanged" when none
// does.
std::string rewritten(const std::string& markup, const MarkupDeclarations& outer = {})
{
    const std::vector<FormulaElementName> names{{kC, "f"}, {kXm, "f"}};
    std::string out;
    const bool changed = rewriteFormulaElements(
        markup, outer, names, [](u16string& f) { return removeSheetReferences(f, u"Gone", u"", u""); }, out);
    return changed ? out : "unchanged";
}

TEST(FormulaMarkup, OnlyTheFormulasThatNameTheSheetChange)
{
    struct Case {
        const char* what;
        std::string markup;
        std::string after;
    };
    const std::string c = "<c:chart xmlns:c=\"" + std::string(kC) + "\">";
    const std::vector<Case> cases = {
        {"a series", c + "<c:f>Gone!$A$1:$A$3</c:f><c:f>Kept!$A$1</c:f></c:chart>",
         c + "<c:f>#REF!</c:f><c:f>Kept!$A$1</c:f></c:chart>"},
        {"nothing names it", c + "<c:f>Kept!$A$1</c:f></c:chart>", "unchanged"},
        {"the default namespace",
         "<?xml version=\"1.0\"?>\n<chart xmlns=\"" + std::string(kC) + "\"><f>(Gone!A1,Kept!B1)</f></chart>",
         "<?xml version=\"1.0\"?>\n<chart xmlns=\"" + std::string(kC) + "\"><f>(#REF!,Kept!B1)</f></chart>"},
        {"another prefix for the namespace", "<x:f xmlns:x=\"" + std::string(kC) + "\">Gone!A1</x:f>",
         "<x:f xmlns:x=\"" + std::string(kC) + "\">#REF!</x:f>"},
        {"an element of that name in another namespace", "<c:f xmlns:c=\"urn:other\">Gone!A1</c:f>", "unchanged"},
        {"a prefix declared again inside", c + "<a xmlns:c=\"urn:other\"><c:f>Gone!A1</c:f></a><c:f>Gone!B1</c:f></c:chart>",
         c + "<a xmlns:c=\"urn:other\"><c:f>Gone!A1</c:f></a><c:f>#REF!</c:f></c:chart>"},
        {"comments, CDATA and attributes that look like it",
         c + "<!-- <c:f>Gone!A1</c:f> --><c:v a=\"&lt;c:f&gt;Gone!A1\"><![CDATA[<c:f>Gone!A2</c:f>]]></c:v><c:f>Gone!A3</c:f></c:chart>",
         c + "<!-- <c:f>Gone!A1</c:f> --><c:v a=\"&lt;c:f&gt;Gone!A1\"><![CDATA[<c:f>Gone!A2</c:f>]]></c:v><c:f>#REF!</c:f></c:chart>"},
        {"references in the text, escaped again",
         c + "<c:f>IF(Gone!A1&gt;1,&quot;a&amp;b&quot;,Kept!A1)</c:f></c:chart>",
         c + "<c:f>IF(#REF!&gt;1,\"a&amp;b\",Kept!A1)</c:f></c:chart>"},
        {"a quoted name with a character reference", c + "<c:f>'G&#111;ne'!A1</c:f></c:chart>",
         c + "<c:f>#REF!</c:f></c:chart>"},
        {"an element with children is left alone", c + "<c:f>Gone!A1<c:x/></c:f></c:chart>", "unchanged"},
        {"markup that does not end", c + "<c:f>Gone!A1</c:f>", "unchanged"},
        {"an unknown entity", c + "<c:f>Gone!A1&nbsp;</c:f></c:chart>", "unchanged"},
    };
    for (const Case& k : cases) EXPECT_EQ(rewritten(k.markup), k.after) << k.what;
}

TEST(FormulaMarkup, DeclarationsFromAround)
{
    // An extension's element, whose prefix the worksheet declared.
    const std::string ext = "<x14:sparklineGroups xmlns:x14=\"urn:x14\"><x14:sparklineGroup><x14:sparklines>"
                            "<x14:sparkline><xm:f>Gone!A1:A3</xm:f><xm:sqref>D1</xm:sqref></x14:sparkline>"
                            "</x14:sparklines></x14:sparklineGroup></x14:sparklineGroups>";
    std::string want = ext;
    want.replace(want.find("Gone!A1:A3"), 10, "#REF!");
    EXPECT_EQ(rewritten(ext, {{"xm", kXm}}), want);
    EXPECT_EQ(rewritten(ext, {{"xm", "urn:other"}}), "unchanged");
    EXPECT_EQ(rewritten(ext), "unchanged");
}

}  // namespace
}  // namespace celvo
