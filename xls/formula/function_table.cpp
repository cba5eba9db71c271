#include "xls/formula/function_table.h"

#include <algorithm>
#include <iterator>

namespace celvo {

namespace {

#include "xls/formula/function_table_data.inc"

using Row = FunctionTable::Row;

constexpr std::size_t kRowCount = std::size(kFunctionRows);

// The indexes of the table, built when the library is compiled: for each
// function number its row, from 1 (0 for a number that is no function), and
// the rows in the order of their names, for the look-ups by name.
struct FunctionIndex {
    std::uint16_t rowOfId[FunctionTable::kMaxId + 1] = {};
    std::uint16_t byName[kRowCount] = {};
};

constexpr bool isNameCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.';
}

constexpr u16view nameOf(std::uint16_t row) { return kFunctionRows[row].name; }

// Puts the row numbers in the order of their names: a merge sort, whose few
// steps keep the build within the compilers' limits on constant evaluation.
constexpr void sortByName(std::uint16_t* rows, std::uint16_t* scratch, std::size_t n)
{
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            std::size_t a = low, b = middle, out = low;
            while (a < middle && b < high) scratch[out++] = nameOf(rows[b]) < nameOf(rows[a]) ? rows[b++] : rows[a++];
            while (a < middle) scratch[out++] = rows[a++];
            while (b < high) scratch[out++] = rows[b++];
        }
        for (std::size_t i = 0; i < n; ++i) rows[i] = scratch[i];
    }
}

constexpr FunctionIndex makeFunctionIndex()
{
    // A number out of order or past kMaxId, a name that is empty, not in
    // upper case or given twice, stops the build here.
    static_assert(kRowCount < 0xFFFF, "a row number must fit its 16 bits");
    FunctionIndex index;
    std::uint16_t scratch[kRowCount] = {};
    for (std::size_t row = 0; row < kRowCount; ++row) {
        const Row& r = kFunctionRows[row];
        if (row > 0 && r.id <= kFunctionRows[row - 1].id) throw "the function numbers must ascend";
        if (r.id > FunctionTable::kMaxId || r.id == FunctionTable::kNoFunction)
            throw "a function number past kMaxId, or the number that means no function";
        if (r.name.empty()) throw "a function without a name";
        for (char16_t c : r.name)
            if (!isNameCharacter(c)) throw "a function name is made of upper-case letters, digits and dots";
        index.rowOfId[r.id] = static_cast<std::uint16_t>(row + 1);
        index.byName[row] = static_cast<std::uint16_t>(row);
    }
    sortByName(index.byName, scratch, kRowCount);
    for (std::size_t i = 1; i < kRowCount; ++i)
        if (nameOf(index.byName[i - 1]) == nameOf(index.byName[i])) throw "a function name given twice";
    return index;
}

constexpr FunctionIndex kFunctionIndex = makeFunctionIndex();

static_assert(kFunctionRows[kRowCount - 1].id == FunctionTable::kMaxId, "kMaxId is the highest function number");

}  // namespace

const FunctionTable& FunctionTable::builtIn()
{
    static constexpr FunctionTable table;
    return table;
}

FunctionTable::Rows FunctionTable::rows() const noexcept
{
    return {kFunctionRows, kRowCount};
}

const FunctionTable::Row* FunctionTable::rowByName(u16view name) const
{
    const std::uint16_t* first = std::begin(kFunctionIndex.byName);
    const std::uint16_t* last = std::end(kFunctionIndex.byName);
    const std::uint16_t* it =
        std::lower_bound(first, last, name, [](std::uint16_t row, u16view key) { return nameOf(row) < key; });
    return it != last && nameOf(*it) == name ? &kFunctionRows[*it] : nullptr;
}

std::uint16_t FunctionTable::idByName(u16view name) const
{
    const Row* row = rowByName(name);
    return row ? row->id : kNoFunction;
}

FunctionInfo FunctionTable::infoByName(u16view name) const
{
    FunctionInfo info;
    if (const Row* row = rowByName(name)) {
        info.id = row->id;
        info.refMask = row->refMask;
    }
    return info;
}

u16view FunctionTable::nameById(std::uint16_t id, std::uint8_t* fixedCount) const
{
    const std::uint16_t row = id <= kMaxId ? kFunctionIndex.rowOfId[id] : 0;
    if (fixedCount) *fixedCount = row ? kFunctionRows[row - 1].fixedCount : 0;
    return row ? kFunctionRows[row - 1].name : u16view(u"?");
}

}  // namespace celvo
