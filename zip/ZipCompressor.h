// Stored and deflated entry data, CRC-32 and the byte counts of an entry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <zlib.h>

#include "ZipAutoBuffer.h"

struct libdeflate_compressor;

class CZipStorage;
class CZipFileHeader;
class CZipCryptograph;

class CZipCompressor {
public:
    class COptions {
    public:
        virtual ~COptions() = default;
        virtual int GetType() const = 0;
        virtual COptions* Clone() const = 0;
    };
    using COptionsMap = std::map<int, std::unique_ptr<COptions>>;

    explicit CZipCompressor(CZipStorage* storage) : m_pStorage(storage) {}
    CZipCompressor(const CZipCompressor&) = delete;
    CZipCompressor& operator=(const CZipCompressor&) = delete;
    virtual ~CZipCompressor() = default;

    virtual bool CanProcess(std::uint16_t method) = 0;
    virtual void InitCompression(int level, CZipFileHeader* header, CZipCryptograph* cryptograph);
    virtual void InitDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph);
    virtual void Compress(const void* buffer, std::uint32_t size) = 0;
    virtual std::uint32_t Decompress(void* buffer, std::uint32_t size) = 0;
    // The whole data of an entry at once, all of it in memory: the same as
    // Compress in pieces, done faster where the compressor can.
    virtual void CompressWhole(const void* buffer, std::uint32_t size);
    // Delivers the whole data of an entry, exactly `size` bytes, in one call
    // and returns true; false when this cannot be done in one piece (the
    // entry must then be opened again and read with Decompress, which tells
    // what is wrong with it). Its CRC is checked when the entry is closed.
    virtual bool DecompressWhole(void* buffer, std::uint32_t size)
    {
        (void)buffer;
        (void)size;
        return false;
    }
    virtual void FinishCompression(bool afterException) { (void)afterException; }
    virtual void FinishDecompression(bool afterException) { (void)afterException; }
    virtual const COptions* GetOptions() const { return nullptr; }
    virtual void UpdateOptions(const COptions& options) { (void)options; }
    virtual int ConvertInternalError(int error) const { return error; }

    // Method 0 or 8 gives the deflate compressor, any other null.
    static CZipCompressor* CreateForMethod(std::uint16_t method, CZipStorage* storage);
    void UpdateOptions(const COptionsMap& optionsMap);

    std::uint32_t GetCrc() const { return m_uCrc32; }
    // Declared uncompressed bytes not delivered yet (decompression).
    std::uint64_t GetUncomprLeft() const { return m_uUncomprLeft; }
    // The entry has compressed bytes that were never needed.
    virtual bool HasUnreadData() const { return m_uComprLeft > 0; }

protected:
    // The buffer at the size the options give (0x20000 bytes by default), or
    // at `atMost` bytes when fewer.
    void AllocateBuffer(std::uint64_t atMost = UINT64_MAX);
    void AddToHeaderCrc(const void* data, std::uint32_t size);
    void AddToRunningCrc(const void* data, std::uint32_t size);
    [[noreturn]] void ThrowError(int code, bool internal = false) const;
    void FlushWriteBuffer();

    CZipStorage* m_pStorage;
    CZipAutoBuffer m_pBuffer;
    CZipCryptograph* m_pCryptograph = nullptr;
    CZipFileHeader* m_pFile = nullptr;
    std::uint64_t m_uUncomprLeft = 0;
    std::uint64_t m_uComprLeft = 0;
    std::uint32_t m_uCrc32 = 0;
    bool m_bDecompressionDone = false;
};

namespace BundlexLib {

class CBaseLibCompressor : public CZipCompressor {
public:
    class COptions : public CZipCompressor::COptions {
    public:
        std::uint32_t m_iBufferSize = 0x20000;
        bool m_bDetectLibMemoryLeaks = true;
        bool m_bCheckLastBlock = true;
    };

    explicit CBaseLibCompressor(CZipStorage* storage) : CZipCompressor(storage) {}
    ~CBaseLibCompressor() override { EmptyPtrList(); }
    virtual bool IsCodeErrorOK(int code) const = 0;

protected:
    static void* _zipalloc(void* opaque, unsigned items, unsigned size);
    static void _zipfree(void* opaque, void* address);
    void EmptyPtrList();
    std::vector<void*> m_list;
};

class CDeflateCompressor : public CBaseLibCompressor {
public:
    class COptions : public CBaseLibCompressor::COptions {
    public:
        int GetType() const override { return 1; }
        CZipCompressor::COptions* Clone() const override { return new COptions(*this); }
        // An entry whose data comes in pieces is held until it passes
        // m_uWholeLimit bytes: an entry that ends within it is deflated whole
        // (as CompressWhole does), a larger one by one zlib stream from its
        // first byte. Either way the bytes depend on the data alone.
        std::uint32_t m_uWholeLimit = 1u << 20;
        // When m_iMaxChain > 0, zlib's search for matches is tuned so
        // (deflateTune) for the stream of an entry; 0 keeps the level's.
        int m_iGoodLength = 0;
        int m_iMaxLazy = 0;
        int m_iNiceLength = 0;
        int m_iMaxChain = 0;
    };

    explicit CDeflateCompressor(CZipStorage* storage);
    ~CDeflateCompressor() override;

    bool CanProcess(std::uint16_t method) override { return method == 0 || method == 8; }
    void InitCompression(int level, CZipFileHeader* header, CZipCryptograph* cryptograph) override;
    void InitDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph) override;
    void Compress(const void* buffer, std::uint32_t size) override;
    std::uint32_t Decompress(void* buffer, std::uint32_t size) override;
    // The whole data of an entry goes through libdeflate, which is faster
    // than zlib's stream.
    void CompressWhole(const void* buffer, std::uint32_t size) override;
    bool DecompressWhole(void* buffer, std::uint32_t size) override;
    void FinishCompression(bool afterException) override;
    void FinishDecompression(bool afterException) override;
    const CZipCompressor::COptions* GetOptions() const override { return &m_options; }
    void UpdateOptions(const CZipCompressor::COptions& options) override;
    int ConvertInternalError(int error) const override;
    bool IsCodeErrorOK(int code) const override { return code == Z_OK || code == Z_NEED_DICT; }
    bool HasUnreadData() const override;

    COptions m_options;

private:
    void CheckForError(int err) const
    {
        if (!IsCodeErrorOK(err)) ThrowError(err, true);
    }
    void InstallAllocator();
    // Opens the zlib stream of an entry at its level and search.
    void StartStream();
    // Gives bytes to the stream (or copies them, stored), writing out what it makes.
    void Feed(const void* buffer, std::uint32_t size);
    // Deflates a buffer in one piece through libdeflate into `out`; returns
    // the deflated size.
    std::size_t DeflateWhole(const void* buffer, std::size_t size, std::unique_ptr<std::uint8_t[]>& out);
    void WriteDeflated(const std::uint8_t* data, std::size_t size);

    z_stream m_stream{};
    int m_iLevel = -1;
    // The bytes of an entry held while it may be deflated whole (kept from
    // entry to entry).
    std::unique_ptr<std::uint8_t[]> m_held;
    std::uint32_t m_uHeldCapacity = 0;
    std::uint32_t m_uHeld = 0;
    // The libdeflate compressor of the entries deflated whole, made for the
    // first of them and kept for the next ones at its level: making one
    // (hundreds of kilobytes, on fresh pages) costs more than deflating a
    // small part, and a package is many small parts.
    libdeflate_compressor* m_pWholeDeflater = nullptr;
    int m_iWholeLevel = 0;
    std::uint64_t m_uTotalIn = 0;
    std::uint64_t m_uTotalOut = 0;
    bool m_bStreamOpen = false;
    bool m_bWhole = false;  // the entry was deflated in one piece
    std::uint16_t m_uMethod = 0;
};

}  // namespace BundlexLib
