// A source of a document for the XML reader that hands out its bytes one at
// a time and no span of them, so that everything goes through the reader
// (and nothing through the scanner that reads spans in place): for the
// tests, the round-trip tool and the worksheet fuzz target, which read a
// document both ways.
#pragma once

#include <cstddef>
#include <string>

#include "nimb/binding.h"

namespace sheet_test {

class byte_source : public nimb::c_read {
public:
    explicit byte_source(const std::string& text) : m_text(text) {}
    int get() override { return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos++]) : -1; }
    void rewind() override { m_pos = 0; }

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
};

}  // namespace sheet_test
