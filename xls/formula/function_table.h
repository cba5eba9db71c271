// The built-in function table of .xls formulas: function names, their
// function numbers, which arguments are taken as references, and the fixed
// argument count of functions that have one. The rows are constant data,
// checked and indexed when the library is built (function_table_data.inc).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace celvo {

struct FunctionInfo {
    std::uint16_t id = 255;   // 255: no such function
    std::uint32_t refMask = 0;  // bit k: argument k is taken as a reference
};

class FunctionTable {
public:
    static constexpr std::uint16_t kNoFunction = 255;
    static constexpr std::uint16_t kMaxId = 379;

    struct Row {
        std::uint16_t id = 0;
        u16view name;  // upper case
        std::uint32_t refMask = 0;
        std::uint8_t fixedCount = 0;  // 0: the count varies, or there are no arguments
    };

    // The rows in the order of their numbers.
    struct Rows {
        const Row* first;
        std::size_t count;
        const Row* begin() const noexcept { return first; }
        const Row* end() const noexcept { return first + count; }
        std::size_t size() const noexcept { return count; }
    };

    // The table every book shares: constant data, nothing of it made at run
    // time.
    static const FunctionTable& builtIn();

    // Exact (case-sensitive) look-ups: the names are upper case.
    std::uint16_t idByName(u16view name) const;
    FunctionInfo infoByName(u16view name) const;
    const Row* rowByName(u16view name) const;
    // The name of a function number, held by the table; "?" and a count of
    // 0 for a number that is not in the table.
    u16view nameById(std::uint16_t id, std::uint8_t* fixedCount = nullptr) const;

    Rows rows() const noexcept;
};

}  // namespace celvo
