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
        // The text of an element is what an XML reader gives: CDATA sections
        // as they stand, comments and processing instructions left out,
        // line ends normalised. The new text is written as character data.
        {"a CDATA section", c + "<c:f><![CDATA[Gone!$B$1:$B$3]]></c:f></c:chart>", c + "<c:f>#REF!</c:f></c:chart>"},
        {"a comment inside", c + "<c:f>Gone!$C$1:$C$3<!-- x --></c:f></c:chart>", c + "<c:f>#REF!</c:f></c:chart>"},
        {"a processing instruction inside", c + "<c:f>Gone!$G$1<?pi x?></c:f></c:chart>",
         c + "<c:f>#REF!</c:f></c:chart>"},
        {"text, CDATA and a comment in turn", c + "<c:f>SUM(<![CDATA[Gone!A1]]>,<!--c-->Kept!A1<?p?>)</c:f></c:chart>",
         c + "<c:f>SUM(#REF!,Kept!A1)</c:f></c:chart>"},
        {"a name cut by a comment", c + "<c:f>Go<!-- x -->ne!A1</c:f></c:chart>", c + "<c:f>#REF!</c:f></c:chart>"},
        {"markup characters of a CDATA section, escaped",
         c + "<c:f><![CDATA[IF(Gone!A1>1,\"<&>\",1)]]></c:f></c:chart>",
         c + "<c:f>IF(#REF!&gt;1,\"&lt;&amp;&gt;\",1)</c:f></c:chart>"},
        {"a comment that names it is no text", c + "<c:f><![CDATA[Kept!A1]]><!-- Gone!A1 --></c:f></c:chart>",
         "unchanged"},
        {"an empty CDATA section beside the text", c + "<c:f><![CDATA[]]>Gone!A1</c:f></c:chart>",
         c + "<c:f>#REF!</c:f></c:chart>"},
        {"line ends normalised, a carriage return of a reference kept",
         c + "<c:f>Gone!A1+\r\nKept!A1&#13;+1</c:f></c:chart>", c + "<c:f>#REF!+\nKept!A1&#13;+1</c:f></c:chart>"},
        {"a CDATA section that does not end", c + "<c:f><![CDATA[Gone!A1</c:f></c:chart>", "unchanged"},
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
    std::string cdata = ext;
    cdata.replace(cdata.find("Gone!A1:A3"), 10, "<![CDATA[Gone!A1:A3]]>");
    EXPECT_EQ(rewritten(cdata, {{"xm", kXm}}), want);
}

// A visit may also change an element's attributes or take the element
// away, as a delete does with the defined names of the branches of a block
// (scope 2 the sheet deleted, a later scope one less); every other byte
// stays.
TEST(FormulaMarkup, AttributesAndElementsThatGo)
{
    const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::vector<FormulaElementName> names{{kMain, "definedName"}};
    auto rewrite = [&](const std::string& markup) {
        std::string out;
        const bool rewritten = rewriteFormulaElements(
            markup, {{"", kMain}}, names,
            [](FormulaElement& e) {
                bool changed = false;
                if (const std::string* scope = e.attribute("localSheetId")) {
                    if (*scope == "2") {
                        e.remove();
                        return true;
                    }
                    if (*scope == "3") {
                        e.setAttribute("localSheetId", "2 \"&<'\n");
                        changed = true;
                    }
                }
                if (!e.empty && removeSheetReferences(e.text, u"Gone", u"", u"")) changed = true;
                return changed;
            },
            out);
        return rewritten ? out : "unchanged";
    };
    struct Case {
        const char* what;
        std::string markup;
        std::string after;
    };
    const std::string mc = "<x:Choice xmlns:x=\"urn:mc\">";
    const std::vector<Case> cases = {
        {"a name of the scope goes, with its text",
         mc + "<definedName name=\"a\" localSheetId=\"2\">Gone!A1</definedName>"
              "<definedName name=\"b\">Kept!A1</definedName></x:Choice>",
         mc + "<definedName name=\"b\">Kept!A1</definedName></x:Choice>"},
        {"an empty one goes", mc + "<definedName name=\"a\" localSheetId='2'/><definedName name=\"b\"/></x:Choice>",
         mc + "<definedName name=\"b\"/></x:Choice>"},
        {"a later scope, escaped in its quotes, and the text", mc + "<definedName localSheetId='3' name=\"a\">"
         "Gone!A1+1</definedName></x:Choice>",
         mc + "<definedName localSheetId='2 &quot;&amp;&lt;&apos;&#10;' name=\"a\">#REF!+1</definedName></x:Choice>"},
        {"a scope of a reference", mc + "<definedName name=\"a\" localSheetId=\"&#50;\">x</definedName>y</x:Choice>",
         mc + "y</x:Choice>"},
        {"the text alone", mc + "<definedName name=\"a\" localSheetId=\"1\">Gone!A1</definedName></x:Choice>",
         mc + "<definedName name=\"a\" localSheetId=\"1\">#REF!</definedName></x:Choice>"},
        {"nothing to change", mc + "<definedName name=\"a\" localSheetId=\"1\">Kept!A1</definedName></x:Choice>",
         "unchanged"},
        {"an element of another namespace stays",
         mc + "<o:definedName xmlns:o=\"urn:other\" localSheetId=\"2\">Gone!A1</o:definedName></x:Choice>",
         "unchanged"},
    };
    for (const Case& k : cases) EXPECT_EQ(rewrite(k.markup), k.after) << k.what;
}

// Bytes of a text (UTF-8) in an encoding: UTF-8 as it is, UTF-16 of either
// order, or ISO-8859-1, with a byte-order mark when asked.
std::string encoded(const std::string& utf8, const std::string& encoding, bool mark)
{
    if (encoding == "UTF-8") return utf8;
    std::string out;
    const u16string units = utf8ToUtf16(utf8);
    if (encoding == "ISO-8859-1") {
        for (char16_t u : units) out += static_cast<char>(u);
        return out;
    }
    const bool big = encoding == "UTF-16BE";
    auto unit = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    if (mark) unit(0xFEFF);
    for (char16_t u : units) unit(u);
    return out;
}

// A part is read in the encoding it is in, as the engine's XML reader reads
// it, and its new formulas are written in that encoding (a character it
// cannot hold as a reference), every other byte as it was.
TEST(FormulaMarkup, PartsInTheirEncoding)
{
    const std::vector<FormulaElementName> names{{kC, "f"}};
    // A chart of two series: one on Gone, one over a range of sheets that
    // ends on Gone and so ends on the sheet before it, whose name the
    // encoding may not hold. Characters before and between them, one
    // outside the Basic Multilingual Plane where the encoding holds it.
    auto chart = [](const std::string& declared, bool wide, const std::string& f1, const std::string& f2) {
        return "<?xml version=\"1.0\" encoding=\"" + declared + "\" standalone=\"yes\"?>\r\n<c:chartSpace xmlns:c=\"" +
               std::string(kC) + "\"><c:v>Größe" + (wide ? " \xF0\x9F\x98\x80" : "") + "</c:v><c:f>" + f1 +
               "</c:f><c:v>é</c:v><c:f>" + f2 + "</c:f></c:chartSpace>";
    };
    struct Case {
        const char* what;
        std::string declared;  // the declaration's encoding
        std::string encoding;  // the bytes'
        bool mark;
        bool wide;  // the encoding holds characters outside the Basic Multilingual Plane
        const char16_t* before;
        std::string ranged;  // the second series after, as the encoding writes it (UTF-8 here)
    };
    const std::vector<Case> cases = {
        {"UTF-16, little-endian with a mark", "UTF-16", "UTF-16LE", true, true, u"Σίσυφος", "SUM(Ærø:Σίσυφος!A1)"},
        {"UTF-16, big-endian with a mark", "UTF-16", "UTF-16BE", true, true, u"Σίσυφος", "SUM(Ærø:Σίσυφος!A1)"},
        {"UTF-16LE named, no mark", "UTF-16LE", "UTF-16LE", false, true, u"\U00010400",
         "SUM(Ærø:\xF0\x90\x90\x80!A1)"},
        {"UTF-16BE named, no mark", "UTF-16BE", "UTF-16BE", false, true, u"Before", "SUM(Ærø:Before!A1)"},
        {"UCS-2", "ISO-10646-UCS-2", "UTF-16LE", true, false, u"\U00010400", "SUM(Ærø:&#x10400;!A1)"},
        {"ISO-8859-1", "ISO-8859-1", "ISO-8859-1", false, false, u"Σé", "SUM(&#xC6;r&#xF8;:&#x3A3;&#xE9;!A1)"},
        {"UTF-8", "UTF-8", "UTF-8", false, true, u"Σίσυφος", "SUM(Ærø:Σίσυφος!A1)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string part =
            encoded(chart(k.declared, k.wide, "SUM(Gone!A1)", "SUM('Ærø:Gone'!A1)"), k.encoding, k.mark);
        const std::string want = encoded(chart(k.declared, k.wide, "SUM(#REF!)", k.ranged), k.encoding, k.mark);
        std::string out;
        ASSERT_TRUE(rewriteFormulaPart(
            part, names, [&](u16string& f) { return removeSheetReferences(f, u"Gone", k.before, u""); }, out));
        EXPECT_EQ(out, want);
    }
    // A part whose bytes are not in the encoding its declaration names is
    // not rewritten.
    std::string out = "untouched";
    EXPECT_FALSE(rewriteFormulaPart(
        encoded(chart("UTF-8", true, "Gone!A1", "A1"), "UTF-16LE", true), names,
        [&](u16string& f) { return removeSheetReferences(f, u"Gone", u"", u""); }, out));
    EXPECT_EQ(out, "untouched");
}

}  // namespace
}  // namespace celvo
