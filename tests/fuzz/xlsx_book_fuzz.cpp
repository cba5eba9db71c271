// A .xlsx book loaded from memory: every cell of every sheet and every
// formula's text read (within a window that keeps one run short,
// book_cells.h), the book saved to memory and loaded again, and the two
// compared: the same sheet names, cells and formulas.
//
// The input is a package as it is ("PK..."), or its parts as text, which
// the target packs (so that the mutations reach the XML past the checksums
// of the archive): each part begins at a line "%%<part name>" and runs to
// the newline before the next such line, e.g.
//     %%[Content_Types].xml
//     <Types ...>...</Types>
//     %%xl/workbook.xml
//     ...
// A book refused must say why; our own saved book must load, and read the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/zip_package.h"
#include "book_round_trip.h"
#include "celvo/factory.h"
#include "platform/text.h"
#include "text_form.h"

namespace {

// The package of parts given as text; empty when the text names no part or
// a name the archive cannot hold.
std::vector<std::uint8_t> packParts(std::string_view text)
{
    const std::vector<fuzz::TextEntry> entries = fuzz::textEntries(text);
    if (entries.empty()) return {};
    try {
        celvo::ZipWriter writer;
        for (const fuzz::TextEntry& e : entries) {
            const celvo::u16string name = celvo::utf8ToUtf16(e.head);
            if (name.empty()) continue;
            writer.add(name, reinterpret_cast<const std::uint8_t*>(e.body.data()), e.body.size());
        }
        return writer.finish();
    } catch (...) {
        return {};
    }
}

const char* const kTarget = "xlsx_book_fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> packed;
    if (input.substr(0, 2) != "PK") {
        packed = packParts(input);
        if (packed.empty()) return 0;
        data = packed.data();
        size = packed.size();
    }
    celvo::test::BookHandle h(celvo::createXlsxBook());
    if (!h.book || !fuzz::loads(kTarget, *h.book, data, size)) return 0;
    const std::u16string before = celvo::test::bookText(*h.book);
    const char* saved = nullptr;
    unsigned savedSize = 0;
    if (!h.book->saveToMemory(&saved, &savedSize)) {
        if (!h.book->errorMessage() || !*h.book->errorMessage()) fuzz::fail(kTarget, "not saved, without a reason");
        return 0;
    }
    fuzz::loadsAgain(kTarget, celvo::createXlsxBook, saved, savedSize, &before);
    return 0;
}
