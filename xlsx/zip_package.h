// The road of the .xlsx engine through the ZIP library: a package is read
// from memory or a file into its entries, or written entry by entry into
// memory or a file. Failures are celvo::xlerror in the engine's words: a
// failure to open the package says what is wrong with the package, one to
// read an entry what is wrong with that entry's data (for the caller to name
// its part), one to write the package what kept it from being written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Bundlex.h"
#include "celvo/xlerror.h"
#include "platform/bulk.h"
#include "platform/file.h"
#include "platform/text.h"

namespace celvo {

class ZipTargetFile;

// Bounds on what a package may expand to in memory.
struct ZipLimits {
    std::uint64_t maxEntrySize = 1ull << 30;
    std::uint64_t maxTotalSize = 2ull << 30;
};

// The failure of one entry found while the archive is opened (its central
// record names the data of another entry): what is wrong, and the entry's
// name as stored ('/' between folders), for the caller to name its part.
class ZipEntryError : public xlerror {
public:
    ZipEntryError(std::string text, u16string entry) : xlerror(std::move(text)), entry_(std::move(entry)) {}
    const u16string& entry() const noexcept { return entry_; }

private:
    u16string entry_;
};

// One entry of a package: its name as stored ('/' between folders) and its bytes.
struct ZipEntry {
    u16string name;
    std::vector<std::uint8_t> data;
};

// The stored bytes of a packed entry: a block of its own, or a range of a
// larger block that it shares with other entries (the bytes of the file a
// package was read from), which stays as long as one of them holds it.
class PackedBytes {
public:
    const std::uint8_t* data() const noexcept { return owner_ ? at_ : own_.data(); }
    std::size_t size() const noexcept { return owner_ ? size_ : own_.size(); }
    bool empty() const noexcept { return size() == 0; }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size(); }
    bool shared() const noexcept { return owner_ != nullptr; }

    // Bytes of its own, a copy of those of [first, last).
    template <class It>
    void assign(It first, It last)
    {
        drop();
        own_.assign(first, last);
    }
    // `n` bytes of its own, for the caller to write.
    std::uint8_t* resize(std::size_t n)
    {
        drop();
        own_.resize(n);
        return own_.data();
    }
    // The range [at, at + n) of a block that `owner` keeps.
    void share(std::shared_ptr<const void> owner, const std::uint8_t* at, std::size_t n)
    {
        own_ = {};
        owner_ = std::move(owner);
        at_ = at;
        size_ = n;
    }

    friend bool operator==(const PackedBytes& a, const PackedBytes& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const PackedBytes& a, const PackedBytes& b) { return !(a == b); }

private:
    void drop() noexcept
    {
        owner_.reset();
        at_ = nullptr;
        size_ = 0;
    }

    // (A large entry of its own takes its memory in one step: platform/bulk.h.)
    std::vector<std::uint8_t, BulkAllocator<std::uint8_t>> own_;
    std::shared_ptr<const void> owner_;
    const std::uint8_t* at_ = nullptr;
    std::size_t size_ = 0;
};

// An entry as it is stored: its compressed bytes, with the method, checksum
// and uncompressed size that the archive declares for them. Such an entry
// is copied into a new package as it is (ZipWriter::addPacked) and inflated
// only when its bytes are wanted (inflatePacked).
struct ZipPackedEntry {
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    PackedBytes bytes;
};

// The bytes of a packed entry, checked as ZipReader::extract checks an
// entry (its size and checksum, the limits) and refused with the same
// messages.
std::vector<std::uint8_t> inflatePacked(const ZipPackedEntry& entry, const ZipLimits& limits = {});

// The first bytes of a packed entry, at most `count` and never more than it
// declares, inflated without reading the rest: enough to tell what the entry
// holds without the memory of all of it. Its size and checksum are checked
// only when the whole entry is read (inflatePacked); damaged data gives the
// bytes inflated before the damage, and an unknown method none.
std::vector<std::uint8_t> packedPrefix(const ZipPackedEntry& entry, std::size_t count);

// A packed entry inflated from its start a piece at a time, for a reader
// that wants only as much of it as it reads (a fact near its start): the
// entry itself stays as it is stored, and no more of it is held than the
// piece the reader asks for. As packedPrefix, it gives never more than the
// entry declares, damaged data ends the bytes where it starts and an
// unknown method gives none; running out of memory throws std::bad_alloc.
// The entry must outlive the stream.
class PackedEntryStream {
public:
    explicit PackedEntryStream(const ZipPackedEntry& entry);
    ~PackedEntryStream();
    PackedEntryStream(const PackedEntryStream&) = delete;
    PackedEntryStream& operator=(const PackedEntryStream&) = delete;

    // Up to `size` more bytes into `out`; 0 at the end of the bytes.
    std::size_t read(std::uint8_t* out, std::size_t size);

private:
    const ZipPackedEntry& entry_;
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
    std::uint64_t given_ = 0;
    bool ended_ = false;
};

// The archive reader: an archive opened read-only on a file or on a
// caller's bytes (which must outlive the reader).
class ZipReader {
public:
    explicit ZipReader(const u16string& path);
    ZipReader(const std::uint8_t* data, std::size_t size);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    CBundlex& archive() { return m_archive; }
    std::uint32_t count() const { return m_archive.GetCount(); }
    // The name of entry i with '/' between folders; empty for a bad index.
    u16string name(std::uint32_t i);
    bool isDirectory(std::uint32_t i);
    // The size entry i declares for its data; 0 for a bad index.
    std::uint64_t declaredSize(std::uint32_t i);
    // The bytes of entry i: its declared size and CRC are enforced and the
    // limits applied; `total` counts the bytes of the whole package so far.
    std::vector<std::uint8_t> extract(std::uint32_t i, const ZipLimits& limits, std::uint64_t& total);
    // Entry i as it is stored, not inflated. What copying it into another
    // package needs is checked: its local record agrees with the central
    // one, its data lies within the archive in a range of its own, it is
    // stored or deflated and not encrypted, a stored entry is its declared
    // size; its declared size is held to the limits and counted in `total`
    // as if it were read. Its checksum and deflated data are checked when
    // it is inflated.
    ZipPackedEntry packed(std::uint32_t i, const ZipLimits& limits, std::uint64_t& total);

    // The reader's bytes are those of `file` (a file read whole), which the
    // entries taken as they are stored may share: from now on such an entry
    // of `atLeast` bytes or more holds its range of them instead of a copy.
    // Reading a package whose stored entries are most of it then costs the
    // memory of the file once, not twice. (Bytes that are not the reader's
    // are not shared.)
    static constexpr std::size_t kShareAtLeast = 1 << 20;
    void shareStoredBytes(std::shared_ptr<BulkBytes> file, std::size_t atLeast = kShareAtLeast);
    // Gives back to the system the pages of the file's bytes that no shared
    // entry holds (their bytes then read as zeros), so that what the book
    // keeps of the file is what it keeps as stored. Once the reader is done:
    // it must read nothing more.
    void releaseUnshared() noexcept;

private:
    friend class ZipEntryStream;
    // Opens entry i for extraction once its declared size is checked against
    // the limits; its header.
    CZipFileHeader& openEntry(std::uint32_t i, const ZipLimits& limits, std::uint64_t total);
    // The header of entry i, its declared size within the limits.
    CZipFileHeader& declaredEntry(std::uint32_t i, const ZipLimits& limits, std::uint64_t total);
    // Refuses entry i (its local record read) when its data runs past the
    // start of the entry after it or of the central directory: no two
    // entries share bytes.
    void checkOwnRange(std::uint32_t i, const CZipFileHeader& h);
    // Closes the entry read to its end: its checksum and its size, which
    // must be the declared one.
    void closeEntry(std::uint64_t size, std::uint64_t declared);

    CBundlex m_archive;
    CZipMemFile m_file;
    std::shared_ptr<BulkBytes> m_shared;
    std::size_t m_shareAtLeast = kShareAtLeast;
    // The ranges of m_shared that entries hold, as offsets.
    std::vector<std::pair<std::size_t, std::size_t>> m_sharedRanges;
};

// An entry read in pieces, so that a large part is never held whole: it is
// checked as extract checks it (the declared size against the limits when
// opened, the size and checksum at its end, when `total` counts its bytes),
// and fails as extract fails. One entry of a reader is open at a time.
class ZipEntryStream {
public:
    ZipEntryStream(ZipReader& reader, std::uint32_t i, const ZipLimits& limits, std::uint64_t& total);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    std::uint64_t declaredSize() const { return m_declared; }
    // Up to `size` more bytes into `out`; fewer only at the end of the
    // entry, which is then checked; 0 once the entry is read whole. A first
    // read with room for the whole entry inflates it in one piece where the
    // entry allows it, as extract does.
    std::size_t read(std::uint8_t* out, std::size_t size);
    bool finished() const { return m_finished; }

private:
    // The whole entry into `out` (room for its declared size) in one piece,
    // checked; false, the entry opened again from its start, when it cannot
    // be had so (what is wrong with it is then told as it is read).
    bool readWhole(std::uint8_t* out);
    // The entry read to its end: its size and checksum are checked.
    void finish();

    ZipReader& m_reader;
    std::uint64_t& m_total;
    const std::uint32_t m_index;
    const ZipLimits m_limits;
    bool m_deflated = false;
    std::uint64_t m_declared = 0;
    std::uint64_t m_read = 0;
    bool m_open = false;
    bool m_finished = false;
};

// The archive writer: builds the package in memory, or writes it straight
// into a new file beside the target for a path, which takes the target's
// place when the package is finished (atomicWriteFile's rules: a package
// not finished leaves the target as it was).
class ZipWriter {
public:
    ZipWriter();
    // Refuses a target that atomicWriteFile refuses ("can't open file for
    // writing").
    explicit ZipWriter(u16string path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Every entry added from now on carries this DOS date and time instead of
    // the time of its addition (a package written twice is then the same
    // bytes). 0x0021, 0 is 1980-01-01 00:00, the earliest there is.
    void setEntryTime(std::uint16_t dosDate, std::uint16_t dosTime)
    {
        m_dosDate = dosDate;
        m_dosTime = dosTime;
    }
    // Adds one entry; parts of 5 bytes or more are deflated, shorter ones stored.
    void add(const u16string& name, const std::uint8_t* data, std::size_t size);
    void add(const u16string& name, const std::vector<std::uint8_t>& data) { add(name, data.data(), data.size()); }
    // Adds an entry whose bytes are already stored as the entry declares
    // them (a packed entry of another package), copied as they are.
    void addPacked(const u16string& name, const ZipPackedEntry& entry);
    // An entry whose bytes come in pieces, deflated: openEntry, write as
    // often as needed, closeEntry.
    void openEntry(const u16string& name);
    void write(const std::uint8_t* data, std::size_t size);
    void closeEntry();
    // Writes the central directory; returns the bytes of a package in
    // memory, and puts the file of a package for a path in its place
    // (returning nothing).
    std::vector<std::uint8_t> finish();

private:
    void checkOpen(const u16string& name) const;
    // The header of a new entry of the name, with the entry time.
    CZipFileHeader newHeader(const u16string& name) const;

    AtomicFile m_target;
    std::unique_ptr<ZipTargetFile> m_disk;
    CZipMemFile m_file;
    CBundlex m_archive;
    u16string m_path;
    bool m_finished = false;
    bool m_entryOpen = false;
    std::uint64_t m_entrySize = 0;
    std::uint16_t m_dosDate = 0;
    std::uint16_t m_dosTime = 0;
};

std::vector<ZipEntry> readZipPackage(const std::uint8_t* data, std::size_t size, const ZipLimits& limits = {});
std::vector<ZipEntry> readZipPackageFile(const u16string& path, const ZipLimits& limits = {});
std::vector<std::uint8_t> writeZipPackage(const std::vector<ZipEntry>& entries);
void writeZipPackageFile(const u16string& path, const std::vector<ZipEntry>& entries);

}  // namespace celvo
