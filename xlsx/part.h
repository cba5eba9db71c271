// The parts of a package in memory. Every part writes itself back into bytes
// when the book is saved; a part never looks at the package around it (the
// book keeps names, relationships and content types in step).
//
// XmlFile<T> holds the whole document of an XML part in the binding root T;
// BinaryFile holds the bytes of any other part, unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "celvo/xlerror.h"
#include "nimb/errors.h"
#include "nimb/reader.h"
#include "platform/text.h"

namespace nimb {
class c_binding;
}

namespace celvo {

struct ZipPackedEntry;

// What an edit made of a list of views (of the book or of a sheet) so that
// its first view is there: the list with that view, or the view of a list
// that had none. The edit takes it away again when a later step fails.
struct PreparedView {
    bool list = false;
    bool view = false;
};

class XFile {
public:
    XFile() = default;
    XFile(const XFile&) = default;
    XFile& operator=(const XFile&) = default;
    virtual ~XFile();
    // Replaces `out` with the bytes of the part as they are to be stored.
    virtual void serialize(std::string& out) = 0;
    // Writes the same bytes to the stream, whose exceptions mask holds
    // badbit (a failure of what takes the bytes comes out as thrown). Parts
    // that may be large write straight into it; others through serialize.
    virtual void write(std::ostream& out);
    // The part as it was stored in the package it was read from, while it is
    // still so (neither read nor changed since): a save or a copy takes these
    // bytes as they are. Null for every other part.
    virtual const ZipPackedEntry* packed() const noexcept { return nullptr; }
    // The values of an XML part that did not read as their types where the
    // engine acts on them, which its load read as not given (the load's
    // warning names them); null for a part that is no document read.
    virtual const nimb::c_unread_values* unreadValues() const noexcept { return nullptr; }
};

// A part kept as its bytes. A part of a loaded package that the engine does
// not read is held as it was stored in the package (packed: compressed,
// with its declared checksum and size) and copied so into a saved package;
// it is inflated, with the checks of the archive, only when its bytes are
// wanted, and then held as them.
class BinaryFile final : public XFile {
public:
    BinaryFile(const char* data, std::size_t size);
    explicit BinaryFile(std::vector<std::uint8_t> bytes);
    explicit BinaryFile(ZipPackedEntry packed);
    ~BinaryFile() override;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    void serialize(std::string& out) override;
    void write(std::ostream& out) override;
    // The bytes, inflated first when the part is packed (a failure of the
    // archive throws its message).
    const std::vector<std::uint8_t>& bytes() const;
    // The first bytes of the part, at most `count`, without inflating the
    // rest while it is packed (enough to tell the kind of an image).
    std::vector<std::uint8_t> prefix(std::size_t count) const;
    // Takes new bytes in place of the part's (an edit of a part the engine
    // carries); needs no memory.
    void replaceBytes(std::vector<std::uint8_t>&& bytes) noexcept;
    // The part as it was stored while it is packed; null once its bytes were
    // wanted, and for a part made of bytes.
    const ZipPackedEntry* packed() const noexcept override { return packed_.get(); }

private:
    mutable std::vector<std::uint8_t> bytes_;
    mutable std::unique_ptr<ZipPackedEntry> packed_;
};

// A part that no relationship reaches from the package's root: nothing of
// the book rests on it, and no application reads it, so the engine never
// reads it either, whatever its name or its content type says it is (a
// relationships part of a part the package does not hold, a binary twin
// that an archiver put beside every entry, a part an Override types as a
// worksheet). It is held as it was stored and saved so; only a save that
// cannot copy it as stored inflates it, with the checks of the archive.
// It is no BinaryFile, so that nothing that reads the bytes of the parts
// the engine carries (pictures, formulas of charts) reads it.
class UnreachedPart final : public XFile {
public:
    explicit UnreachedPart(ZipPackedEntry packed);
    ~UnreachedPart() override;
    UnreachedPart(const UnreachedPart&) = delete;
    UnreachedPart& operator=(const UnreachedPart&) = delete;

    void serialize(std::string& out) override;
    const ZipPackedEntry* packed() const noexcept override { return packed_.get(); }

private:
    std::unique_ptr<ZipPackedEntry> packed_;
};

// A failure of one part (of its archive entry as it is inflated, or of its
// content as it is read), naming it: the text without a closing full stop,
// then " in part " and the part's name.
[[noreturn]] void failInPart(std::string text, u16view name);

// What `take` gives of the part of that name; a failure is thrown naming
// the part, except running out of memory, which stays what it is.
template <class Take>
auto inPart(u16view name, Take&& take) -> decltype(take())
{
    try {
        return take();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        failInPart(e.what(), name);
    }
}

// How the XML of package parts is read: a document type declaration is
// refused (no entity is ever expanded), nesting is bounded.
nimb::c_reader_limits partReaderLimits();
// The exception for a failed read or write of an XML part: the runtime's
// message for the code.
[[noreturn]] void throwBindingError(nimb::enimb_error code);
// The same for a failed read, naming the attribute or element of a value
// that its check refused ("value is too short in attribute rgb of element
// color"), and an element empty where it must hold content, or lacking an
// element it must hold ("unexpected empty element xdr:pic", "required
// element missing in element stop"), and a required attribute left out
// ("required attribute min missing in element col").
[[noreturn]] void throwReadError(nimb::enimb_error code, const nimb::c_error_record& record);
// Writes the document of a part's binding root without indentation (a part
// of many items is mostly markup, and every byte of it is deflated).
// `hookContext` is what the hooks of the part's classes are told while they
// write it (none by default).
void writeCompact(const nimb::c_binding& root, const char* name, std::ostream& out, void* hookContext = nullptr);
// Replaces `out` with what part.write writes (only on success): serialize
// for the parts that write themselves to a stream.
void writtenBytes(XFile& part, std::string& out);

template <class T>
class XmlFile : public XFile {
public:
    T& root() noexcept { return root_; }
    const T& root() const noexcept { return root_; }

    // Replaces the document by the one the bytes hold; "data is empty" for
    // no bytes.
    void load(const char* data, std::size_t size)
    {
        if (size == 0) throw xlerror("data is empty");
        nimb::c_read_memory source(data, size);
        load(source);
    }
    // The same from a source of bytes that holds some.
    void load(nimb::c_read& source)
    {
        T fresh;
        nimb::c_error_record error;
        const nimb::enimb_error e = fresh.unmarshal(source, &error, partReaderLimits());
        if (e != nimb::e_no_error) throwReadError(e, error);
        static_assert(std::is_nothrow_move_assignable_v<T>, "a document read takes the held one's place without failing");
        root_ = std::move(fresh);
        unread_ = std::move(error.unread);
    }

    const nimb::c_unread_values* unreadValues() const noexcept override { return &unread_; }

    void serialize(std::string& out) override
    {
        nimb::c_error_record error;
        const nimb::enimb_error e = root_.marshal(out, &error);
        if (e != nimb::e_no_error) throwBindingError(e);
    }

protected:
    T root_;
    nimb::c_unread_values unread_;
};

}  // namespace celvo
