/*
 * Works on part names: their canonical form, their comparison without regard to ASCII case, and
 * the mapping between relationship targets and part names. Paths are split into their non-empty
 * segments, so "/" and "\" both separate and doubled separators vanish. canonicalPartName returns
 * a name unchanged when it is already canonical, and otherwise rebuilds it through resolveTarget
 * from the root. relativeTarget goes the other way, and relsPartName and relationshipsSource map a
 * part to its relationships part and back.
 */
#include "xlsx/part_names.h"

#include <algorithm>
#include <vector>

namespace celvo {

namespace {

// Only A to Z are folded, so other letters compare by their code units.
char16_t foldAscii(char16_t c) noexcept
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The non-empty segments of a path between "/" or "\\" (views into it).
std::vector<u16view> segments(u16view path)
{
    std::vector<u16view> out;
    std::size_t at = 0;
    // An empty segment is never pushed: "/xl//a.xml" gives "xl" and "a.xml". The loop stops once
    // `at` passes the end, one past the last separator or the end of the path.
    while (at <= path.size()) {
        std::size_t end = path.find_first_of(u"/\\", at);
        if (end == u16view::npos) end = path.size();
        if (end > at) out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace

void normalizePartName(u16string& name)
{
    std::replace(name.begin(), name.end(), u'\\', u'/');
    if (!name.empty() && name.front() != u'/') name.insert(name.begin(), u'/');
}

u16string canonicalPartName(u16view name)
{
    // Most names are in that form already: "/" and segments of which none
    // is empty, "." or "..", no "\\".
    bool canonical = name.size() > 1 && name[0] == u'/' && name.back() != u'/';
    // Each segment is checked when its closing "/" or the last character is reached. For
    // "/xl/./a", the "/" at index 5 closes the segment "." and sends the name to the slow path;
    // "/" alone also goes there, by the size test.
    for (std::size_t i = 1; canonical && i < name.size(); ++i) {
        if (name[i] == u'\\') canonical = false;
        else if (name[i] == u'/' || i + 1 == name.size()) {
            const std::size_t end = name[i] == u'/' ? i : i + 1;
            const std::size_t begin = name.rfind(u'/', end - 1) + 1;
            const u16view segment = name.substr(begin, end - begin);
            canonical = !segment.empty() && segment != u"." && segment != u"..";
        }
    }
    // The source "/" has an empty folder, so the name is joined to the root.
    return canonical ? u16string(name) : resolveTarget(u"/", name);
}

u16string partExtension(u16view name)
{
    const std::size_t dot = name.rfind(u'.');
    if (dot == u16view::npos || dot + 1 == name.size()) return u16string();
    return u16string(name.substr(dot + 1));
}

void splitPartName(u16view name, u16string& folder, u16string& file)
{
    const std::size_t slash = name.rfind(u'/');
    // Without a "/" neither output is touched, so partDirectory returns empty.
    if (slash == u16view::npos) return;
    folder.assign(name.substr(0, slash));
    file.assign(name.substr(slash + 1));
}

u16string partDirectory(u16view name)
{
    u16string folder, file;
    splitPartName(name, folder, file);
    return folder;
}

int comparePartNames(u16view a, u16view b) noexcept
{
    // A name that is a prefix of the other sorts first: "Sheet" comes before "sheet1".
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = foldAscii(a[i]), y = foldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

u16string resolveTarget(u16view sourcePart, u16view target)
{
    const u16string folder = partDirectory(sourcePart);
    std::vector<u16view> path;
    // An empty target keeps the source's folder. From "/xl/worksheets/sheet1.xml",
    // "../media/image1.png" gives [xl, worksheets], then [xl], then "/xl/media/image1.png". A ".."
    // with nothing left is dropped.
    if (target.empty() || (target.front() != u'/' && target.front() != u'\\')) path = segments(folder);
    for (u16view s : segments(target)) {
        if (s == u".") continue;
        if (s == u"..") {
            if (!path.empty()) path.pop_back();
            continue;
        }
        path.push_back(s);
    }
    u16string out;
    for (u16view s : path) {
        out += u'/';
        out.append(s);
    }
    // No segment at all gives the root.
    return out.empty() ? u16string(u"/") : out;
}

u16string relativeTarget(u16view sourcePart, u16view part)
{
    const u16string folder = partDirectory(sourcePart);
    const std::vector<u16view> from = segments(folder);
    const std::vector<u16view> to = segments(part);
    // The folders both share; the file name of `part` is never shared.
    std::size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && samePartName(from[common], to[common])) ++common;
    // From "/xl/worksheets/sheet1.xml" to "/xl/media/image1.png", one folder is shared, so the
    // result is one "../" and then "media/image1.png".
    u16string out;
    for (std::size_t i = common; i < from.size(); ++i) out += u"../";
    for (std::size_t i = common; i < to.size(); ++i) {
        if (i > common) out += u'/';
        out.append(to[i]);
    }
    return out;
}

u16string relsPartName(u16view partName)
{
    u16string folder, file;
    splitPartName(partName, folder, file);
    // "/" has the folder "" and the file "", which gives "/_rels/.rels".
    return folder + u"/_rels/" + file + u".rels";
}

bool isRelationshipsPartName(u16view name) noexcept
{
    const std::size_t slash = name.rfind(u'/');
    if (slash == u16view::npos) return false;
    const u16view folder = name.substr(0, slash), file = name.substr(slash + 1);
    // Both suffixes are matched without regard to ASCII case, so "/XL/_RELS/A.RELS" counts.
    constexpr u16view rels = u".rels", dir = u"/_rels";
    return file.size() >= rels.size() && samePartName(file.substr(file.size() - rels.size()), rels) &&
           folder.size() >= dir.size() && samePartName(folder.substr(folder.size() - dir.size()), dir);
}

u16string relationshipsSource(u16view relsName)
{
    if (!isRelationshipsPartName(relsName)) return u16string();
    const std::size_t slash = relsName.rfind(u'/');
    constexpr std::size_t rels = 5, dir = 6;  // ".rels", "/_rels"
    // The check above guarantees that both suffixes are present, so these subtractions cannot
    // wrap. For "/_rels/.rels", the slash is at 6, both pieces are empty, and the result is "/".
    u16string source(relsName.substr(0, slash - dir));
    source += u'/';
    source.append(relsName.substr(slash + 1, relsName.size() - slash - 1 - rels));
    return source;
}

}  // namespace celvo
