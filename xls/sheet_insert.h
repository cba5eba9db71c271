// What the sheet's structural edits share with the rest of the book.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace celvo {

class BookImplT;
class SheetImplT;

// Calls f for every token stream that the book's sheets hold: the formula of
// every cell, every shared formula and every array formula. f may rewrite a
// stream in place; a stream whose size f changes is not written back.
void forEachSheetTokenStream(BookImplT& book, const std::function<void(std::vector<std::uint8_t>&)>& f);

// The token streams of one sheet as the places that hold their bytes:
// f(bytes, at, size) for the `size` bytes of `bytes` from `at` (the whole
// vector for a cell's formula or a shared formula; for an array formula, its
// part of the record that holds it). Nothing is copied, so that an edit
// found first can later be written into those places without needing memory,
// as long as nothing changes the sheet in between.
void forEachSheetTokenPlace(SheetImplT& sheet,
                            const std::function<void(std::vector<std::uint8_t>&, std::size_t, std::size_t)>& f);

}  // namespace celvo
