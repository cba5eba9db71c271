// The hooks of sml-sharedStringTable: the items of the table are read by the
// reader, but for the plain ones (a text alone, "<si><t>...</t></si>"), which
// a scanner takes straight from the document's bytes when the reader allows
// it; both ways give the same items and the same errors.
#include <string>
#include <string_view>

#include "markup_scanner.h"
#include "pool_text.h"
#include "ooxml/sml-sharedStringTable.h"

namespace sharedStringTable {

namespace {

bool is_item(const nimb::c_name_record& r) { return r.ns_id == ns_default && r.local == "si"; }

// A start tag of exactly this name without attributes ("<name>").
bool bare_start_tag(markup::scanner& s, std::string_view name)
{
    std::string_view attribute, value;
    bool closed = false, ok = true;
    return s.start_tag(name) && !s.attribute(attribute, value, closed, ok) && ok && !closed;
}

// One item of the plain kind: its text, escapes decoded, into `text`. (A
// text spelled otherwise than it is written is the reader's, which keeps
// it as read.)
bool scan_item(markup::scanner& s, std::string& buf, celvo::PoolText& text)
{
    if (!bare_start_tag(s, "si") || !s.space() || !bare_start_tag(s, "t")) return false;
    std::string_view plain;
    const bool ascii = s.plain_text(plain);
    if (!ascii && (!s.text(buf) || !nimb::spelled_back(buf))) return false;
    if (!s.end_tag("t") || !s.space() || !s.end_tag("si")) return false;
    if (ascii) markup::assign_plain_text(text, plain);
    else markup::from_string_pool_text(&text, buf);
    return true;
}

}  // namespace

bool hook_CT_Sst_read_children(nimb::c_xml_reader& reader, nimb::c_binding& object, nimb::enimb_error& error)
{
    auto& table = static_cast<c_CT_Sst&>(object);
    std::string buf;
    celvo::PoolText text;
    while (reader.token() == nimb::tok_name && is_item(reader.name_record())) {
        // An item whose start tag the reader has read: through its class.
        if ((error = nimb::unmarshal_object(reader, *table.si.append(), reader.current_name()))) return false;
        // The plain items that follow, straight from the bytes.
        markup::scan_raw(reader, ns_default, [&](markup::scanner& s) {
            for (;;) {
                const markup::scanner::mark m = s.here();
                if (!s.space() || !scan_item(s, buf, text)) {
                    s.back(m);
                    return true;
                }
                table.si.append()->get_t()->content.set(std::move(text));
            }
        });
        if (!markup::next_event(reader, error, source_label, 1)) return false;
    }
    // The rest as the table says, after the items read here.
    return nimb::read_children_in_order(reader, table, error, 0, table.si.size());
}

}  // namespace sharedStringTable
