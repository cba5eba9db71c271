/*
 * Moves the data of one entry between the caller and the storage: stored entries are copied,
 * deflated ones go through a raw zlib stream or through libdeflate in one call. Writing an entry
 * runs InitCompression, then Compress or CompressWhole, then FinishCompression, which writes what
 * is left and adds the byte counts to the header. Reading runs InitDecompression, then
 * DecompressWhole or Decompress, then FinishDecompression. Every byte passes through m_pBuffer,
 * where the cryptograph encodes or decodes it in place. m_uComprLeft counts the bytes waiting in
 * that buffer while writing, and the packed bytes still unread while reading.
 */
#include "ZipCompressor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <libdeflate.h>

#include "ZipCryptograph.h"
#include "ZipException.h"
#include "ZipFileHeader.h"
#include "ZipStorage.h"

// The object is made with new and handed to the caller; for any other method the caller gets null
// and must check for it.
CZipCompressor* CZipCompressor::CreateForMethod(std::uint16_t method, CZipStorage* storage)
{
    if (method == 0 || method == 8) return new BundlexLib::CDeflateCompressor(storage);
    return nullptr;
}

// Looks up the options stored under this compressor's type and applies them. If the type has no
// entry, or its entry is null, the current options stay as they are.
void CZipCompressor::UpdateOptions(const COptionsMap& optionsMap)
{
    const COptions* own = GetOptions();
    if (!own) return;
    auto it = optionsMap.find(own->GetType());
    if (it != optionsMap.end() && it->second) UpdateOptions(*it->second);
}

// The size is the smaller of the options' buffer size (0x20000 when it is 0) and atMost. atMost is
// raised to 1 first so the buffer is never empty. For example, atMost 5000 gives a 5000-byte
// buffer, and atMost 0 gives a 1-byte buffer.
void CZipCompressor::AllocateBuffer(std::uint64_t atMost)
{
    std::uint32_t size = 0x20000;
    if (const auto* o = dynamic_cast<const BundlexLib::CBaseLibCompressor::COptions*>(GetOptions()))
        if (o->m_iBufferSize) size = o->m_iBufferSize;
    m_pBuffer.Allocate(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, std::max<std::uint64_t>(atMost, 1))));
}

// While writing, the CRC is built directly in the header's field, one piece at a time.
void CZipCompressor::AddToHeaderCrc(const void* data, std::uint32_t size)
{
    m_pFile->m_uCrc32 = libdeflate_crc32(m_pFile->m_uCrc32, data, size);
}

// While reading, the CRC of the delivered data is kept in m_uCrc32, which GetCrc returns.
void CZipCompressor::AddToRunningCrc(const void* data, std::uint32_t size)
{
    m_uCrc32 = libdeflate_crc32(m_uCrc32, data, size);
}

// The fallback passes the data to Compress in 64 KiB pieces. For example, 150000 bytes go as
// 65536, 65536 and 18928; a size of 0 makes no call.
void CZipCompressor::CompressWhole(const void* buffer, std::uint32_t size)
{
    constexpr std::uint32_t kPiece = 65536;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::uint32_t at = 0; at < size; at += std::min(kPiece, size - at))
        Compress(bytes + at, std::min(kPiece, size - at));
}

void CZipCompressor::ThrowError(int code, bool internal) const
{
    // zlib running out of memory is the engine's one failure of that kind.
    if (internal && code == Z_MEM_ERROR) throw std::bad_alloc();
    // A zlib code is first mapped to a CZipException code. The archive path is only given when the
    // storage is open.
    if (internal) code = ConvertInternalError(code);
    CZipException::Throw(code, m_pStorage && m_pStorage->IsOpen() ? m_pStorage->GetArchivePath() : u16string());
}

// The level is not used here: subclasses keep it. m_uComprLeft starts at 0 because while writing
// it counts the bytes in the buffer.
void CZipCompressor::InitCompression(int, CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    AllocateBuffer();
    m_pFile = header;
    m_pCryptograph = cryptograph;
    m_uComprLeft = 0;
    m_uUncomprLeft = 0;
}

void CZipCompressor::InitDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    // The buffer of the packed data is made by the first Decompress, no
    // larger than the packed data: an entry inflated whole needs none.
    m_pBuffer.Release();
    m_pFile = header;
    m_pCryptograph = cryptograph;
    std::uint32_t enc = header->GetEncryptedInfoSize();
    // The packed count leaves out the encryption header bytes. If the header's size is not larger
    // than those bytes, the count is 0 rather than wrapping around.
    m_uComprLeft = header->m_uComprSize > enc ? header->m_uComprSize - enc : 0;
    m_uUncomprLeft = header->m_uUncomprSize;
    m_uCrc32 = 0;
    m_bDecompressionDone = false;
}

// The buffer is encoded in place before it is written, so after this its contents are no longer
// plain data. That is why the count is reset.
void CZipCompressor::FlushWriteBuffer()
{
    auto used = static_cast<std::uint32_t>(m_uComprLeft);
    if (used == 0) return;
    if (m_pCryptograph) m_pCryptograph->Encode(m_pBuffer.GetBuffer(), used);
    m_pStorage->Write(m_pBuffer.GetBuffer(), used, false);
    m_uComprLeft = 0;
}

namespace BundlexLib {

// zlib's memory goes through a list so that an aborted entry leaves nothing
// behind. zlib is C: nothing may be thrown through it, so a list that cannot
// grow makes the block fail as one that cannot be had (zlib then answers
// Z_MEM_ERROR, which is running out of memory).
void* CBaseLibCompressor::_zipalloc(void* opaque, unsigned items, unsigned size)
{
    // The tracking list is only used when opaque is set; InstallAllocator sets it only when
    // m_bDetectLibMemoryLeaks is on.
    void* p = std::calloc(items, size);
    if (p && opaque) {
        try {
            static_cast<std::vector<void*>*>(opaque)->push_back(p);
        } catch (...) {
            std::free(p);
            return nullptr;
        }
    }
    return p;
}

void CBaseLibCompressor::_zipfree(void* opaque, void* address)
{
    if (opaque) {
        auto* list = static_cast<std::vector<void*>*>(opaque);
        // A block that zlib frees itself is taken off the list, so EmptyPtrList does not free it a
        // second time.
        auto it = std::find(list->begin(), list->end(), address);
        if (it != list->end()) list->erase(it);
    }
    std::free(address);
}

// Frees the blocks zlib never returned, which is the case after an exception when deflateEnd or
// inflateEnd is skipped.
void CBaseLibCompressor::EmptyPtrList()
{
    for (void* p : m_list) std::free(p);
    m_list.clear();
}

CDeflateCompressor::CDeflateCompressor(CZipStorage* storage) : CBaseLibCompressor(storage) {}

CDeflateCompressor::~CDeflateCompressor()
{
    // The base class destructor then empties the tracking list.
    if (m_pWholeDeflater) libdeflate_free_compressor(m_pWholeDeflater);
}

void CDeflateCompressor::UpdateOptions(const CZipCompressor::COptions& options)
{
    if (const auto* o = dynamic_cast<const CBaseLibCompressor::COptions*>(&options)) {
        m_options.m_iBufferSize = o->m_iBufferSize;
        m_options.m_bDetectLibMemoryLeaks = o->m_bDetectLibMemoryLeaks;
        m_options.m_bCheckLastBlock = o->m_bCheckLastBlock;
    }
    if (const auto* o = dynamic_cast<const COptions*>(&options)) {
        // The limit is capped at 64 MiB because the hold buffer is allocated at the full limit as
        // soon as it is first used.
        m_options.m_uWholeLimit = std::min<std::uint32_t>(o->m_uWholeLimit, 64u << 20);
        m_options.m_iGoodLength = o->m_iGoodLength;
        m_options.m_iMaxLazy = o->m_iMaxLazy;
        m_options.m_iNiceLength = o->m_iNiceLength;
        m_options.m_iMaxChain = o->m_iMaxChain;
    }
}

int CDeflateCompressor::ConvertInternalError(int error) const
{
    // zlib codes that are not listed become genericError.
    switch (error) {
    case Z_VERSION_ERROR: return CZipException::versionError;
    case Z_BUF_ERROR: return CZipException::bufError;
    case Z_MEM_ERROR: return CZipException::memError;
    case Z_DATA_ERROR: return CZipException::dataError;
    case Z_STREAM_ERROR: return CZipException::streamError;
    case Z_ERRNO: return CZipException::errNo;
    case Z_STREAM_END: return CZipException::streamEnd;
    case Z_NEED_DICT: return CZipException::needDict;
    default: return CZipException::genericError;
    }
}

void CDeflateCompressor::InstallAllocator()
{
    // The stream is cleared so that nothing from the previous entry is carried over.
    m_stream = z_stream{};
    m_stream.zalloc = &_zipalloc;
    m_stream.zfree = &_zipfree;
    m_stream.opaque = m_options.m_bDetectLibMemoryLeaks ? &m_list : nullptr;
}

void CDeflateCompressor::WriteDeflated(const std::uint8_t* data, std::size_t size)
{
    // m_uTotalOut counts every deflated byte, including those already flushed; FinishCompression
    // adds it to the header. For example, with a 0x20000 buffer holding 0x1F000 bytes, 0x3000
    // bytes are placed as 0x1000, then a flush, then 0x2000.
    m_uTotalOut += size;
    while (size > 0) {
        const std::size_t room = m_pBuffer.GetSize() - static_cast<std::size_t>(m_uComprLeft);
        if (room == 0) {
            FlushWriteBuffer();
            continue;
        }
        const std::size_t n = std::min(room, size);
        std::memcpy(m_pBuffer.GetBuffer() + m_uComprLeft, data, n);
        m_uComprLeft += n;
        data += n;
        size -= n;
    }
}

std::size_t CDeflateCompressor::DeflateWhole(const void* buffer, std::size_t size, std::unique_ptr<std::uint8_t[]>& out)
{
    // zlib's levels 1 to 9 are libdeflate's too; its default is zlib's 6.
    const int level = m_iLevel < 1 || m_iLevel > 9 ? 6 : m_iLevel;
    // A compressor keeps no state from one call to the next: the one kept
    // gives the bytes a new one gives.
    if (!m_pWholeDeflater || m_iWholeLevel != level) {
        libdeflate_compressor* made = libdeflate_alloc_compressor(level);
        if (!made) throw std::bad_alloc();
        if (m_pWholeDeflater) libdeflate_free_compressor(m_pWholeDeflater);
        m_pWholeDeflater = made;
        m_iWholeLevel = level;
    }
    // The output is allocated at the bound, so it always has room. A result of 0 therefore means
    // the library failed.
    const std::size_t bound = libdeflate_deflate_compress_bound(m_pWholeDeflater, size);
    // Left uninitialised: only the pages that the deflated data fills are touched.
    out.reset(new std::uint8_t[bound]);
    const std::size_t produced = libdeflate_deflate_compress(m_pWholeDeflater, buffer, size, out.get(), bound);
    if (produced == 0) ThrowError(CZipException::genericError);
    return produced;
}

void CDeflateCompressor::CompressWhole(const void* buffer, std::uint32_t size)
{
    // Falls back to pieces for a stored entry, or when bytes have already come through Compress
    // (held or streamed), or when the entry was already deflated whole.
    if (m_uMethod != 8 || m_uTotalIn > 0 || m_bStreamOpen || m_bWhole) {
        CZipCompressor::CompressWhole(buffer, size);
        return;
    }
    AddToHeaderCrc(buffer, size);
    std::unique_ptr<std::uint8_t[]> out;
    const std::size_t produced = DeflateWhole(buffer, size, out);
    WriteDeflated(out.get(), produced);
    // With m_bWhole set, FinishCompression only flushes and records the sizes.
    m_uTotalIn = size;
    m_bWhole = true;
}

bool CDeflateCompressor::DecompressWhole(void* buffer, std::uint32_t size)
{
    // Only one call can take all the data: it must be a deflated entry that has not been read, the
    // request must be exactly the declared size, and nothing may be sitting in zlib's input.
    if (m_uMethod != 8 || m_bDecompressionDone || size == 0 || m_uUncomprLeft != size || m_stream.avail_in != 0)
        return false;
    // Deflate never grows data by more than a few bytes a block: more packed
    // bytes than that are not held in memory here.
    const std::uint64_t packedSize = m_uComprLeft;
    // For example, a request of 1048576 bytes allows at most 1048576 + 65536 + 1024 = 1115136
    // packed bytes.
    if (packedSize == 0 || packedSize > static_cast<std::uint64_t>(size) + size / 16 + 1024) return false;
    std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[static_cast<std::size_t>(packedSize)]);
    try {
        // A read error is not passed on: the caller then opens the entry again and reads it with
        // Decompress.
        m_pStorage->Read(packed.get(), static_cast<std::uint32_t>(packedSize), false);
    } catch (const CZipException&) {
        return false;
    }
    if (m_pCryptograph) m_pCryptograph->Decode(packed.get(), static_cast<std::uint32_t>(packedSize));
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor) return false;
    std::size_t in = 0, out = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor.get(), packed.get(), static_cast<std::size_t>(packedSize), buffer, size, &in, &out);
    // Anything but the exact data with nothing after it is left to the
    // stream, which names the fault.
    if (result != LIBDEFLATE_SUCCESS || out != size || in != packedSize) return false;
    // The CRC covers the whole output at once. m_uComprLeft is cleared so that HasUnreadData
    // reports nothing left.
    m_uCrc32 = libdeflate_crc32(0, buffer, size);
    m_uComprLeft = 0;
    m_uUncomprLeft = 0;
    m_bDecompressionDone = true;
    return true;
}

bool CDeflateCompressor::HasUnreadData() const
{
    // For a stored entry, bytes read into the buffer but not yet copied out also count as unread.
    return m_uComprLeft > 0 || (m_uMethod == 0 && m_stream.avail_in > 0);
}

void CDeflateCompressor::InitCompression(int level, CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    // The base call allocates the buffer, and zlib's output is pointed straight into it. m_held
    // keeps its memory from the last entry; only its count is reset.
    CZipCompressor::InitCompression(level, header, cryptograph);
    m_uMethod = header->m_uMethod;
    InstallAllocator();
    m_stream.next_out = m_pBuffer.GetBuffer();
    m_stream.avail_out = m_pBuffer.GetSize();
    m_iLevel = level;
    m_uTotalIn = m_uTotalOut = 0;
    m_uHeld = 0;
    m_bWhole = false;
}

void CDeflateCompressor::StartStream()
{
    // Negative window bits give raw deflate with no zlib header or trailer, which is what zip
    // entries hold.
    CheckForError(deflateInit2(&m_stream, m_iLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
    m_bStreamOpen = true;
    if (m_options.m_iMaxChain > 0)
        CheckForError(deflateTune(&m_stream, m_options.m_iGoodLength, m_options.m_iMaxLazy, m_options.m_iNiceLength,
                                  m_options.m_iMaxChain));
}

void CDeflateCompressor::Compress(const void* buffer, std::uint32_t size)
{
    // Data after the whole of an entry is a mistake of the caller.
    if (m_bWhole) ThrowError(CZipException::genericError);
    AddToHeaderCrc(buffer, size);
    m_uTotalIn += size;
    // A piece that still fits within the limit is held. The first piece that does not fit opens
    // the stream, feeds the held bytes, then feeds this piece. For example, with a 1 MiB limit, a
    // 600 KiB piece is held; a second 600 KiB piece does not fit in the 424 KiB left, so both are
    // streamed. After that, every call goes straight to Feed.
    if (m_uMethod == 8 && !m_bStreamOpen) {
        // Held while the entry may still be deflated whole.
        if (size <= m_options.m_uWholeLimit - m_uHeld) {
            // The hold buffer only grows, and it is reused from entry to entry.
            if (m_uHeldCapacity < m_options.m_uWholeLimit) {
                m_held.reset(new std::uint8_t[m_options.m_uWholeLimit]);
                m_uHeldCapacity = m_options.m_uWholeLimit;
            }
            std::memcpy(m_held.get() + m_uHeld, buffer, size);
            m_uHeld += size;
            return;
        }
        StartStream();
        if (m_uHeld > 0) {
            Feed(m_held.get(), m_uHeld);
            m_uHeld = 0;
        }
    }
    Feed(buffer, size);
}

void CDeflateCompressor::Feed(const void* buffer, std::uint32_t size)
{
    // The stored path updates zlib's counters by hand, so FinishCompression reads total_in and
    // total_out in the same way for both methods.
    m_stream.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    m_stream.avail_in = size;
    while (m_stream.avail_in > 0) {
        // When the buffer is full it is written out and zlib's output starts again at the buffer's
        // beginning.
        if (m_stream.avail_out == 0) {
            FlushWriteBuffer();
            m_stream.next_out = m_pBuffer.GetBuffer();
            m_stream.avail_out = m_pBuffer.GetSize();
        }
        if (m_uMethod == 8) {
            uLong before = m_stream.total_out;
            CheckForError(deflate(&m_stream, Z_NO_FLUSH));
            // The bytes deflate added are taken from the growth of total_out, because zlib may
            // produce none for a given input.
            m_uComprLeft += m_stream.total_out - before;
        } else {
            std::uint32_t n = std::min(m_stream.avail_in, m_stream.avail_out);
            std::memcpy(m_stream.next_out, m_stream.next_in, n);
            m_stream.next_in += n;
            m_stream.avail_in -= n;
            m_stream.next_out += n;
            m_stream.avail_out -= n;
            m_stream.total_in += n;
            m_stream.total_out += n;
            m_uComprLeft += n;
        }
    }
}

void CDeflateCompressor::FinishCompression(bool afterException)
{
    m_stream.avail_in = 0;
    // Here the stream was never opened, so every byte of the entry is held; an empty entry is
    // deflated too.
    if (!afterException && m_uMethod == 8 && !m_bStreamOpen && !m_bWhole) {
        // Every byte of the entry is held: deflated whole.
        std::unique_ptr<std::uint8_t[]> out;
        const std::size_t produced = DeflateWhole(m_held.get(), m_uHeld, out);
        WriteDeflated(out.get(), produced);
        m_bWhole = true;
    }
    if (m_bWhole) {
        if (!afterException) {
            FlushWriteBuffer();
            m_pFile->m_uComprSize += static_cast<std::uint32_t>(m_uTotalOut);
            m_pFile->m_uUncomprSize = static_cast<std::uint32_t>(m_uTotalIn);
        }
    } else if (!afterException) {
        if (m_uMethod == 8) {
            int err;
            // Z_FINISH is repeated, flushing whenever the buffer fills, until deflate stops
            // returning Z_OK. Z_STREAM_END means the stream is complete.
            do {
                if (m_stream.avail_out == 0) {
                    FlushWriteBuffer();
                    m_stream.next_out = m_pBuffer.GetBuffer();
                    m_stream.avail_out = m_pBuffer.GetSize();
                }
                uLong before = m_stream.total_out;
                err = deflate(&m_stream, Z_FINISH);
                m_uComprLeft += m_stream.total_out - before;
            } while (err == Z_OK);
            if (err == Z_STREAM_END) err = Z_OK;
            CheckForError(err);
        }
        FlushWriteBuffer();
        if (m_bStreamOpen) {
            m_bStreamOpen = false;
            CheckForError(deflateEnd(&m_stream));
        }
        // For a stored entry these totals are the copied byte counts that Feed kept.
        m_pFile->m_uComprSize += static_cast<std::uint32_t>(m_stream.total_out);
        m_pFile->m_uUncomprSize = static_cast<std::uint32_t>(m_stream.total_in);
    }
    // After an exception zlib is not called when its memory is tracked: the list frees it.
    if (m_bStreamOpen && (!afterException || !m_options.m_bDetectLibMemoryLeaks)) deflateEnd(&m_stream);
    m_bStreamOpen = false;
    m_bWhole = false;
    m_uHeld = 0;
    EmptyPtrList();
    m_pBuffer.Release();
}

void CDeflateCompressor::InitDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    CZipCompressor::InitDecompression(header, cryptograph);
    m_uMethod = header->m_uMethod;
    // The inflater is made by the first Decompress: an entry inflated whole
    // (DecompressWhole) needs none.
    InstallAllocator();
    // Input starts empty, so DecompressWhole's check passes and the first Decompress reads from
    // storage.
    m_stream.avail_in = 0;
    m_stream.avail_out = 0;
}

std::uint32_t CDeflateCompressor::Decompress(void* buffer, std::uint32_t size)
{
    if (m_bDecompressionDone) return 0;
    // The buffer is no larger than the packed data. For example, 300 packed bytes get a 300-byte
    // buffer.
    if (!m_pBuffer.IsAllocated() && m_uComprLeft > 0) AllocateBuffer(m_uComprLeft);
    if (m_uMethod == 8 && !m_bStreamOpen) {
        CheckForError(inflateInit2(&m_stream, -MAX_WBITS));
        m_bStreamOpen = true;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The request is cut to the declared bytes still owed, so the caller's extra room is never
    // filled.
    auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, m_uUncomprLeft));
    std::uint32_t delivered = 0;
    // With nothing left to deliver, a deflate stream is still read to its end
    // (a byte of it would mean data beyond the declared size).
    bool drain = room == 0 && m_uMethod == 8;
    while (room > 0 || drain) {
        bool noInput = false;
        if (m_stream.avail_in == 0) {
            if (m_uComprLeft == 0) {
                noInput = true;
            } else {
                // Each refill reads at most one buffer's worth and decodes it in place before zlib
                // or the copy sees it.
                auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_pBuffer.GetSize(), m_uComprLeft));
                m_pStorage->Read(m_pBuffer.GetBuffer(), n, false);
                if (m_pCryptograph) m_pCryptograph->Decode(m_pBuffer.GetBuffer(), n);
                m_uComprLeft -= n;
                m_stream.next_in = m_pBuffer.GetBuffer();
                m_stream.avail_in = n;
            }
        }
        if (m_uMethod == 8) {
            std::uint8_t scratch;
            std::uint8_t* target = room ? out + delivered : &scratch;
            m_stream.next_out = target;
            m_stream.avail_out = room ? room : 1;
            std::uint32_t before = m_stream.avail_out;
            int err = inflate(&m_stream, Z_SYNC_FLUSH);
            // The bytes produced are taken from how much avail_out shrank; with room 0, this is
            // the one-byte scratch.
            std::uint32_t produced = before - m_stream.avail_out;
            if (room == 0 && produced > 0) ThrowError(CZipException::badZipFile);
            AddToRunningCrc(target, produced);
            delivered += produced;
            room -= produced;
            m_uUncomprLeft -= produced;
            if (err == Z_STREAM_END) {
                // After the stream's end, any later call returns 0 at once.
                m_bDecompressionDone = true;
                return delivered;
            }
            // No progress without more input: the data ends before the stream does.
            if (err == Z_BUF_ERROR && noInput) ThrowError(CZipException::badZipFile);
            CheckForError(err);
        } else {
            // Stored data shorter than its declared size is damaged.
            if (noInput) ThrowError(CZipException::badZipFile);
            std::uint32_t n = std::min(room, m_stream.avail_in);
            std::memcpy(out + delivered, m_stream.next_in, n);
            AddToRunningCrc(out + delivered, n);
            m_stream.next_in += n;
            m_stream.avail_in -= n;
            delivered += n;
            room -= n;
            m_uUncomprLeft -= n;
        }
    }
    if (delivered == 0 && size != 0 && m_options.m_bCheckLastBlock && m_uMethod == 8 && !m_bDecompressionDone)
        ThrowError(CZipException::badZipFile);
    return delivered;
}

void CDeflateCompressor::FinishDecompression(bool afterException)
{
    // After an exception zlib is not called when its memory is tracked: the list frees it.
    if (m_uMethod == 8 && m_bStreamOpen && (!afterException || !m_options.m_bDetectLibMemoryLeaks))
        inflateEnd(&m_stream);
    m_bStreamOpen = false;
    EmptyPtrList();
    m_pBuffer.Release();
}

}  // namespace BundlexLib
