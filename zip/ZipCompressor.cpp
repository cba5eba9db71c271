#include "ZipCompressor.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <libdeflate.h>

#include "ZipCryptograph.h"
#include "ZipException.h"
#include "ZipFileHeader.h"
#include "ZipStorage.h"
#include "celvo/bulk.h"

CZipCompressor* CZipCompressor::CreateForMethod(std::uint16_t method, CZipStorage* storage)
{
    if (method == 0 || method == 8) return new BundlexLib::CDeflateCompressor(storage);
    return nullptr;
}

void CZipCompressor::UpdateOptions(const COptionsMap& optionsMap)
{
    const COptions* own = GetOptions();
    if (!own) return;
    auto it = optionsMap.find(own->GetType());
    if (it != optionsMap.end() && it->second) UpdateOptions(*it->second);
}

void CZipCompressor::AllocateBuffer()
{
    std::uint32_t size = 0x20000;
    if (const auto* o = dynamic_cast<const BundlexLib::CBaseLibCompressor::COptions*>(GetOptions()))
        if (o->m_iBufferSize) size = o->m_iBufferSize;
    m_pBuffer.Allocate(size);
}

void CZipCompressor::AddToHeaderCrc(const void* data, std::uint32_t size)
{
    m_pFile->m_uCrc32 = libdeflate_crc32(m_pFile->m_uCrc32, data, size);
}

void CZipCompressor::AddToRunningCrc(const void* data, std::uint32_t size)
{
    m_uCrc32 = libdeflate_crc32(m_uCrc32, data, size);
}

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
    if (internal) code = ConvertInternalError(code);
    CZipException::Throw(code, m_pStorage && m_pStorage->IsOpen() ? m_pStorage->GetArchivePath() : u16string());
}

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
    AllocateBuffer();
    m_pFile = header;
    m_pCryptograph = cryptograph;
    std::uint32_t enc = header->GetEncryptedInfoSize();
    m_uComprLeft = header->m_uComprSize > enc ? header->m_uComprSize - enc : 0;
    m_uUncomprLeft = header->m_uUncomprSize;
    m_uCrc32 = 0;
    m_bDecompressionDone = false;
}

void CZipCompressor::FlushWriteBuffer()
{
    auto used = static_cast<std::uint32_t>(m_uComprLeft);
    if (used == 0) return;
    if (m_pCryptograph) m_pCryptograph->Encode(m_pBuffer.GetBuffer(), used);
    m_pStorage->Write(m_pBuffer.GetBuffer(), used, false);
    m_uComprLeft = 0;
}

namespace BundlexLib {

// zlib's memory goes through a list so that an aborted entry leaves nothing behind.
void* CBaseLibCompressor::_zipalloc(void* opaque, unsigned items, unsigned size)
{
    void* p = std::calloc(items, size);
    if (p && opaque) static_cast<std::vector<void*>*>(opaque)->push_back(p);
    return p;
}

void CBaseLibCompressor::_zipfree(void* opaque, void* address)
{
    if (opaque) {
        auto* list = static_cast<std::vector<void*>*>(opaque);
        auto it = std::find(list->begin(), list->end(), address);
        if (it != list->end()) list->erase(it);
    }
    std::free(address);
}

void CBaseLibCompressor::EmptyPtrList()
{
    for (void* p : m_list) std::free(p);
    m_list.clear();
}

namespace {

constexpr std::size_t kWindow = 32768;

// How zlib deflates the streams of an entry.
struct DeflateSettings {
    int level = 6;
    int good = 0, lazy = 0, nice = 0, chain = 0;  // deflateTune when chain > 0
};

// Opens a raw deflate stream (or resets one open already) with the settings.
int startStream(z_stream& s, bool& open, const DeflateSettings& d) noexcept
{
    int err;
    if (open) {
        err = deflateReset(&s);
    } else {
        s = z_stream{};
        err = deflateInit2(&s, d.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        open = err == Z_OK;
    }
    // (A reset takes the level's search again.)
    if (err == Z_OK && d.chain > 0) err = deflateTune(&s, d.good, d.lazy, d.nice, d.chain);
    return err;
}

// A libdeflate compressor at a zlib level (its levels 1 to 9 are zlib's);
// null when there is no memory for one.
using WholeDeflater = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;
WholeDeflater wholeDeflater(int level)
{
    return WholeDeflater(libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
}

}  // namespace

// The pieces of an entry deflated side by side. The caller's data is copied
// into the piece being filled; a full piece goes to the worker threads,
// which deflate the pieces in the order they came, each primed with the
// 32 KiB before it and ended with a flush to a byte boundary (the last one
// with the end of the stream), so that the pieces written one after the
// other make one deflate stream. The pieces take their places in a ring:
// a piece is written out (on the caller's thread, in order) before its
// place is filled again, so at most the ring's size of pieces is held.
class CDeflateCompressor::CPieces {
public:
    // Takes each piece deflated, in order.
    using Sink = std::function<void(const std::uint8_t*, std::size_t)>;
    // Throws for a zlib error code.
    using Fail = std::function<void(int)>;

    CPieces(const DeflateSettings& settings, unsigned threads, std::size_t pieceSize, Sink sink, Fail fail)
        : m_settings(settings), m_threads(threads), m_pieceSize(pieceSize), m_sink(std::move(sink)),
          m_fail(std::move(fail)), m_ring(std::max<std::size_t>(2, threads + 2))
    {
    }

    ~CPieces()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_workers) t.join();
        if (m_ownOpen) deflateEnd(&m_ownStream);
        for (Slot& s : m_ring)
            if (s.in) celvo::bulkFree(s.in, kWindow + m_pieceSize);
    }
    CPieces(const CPieces&) = delete;
    CPieces& operator=(const CPieces&) = delete;

    void Add(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            Slot& s = Filling();
            const std::size_t n = std::min(size, m_pieceSize - s.size);
            std::memcpy(s.in + kWindow + s.size, data, n);
            s.size += n;
            data += n;
            size -= n;
            m_totalIn += n;
            if (s.size == m_pieceSize) Submit(false);
        }
    }

    // Ends the stream with the piece being filled (perhaps empty) and writes
    // every piece out. An entry of one piece is deflated whole.
    void Finish()
    {
        Slot& s = Filling();
        if (m_next == 0) {
            WholeEntry(s);
        } else {
            Submit(true);
        }
        while (m_written < m_next) WriteOut();
    }

    std::uint32_t Crc() const { return m_crc; }
    std::uint64_t TotalIn() const { return m_totalIn; }

private:
    struct Slot {
        std::uint8_t* in = nullptr;  // kWindow bytes for the dictionary, then the piece
        std::size_t dictionary = 0;  // bytes of dictionary, ending where the piece starts
        std::size_t size = 0;
        bool last = false;
        bool filling = false;
        std::unique_ptr<std::uint8_t[]> out;
        std::size_t capacity = 0;
        std::size_t produced = 0;
        std::uint32_t crc = 0;
        int error = Z_OK;
        bool done = false;
    };

    Slot& At(std::uint64_t piece) { return m_ring[static_cast<std::size_t>(piece % m_ring.size())]; }

    // The place of the next piece, emptied for it: the piece that had it
    // is written out first.
    Slot& Filling()
    {
        Slot& s = At(m_next);
        if (s.filling) return s;
        while (m_written + m_ring.size() <= m_next) WriteOut();
        if (!s.in) s.in = static_cast<std::uint8_t*>(celvo::bulkAllocate(kWindow + m_pieceSize));
        s.size = 0;
        s.last = false;
        s.done = false;
        s.error = Z_OK;
        s.produced = 0;
        // The dictionary: the end of the piece before, whose place is not
        // taken again before this piece is written out.
        s.dictionary = 0;
        if (m_next > 0) {
            const Slot& before = At(m_next - 1);
            s.dictionary = std::min(kWindow, before.size);
            std::memcpy(s.in + kWindow - s.dictionary, before.in + kWindow + before.size - s.dictionary, s.dictionary);
        }
        s.filling = true;
        return s;
    }

    void Submit(bool last)
    {
        Slot& s = At(m_next);
        s.last = last;
        s.filling = false;
        ++m_next;
        if (m_workers.empty() && !m_noThreads) StartWorkers();
        if (m_workers.empty()) {
            DeflateSlot(s, m_ownStream, m_ownOpen);
            s.done = true;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(&s);
        }
        m_work.notify_one();
        // What is done already goes out now.
        while (m_written < m_next && Done(At(m_written))) WriteOut();
    }

    void StartWorkers()
    {
        try {
            for (unsigned i = 0; i < m_threads; ++i) m_workers.emplace_back([this] { Work(); });
        } catch (...) {
            // With no thread to be had, the pieces are deflated here.
            if (m_workers.empty()) m_noThreads = true;
        }
    }

    bool Done(const Slot& s)
    {
        if (m_workers.empty()) return s.done;
        std::lock_guard<std::mutex> lock(m_mutex);
        return s.done;
    }

    // Writes out the oldest piece not written yet, once it is deflated.
    void WriteOut()
    {
        Slot& s = At(m_written);
        if (!m_workers.empty()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait(lock, [&] { return s.done; });
        }
        if (s.error != Z_OK) m_fail(s.error);
        m_crc = static_cast<std::uint32_t>(crc32_combine(m_crc, s.crc, static_cast<z_off_t>(s.size)));
        m_sink(s.out.get(), s.produced);
        ++m_written;
    }

    void Work()
    {
        z_stream stream{};
        bool open = false;
        for (;;) {
            Slot* s;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_stop) break;
                s = m_queue.front();
                m_queue.pop_front();
            }
            DeflateSlot(*s, stream, open);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                s->done = true;
            }
            m_done.notify_all();
        }
        if (open) deflateEnd(&stream);
    }

    void DeflateSlot(Slot& s, z_stream& stream, bool& open) noexcept
    {
        const std::uint8_t* data = s.in + kWindow;
        s.crc = libdeflate_crc32(0, data, s.size);
        s.error = startStream(stream, open, m_settings);
        if (s.error == Z_OK && s.dictionary)
            s.error = deflateSetDictionary(&stream, s.in + kWindow - s.dictionary, static_cast<uInt>(s.dictionary));
        if (s.error != Z_OK) return;
        // Room for the piece deflated: the bound of its stream and the flush.
        const std::size_t bound = deflateBound(&stream, static_cast<uLong>(s.size)) + 64;
        if (s.capacity < bound && !Grow(s, bound)) return;
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(s.size);
        for (;;) {
            stream.next_out = s.out.get() + s.produced;
            stream.avail_out = static_cast<uInt>(s.capacity - s.produced);
            const int err = deflate(&stream, s.last ? Z_FINISH : Z_SYNC_FLUSH);
            s.produced = s.capacity - stream.avail_out;
            if (s.last ? err == Z_STREAM_END : (err == Z_OK && stream.avail_out > 0)) return;
            if (err != Z_OK && err != Z_BUF_ERROR) {
                s.error = err;
                return;
            }
            if (stream.avail_out > 0) {
                s.error = Z_BUF_ERROR;  // no progress with room left
                return;
            }
            if (!Grow(s, s.capacity * 2)) return;
        }
    }

    static bool Grow(Slot& s, std::size_t capacity) noexcept
    {
        std::unique_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[capacity]);
        if (!out) {
            s.error = Z_MEM_ERROR;
            return false;
        }
        if (s.produced) std::memcpy(out.get(), s.out.get(), s.produced);
        s.out = std::move(out);
        s.capacity = capacity;
        return true;
    }

    // The only piece of an entry: deflated whole by libdeflate.
    void WholeEntry(Slot& s)
    {
        s.filling = false;
        s.last = true;
        ++m_next;
        const std::uint8_t* data = s.in + kWindow;
        s.crc = libdeflate_crc32(0, data, s.size);
        const WholeDeflater compressor = wholeDeflater(m_settings.level);
        if (!compressor) m_fail(Z_MEM_ERROR);
        const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), s.size);
        if (s.capacity < bound && !Grow(s, bound)) m_fail(s.error);
        s.produced = libdeflate_deflate_compress(compressor.get(), data, s.size, s.out.get(), s.capacity);
        if (s.produced == 0) m_fail(Z_BUF_ERROR);
        s.done = true;
    }

    const DeflateSettings m_settings;
    const unsigned m_threads;
    const std::size_t m_pieceSize;
    Sink m_sink;
    Fail m_fail;
    std::vector<Slot> m_ring;
    std::uint64_t m_next = 0;     // the piece being filled (or next to be)
    std::uint64_t m_written = 0;  // the pieces written out
    std::uint32_t m_crc = 0;
    std::uint64_t m_totalIn = 0;
    // The workers, and what they share (under the mutex).
    std::vector<std::thread> m_workers;
    bool m_noThreads = false;
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<Slot*> m_queue;
    bool m_stop = false;
    // The stream of this thread, when no worker can be had.
    z_stream m_ownStream{};
    bool m_ownOpen = false;
};

CDeflateCompressor::CDeflateCompressor(CZipStorage* storage) : CBaseLibCompressor(storage) {}

CDeflateCompressor::~CDeflateCompressor() = default;

void CDeflateCompressor::UpdateOptions(const CZipCompressor::COptions& options)
{
    if (const auto* o = dynamic_cast<const CBaseLibCompressor::COptions*>(&options)) {
        m_options.m_iBufferSize = o->m_iBufferSize;
        m_options.m_bDetectLibMemoryLeaks = o->m_bDetectLibMemoryLeaks;
        m_options.m_bCheckLastBlock = o->m_bCheckLastBlock;
    }
    if (const auto* o = dynamic_cast<const COptions*>(&options)) {
        m_options.m_iThreads = std::min(o->m_iThreads, 256u);
        m_options.m_uChunkSize = std::min(std::max<std::uint32_t>(o->m_uChunkSize, 64u * 1024u), 64u << 20);
        m_options.m_iGoodLength = o->m_iGoodLength;
        m_options.m_iMaxLazy = o->m_iMaxLazy;
        m_options.m_iNiceLength = o->m_iNiceLength;
        m_options.m_iMaxChain = o->m_iMaxChain;
    }
}

int CDeflateCompressor::ConvertInternalError(int error) const
{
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
    m_stream = z_stream{};
    m_stream.zalloc = &_zipalloc;
    m_stream.zfree = &_zipfree;
    m_stream.opaque = m_options.m_bDetectLibMemoryLeaks ? &m_list : nullptr;
}

void CDeflateCompressor::WriteDeflated(const std::uint8_t* data, std::size_t size)
{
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
    const WholeDeflater compressor = wholeDeflater(level);
    if (!compressor) throw std::bad_alloc();
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), size);
    // Left uninitialised: only the pages that the deflated data fills are touched.
    out.reset(new std::uint8_t[bound]);
    const std::size_t produced = libdeflate_deflate_compress(compressor.get(), buffer, size, out.get(), bound);
    if (produced == 0) ThrowError(CZipException::genericError);
    return produced;
}

void CDeflateCompressor::CompressWhole(const void* buffer, std::uint32_t size)
{
    const bool started = m_uTotalIn > 0 || m_stream.total_in > 0 || m_bWhole;
    if (m_uMethod != 8 || started || (Parallel() && size >= 2ull * m_options.m_uChunkSize)) {
        CZipCompressor::CompressWhole(buffer, size);
        return;
    }
    AddToHeaderCrc(buffer, size);
    std::unique_ptr<std::uint8_t[]> out;
    const std::size_t produced = DeflateWhole(buffer, size, out);
    WriteDeflated(out.get(), produced);
    m_uTotalIn = size;
    m_bWhole = true;
}

bool CDeflateCompressor::DecompressWhole(void* buffer, std::uint32_t size)
{
    if (m_uMethod != 8 || m_bDecompressionDone || size == 0 || m_uUncomprLeft != size || m_stream.avail_in != 0)
        return false;
    // Deflate never grows data by more than a few bytes a block: more packed
    // bytes than that are not held in memory here.
    const std::uint64_t packedSize = m_uComprLeft;
    if (packedSize == 0 || packedSize > static_cast<std::uint64_t>(size) + size / 16 + 1024) return false;
    std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[static_cast<std::size_t>(packedSize)]);
    try {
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
    m_uCrc32 = libdeflate_crc32(0, buffer, size);
    m_uComprLeft = 0;
    m_uUncomprLeft = 0;
    m_bDecompressionDone = true;
    return true;
}

bool CDeflateCompressor::HasUnreadData() const
{
    return m_uComprLeft > 0 || (m_uMethod == 0 && m_stream.avail_in > 0);
}

void CDeflateCompressor::InitCompression(int level, CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    CZipCompressor::InitCompression(level, header, cryptograph);
    m_uMethod = header->m_uMethod;
    InstallAllocator();
    m_stream.next_out = m_pBuffer.GetBuffer();
    m_stream.avail_out = m_pBuffer.GetSize();
    m_iLevel = level;
    m_pieces.reset();
    m_uTotalIn = m_uTotalOut = 0;
    m_bWhole = false;
    DeflateSettings settings;
    settings.level = level;
    if (m_options.m_iMaxChain > 0) {
        settings.good = m_options.m_iGoodLength;
        settings.lazy = m_options.m_iMaxLazy;
        settings.nice = m_options.m_iNiceLength;
        settings.chain = m_options.m_iMaxChain;
    }
    if (Parallel()) {
        settings.level = level < 1 || level > 9 ? 6 : level;
        m_pieces = std::make_unique<CPieces>(settings, m_options.m_iThreads, m_options.m_uChunkSize,
                                             [this](const std::uint8_t* data, std::size_t size) {
                                                 WriteDeflated(data, size);
                                             },
                                             [this](int err) { ThrowError(err, true); });
    } else if (m_uMethod == 8) {
        int err = deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        CheckForError(err);
        m_bStreamOpen = true;
        if (settings.chain > 0) CheckForError(deflateTune(&m_stream, settings.good, settings.lazy, settings.nice, settings.chain));
    }
}

void CDeflateCompressor::Compress(const void* buffer, std::uint32_t size)
{
    if (m_pieces) {
        m_pieces->Add(static_cast<const std::uint8_t*>(buffer), size);
        m_uTotalIn += size;
        return;
    }
    AddToHeaderCrc(buffer, size);
    m_stream.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    m_stream.avail_in = size;
    while (m_stream.avail_in > 0) {
        if (m_stream.avail_out == 0) {
            FlushWriteBuffer();
            m_stream.next_out = m_pBuffer.GetBuffer();
            m_stream.avail_out = m_pBuffer.GetSize();
        }
        if (m_uMethod == 8) {
            uLong before = m_stream.total_out;
            CheckForError(deflate(&m_stream, Z_NO_FLUSH));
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
    if (m_bWhole) {
        if (!afterException) {
            FlushWriteBuffer();
            m_pFile->m_uComprSize += static_cast<std::uint32_t>(m_uTotalOut);
            m_pFile->m_uUncomprSize = static_cast<std::uint32_t>(m_uTotalIn);
        }
        // The stream opened for the entry was never fed.
        if (m_bStreamOpen && (!afterException || !m_options.m_bDetectLibMemoryLeaks)) deflateEnd(&m_stream);
        m_bStreamOpen = false;
        m_bWhole = false;
        m_pieces.reset();
        EmptyPtrList();
        m_pBuffer.Release();
        return;
    }
    if (m_pieces) {
        // The workers stop (and the pieces go) whatever happens here.
        std::unique_ptr<CPieces> pieces = std::move(m_pieces);
        if (!afterException) {
            pieces->Finish();
            FlushWriteBuffer();
            m_pFile->m_uCrc32 = pieces->Crc();
            m_pFile->m_uComprSize += static_cast<std::uint32_t>(m_uTotalOut);
            m_pFile->m_uUncomprSize = static_cast<std::uint32_t>(m_uTotalIn);
        }
        pieces.reset();
        EmptyPtrList();
        m_pBuffer.Release();
        return;
    }
    if (!afterException) {
        if (m_uMethod == 8) {
            int err;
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
        if (m_uMethod == 8) {
            m_bStreamOpen = false;
            CheckForError(deflateEnd(&m_stream));
        }
        m_pFile->m_uComprSize += static_cast<std::uint32_t>(m_stream.total_out);
        m_pFile->m_uUncomprSize = static_cast<std::uint32_t>(m_stream.total_in);
    }
    if (afterException && m_bStreamOpen && m_uMethod == 8 && !m_options.m_bDetectLibMemoryLeaks)
        deflateEnd(&m_stream);
    m_bStreamOpen = false;
    EmptyPtrList();
    m_pBuffer.Release();
}

void CDeflateCompressor::InitDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    CZipCompressor::InitDecompression(header, cryptograph);
    m_uMethod = header->m_uMethod;
    InstallAllocator();
    if (m_uMethod == 8) {
        CheckForError(inflateInit2(&m_stream, -MAX_WBITS));
        m_bStreamOpen = true;
    }
    m_stream.avail_in = 0;
    m_stream.avail_out = 0;
}

std::uint32_t CDeflateCompressor::Decompress(void* buffer, std::uint32_t size)
{
    if (m_bDecompressionDone) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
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
            std::uint32_t produced = before - m_stream.avail_out;
            if (room == 0 && produced > 0) ThrowError(CZipException::badZipFile);
            AddToRunningCrc(target, produced);
            delivered += produced;
            room -= produced;
            m_uUncomprLeft -= produced;
            if (err == Z_STREAM_END) {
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
