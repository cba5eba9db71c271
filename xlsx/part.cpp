/*
 * Implements the part holders and turns reader and writer failures into xlerror messages. A
 * BinaryFile starts as either plain bytes or a packed archive entry; the first call to bytes()
 * inflates the entry, keeps the result and drops the entry, so packed() is null from then on,
 * while prefix() reads only the start and leaves the part packed. An UnreachedPart inflates on
 * each serialize and keeps nothing. The error helpers name the element or attribute from the error
 * record when the record belongs to the same failure, and failInPart adds the part's name.
 */
#include "xlsx/part.h"

#include <algorithm>
#include <ostream>

#include "xlsx/zip_package.h"
#include "nimb/binding.h"
#include "nimb/writer.h"

namespace celvo {

XFile::~XFile() = default;

nimb::c_reader_limits partReaderLimits()
{
    nimb::c_reader_limits limits;
    limits.refuse_doctype = true;
    return limits;
}

void failInPart(std::string text, u16view name)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    throw xlerror(text + " in part " + utf16ToUtf8(name));
}

void throwBindingError(nimb::enimb_error code)
{
    // The refusal of a document type declaration asked for by partReaderLimits arrives as
    // e_bad_dtd and gets this message instead of the runtime's.
    if (code == nimb::e_bad_dtd) throw xlerror("document type declarations are not allowed");
    throw xlerror(nimb::get_error_description(code));
}

void throwReadError(nimb::enimb_error code, const nimb::c_error_record& record)
{
    const std::string& item = record.item;
    // An element that must hold content and holds none, or lacks an element
    // it must hold, is named as the part writes it ("unexpected empty
    // element xdr:pic", "required element missing in element stop").
    if (code == nimb::e_unexpected_empty_element && record.code == code && !item.empty())
        throw xlerror(std::string(nimb::get_error_description(code)) + " " + item);
    if (code == nimb::e_mandatory_element_missing && record.code == code && !record.value_element.empty())
        throw xlerror(std::string(nimb::get_error_description(code)) + " in element " + record.value_element);
    // A required attribute left out is named with its element ("required
    // attribute min missing in element col").
    if (code == nimb::e_required_attribute_missing && record.code == code && item.size() > 1 && item[0] == '@' &&
        !record.value_element.empty())
        throw xlerror("required attribute " + item.substr(1) + " missing in element " + record.value_element);
    // The record describes this failure only when its code is the same one; otherwise, or when it
    // lacks an element or item, only the runtime's message is given.
    if (record.code != code || record.value_element.empty() || item.empty()) throwBindingError(code);
    std::string text = nimb::get_error_description(code);
    // An item that starts with '@' is an attribute: "@rgb" with value element "color" gives "...
    // in attribute rgb of element color".
    if (item[0] == '@') text += " in attribute " + item.substr(1) + " of element " + record.value_element;
    else text += " in element " + item;
    throw xlerror(text);
}

void XFile::write(std::ostream& out)
{
    std::string bytes;
    serialize(bytes);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

BinaryFile::BinaryFile(const char* data, std::size_t size)
    : bytes_(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size)
{
}

BinaryFile::BinaryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

BinaryFile::BinaryFile(ZipPackedEntry packed) : packed_(std::make_unique<ZipPackedEntry>(std::move(packed))) {}

BinaryFile::~BinaryFile() = default;

const std::vector<std::uint8_t>& BinaryFile::bytes() const
{
    // Inflated once; if inflatePacked throws, the assignment does not happen and the part stays
    // packed. After the reset, packed() is null, so a save takes these bytes instead of copying
    // the stored entry.
    if (packed_) {
        bytes_ = inflatePacked(*packed_);
        packed_.reset();
    }
    return bytes_;
}

void BinaryFile::replaceBytes(std::vector<std::uint8_t>&& bytes) noexcept
{
    // The packed entry is dropped too, so the stored bytes can no longer be written in place of
    // the new ones.
    bytes_ = std::move(bytes);
    packed_.reset();
}

std::vector<std::uint8_t> BinaryFile::prefix(std::size_t count) const
{
    // While packed, only the start is read and the part stays packed; otherwise at most count
    // bytes are copied (count 8 of 5 bytes gives 5).
    if (packed_) return packedPrefix(*packed_, count);
    return std::vector<std::uint8_t>(bytes_.begin(),
                                     bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes_.size())));
}

void BinaryFile::serialize(std::string& out)
{
    const std::vector<std::uint8_t>& b = bytes();
    out.assign(b.begin(), b.end());
}

void BinaryFile::write(std::ostream& out)
{
    const std::vector<std::uint8_t>& b = bytes();
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

UnreachedPart::UnreachedPart(ZipPackedEntry packed) : packed_(std::make_unique<ZipPackedEntry>(std::move(packed))) {}

UnreachedPart::~UnreachedPart() = default;

void UnreachedPart::serialize(std::string& out)
{
    // Inflated anew on every call and not kept, so the part keeps its stored form for later saves.
    const std::vector<std::uint8_t> bytes = inflatePacked(*packed_);
    out.assign(bytes.begin(), bytes.end());
}

void writeCompact(const nimb::c_binding& root, const char* name, std::ostream& out, void* hookContext)
{
    nimb::enimb_error e;
    {
        nimb::c_xml_writer w(out, 2, "", "");
        w.set_hook_context(hookContext);
        e = nimb::marshal_object(w, root, name);
        // The binding can marshal without an error while the stream behind the writer has failed;
        // that failure is turned into an error code here.
        if (!e && w.failed()) e = w.capture_error(nimb::e_undefined, name, "xlsx/part", 0);
    }
    // The writer's scope has ended before any error is thrown.
    if (e) throwBindingError(e);
}

void writtenBytes(XFile& part, std::string& out)
{
    std::string written;
    {
        // Writes into a local string and swaps it into out only after success, so out keeps its
        // old content when write throws; the flush makes all buffered text reach the string first.
        nimb::c_string_output text(written);
        part.write(text);
        text.flush();
    }
    out.swap(written);
}

}  // namespace celvo
