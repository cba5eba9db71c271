// The table "CelvoWrapper" and what the module needs around it.
#pragma once

#include <cstdint>

struct lua_State;

namespace celvo {
class IBookT;
}

namespace celvo::lua {

// Registers the functions in the global table "CelvoWrapper" and leaves
// the table on the stack. Returns 1.
int openLibrary(lua_State* L);

// The makers behind CreateBook and CreateXMLBook: by default the .xls and
// .xlsx engines. Tests put makers of their own here.
using BookMaker = IBookT* (*)();
struct BookMakers {
    BookMaker xls;
    BookMaker xlsx;
};
BookMakers defaultBookMakers() noexcept;
void setBookMakers(BookMakers makers) noexcept;

// Where a Lua number taken as a whole-number argument (a handle, a row, a
// column, an index, an id, a date part) lies against the 32 bits that the
// engine takes, once truncated toward zero.
enum class Lies : std::uint8_t {
    inside,  // a 32-bit whole number
    below,   // below -2^31, -inf too
    above,   // 2^31 or above, inf too
    nowhere  // NaN
};

struct WholeArgument {
    // The number truncated toward zero; past 32 bits the end of the range
    // on its side, and for NaN the lowest 32-bit number. A number never
    // comes to the engine by its low bits, where it would name another
    // place (2^32 + 5 would be row 5).
    std::int32_t value;
    Lies lies;
};

inline WholeArgument wholeArgument(double v) noexcept
{
    if (v > -2147483649.0 && v < 2147483648.0) return {static_cast<std::int32_t>(v), Lies::inside};
    if (v >= 2147483648.0) return {INT32_MAX, Lies::above};
    if (v <= -2147483649.0) return {INT32_MIN, Lies::below};
    return {INT32_MIN, Lies::nowhere};
}

}  // namespace celvo::lua
