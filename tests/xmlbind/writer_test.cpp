/*
 * Drives c_xml_writer by hand and compares what it writes with expected text: the indented layout
 * under flags 1, where attributes go according to the constructor's strings, escaping of text and
 * attribute values, namespace declarations written only where they are not already in force, and
 * numbers written the same whatever locale the stream carries. Each element is opened by a
 * c_writer_element_scope followed by start_element, and closed by end_element with the same name
 * before the scope ends. The last test checks c_output_buffer, the block through which both stream
 * writes and directly reserved bytes pass, using a subclass that records each piece the block
 * hands out.
 */
#include "nimb/writer.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "nimb/spec.h"
#include "test_support.h"

using namespace nimb;

namespace {

// Two prefix and URI pairs, ended by an all-null entry; the pair with the empty prefix comes out
// as a plain xmlns declaration, as the expected texts show.
const c_ns_entry table[] = {
    {1000, "r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {1001, "", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
    {0, nullptr, nullptr}};

// Writes one string attribute: the UTF-8 value becomes the UTF-16 text that
// c_simple<std::u16string> holds, and set() marks it as given, so marshal_attribute writes it; an
// unset c_simple writes nothing, as ElementForms shows.
void attribute(c_xml_writer& w, const char* name, const char* value)
{
    c_simple<std::u16string> v;
    v.set(utf8_to_wstring(value));
    w.marshal_attribute(name, spec_string(), &v);
}

}  // namespace

// The layout of a document element with two declarations and one child
// holding a list of one item with three attributes.
TEST(Writer, ReproducesTheReferenceLayout)
{
    std::ostringstream out;
    // Flags 1 starts the output with the XML declaration. With the default strings, each element
    // goes on its own line, indented one tab per depth. Each attribute after the first goes on a
    // new line, two tabs past its element's indent, so at depth 2 there are four tabs before
    // sheetId.
    c_xml_writer w(out, 1);
    {
        c_writer_element_scope root(w);
        w.start_element("workbook");
        w.set_ns_map(table);
        w.write_namespace_declarations(false);
        {
            c_writer_element_scope list(w);
            w.start_element("sheets");
            // The same map and call on the child write nothing here, because both declarations are
            // still in force from workbook, so sheets comes out bare.
            w.set_ns_map(table);
            w.write_namespace_declarations(false);
            {
                c_writer_element_scope item(w);
                w.start_element("sheet");
                attribute(w, "name", "Sheet1");
                attribute(w, "sheetId", "1");
                attribute(w, "r:id", "rId1");
                // sheet has no content, so it closes as an empty tag right after its last
                // attribute.
                w.end_element("sheet");
            }
            w.end_element("sheets");
        }
        w.end_element("workbook");
    }
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"\n"
              "\t\txmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n"
              "\t<sheets>\n"
              "\t\t<sheet name=\"Sheet1\"\n"
              "\t\t\t\tsheetId=\"1\"\n"
              "\t\t\t\tr:id=\"rId1\"/>\n"
              "\t</sheets>\n"
              "</workbook>\n");
}

TEST(Writer, ElementForms)
{
    // Each case gives the constructor's last two strings, where null keeps the default line break
    // and indent between attributes. It also gives the optional text content, whether attributes a
    // and b are given, and the whole output expected.
    struct Case {
        const char* what;
        std::uint8_t flags;
        const char* attribute_indent;
        const char* attribute_line_end;
        const char* text;     // simple content, or null
        bool optional_given;  // the optional attribute's flag
        const char* written;
    };
    const Case cases[] = {
        {"no attributes, no content", 0, nullptr, nullptr, nullptr, false, "<e/>\n"},
        {"text on one line", 0, nullptr, nullptr, "a<b", false, "<e>a&lt;b</e>\n"},
        {"empty text closes at once", 0, nullptr, nullptr, "", false, "<e/>\n"},
        {"absent optional attribute leaves no separator", 0, nullptr, nullptr, nullptr, false, "<e/>\n"},
        {"attributes on lines", 0, nullptr, nullptr, nullptr, true, "<e a=\"1\"\n\t\tb=\"x&#9;y\"/>\n"},
        {"attributes on the tag line", 0, " ", "", nullptr, true, "<e a=\"1\" b=\"x&#9;y\"/>\n"},
        {"declaration with standalone", 2, nullptr, nullptr, nullptr, false,
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<e/>\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // Flags 0 writes no declaration, and flags 2 writes one with standalone="yes".
        c_xml_writer w(out, c.flags, nullptr, nullptr, c.attribute_indent, c.attribute_line_end);
        c_writer_element_scope frame(w);
        w.start_element("e");
        if (c.optional_given) {
            attribute(w, "a", "1");
            // The tab in b's value is written as &#9;, since an XML reader would turn a raw tab
            // inside an attribute into a space.
            attribute(w, "b", "x\ty");
        } else {
            c_simple<std::u16string> absent;
            // An unset value writes nothing, not even the separator before the attribute, so the
            // tag stays <e/>.
            w.marshal_attribute("a", spec_string(), &absent);
        }
        if (c.text) {
            c_simple<std::u16string> text;
            text.set(utf8_to_wstring(c.text));
            // Text is escaped, so a<b becomes a&lt;b. Empty text writes no content, and the
            // element closes as <e/>.
            w.marshal_simple_content("e", spec_string(), &text);
        }
        w.end_element("e");
        EXPECT_EQ(out.str(), c.written) << c.what;
    }
}

TEST(Writer, DeclarationsOnlyOnTheDocumentElement)
{
    std::ostringstream out;
    // With these four empty strings the elements get no line breaks or tabs, and the whole
    // document is written on one line.
    c_xml_writer w(out, 0, "", "", "", "");
    c_writer_element_scope root(w);
    w.start_element("a");
    w.set_ns_map(table);
    w.write_namespace_declarations(false);
    {
        c_writer_element_scope child(w);
        w.start_element("b");
        w.set_ns_map(table);
        w.write_namespace_declarations(false);
        w.write_kept_declaration("r", table[0].uri);  // in force already
        // x is not in force yet, so it is declared on b.
        w.write_kept_declaration("x", "urn:x");
        w.end_element("b");
    }
    {
        c_writer_element_scope child(w);
        w.start_element("c");
        w.write_kept_declaration("x", "urn:x");  // the earlier one ended with its element
        w.end_element("c");
    }
    c_any_info kept;
    kept.present = true;
    kept.text = "<k/>";
    // The kept element's text is copied as it stands after the children, before a closes.
    w.marshal_any_element(kept);
    w.end_element("a");
    EXPECT_EQ(out.str(),
              "<a xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><b xmlns:x=\"urn:x\"/>"
              "<c xmlns:x=\"urn:x\"/><k/></a>");
}

TEST(Writer, NumbersIgnoreTheStreamLocale)
{
    std::ostringstream out;
    // The stream carries a locale with its own numpunct facet. The writer's numbers must still
    // come out as 1234567.5 and 1234567, with a point and no grouping.
    out.imbue(std::locale(std::locale::classic(), new std::numpunct<char>()));
    c_xml_writer w(out, 0);
    c_writer_element_scope frame(w);
    w.start_element("e");
    c_simple<double> d;
    d.set(1234567.5);
    c_simple<unsigned> u;
    u.set(1234567);
    w.marshal_attribute("d", spec_double(), &d);
    w.marshal_attribute("u", spec_unsigned_int(), &u);
    w.end_element("e");
    EXPECT_EQ(out.str(), "<e d=\"1234567.5\"\n\t\tu=\"1234567\"/>\n");
}

namespace {

// A stream buffer over a block of 16 bytes that keeps each piece handed out.
class piece_buffer : public c_output_buffer {
public:
    // set_block gives the base class the 16-byte member array as the block it fills, and write_out
    // receives each piece the block hands out.
    piece_buffer() { set_block(m_block, sizeof m_block); }
    std::vector<std::string> pieces;

protected:
    // Each piece is copied into pieces, so the test can check both the sizes and the order.
    void write_out(const char* data, std::size_t size) override { pieces.emplace_back(data, size); }

private:
    char m_block[16];
};

}  // namespace

// What goes through the stream and what is written straight into the
// block (reserve, commit) comes out in order, in pieces no larger than the
// block but for a write that fills it anyway, which goes out as it is.
TEST(Writer, OutputBufferHandsOutItsBlockInOrder)
{
    piece_buffer buffer;
    std::ostream out(&buffer);
    std::string expected;
    auto through = [&](const std::string& s) {
        out.write(s.data(), static_cast<std::streamsize>(s.size()));
        expected += s;
    };
    auto direct = [&](const std::string& s) {
        char* p = buffer.reserve(s.size());
        std::memcpy(p, s.data(), s.size());
        buffer.commit(p + s.size());
        expected += s;
    };
    through("abc");
    direct("0123456789");
    direct("ABCDEFGHIJKLMNOP");  // a whole block: the block is handed out first
    out << 'x';
    expected += 'x';
    // The x and the 15 y make 16 bytes, one whole block's worth.
    through(std::string(15, 'y'));
    through(std::string(40, 'z'));  // past the block: as it is
    // A reservation of zero bytes commits nothing, and it must not produce an empty piece.
    direct("");
    through("tail");
    out.flush();
    EXPECT_TRUE(out.good());
    std::string joined;
    for (const std::string& p : buffer.pieces) {
        EXPECT_TRUE(!p.empty());
        EXPECT_TRUE(p.size() <= 16 || p == std::string(40, 'z')) << p;
        joined += p;
    }
    // Joined in order, the pieces must equal everything written both ways, so no byte is lost,
    // doubled or moved between the stream path and the direct path.
    EXPECT_EQ(joined, expected);
    // The capacity stays the 16 bytes set by set_block.
    EXPECT_EQ(buffer.capacity(), 16u);
    // A flush with nothing written hands out nothing.
    const std::size_t count = buffer.pieces.size();
    out.flush();
    EXPECT_EQ(buffer.pieces.size(), count);
}
