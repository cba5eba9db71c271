#include "pool_text.h"

#include "nimb/values.h"

namespace markup {

void assign_plain_text(celvo::PoolText& out, std::string_view ascii)
{
    out.resize(ascii.size());
    for (std::size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<unsigned char>(ascii[i]);
}

void from_string_pool_text(celvo::PoolText* out, const std::string& text)
{
    // ASCII without "_" needs no decoding; anything else is decoded as the
    // runtime decodes its strings, then copied into the pool.
    bool plain = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '_') {
            plain = false;
            break;
        }
    if (plain) {
        assign_plain_text(*out, text);
        return;
    }
    std::u16string wide;
    nimb::from_string_wstring(&wide, text);
    out->assign(wide.data(), wide.size());
}

std::ostream& to_string_pool_text(std::ostream& out, const celvo::PoolText* value)
{
    nimb::write_escaped_value(out, std::u16string_view(*value), nimb::stream_in_attribute(out));
    return out;
}

}  // namespace markup
