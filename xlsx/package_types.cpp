#include "xlsx/package_types.h"

namespace celvo::packagetype {

namespace {

constexpr u16view kTransitional = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr u16view kStrict = u"http://purl.oclc.org/ooxml/officeDocument/relationships/";

}  // namespace

namespace {

// Whether two texts are the same but for the case of ASCII letters.
bool sameIgnoringCase(u16view a, u16view b) noexcept
{
    if (a.size() != b.size()) return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

// A relationship type is found whatever the case of its letters
// (".../relationships/Styles"), as the applications find it.
bool relTypeIs(u16view type, u16view word) noexcept
{
    for (u16view prefix : {kTransitional, kStrict})
        if (type.size() == prefix.size() + word.size() && sameIgnoringCase(type.substr(0, prefix.size()), prefix) &&
            sameIgnoringCase(type.substr(prefix.size()), word))
            return true;
    return false;
}

u16string relType(u16view word)
{
    u16string type(kTransitional);
    type.append(word);
    return type;
}

}  // namespace celvo::packagetype
