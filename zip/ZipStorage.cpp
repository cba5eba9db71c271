/*
 * Carries the archive's bytes over one file or a sequence of volumes: regular split (z01, z02 and
 * so on, the last under the archive's own extension), binary split (001, 002 and so on) and
 * spanning (one name on successive media). Writes go through a buffer; when segmented, Write and
 * EnsureFree check the room left and call StartNextVolume to close the volume and open the next,
 * named by the names handler and the change-volume callback. Reads and seeks call SwitchVolume,
 * and binary split maps archive offsets through cached volume sizes. Open comes first; Close
 * flushes and has EndSegmentedWrite name the final volume.
 */
#include "ZipStorage.h"

#include <algorithm>
#include <cstring>

#include "ZipException.h"
#include "ZipHost.h"

// ------------------------------------------------------------- volume names

u16string PathExtension(const u16string& path)
{
    // The dot counts only after the last separator of either kind: "dir.v/file" has no extension,
    // "a/b.zip" gives "zip".
    std::size_t sep = path.find_last_of(u"\\/");
    std::size_t dot = path.rfind(u'.');
    if (dot == u16string::npos || (sep != u16string::npos && dot < sep)) return u16string();
    return path.substr(dot + 1);
}

// Drops the extension found the same way as PathExtension and appends ext, or nothing when ext is
// empty: ("a/b.zip", "z01") gives "a/b.z01", ("a/b.zip", "") gives "a/b".
u16string ReplacePathExtension(const u16string& path, const u16string& ext)
{
    std::size_t sep = path.find_last_of(u"\\/");
    std::size_t dot = path.rfind(u'.');
    u16string base = path;
    if (dot != u16string::npos && (sep == u16string::npos || dot > sep)) base = path.substr(0, dot);
    return ext.empty() ? base : base + u"." + ext;
}

void CZipRegularSplitNamesHandler::Initialize(const u16string& archivePath)
{
    // Remembers the archive's own extension, which the last volume keeps.
    m_szExt = PathExtension(archivePath);
}

u16string CZipRegularSplitNamesHandler::GetVolumeName(const u16string& archivePath, std::uint32_t volume,
                                                      int flags) const
{
    u16string ext;
    // Other volumes take z plus a number, two digits below 100: volume 7 gives "z07", volume 123
    // gives "z123".
    if (flags & flLast) ext = m_szExt;
    else WideFormat(ext, volume < 100 ? "z%.2u" : "z%u", volume);
    return ReplacePathExtension(archivePath, ext);
}

// Numbers have at least three digits. A new archive appends the number to the full path ("a.zip"
// and 5 give "a.zip.005"); an existing one was opened through a volume such as "a.zip.003", so its
// number is replaced instead, giving "a.zip.005".
u16string CZipBinSplitNamesHandler::GetVolumeName(const u16string& archivePath, std::uint32_t volume,
                                                  int flags) const
{
    u16string number;
    WideFormat(number, volume < 1000 ? "%.3u" : "%u", volume);
    if (flags & flExisting) return ReplacePathExtension(archivePath, number);
    return archivePath + u"." + number;
}

// Returns 0 unless the extension is 3 to 19 decimal digits with a value from 1 to 0xFFFFFFFF; 19
// digits cannot overflow the 64-bit accumulator. Example: "a.zip.003" gives 3.
std::uint32_t CZipBinSplitNamesHandler::GetVolumeNumber(const u16string& path) const
{
    u16string ext = PathExtension(path);
    if (ext.size() < 3 || ext.size() > 19) return 0;
    std::uint64_t value = 0;
    for (char16_t c : ext) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (value < 1 || value > 0xFFFFFFFFull) return 0;
    return static_cast<std::uint32_t>(value & 0xFFFF);
}

// ------------------------------------------------------------------ storage

CZipStorage::CZipStorage() = default;

CZipStorage::~CZipStorage()
{
    // Close errors are swallowed because a destructor must not throw.
    try {
        m_internalfile.Close();
    } catch (...) {
    }
}

void CZipStorage::ThrowError(int code) const
{
    CZipException::Throw(code, m_pFile ? m_pFile->GetFilePath() : u16string());
}

// With file false, reports whether the storage is not open; with true, whether a file the storage
// closes itself is closed or absent.
bool CZipStorage::IsClosed(bool file) const
{
    if (!file) return !IsOpen();
    return (m_iState & stateAutoClose) && (!m_pFile || m_pFile->IsClosed());
}

u16string CZipStorage::GetArchivePath() const
{
    if (!m_szArchiveName.empty()) return m_szArchiveName;
    return m_pFile ? m_pFile->GetFilePath() : u16string();
}

// Adopts a caller's file as a single, unsegmented archive; autoClose lets Close close that file
// too. The low two bits of mode tell a read-only open apart.
void CZipStorage::Open(CZipAbstractFile& file, int mode, bool autoClose)
{
    // An archive only read needs no buffer of what is written (the first
    // write makes it when it is needed).
    if (!(mode & zipCreate) && (mode & 3) == zipOpenReadOnly) m_pWriteBuffer.Release();
    else m_pWriteBuffer.Allocate(m_iWriteBufferSize);
    m_uBytesInWriteBuffer = 0;
    m_uBytesWritten = 0;
    m_iState = stateOpened | (autoClose ? stateAutoClose : 0);
    m_pFile = &file;
    m_szArchiveName.clear();
    m_uCurrentVolume = 0;
    m_uSplitData = 0;
    // Existing archives are read from the start, append continues at the end, and any other create
    // empties the file first.
    if (!(mode & zipCreate)) {
        m_iState |= stateExisting;
        if ((mode & 3) == zipOpenReadOnly) m_iState |= stateReadOnly;
        m_pFile->SeekToBegin();
    } else if (mode == zipCreateAppend) {
        m_pFile->SeekToEnd();
    } else {
        m_pFile->SetLength(0);
        m_pFile->SeekToBegin();
    }
}

void CZipStorage::OpenFile(const u16string& path, unsigned flags)
{
    m_internalfile.Open(path, flags, true);
    m_pFile = &m_internalfile;
}

void CZipStorage::CreateNamesHandler()
{
    if (IsBinarySplit()) m_pSplitNames = std::make_unique<CZipBinSplitNamesHandler>();
    else m_pSplitNames = std::make_unique<CZipRegularSplitNamesHandler>();
    m_pSplitNames->Initialize(m_szArchiveName);
}

void CZipStorage::Open(const u16string& path, int mode, std::uint64_t volumeSize)
{
    // 0xFFFF marks that no volume is open yet; StartNextVolume turns it into volume 0.
    m_uCurrentVolume = 0xFFFF;
    if (!(mode & zipCreate) && (mode & 3) == zipOpenReadOnly) m_pWriteBuffer.Release();
    else m_pWriteBuffer.Allocate(m_iWriteBufferSize);
    m_uBytesInWriteBuffer = 0;
    m_uBytesWritten = 0;
    m_iState = stateOpened | stateAutoClose;
    m_szArchiveName = path;
    m_pChangeVolumeFunc = nullptr;
    m_pFile = &m_internalfile;
    // Any throw below closes what was opened and resets the state through Close(true) before
    // rethrowing.
    try {
        if (mode & zipCreate) {
            if (!(mode & (zipModeSplit | zipModeBinSplit | zipModeSpan))) {
                unsigned flags = CZipFile::modeReadWrite | CZipFile::shareDenyWrite;
                // Append keeps the existing contents; other creates truncate.
                flags |= (mode & 0x0F) == zipCreateAppend ? CZipFile::modeNoTruncate : CZipFile::modeCreate;
                OpenFile(path, flags);
                m_uCurrentVolume = 0;
                if ((mode & 0x0F) == zipCreateAppend) m_pFile->SeekToEnd();
                return;
            }
            if (mode & zipModeSpan) {
                if (!m_pSpanChangeVolumeFunc) ThrowError(CZipException::noCallback);
                if (!ZipHost::IsRemovableDrive(path)) ThrowError(CZipException::nonRemovable);
                m_iState |= stateSpan;
                m_pChangeVolumeFunc = m_pSpanChangeVolumeFunc;
            } else {
                // While writing a split archive m_uSplitData holds the volume size;
                // EndSegmentedWrite and SetVolumeMode later store the last volume index there
                // instead.
                if (volumeSize == 0) ThrowError(CZipException::noVolumeSize);
                m_uSplitData = volumeSize;
                if (mode & zipModeBinSplit) {
                    m_iState |= stateBinarySplit;
                    // Binary split records each finished volume's length so offsets can later be
                    // mapped across volumes.
                    m_pCachedSizes = std::make_unique<std::vector<std::uint64_t>>();
                } else {
                    m_iState |= stateSplit;
                }
                CreateNamesHandler();
                m_pChangeVolumeFunc = m_pSplitChangeVolumeFunc;
            }
            // Opens the first volume with room for the four-byte marker, written with atOnce so it
            // is not divided.
            StartNextVolume(4);
            std::uint8_t sig[4] = {0x50, 0x4B, 0x07, 0x08};
            Write(sig, 4, true);
            return;
        }
        m_iState |= stateExisting;
        bool readOnly = (mode & 3) == zipOpenReadOnly;
        if (readOnly) m_iState |= stateReadOnly;
        OpenFile(path, CZipFile::modeNoTruncate | CZipFile::shareDenyNone |
                           (readOnly ? CZipFile::modeRead : CZipFile::modeReadWrite));
        m_uCurrentVolume = 0;
        if (mode & zipModeSpan) {
            m_iState |= stateSpan;
            m_pChangeVolumeFunc = m_pSpanChangeVolumeFunc;
        } else if (mode & zipModeBinSplit) {
            m_iState |= stateBinarySplit;
            CreateNamesHandler();
            // The opened path must itself be a numbered volume; its number is taken as the count
            // of volumes, the opened one being the last.
            std::uint32_t number = m_pSplitNames->GetVolumeNumber(path);
            if (number == 0) ThrowError(CZipException::badZipFile);
            m_uCurrentVolume = number - 1;
            // A volume numbered 001 alone is a plain single file, so segmentation and the names
            // handler are dropped.
            if (number == 1) {
                m_pSplitNames.reset();
                m_iState &= ~0xF0;
            } else {
                m_pChangeVolumeFunc = m_pSplitChangeVolumeFunc;
                m_uSplitData = number - 1;
                m_pCachedSizes = std::make_unique<std::vector<std::uint64_t>>(number);
                // Example: for "a.zip.003" volume 2 is already open, so SwitchVolume(2) does
                // nothing and its length is read; volumes 1 and 0 are then opened for theirs, and
                // volume 2 is reopened at the end.
                for (std::uint32_t v = number; v-- > 0;) {
                    SwitchVolume(v);
                    (*m_pCachedSizes)[v] = m_pFile->GetLength();
                }
                SwitchVolume(number - 1);
            }
        } else if (mode & zipModeSplit) {
            m_iState |= stateSplit;
            CreateNamesHandler();
            m_pChangeVolumeFunc = m_pSplitChangeVolumeFunc;
        }
    } catch (...) {
        Close(true);
        throw;
    }
}

u16string CZipStorage::Close(bool afterException)
{
    // Unless cleaning up after an exception, pending bytes are written and a new segmented archive
    // gets its final volume name before the file closes; after an exception close errors are
    // ignored so the first exception propagates.
    if (!afterException && IsOpen()) {
        FlushBuffer();
        if (IsNewSegmented()) EndSegmentedWrite();
    }
    if ((m_iState & stateAutoClose) && m_pFile) {
        if (afterException) {
            try {
                m_pFile->Close();
            } catch (...) {
            }
        } else {
            m_pFile->Close();
        }
    }
    // The path is read before the name is cleared, so the caller still learns which archive was
    // closed.
    u16string path = GetArchivePath();
    m_pWriteBuffer.Release();
    m_uBytesInWriteBuffer = 0;
    m_uBytesWritten = 0;
    m_uCurrentVolume = 0xFFFF;
    m_iState = 0;
    m_pFile = nullptr;
    m_uBytesBeforeZip = 0;
    m_pSplitNames.reset();
    m_pCachedSizes.reset();
    m_szArchiveName.clear();
    return path;
}

// ------------------------------------------------------------------ writing

void CZipStorage::FlushBuffer()
{
    if (m_uBytesInWriteBuffer == 0) return;
    m_pFile->Write(m_pWriteBuffer.GetBuffer(), m_uBytesInWriteBuffer);
    // m_uBytesWritten counts only bytes already on the current volume; StartNextVolume resets it.
    m_uBytesWritten += m_uBytesInWriteBuffer;
    m_uBytesInWriteBuffer = 0;
}

void CZipStorage::WriteInternalBuffer(const std::uint8_t* data, std::uint32_t size)
{
    // The buffer may have been released for a read-only open, so the first write creates it, 65536
    // bytes when no size was set.
    if (!m_pWriteBuffer.IsAllocated()) m_pWriteBuffer.Allocate(m_iWriteBufferSize ? m_iWriteBufferSize : 65536);
    std::uint32_t cap = m_pWriteBuffer.GetSize();
    while (size > 0) {
        std::uint32_t n = std::min(size, cap - m_uBytesInWriteBuffer);
        std::memcpy(m_pWriteBuffer.GetBuffer() + m_uBytesInWriteBuffer, data, n);
        m_uBytesInWriteBuffer += n;
        data += n;
        size -= n;
        // A full buffer is written out at once, so the copy loop always finds room for the next
        // piece.
        if (m_uBytesInWriteBuffer == cap) FlushBuffer();
    }
}

// Spanned volume sizes are set from free disk space plus bytes written (see Flush), so only
// buffered bytes are taken off; for split both count. Example: volume size 1000, 600 written and
// 300 buffered give 100.
std::uint64_t CZipStorage::FreeOnVolume() const
{
    std::uint64_t used = m_uBytesInWriteBuffer + (IsSpanned() ? 0 : m_uBytesWritten);
    return m_uCurrentVolSize > used ? m_uCurrentVolSize - used : 0;
}

void CZipStorage::Write(const void* buffer, std::uint32_t size, bool atOnce)
{
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    if (!IsSegmented()) {
        WriteInternalBuffer(data, size);
        return;
    }
    // atOnce asks that the whole block land on one volume; binary split cuts anywhere, so it only
    // needs one free byte.
    std::uint64_t needed = (atOnce && !IsBinarySplit()) ? size : 1;
    std::uint32_t done = 0;
    while (done < size) {
        while (FreeOnVolume() < needed) {
            // A split volume with nothing on it yet is enlarged to fit the block instead of being
            // left empty: with size 100 and a 150-byte block it becomes 150.
            if (IsSplit() && m_uBytesWritten == 0 && m_uBytesInWriteBuffer == 0)
                m_uCurrentVolSize = needed;
            else
                StartNextVolume(needed);
        }
        // Writes as much as fits; the outer loop moves to the next volume for the rest.
        auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(FreeOnVolume(), size - done));
        WriteInternalBuffer(data + done, n);
        done += n;
    }
}

void CZipStorage::Flush()
{
    FlushBuffer();
    // Refreshes a spanned volume's size from the disk's actual free space now that the buffer is
    // on it.
    if (IsSpanned()) m_uCurrentVolSize = ZipHost::FreeSpaceOf(m_pFile->GetFilePath()) + m_uBytesWritten;
}

void CZipStorage::FlushFile()
{
    if (m_pFile && !IsReadOnly()) m_pFile->Flush();
}

void CZipStorage::EnsureFree(std::uint64_t needed)
{
    // Makes room for needed bytes ahead of a write, by the same rules as Write.
    while (FreeOnVolume() < needed) {
        if (IsSplit() && m_uBytesWritten == 0 && m_uBytesInWriteBuffer == 0) m_uCurrentVolSize = needed;
        else StartNextVolume(needed);
    }
}

bool CZipStorage::CallCallback(std::uint64_t progress, int code, const u16string& fileName)
{
    // Without a callback the operation goes on. The callback sees the proposed name and the
    // 1-based number of the volume, may change m_szExternalFile, and returns false to abort.
    if (!m_pChangeVolumeFunc) return true;
    m_pChangeVolumeFunc->m_szExternalFile = fileName;
    m_pChangeVolumeFunc->m_uVolumeNeeded = m_uCurrentVolume + 1;
    m_pChangeVolumeFunc->m_iCode = code;
    return m_pChangeVolumeFunc->Callback(progress);
}

void CZipStorage::StartNextVolume(std::uint64_t needed)
{
    // Repeats until a volume with enough room is open; a spanned disk with too little free space
    // is asked for again under the same number.
    for (;;) {
        FlushBuffer();
        bool advanced = false;
        if (m_uCurrentVolume == 0xFFFF) {
            m_uCurrentVolume = 0;
        } else if (m_uBytesWritten > 0) {
            ++m_uCurrentVolume;
            advanced = true;
            // Spanned archives allow up to 999 volumes, others up to 65535.
            if (m_uCurrentVolume >= (IsSpanned() ? 999u : 65535u))
                ThrowError(CZipException::tooManyVolumes);
        }
        if (!m_pFile->IsClosed()) {
            m_pFile->Flush();
            // Binary split stores the finished volume's length before closing it, which
            // VolumeStart and SeekAcrossVolumes rely on.
            if (IsBinarySplit() && advanced && m_pCachedSizes) m_pCachedSizes->push_back(m_pFile->GetLength());
            m_pFile->Close();
        }
        // Spanned volumes keep the archive name on each new disk; split names are 1-based.
        u16string name = IsSpanned() ? m_szArchiveName
                                     : m_pSplitNames->GetVolumeName(m_szArchiveName, m_uCurrentVolume + 1, 0);
        if (m_pChangeVolumeFunc) {
            if (!CallCallback(needed, CZipSegmCallback::scVolumeNeededForWrite, name))
                ThrowError(CZipException::aborted);
            name = m_pChangeVolumeFunc->m_szExternalFile;
            // The callback is asked again while its chosen name is an existing file, so modeCreate
            // never truncates an existing file.
            while (ZipHost::PathKind(name) == 1) {
                if (!CallCallback(needed, CZipSegmCallback::scFileNameDuplicated, name))
                    ThrowError(CZipException::aborted);
                name = m_pChangeVolumeFunc->m_szExternalFile;
            }
        }
        OpenFile(name, CZipFile::modeCreate | CZipFile::modeReadWrite | CZipFile::shareDenyWrite);
        m_uBytesWritten = 0;
        m_uCurrentVolSize = IsSpanned() ? ZipHost::FreeSpaceOf(name) : m_uSplitData;
        // A split volume always takes at least the block that must not be cut.
        if (!IsSpanned() && m_uCurrentVolSize < needed) m_uCurrentVolSize = needed;
        if (FreeOnVolume() >= needed) return;
    }
}

void CZipStorage::EndSegmentedWrite()
{
    // Called once writing is done. A regular split archive's last volume takes the archive's own
    // extension by renaming the current file: with no callback an existing file of that name is
    // deleted, otherwise the callback picks a name. The storage then counts as existing and
    // m_uSplitData becomes the last volume index; a single volume turns into a plain archive.
    if (!IsNewSegmented()) return;
    FlushBuffer();
    if (IsSplit() && m_pSplitNames) {
        u16string current = m_pFile->GetFilePath();
        u16string last = m_pSplitNames->GetVolumeName(m_szArchiveName, m_uCurrentVolume + 1,
                                                      CZipSplitNamesHandler::flLast);
        if (last != current) {
            if (m_pChangeVolumeFunc) {
                if (!CallCallback(0, CZipSegmCallback::scVolumeNeededForWrite, last))
                    ThrowError(CZipException::aborted);
                last = m_pChangeVolumeFunc->m_szExternalFile;
                while (ZipHost::PathKind(last) == 1) {
                    if (!CallCallback(0, CZipSegmCallback::scFileNameDuplicated, last))
                        ThrowError(CZipException::aborted);
                    last = m_pChangeVolumeFunc->m_szExternalFile;
                }
            } else if (ZipHost::PathKind(last) == 1) {
                ZipHost::DeletePath(last, true);
            }
            // The file is closed before the rename and reopened without truncation under its new
            // name, so further reads see the same data.
            m_pFile->Close();
            ZipHost::MovePath(current, last, true);
            OpenFile(last, CZipFile::modeReadWrite | CZipFile::modeNoTruncate | CZipFile::shareDenyWrite);
        }
    }
    if (IsBinarySplit() && m_uCurrentVolume > 0) {
        if (!m_pCachedSizes) ThrowError(CZipException::outOfBounds);
        // The last volume's length is added here, since StartNextVolume records only volumes it
        // moves past.
        m_pCachedSizes->push_back(m_pFile->GetLength());
    }
    m_iState |= stateExisting;
    if (m_uCurrentVolume == 0) {
        m_pSplitNames.reset();
        m_pCachedSizes.reset();
        m_iState &= ~0xF0;
    } else {
        m_uSplitData = m_uCurrentVolume;
    }
}

// ------------------------------------------------------------------ reading

std::uint32_t CZipStorage::ReadFromFile(void* buffer, std::uint32_t size)
{
    return m_pFile->Read(buffer, size);
}

std::uint32_t CZipStorage::Read(void* buffer, std::uint32_t size, bool atOnce)
{
    // A read that returns nothing at the end of a volume moves to the next one. atOnce requires
    // the block from one volume except in binary split; otherwise a short read continues on later
    // volumes, and running past the last volume or hitting an empty one throws badZipFile.
    // Example: 100 bytes with 40 left on volume 0 reads 40 there and 60 from volume 1.
    if (size == 0) return 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::uint32_t got = ReadFromFile(p, size);
    if (got == 0) {
        if (!IsSegmented() || m_uCurrentVolume >= GetLastVolume()) ThrowError(CZipException::badZipFile);
        SwitchVolume(m_uCurrentVolume + 1);
        got = ReadFromFile(p, size);
    }
    if (got < size) {
        if ((atOnce && !IsBinarySplit()) || !IsSegmented()) ThrowError(CZipException::badZipFile);
        while (got < size) {
            if (m_uCurrentVolume >= GetLastVolume()) ThrowError(CZipException::badZipFile);
            SwitchVolume(m_uCurrentVolume + 1);
            std::uint32_t n = ReadFromFile(p + got, size - got);
            if (n == 0) ThrowError(CZipException::badZipFile);
            got += n;
        }
    }
    return got;
}

std::uint64_t CZipStorage::VolumeStart(std::uint32_t volume) const
{
    // Sums the recorded lengths of the volumes before volume: sizes 100, 200, 50 give 300 for
    // volume 2.
    std::uint64_t start = 0;
    if (!m_pCachedSizes) return 0;
    for (std::uint32_t v = 0; v < volume && v < m_pCachedSizes->size(); ++v) start += (*m_pCachedSizes)[v];
    return start;
}

std::uint64_t CZipStorage::GetPosition() const
{
    // Buffered bytes count as written. The bytes before the archive sit only in the first volume
    // or a single file, so they are subtracted there; binary split adds the volume start to give
    // an archive-wide offset.
    std::uint64_t pos = m_pFile->GetPosition() + m_uBytesInWriteBuffer;
    if (m_uCurrentVolume == 0 || !IsSegmented()) pos -= std::min(pos, m_uBytesBeforeZip);
    if (IsBinarySplit()) pos += VolumeStart(m_uCurrentVolume);
    return pos;
}

void CZipStorage::Seek(std::uint64_t offset)
{
    if (IsBinarySplit()) {
        SeekAcrossVolumes(static_cast<std::int64_t>(offset), true);
        return;
    }
    std::uint64_t before = (m_uCurrentVolume == 0 || !IsSegmented()) ? m_uBytesBeforeZip : 0;
    // Refuses offsets that would overflow the signed seek once the prefix is added.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - before) ThrowError(CZipException::badZipFile);
    m_pFile->Seek(static_cast<std::int64_t>(offset + before), CZipAbstractFile::begin);
}

void CZipStorage::SeekAcrossVolumes(std::int64_t offset, bool fromStart)
{
    // Example: cached sizes 100 and 200 and a target of 250 stop the loop at volume 1 with start
    // 100, so the file is positioned at 150.
    std::int64_t target = fromStart ? offset : static_cast<std::int64_t>(GetPosition()) + offset;
    if (target < 0 || !m_pCachedSizes) ThrowError(CZipException::genericError);
    auto t = static_cast<std::uint64_t>(target);
    std::uint32_t v = 0;
    std::uint64_t start = 0;
    std::uint32_t count = static_cast<std::uint32_t>(m_pCachedSizes->size());
    // The current volume of an archive being written is not in the list yet.
    while (v < count && t >= start + (*m_pCachedSizes)[v] && v + 1 <= GetLastVolume()) {
        start += (*m_pCachedSizes)[v];
        ++v;
    }
    if (v > GetLastVolume() && IsExisting()) ThrowError(CZipException::genericError);
    SwitchVolume(v);
    // The prefix bytes before the archive exist only in volume 0.
    std::uint64_t within = t - start + (v == 0 ? m_uBytesBeforeZip : 0);
    m_pFile->Seek(static_cast<std::int64_t>(within), CZipAbstractFile::begin);
}

std::int64_t CZipStorage::FindInFile(const std::uint8_t signature[4], std::uint64_t maxDepth)
{
    // Scans the current file backward in chunks, at most maxDepth bytes from the end, matching the
    // signature from its last byte to its first; the match count carries across chunk boundaries.
    // Returns the file offset of the signature's first byte, or -1.
    std::uint64_t length = m_pFile->GetLength();
    std::uint64_t depth = std::min(maxDepth, length);
    std::uint32_t chunkSize = m_iLocateBufferSize ? m_iLocateBufferSize : 32768;
    CZipAutoBuffer buffer(chunkSize);
    std::uint64_t pos = length;
    int matched = 0;
    while (depth > 0) {
        auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunkSize, depth));
        pos -= chunk;
        depth -= chunk;
        m_pFile->Seek(static_cast<std::int64_t>(pos), CZipAbstractFile::begin);
        if (m_pFile->Read(buffer.GetBuffer(), chunk) != chunk) ThrowError(CZipException::badZipFile);
        for (std::uint32_t i = chunk; i-- > 0;) {
            std::uint8_t b = buffer.GetBuffer()[i];
            if (b == signature[3 - matched]) {
                if (++matched == 4) return static_cast<std::int64_t>(pos + i);
            } else {
                // A mismatching byte may itself begin a new match from the signature's end.
                matched = (b == signature[3]) ? 1 : 0;
            }
        }
    }
    return -1;
}

std::int64_t CZipStorage::FindSignatureFromEnd(const std::uint8_t signature[4], std::uint64_t maxDepth)
{
    // For binary split, searches the last volume first and moves to earlier ones, reducing
    // maxDepth by each volume's length, and turns a hit into an archive-wide offset with
    // VolumeStart.
    if (!IsBinarySplit()) return FindInFile(signature, maxDepth);
    for (std::uint32_t v = GetLastVolume() + 1; v-- > 0;) {
        SwitchVolume(v);
        std::uint64_t size = m_pFile->GetLength();
        std::int64_t r = FindInFile(signature, maxDepth);
        if (r >= 0) return static_cast<std::int64_t>(VolumeStart(v)) + r;
        if (maxDepth <= size) return -1;
        maxDepth -= size;
    }
    // Reached only when the volumes run out before maxDepth does.
    ThrowError(CZipException::genericError);
}

// ------------------------------------------------------------------ volumes

void CZipStorage::SetVolumeMode(std::uint32_t lastVolume)
{
    // Outside binary split, lastVolume becomes the current volume.
    if (!IsBinarySplit()) m_uCurrentVolume = lastVolume;
    // A single-volume archive drops segmentation and the names handler.
    if (lastVolume == 0 && !IsBinarySplit()) {
        m_iState &= ~0xF0;
        m_pSplitNames.reset();
        return;
    }
    // Volumes are files beside an archive opened by path; an archive in a
    // caller's file that claims other volumes is damaged.
    if (m_pFile != &m_internalfile) ThrowError(CZipException::badZipFile);
    // An archive not opened in a segmented mode becomes spanned on a removable drive and split
    // otherwise.
    if (!IsSegmented()) {
        if (ZipHost::IsRemovableDrive(m_szArchiveName)) {
            m_iState |= stateSpan;
            if (!m_pSpanChangeVolumeFunc) ThrowError(CZipException::noCallback);
            m_pChangeVolumeFunc = m_pSpanChangeVolumeFunc;
        } else {
            m_iState |= stateSplit;
            CreateNamesHandler();
            m_pChangeVolumeFunc = m_pSplitChangeVolumeFunc;
        }
    }
    // m_uSplitData now holds the last volume index; binary split set it already when opening.
    if (!IsBinarySplit()) m_uSplitData = lastVolume;
    // The write buffer is released; a later write allocates it again.
    m_pWriteBuffer.Release();
}

u16string CZipStorage::ChangeVolumeName(std::uint32_t volume, bool reading)
{
    // The last volume gets flLast so a regular split name keeps the archive extension; an existing
    // binary split derives names from the opened volume's path.
    int flags = volume == GetLastVolume() ? CZipSplitNamesHandler::flLast : 0;
    if (IsBinarySplit() && IsExisting()) flags |= CZipSplitNamesHandler::flExisting;
    u16string name = m_pSplitNames->GetVolumeName(m_szArchiveName, volume + 1, flags);
    if (m_pChangeVolumeFunc && reading) {
        if (!CallCallback(0, CZipSegmCallback::scVolumeNeededForRead, name)) ThrowError(CZipException::aborted);
        name = m_pChangeVolumeFunc->m_szExternalFile;
        // When reading, the callback is asked until its name is an existing file.
        while (ZipHost::PathKind(name) != 1) {
            if (!CallCallback(0, CZipSegmCallback::scFileNotFound, name)) ThrowError(CZipException::aborted);
            name = m_pChangeVolumeFunc->m_szExternalFile;
        }
    }
    return name;
}

void CZipStorage::SwitchVolume(std::uint32_t volume)
{
    // Nothing happens for the current volume or an unsegmented archive; a volume past the last one
    // of an existing archive is an error.
    if (volume == m_uCurrentVolume || !IsSegmented()) return;
    if (volume > GetLastVolume() && IsExisting()) ThrowError(CZipException::badZipFile);
    u16string name;
    // A spanned archive keeps one name, so after the current file is closed the callback only asks
    // for the right disk.
    if (IsSpanned()) {
        m_pFile->Close();
        name = m_szArchiveName;
        m_uCurrentVolume = volume;
        if (!CallCallback(0, CZipSegmCallback::scVolumeNeededForRead, name)) ThrowError(CZipException::aborted);
    } else {
        // The split name is resolved before closing, so if the callback aborts, the current volume
        // stays open and current.
        name = ChangeVolumeName(volume, true);
        m_pFile->Close();
        m_uCurrentVolume = volume;
    }
    // Volumes are reopened for reading without truncation.
    OpenFile(name, CZipFile::modeRead | CZipFile::shareDenyWrite | CZipFile::modeNoTruncate);
}
