#include "xlsx/zip_package.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "ZipHost.h"
#include "xlsx/zip_target_file.h"
#include "celvo/xlerror.h"
#include "platform/bytes.h"
#include "platform/file.h"

namespace celvo {

namespace {

// Level 5 deflates the markup of a sheet in about half the time of the
// default level 6, into an entry about 2% larger.
constexpr int kDeflateLevel = 5;

u16string withSlashes(u16string name);

// ---- what the engine says of the library's failures
//
// The library's codes are the archive's; the engine tells them in its own
// words, by what failed. A package whose central directory is missing or
// does not read is not a package, or a damaged one. The damage of one entry
// (its checksum, its compressed data, its local header, its size) is that
// entry's alone: its reader names the part, and never says that the package
// is not one.

// A failure to open the archive.
const char* packageText(int code)
{
    if (code < 100 || code == CZipException::fileError) return "can't open file for reading";
    switch (code) {
    case CZipException::cdirNotFound: return "not a zip package (no central directory)";
    case CZipException::tooManyFiles: return "the package has more than 65,535 entries";
    case CZipException::noZip64: return "the package spans several volumes, which is not supported";
    case CZipException::tooBigSize: return "file is too large";
    default: return "damaged zip package (bad central directory)";
    }
}

// A failure to read one entry's data.
const char* entryText(int code)
{
    switch (code) {
    case CZipException::badCrc: return "data does not match its checksum";
    case CZipException::badPassword:
    case CZipException::noAES: return "encrypted data";
    case CZipException::sharedData: return "data shared with another entry";
    default: return "damaged data";
    }
}

// A failure to write the package.
const char* writeText(int code)
{
    switch (code) {
    case CZipException::tooManyFiles: return "too many parts to save (65,535 at most)";
    case CZipException::tooLongData: return "a part name is too long to save";
    case CZipException::tooBigSize:
    case CZipException::memError: return "workbook is too large";
    default: return "can't write file";
    }
}

// The body, its library failures told as a failure to open the package (a
// failure of one entry's record as that entry's).
template <class Body>
auto packageErrors(Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const CZipException& e) {
        if (!e.m_szEntryName.empty()) throw ZipEntryError(entryText(e.m_iCause), withSlashes(e.m_szEntryName));
        throw xlerror(packageText(e.m_iCause));
    }
}

// The body, its library failures told as the damage of the entry it reads.
template <class Body>
auto entryErrors(Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const CZipException& e) {
        throw xlerror(entryText(e.m_iCause));
    }
}

// The body, its library failures told as a failure to write the package.
template <class Body>
auto writeErrors(Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const CZipException& e) {
        throw xlerror(writeText(e.m_iCause));
    }
}

// "1 GiB", "64 MiB", "1000 bytes": a limit as the messages give it.
std::string sizeText(std::uint64_t bytes)
{
    if (bytes != 0 && bytes % (1ull << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes != 0 && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Refuses an entry whose declared size is past a limit: of one part alone,
// or of all the parts read so far with it.
[[noreturn]] void refuseEntrySize(const ZipLimits& limits, bool alone)
{
    throw xlerror("declared size is past the limit of " +
                  (alone ? sizeText(limits.maxEntrySize) + " a part" : sizeText(limits.maxTotalSize) + " in all"));
}

u16string withSlashes(u16string name)
{
    std::replace(name.begin(), name.end(), u'\\', u'/');
    return name;
}

}  // namespace

// -------------------------------------------------------------------- reader

ZipReader::ZipReader(const u16string& path)
{
    packageErrors([&] { return m_archive.Open(path, CBundlex::zipOpenReadOnly, 0); });
}

ZipReader::ZipReader(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu) throw xlerror("file is too large");
    // The archive is opened read-only: the caller's bytes are never written.
    m_file.Attach(const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(size));
    packageErrors([&] { return m_archive.OpenAbstractFile(m_file, CBundlex::zipOpenReadOnly, false); });
}

ZipReader::~ZipReader()
{
    try {
        m_archive.Close(CBundlex::afNoException);
    } catch (...) {
        try {
            m_archive.Close(CBundlex::afAfterException);
        } catch (...) {
        }
    }
}

u16string ZipReader::name(std::uint32_t i)
{
    CZipFileHeader* h = i < 0xFFFF ? m_archive.GetFileHeader(static_cast<std::uint16_t>(i)) : nullptr;
    return h ? withSlashes(h->GetFileName()) : u16string();
}

bool ZipReader::isDirectory(std::uint32_t i)
{
    CZipFileHeader* h = i < 0xFFFF ? m_archive.GetFileHeader(static_cast<std::uint16_t>(i)) : nullptr;
    return h && h->IsDirectory();
}

std::uint64_t ZipReader::declaredSize(std::uint32_t i)
{
    CZipFileHeader* h = i < 0xFFFF ? m_archive.GetFileHeader(static_cast<std::uint16_t>(i)) : nullptr;
    return h ? h->m_uUncomprSize : 0;
}

CZipFileHeader& ZipReader::declaredEntry(std::uint32_t i, const ZipLimits& limits, std::uint64_t total)
{
    CZipFileHeader* h = i < 0xFFFF ? m_archive.GetFileHeader(static_cast<std::uint16_t>(i)) : nullptr;
    if (!h) throw xlerror("zip entry index is out of range");
    const std::uint64_t declared = h->m_uUncomprSize;
    if (declared > limits.maxEntrySize) refuseEntrySize(limits, true);
    if (declared > limits.maxTotalSize - std::min(total, limits.maxTotalSize)) refuseEntrySize(limits, false);
    return *h;
}

void ZipReader::checkOwnRange(std::uint32_t i, const CZipFileHeader& h)
{
    if (m_archive.GetStorage().IsSegmented()) return;
    const std::uint64_t end = static_cast<std::uint64_t>(h.m_uOffset) + h.m_uLocalHeaderSize + h.m_uComprSize;
    if (i + 1 < count() && end > m_archive.GetCentralDir().GetAt(i + 1)->m_uOffset)
        throw xlerror("data runs into the next entry");
    if (end > m_archive.GetCentralDir().GetInfo()->m_uOffset) throw xlerror("data runs into the central directory");
}

CZipFileHeader& ZipReader::openEntry(std::uint32_t i, const ZipLimits& limits, std::uint64_t total)
{
    CZipFileHeader& h = declaredEntry(i, limits, total);
    bool opened = false;
    try {
        opened = m_archive.OpenEntryForExtract(static_cast<std::uint16_t>(i));
    } catch (const CZipException& e) {
        throw xlerror(e.m_iCause == CZipException::badZipFile ? "damaged local header" : entryText(e.m_iCause));
    }
    if (!opened) throw xlerror("unsupported compression method");
    try {
        checkOwnRange(i, h);
    } catch (...) {
        m_archive.CloseEntryForExtract(nullptr, true);
        throw;
    }
    return h;
}

ZipPackedEntry ZipReader::packed(std::uint32_t i, const ZipLimits& limits, std::uint64_t& total)
{
    if (m_archive.GetOpenEntryState() != 0) throw xlerror("an entry of the archive is open");
    return entryErrors([&] {
        CZipFileHeader& h = declaredEntry(i, limits, total);
        if (h.m_uMethod != 0 && h.m_uMethod != 8) throw xlerror("unsupported compression method");
        // (An encrypted entry is refused as one read without a password is.)
        if (h.IsEncrypted()) throw xlerror(entryText(CZipException::badPassword));
        CZipCentralDir& dir = m_archive.GetCentralDir();
        try {
            dir.OpenEntry(static_cast<std::uint16_t>(i));
        } catch (const CZipException& e) {
            throw xlerror(e.m_iCause == CZipException::badZipFile ? "damaged local header" : entryText(e.m_iCause));
        }
        struct Closer {
            CZipCentralDir& dir;
            ~Closer() { dir.CloseEntry(true); }
        } closer{dir};
        checkOwnRange(i, h);
        if (h.m_uMethod == 0 && h.m_uComprSize != h.m_uUncomprSize)
            throw xlerror("stored data is not the size it declares");
        ZipPackedEntry entry;
        entry.method = h.m_uMethod;
        entry.crc = h.m_uCrc32;
        entry.size = h.m_uUncomprSize;
        const std::size_t stored = h.m_uComprSize;
        // The reader's own bytes are at hand: the local record just read
        // leaves the file at the entry's data.
        const std::uint64_t at = m_file.GetPosition();
        if (m_shared && stored >= m_shareAtLeast && at <= m_shared->size() && stored <= m_shared->size() - at) {
            entry.bytes.share(m_shared, m_shared->data() + at, stored);
            m_sharedRanges.emplace_back(static_cast<std::size_t>(at), static_cast<std::size_t>(at) + stored);
        } else if (stored) {
            m_archive.GetStorage().Read(entry.bytes.resize(stored), static_cast<std::uint32_t>(stored), true);
        }
        total += entry.size;
        return entry;
    });
}

void ZipReader::shareStoredBytes(std::shared_ptr<BulkBytes> file, std::size_t atLeast)
{
    if (file && (file->data() != m_file.GetBuffer() || file->size() != m_file.GetLength())) return;
    m_shared = std::move(file);
    m_shareAtLeast = std::max<std::size_t>(atLeast, 1);
}

void ZipReader::releaseUnshared() noexcept
{
    if (!m_shared) return;
    if (m_sharedRanges.empty()) {
        m_shared.reset();
        return;
    }
    std::sort(m_sharedRanges.begin(), m_sharedRanges.end());
    std::size_t from = 0;
    for (const auto& [start, end] : m_sharedRanges) {
        if (start > from) m_shared->discard(from, start);
        from = std::max(from, end);
    }
    m_shared->discard(from, m_shared->capacity());
    m_sharedRanges.clear();
    m_shared.reset();
}

void ZipReader::closeEntry(std::uint64_t size, std::uint64_t declared)
{
    if (entryErrors([&] { return m_archive.CloseEntryForExtract(nullptr, false); }) != 1 || size != declared)
        throw xlerror(entryText(CZipException::badZipFile));
}

std::vector<std::uint8_t> ZipReader::extract(std::uint32_t i, const ZipLimits& limits, std::uint64_t& total)
{
    std::uint64_t declared = 0, reserve = 0;
    const bool inOnePiece = entryErrors([&] {
        CZipFileHeader& h = openEntry(i, limits, total);
        // Never reserve more than the data could expand to.
        declared = h.m_uUncomprSize;
        const std::uint64_t packed = h.m_uComprSize;
        reserve = std::min<std::uint64_t>(declared, packed * 1032 + 65536);
        CZipAbstractFile* file = m_archive.GetStorage().m_pFile;
        if (h.m_uMethod == 8 && declared > 0 && declared <= reserve && file && packed <= file->GetLength())
            return true;
        m_archive.CloseEntryForExtract(nullptr, true);
        return false;
    });
    if (inOnePiece) {
        // In one piece when the entry allows it; else it is read again as a stream.
        std::vector<std::uint8_t> data(static_cast<std::size_t>(declared));
        const bool whole = entryErrors([&] {
            if (m_archive.ReadWholeFile(data.data(), static_cast<std::uint32_t>(declared))) {
                try {
                    closeEntry(data.size(), declared);
                } catch (...) {
                    // Closed all the same, so that the next entry opens.
                    m_archive.CloseEntryForExtract(nullptr, true);
                    throw;
                }
                return true;
            }
            m_archive.CloseEntryForExtract(nullptr, true);
            return false;
        });
        if (whole) {
            total += data.size();
            return data;
        }
    }
    ZipEntryStream stream(*this, i, limits, total);
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(reserve));
    std::vector<std::uint8_t> buffer(65536);
    while (const std::size_t n = stream.read(buffer.data(), buffer.size()))
        data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    return data;
}

ZipEntryStream::ZipEntryStream(ZipReader& reader, std::uint32_t i, const ZipLimits& limits, std::uint64_t& total)
    : m_reader(reader), m_total(total), m_index(i), m_limits(limits)
{
    entryErrors([&] {
        const CZipFileHeader& h = reader.openEntry(i, limits, total);
        m_declared = h.m_uUncomprSize;
        m_deflated = h.m_uMethod == 8;
    });
    m_open = true;
}

ZipEntryStream::~ZipEntryStream()
{
    if (!m_open) return;
    try {
        m_reader.m_archive.CloseEntryForExtract(nullptr, true);
    } catch (...) {
    }
}

void ZipEntryStream::finish()
{
    // Still open while closing checks its size and CRC: an entry that fails
    // them is closed by the destructor.
    m_reader.closeEntry(m_read, m_declared);
    m_open = false;
    m_finished = true;
    m_total += m_read;
}

bool ZipEntryStream::readWhole(std::uint8_t* out)
{
    // (The limits keep a declared size within 32 bits.)
    if (m_reader.m_archive.ReadWholeFile(out, static_cast<std::uint32_t>(m_declared))) {
        m_read = m_declared;
        finish();
        return true;
    }
    // What the archive read of the entry is read again, from its start.
    m_reader.m_archive.CloseEntryForExtract(nullptr, true);
    m_open = false;
    m_reader.openEntry(m_index, m_limits, m_total);
    m_open = true;
    return false;
}

std::size_t ZipEntryStream::read(std::uint8_t* out, std::size_t size)
{
    if (m_finished) return 0;
    return entryErrors([&] {
        if (m_read == 0 && m_deflated && m_declared > 0 && size >= m_declared && readWhole(out))
            return static_cast<std::size_t>(m_read);
        std::size_t got = 0;
        while (got < size) {
            const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(size - got, 1u << 30));
            const std::uint32_t n = m_reader.m_archive.ReadFile(out + got, want);
            if (n == 0) {
                finish();
                break;
            }
            got += n;
            m_read += n;
        }
        return got;
    });
}

namespace {
std::vector<ZipEntry> readAll(ZipReader& reader, const ZipLimits& limits)
{
    std::vector<ZipEntry> entries;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < reader.count(); ++i) {
        if (reader.isDirectory(i)) continue;
        ZipEntry e;
        e.name = reader.name(i);
        e.data = reader.extract(i, limits, total);
        entries.push_back(std::move(e));
    }
    return entries;
}
}  // namespace

std::vector<std::uint8_t> inflatePacked(const ZipPackedEntry& entry, const ZipLimits& limits)
{
    if (entry.size > limits.maxEntrySize) refuseEntrySize(limits, true);
    // The entry in an archive of its own, read as any entry is: one stored
    // record of a name of one byte, its central record and the end record
    // (an archive in memory holds at most 4 GiB).
    constexpr std::size_t kLocal = 31, kCentral = 47, kEnd = 22;
    if (entry.size > 0xFFFFFFFFu || entry.bytes.size() > 0xFFFFFFFFu - kLocal - kCentral - kEnd)
        throw xlerror("declared size is past the limit of 4 GiB a part");
    std::vector<std::uint8_t> archive(kLocal + entry.bytes.size() + kCentral + kEnd, 0);
    std::uint8_t* p = archive.data();
    auto fields = [&](std::uint8_t* at) {
        putU16(at, 20);
        putU16(at + 4, entry.method);
        putU16(at + 8, 0x21);
        putU32(at + 10, entry.crc);
        putU32(at + 14, static_cast<std::uint32_t>(entry.bytes.size()));
        putU32(at + 18, static_cast<std::uint32_t>(entry.size));
        putU16(at + 22, 1);
    };
    putU32(p, CZipFileHeader::LocalSignature);
    fields(p + 4);
    p[30] = 'p';
    if (!entry.bytes.empty()) std::memcpy(p + kLocal, entry.bytes.data(), entry.bytes.size());
    std::uint8_t* central = p + kLocal + entry.bytes.size();
    putU32(central, CZipFileHeader::CentralSignature);
    putU16(central + 4, 20);
    fields(central + 6);
    central[46] = 'p';
    std::uint8_t* end = central + kCentral;
    putU32(end, CZipCentralDir::EndSignature);
    putU16(end + 8, 1);
    putU16(end + 10, 1);
    putU32(end + 12, kCentral);
    putU32(end + 16, static_cast<std::uint32_t>(kLocal + entry.bytes.size()));
    ZipReader reader(archive.data(), archive.size());
    std::uint64_t total = 0;
    return reader.extract(0, limits, total);
}

std::vector<std::uint8_t> packedPrefix(const ZipPackedEntry& entry, std::size_t count)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min<std::uint64_t>(count, entry.size)));
    PackedEntryStream stream(entry);
    std::size_t filled = 0;
    while (filled < out.size()) {
        const std::size_t n = stream.read(out.data() + filled, out.size() - filled);
        if (n == 0) break;
        filled += n;
    }
    out.resize(filled);
    return out;
}

// The zlib stream of a deflated entry.
struct PackedEntryStream::Inflater {
    z_stream stream{};
    bool open = false;
    ~Inflater()
    {
        if (open) inflateEnd(&stream);
    }
};

PackedEntryStream::PackedEntryStream(const ZipPackedEntry& entry) : entry_(entry)
{
    if (entry_.method != 0 && entry_.method != 8) ended_ = true;
    if (entry_.method != 8 || ended_) return;
    inflater_ = std::make_unique<Inflater>();
    if (inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    inflater_->open = true;
    // A packed entry holds at most the 1 GiB of a part, so its length fits
    // zlib's counts.
    inflater_->stream.next_in = const_cast<Bytef*>(entry_.bytes.data());
    inflater_->stream.avail_in = static_cast<uInt>(std::min<std::size_t>(entry_.bytes.size(), 0xFFFFFFFFu));
}

PackedEntryStream::~PackedEntryStream() = default;

std::size_t PackedEntryStream::read(std::uint8_t* out, std::size_t size)
{
    // Never past what the entry declares.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, entry_.size - given_));
    if (ended_ || want == 0) return 0;
    std::size_t n = 0;
    if (entry_.method == 0) {
        const std::size_t at = static_cast<std::size_t>(given_);
        const std::size_t stored = entry_.bytes.size() > at ? entry_.bytes.size() - at : 0;
        n = std::min(want, stored);
        if (n > 0) std::memcpy(out, entry_.bytes.data() + at, n);
        if (n < want) ended_ = true;
    } else {
        z_stream& stream = inflater_->stream;
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(want, 0xFFFFFFFFu));
        int result = Z_OK;
        while (result == Z_OK && stream.avail_out > 0 && stream.avail_in > 0) result = inflate(&stream, Z_SYNC_FLUSH);
        // (zlib takes its window on the first call that needs it.)
        if (result == Z_MEM_ERROR) throw std::bad_alloc();
        n = want - stream.avail_out;
        // The end of the data, damage, or no more input.
        if (result != Z_OK || n == 0) ended_ = true;
    }
    given_ += n;
    return n;
}

std::vector<ZipEntry> readZipPackage(const std::uint8_t* data, std::size_t size, const ZipLimits& limits)
{
    ZipReader reader(data, size);
    return readAll(reader, limits);
}

std::vector<ZipEntry> readZipPackageFile(const u16string& path, const ZipLimits& limits)
{
    ZipReader reader(path);
    return readAll(reader, limits);
}

// -------------------------------------------------------------------- writer

namespace {

// Entries are deflated on the caller's thread, and their bytes depend on
// their data alone: an entry of up to 1 MiB is deflated whole by libdeflate,
// a larger one by one zlib stream. zlib's search at level 5 is shortened: it
// deflates the markup of a sheet about 35% faster into an entry about 3%
// larger.
void setCompression(CBundlex& archive)
{
    BundlexLib::CDeflateCompressor::COptions options;
    options.m_iGoodLength = 8;
    options.m_iMaxLazy = 8;
    options.m_iNiceLength = 32;
    options.m_iMaxChain = 12;
    archive.SetCompressionOptions(options);
}

}  // namespace

ZipWriter::ZipWriter() : m_file(1024)
{
    writeErrors([&] { return m_archive.OpenAbstractFile(m_file, CBundlex::zipCreate, false); });
    setCompression(m_archive);
}

ZipWriter::ZipWriter(u16string path) : m_path(std::move(path))
{
    std::string error;
    if (!m_target.open(pathToNative(m_path), &error)) throw xlerror(error);
    // The file of the archive has a descriptor of its own on the new file.
    const int fd = ::fcntl(m_target.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw xlerror("can't open file for writing");
    m_disk = std::make_unique<ZipTargetFile>();
    m_disk->Attach(fd, m_path);
    writeErrors([&] { return m_archive.OpenAbstractFile(*m_disk, CBundlex::zipCreate, false); });
    setCompression(m_archive);
}

ZipWriter::~ZipWriter()
{
    try {
        m_archive.Close(CBundlex::afWriteDir);
    } catch (...) {
    }
}

void ZipWriter::checkOpen(const u16string& name) const
{
    if (m_finished) throw xlerror("the package is already finished");
    if (m_entryOpen) throw xlerror("an entry of the package is open");
    if (name.empty()) throw xlerror("a zip entry needs a name");
}

void ZipWriter::add(const u16string& name, const std::uint8_t* data, std::size_t size)
{
    checkOpen(name);
    if (size > 0xFFFFFFFFu) throw xlerror(writeText(CZipException::tooBigSize));
    writeErrors([&] {
        static const std::uint8_t none = 0;
        CZipMemFile source;
        source.Attach(const_cast<std::uint8_t*>(data ? data : &none), static_cast<std::uint32_t>(size));
        CZipAddRequest request(&source, name);
        request.m_iComprLevel = kDeflateLevel;
        request.m_iSmartLevel = CBundlex::zipsmNotCompSmall | CBundlex::zipsmCPFile0 | CBundlex::zipsmCPassDir;
        request.m_nBufSize = 65536;
        request.m_uDosDate = m_dosDate;
        request.m_uDosTime = m_dosTime;
        bool ok = m_archive.AddNewFile(request);
        source.Detach();
        if (!ok) throw xlerror(writeText(CZipException::tooManyFiles));
        return ok;
    });
}

CZipFileHeader ZipWriter::newHeader(const u16string& name) const
{
    // As an entry added from memory has it.
    CZipFileHeader header;
    header.SetSystemCompatibility(m_archive.GetArchiveSystem());
    header.SetHostAttributes(ZipHost::FileAttribute());
    header.SetFileName(name);
    header.SetModificationTime(static_cast<std::int64_t>(std::time(nullptr)));
    if (m_dosDate || m_dosTime) {
        header.m_uModDate = m_dosDate;
        header.m_uModTime = m_dosTime;
    }
    return header;
}

void ZipWriter::addPacked(const u16string& name, const ZipPackedEntry& entry)
{
    checkOpen(name);
    if (entry.size > 0xFFFFFFFFu || entry.bytes.size() > 0xFFFFFFFFu)
        throw xlerror(writeText(CZipException::tooBigSize));
    writeErrors([&] {
        // With the sizes and checksum of the bytes as they are stored.
        CZipFileHeader header = newHeader(name);
        header.m_uMethod = entry.method;
        header.m_uCrc32 = entry.crc;
        header.m_uUncomprSize = static_cast<std::uint32_t>(entry.size);
        header.m_uComprSize = static_cast<std::uint32_t>(entry.bytes.size());
        if (!m_archive.AddPackedFile(header, entry.bytes.data(), header.m_uComprSize))
            throw xlerror(writeText(CZipException::tooManyFiles));
        return true;
    });
}

void ZipWriter::openEntry(const u16string& name)
{
    checkOpen(name);
    writeErrors([&] {
        CZipFileHeader header = newHeader(name);
        if (!m_archive.OpenNewFile(header, kDeflateLevel))
            throw xlerror(writeText(CZipException::tooManyFiles));
        return true;
    });
    m_entryOpen = true;
    m_entrySize = 0;
}

void ZipWriter::write(const std::uint8_t* data, std::size_t size)
{
    if (!m_entryOpen) throw xlerror("no entry of the package is open");
    if (size > 0xFFFFFFFFu - m_entrySize)
        throw xlerror(writeText(CZipException::tooBigSize));
    m_entrySize += size;
    writeErrors([&] { return m_archive.WriteNewFileData(data, static_cast<std::uint32_t>(size)); });
}

void ZipWriter::closeEntry()
{
    if (!m_entryOpen) throw xlerror("no entry of the package is open");
    m_entryOpen = false;
    writeErrors([&] { return m_archive.CloseNewFile(false); });
}

std::vector<std::uint8_t> ZipWriter::finish()
{
    if (m_finished) throw xlerror("the package is already finished");
    if (m_entryOpen) throw xlerror("an entry of the package is open");
    writeErrors([&] { return m_archive.Close(CBundlex::afNoException); });
    m_finished = true;
    if (m_path.empty()) return std::vector<std::uint8_t>(m_file.GetBuffer(), m_file.GetBuffer() + m_file.GetLength());
    m_disk->Close();
    std::string error;
    if (!m_target.commit(&error)) throw xlerror(error);
    return {};
}

std::vector<std::uint8_t> writeZipPackage(const std::vector<ZipEntry>& entries)
{
    ZipWriter writer;
    for (const auto& e : entries) writer.add(e.name, e.data);
    return writer.finish();
}

void writeZipPackageFile(const u16string& path, const std::vector<ZipEntry>& entries)
{
    ZipWriter writer(path);
    for (const auto& e : entries) writer.add(e.name, e.data);
    writer.finish();
}

}  // namespace celvo
