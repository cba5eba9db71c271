// The byte layer under an archive: buffered writing, reading that must be
// whole, positions relative to the archive's start, and the volumes of
// split and spanned archives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZipAutoBuffer.h"
#include "ZipFile.h"

// The caller's answer when a volume must be inserted, created or replaced.
class CZipSegmCallback {
public:
    enum {
        scVolumeNeededForRead = 0,
        scVolumeNeededForWrite = 1,
        scFileNameDuplicated = 2,
        scCannotSetVolLabel = 3,
        scFileCreationFailure = 4,
        scFileNotFound = 5,
    };
    virtual ~CZipSegmCallback() = default;
    // False aborts the volume change. The callback may change m_szExternalFile.
    virtual bool Callback(std::uint64_t progress) = 0;

    // The volume's file name for the current change; the callback may replace it with another
    // path.
    u16string m_szExternalFile;
    // The volume number the change is about.
    std::uint32_t m_uVolumeNeeded = 0;
    // One of the sc codes above, naming which of the six situations the callback is being asked to
    // answer.
    int m_iCode = 0;
};

class CZipSplitNamesHandler {
public:
    // Single-bit values, so both can be combined in the flags argument of GetVolumeName.
    enum { flLast = 0x01, flExisting = 0x02 };
    virtual ~CZipSplitNamesHandler() = default;
    virtual void Initialize(const u16string& archivePath) { (void)archivePath; }
    virtual u16string GetVolumeName(const u16string& archivePath, std::uint32_t volume, int flags) const = 0;
    // The base version ignores the path and always returns 0; only handlers that override it
    // extract a number from a path.
    virtual std::uint32_t GetVolumeNumber(const u16string& path) const
    {
        (void)path;
        return 0;
    }
};

// archive.z01, archive.z02, ..., the last volume keeps the archive's name.
class CZipRegularSplitNamesHandler : public CZipSplitNamesHandler {
public:
    void Initialize(const u16string& archivePath) override;
    u16string GetVolumeName(const u16string& archivePath, std::uint32_t volume, int flags) const override;

private:
    // Starts as "zip" and is kept for naming volumes; Initialize receives the archive path it may
    // be taken from.
    u16string m_szExt = u"zip";
};

// archive.zip.001, archive.zip.002, ... (or archive.001 with flExisting).
class CZipBinSplitNamesHandler : public CZipSplitNamesHandler {
public:
    u16string GetVolumeName(const u16string& archivePath, std::uint32_t volume, int flags) const override;
    std::uint32_t GetVolumeNumber(const u16string& path) const override;
};

// The extension of the last path component (without the dot), and the path
// with it replaced.
u16string PathExtension(const u16string& path);
u16string ReplacePathExtension(const u16string& path, const u16string& ext);

class CZipStorage {
public:
    // Composite states carry the bits of their parents. For example, stateBinarySplit is
    // 0x40|0x20|0x10 = 0x70, so IsSegmented and IsSplit are both true for it, while stateSpan is
    // 0x90 and shares only the segmented bit with split states.
    enum State : int {
        stateOpened = 0x01,
        stateReadOnly = 0x02,
        stateAutoClose = 0x04,
        stateExisting = 0x08,
        stateSegmented = 0x10,
        stateSplit = 0x20 | stateSegmented,
        stateBinarySplit = 0x40 | stateSplit,
        stateSpan = 0x80 | stateSegmented,
    };
    // Open modes given by the archive.
    enum : int {
        zipCreate = 0x04,
        zipOpenReadOnly = 0x03,
        zipOpen = 0x01,
        zipCreateAppend = 0x0C,
        zipModeSplit = 0x100,
        zipModeBinSplit = 0x200,
        zipModeSpan = 0x400,
    };
    static constexpr std::uint32_t SignatureSegmented = 0x08074b50;

    CZipStorage();
    virtual ~CZipStorage();
    // Copying is disabled because the storage owns its buffer, names handler and size cache
    // through its members, and a copy would also hold the same raw file and callback pointers.
    CZipStorage(const CZipStorage&) = delete;
    CZipStorage& operator=(const CZipStorage&) = delete;

    void Open(CZipAbstractFile& file, int mode, bool autoClose);
    void Open(const u16string& path, int mode, std::uint64_t volumeSize);
    u16string Close(bool afterException);

    std::uint32_t Read(void* buffer, std::uint32_t size, bool atOnce);
    void Write(const void* buffer, std::uint32_t size, bool atOnce);
    void Flush();
    // Flushes the file itself (not only the buffer).
    void FlushFile();
    std::uint64_t GetPosition() const;
    void Seek(std::uint64_t offset);
    void SeekAcrossVolumes(std::int64_t offset, bool fromStart);
    std::int64_t FindSignatureFromEnd(const std::uint8_t signature[4], std::uint64_t maxDepth);
    std::uint64_t FreeOnVolume() const;
    void EnsureFree(std::uint64_t needed);
    void SwitchVolume(std::uint32_t volume);
    void SetVolumeMode(std::uint32_t lastVolume);
    void StartNextVolume(std::uint64_t needed);
    void EndSegmentedWrite();
    // Marked noreturn, so callers need no code or return value after calling it.
    [[noreturn]] void ThrowError(int code) const;

    bool IsOpen() const { return (m_iState & stateOpened) != 0; }
    bool IsReadOnly() const { return (m_iState & stateReadOnly) != 0; }
    bool IsExisting() const { return (m_iState & stateExisting) != 0; }
    bool IsSegmented() const { return (m_iState & stateSegmented) != 0; }
    // Tests the whole composite mask, not a single bit, so a spanned state (0x90 & 0x30 = 0x10) is
    // not reported as split, while a binary split (0x70 & 0x30 = 0x30) is.
    bool IsSplit() const { return (m_iState & stateSplit) == stateSplit; }
    bool IsBinarySplit() const { return (m_iState & stateBinarySplit) == stateBinarySplit; }
    bool IsSpanned() const { return (m_iState & stateSpan) == stateSpan; }
    // Existing segmented archives are being read or extended, while new segmented ones are being
    // created; both tests depend on the same stateExisting bit.
    bool IsExistingSegmented() const { return IsExisting() && IsSegmented(); }
    bool IsNewSegmented() const { return !IsExisting() && IsSegmented(); }
    // The storage closes the file with the archive, and it is already closed.
    bool IsClosed(bool file) const;

    u16string GetArchivePath() const;
    std::uint32_t GetCurrentVolume() const { return m_uCurrentVolume; }
    // The last volume number is kept in the 64-bit m_uSplitData and truncated to 32 bits here.
    std::uint32_t GetLastVolume() const { return static_cast<std::uint32_t>(m_uSplitData); }
    // Bytes already sent to the current volume's file, and waiting in the buffer.
    std::uint64_t GetBytesWritten() const { return m_uBytesWritten; }
    void SetBytesWritten(std::uint64_t n) { m_uBytesWritten = n; }
    std::uint32_t GetBytesInWriteBuffer() const { return m_uBytesInWriteBuffer; }
    CZipAutoBuffer& GetWriteBuffer() { return m_pWriteBuffer; }
    void SetBytesInWriteBuffer(std::uint32_t n) { m_uBytesInWriteBuffer = n; }

    CZipAbstractFile* m_pFile = nullptr;
    // Offset of the archive's start within the file; positions the storage reports are relative to
    // this start rather than to the file's first byte.
    std::uint64_t m_uBytesBeforeZip = 0;
    // Default capacity in bytes for m_pWriteBuffer (64 KiB).
    std::uint32_t m_iWriteBufferSize = 65536;
    // Default chunk size in bytes for the backward signature search (32 KiB).
    std::uint32_t m_iLocateBufferSize = 32768;
    // Two separate callbacks, one for spanned and one for split archives; the storage does not own
    // either pointer.
    CZipSegmCallback* m_pSpanChangeVolumeFunc = nullptr;
    CZipSegmCallback* m_pSplitChangeVolumeFunc = nullptr;

private:
    void WriteInternalBuffer(const std::uint8_t* data, std::uint32_t size);
    void FlushBuffer();
    std::uint32_t ReadFromFile(void* buffer, std::uint32_t size);
    u16string ChangeVolumeName(std::uint32_t volume, bool reading);
    bool CallCallback(std::uint64_t progress, int code, const u16string& fileName);
    void OpenFile(const u16string& path, unsigned flags);
    void CreateNamesHandler();
    std::int64_t FindInFile(const std::uint8_t signature[4], std::uint64_t maxDepth);
    std::uint64_t VolumeStart(std::uint32_t volume) const;

    // Holds the last volume number that GetLastVolume reads back.
    std::uint64_t m_uSplitData = 0;
    std::uint32_t m_uBytesInWriteBuffer = 0;
    std::uint64_t m_uCurrentVolSize = 0;
    CZipAutoBuffer m_pWriteBuffer;
    std::uint64_t m_uBytesWritten = 0;
    std::uint32_t m_uCurrentVolume = 0xFFFF;
    CZipSegmCallback* m_pChangeVolumeFunc = nullptr;
    int m_iState = 0;
    u16string m_szArchiveName;
    CZipFile m_internalfile;
    // Owned, so it is destroyed with the storage; it can hold either of the two handler classes
    // declared above.
    std::unique_ptr<CZipSplitNamesHandler> m_pSplitNames;
    // Stays null until a vector is created; holds 64-bit sizes and is released together with the
    // storage.
    std::unique_ptr<std::vector<std::uint64_t>> m_pCachedSizes;
};
