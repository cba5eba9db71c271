// Loading and saving a .xlsx book: the package from and to a file or
// memory. A load reads into a new package and takes it only when the whole
// package was read, so a failed load leaves the book as it was; a save is
// written beside the target and renamed over it only when complete.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "xlsx/zip_package.h"
#include "xlsx/book.h"
#include "xlsx/part_names.h"
#include "nimb/reader.h"
#include "platform/file.h"
#include "shared/unread_formats.h"
#include "xlsx/sheet.h"

namespace celvo {

namespace {

constexpr std::string_view kZipSignature("PK\x03\x04", 4);
constexpr std::string_view kEmptyZipSignature("PK\x05\x06", 4);
constexpr std::string_view kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// An encrypted workbook is a compound document that holds the package
// encrypted: it is named as one, whether read from a file or from memory.
void refuseCompoundDocument(const std::uint8_t* data, std::size_t size)
{
    if (std::string_view(reinterpret_cast<const char*>(data), size).substr(0, 8) == kCompoundSignature)
        throw xlerror("the file is a compound document (an encrypted workbook or a .xls file), not a package");
}

// A workbook of a format the engine does not read (an Excel 4.0 worksheet,
// an XML workbook of Excel 2003) is named, whether read from a file or from
// memory.
std::string nameOtherFormat(const std::uint8_t* head, std::size_t size)
{
    return unreadFormatMessage(head, size, nimb::document_element);
}

void refuseOtherFormats(const std::uint8_t* data, std::size_t size)
{
    const std::string_view head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4));
    if (head == kZipSignature || head == kEmptyZipSignature) return;
    const std::string named = nameOtherFormat(data, size);
    if (!named.empty()) throw xlerror(named);
}

// The package read from the bytes; an entry refused as the package is
// opened (its record names another entry's data) names its part.
std::unique_ptr<ZipReader> openPackage(const std::uint8_t* data, std::size_t size)
{
    try {
        return std::make_unique<ZipReader>(data, size);
    } catch (const ZipEntryError& e) {
        failInPart(e.what(), canonicalPartName(e.entry()));
    }
}

// The warning of the values of a package's parts that did not read as
// their types where the engine acts on them, which the load read as not
// given (a colour of seven hexadecimal digits, a font's size left out): the
// first, by the parts' order and then the document's, with its attribute,
// element and part (and the text read, where there was one), and how many
// more; nothing when there are none.
std::string unreadValuesWarning(const Package& pkg)
{
    std::size_t more = 0;
    std::string first;
    for (const auto& [name, part] : pkg.parts) {
        // (The workbook part is the book, whose document was read aside.)
        const nimb::c_unread_values* values =
            name == pkg.workbookPart ? &pkg.workbookValues : part->unreadValues();
        if (!values || values->count == 0) continue;
        if (!first.empty()) {
            more += values->count;
            continue;
        }
        more = values->count - 1;
        // (A value left out is named as a load that refuses it names it.)
        if (values->code == nimb::e_required_attribute_missing)
            first = "required attribute " + values->attribute + " missing in element " + values->element;
        else
            first = std::string(nimb::get_error_description(values->code)) + " in attribute " + values->attribute +
                    " of element " + values->element + " (value \"" + values->value + "\")";
        first += " in part " + utf16ToUtf8(name) + ": it reads as not given";
    }
    if (first.empty()) return first;
    if (more == 1) first += ", as does 1 more value that does not read as its type";
    if (more > 1) first += ", as do " + std::to_string(more) + " more values that do not read as their types";
    return first;
}

}  // namespace

void XMLBookImplT::loadPackage(ZipReader& reader)
{
    Package fresh;
    // What is read takes its blocks from the new package's arena, which
    // comes here with it; the old content goes with its own.
    ArenaScope scope(fresh.arena);
    workbook::c_workbook root;
    std::string warning = readPackage(reader, fresh, root);
    // (The load's warnings, one after the other.)
    const std::string unread = unreadValuesWarning(fresh);
    if (!unread.empty()) warning += (warning.empty() ? "warning: " : "; ") + unread;
    bindSheets(fresh, root);
    activeTabInRange(fresh, root);
    collectPictures(fresh);
    // The message takes the load's warning without memory of its own.
    message_.reserve(warning.size());
    // The whole package was read: it takes the place of the old one, which
    // goes with `fresh`. Nothing from here on may fail.
    static_assert(std::is_nothrow_swappable_v<workbook::c_workbook>, "the workbook read takes the held one's place");
    pkg_.swap(fresh);
    std::swap(root_, root);
    results_.read();
    forgetSheetIndexes();
    std::vector<std::uint8_t>().swap(memoryBuffer_);
    addWarning(warning.c_str());
}

bool XMLBookImplT::load(const char16_t* filename)
{
    return guard(message_, false, [&] {
        if (!filename) throw xlerror("can't open file for reading");
        BookFileRules rules;
        rules.signatures = {kZipSignature, kEmptyZipSignature, kCompoundSignature};
        rules.nameOther = nameOtherFormat;
        rules.headForOther = kUnreadFormatHead;
        const auto file = std::make_shared<BulkBytes>(readBookFile(pathToNative(u16(filename)), rules));
        refuseCompoundDocument(file->data(), file->size());
        const std::unique_ptr<ZipReader> reader = openPackage(file->data(), file->size());
        // Large parts kept as they are stored hold their bytes in the file's
        // own, whose other pages are given back once the package is read.
        reader->shareStoredBytes(file);
        loadPackage(*reader);
        reader->releaseUnshared();
        return true;
    });
}

bool XMLBookImplT::loadFromMemory(const char* data, unsigned size)
{
    return guard(message_, false, [&] {
        if (!data && size) throw xlerror("invalid file format");
        static const std::uint8_t none = 0;
        const std::uint8_t* bytes = data ? reinterpret_cast<const std::uint8_t*>(data) : &none;
        refuseCompoundDocument(bytes, size);
        refuseOtherFormats(bytes, size);
        loadPackage(*openPackage(bytes, size));
        return true;
    });
}

bool XMLBookImplT::save(const char16_t* filename)
{
    return guard(message_, false, [&] {
        if (!filename) throw xlerror("can't open file for writing");
        ArenaScope scope(pkg_.arena);
        // Straight into a new file beside the target, which takes the
        // target's place only once the package is whole.
        ZipWriter writer{u16string(u16(filename))};
        writePackage(writer);
        writer.finish();
        return true;
    });
}

bool XMLBookImplT::saveToMemory(const char** data, unsigned* size)
{
    // A successful save to memory leaves the message as it was.
    ArenaScope scope(pkg_.arena);
    try {
        ZipWriter writer;
        writePackage(writer);
        std::vector<std::uint8_t> bytes = writer.finish();
        if (bytes.size() > 0xFFFFFFFFu) throw xlerror("workbook is too large");
        memoryBuffer_ = std::move(bytes);
        if (data) *data = reinterpret_cast<const char*>(memoryBuffer_.data());
        if (size) *size = static_cast<unsigned>(memoryBuffer_.size());
        return true;
    } catch (const std::bad_alloc&) {
        message_.assign(kOutOfMemory);
    } catch (const std::exception& e) {
        setFailure(message_, e.what());
    } catch (...) {
        setFailure(message_, "general failure");
    }
    return false;
}

}  // namespace celvo
