// The text form of a package that the package fuzz targets read (and the
// package target's mutator writes): each entry begins at a line
// "%%<head>", at the start of the text or after a newline, and its body
// runs from the next line to the newline before the next such line.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace fuzz {

struct TextEntry {
    std::string_view head;  // the rest of the "%%" line
    std::string_view body;  // empty when the next entry begins on the next line
};

inline std::vector<TextEntry> textEntries(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = text.find("%%"); at != std::string_view::npos; at = text.find("%%", at + 2))
        if (at == 0 || text[at - 1] == '\n') starts.push_back(at);
    std::vector<TextEntry> out;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t head = starts[k] + 2;
        const std::size_t eol = text.find('\n', head);
        // The newline before the next entry's "%%", or the end of the text.
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 1 : text.size();
        if (eol == std::string_view::npos || eol > end) continue;
        const std::size_t begin = eol + 1;
        out.push_back({text.substr(head, eol - head), begin <= end ? text.substr(begin, end - begin) : std::string_view()});
    }
    return out;
}

}  // namespace fuzz
