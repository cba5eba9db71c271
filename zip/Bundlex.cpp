/*
 * Manages a zip archive through its storage and central directory: opening and closing, extracting
 * entries, adding entries directly or through a temporary archive, replacing entries in place,
 * renaming, and finding entries by name. m_iFileOpened holds the one entry in progress: -1 while
 * an entry is open for extraction, 1 while a new entry is open for writing, 0 otherwise. Most
 * operations refuse to run unless it is 0. Extraction runs OpenEntryForExtract, then ReadFile,
 * then CloseEntryForExtract; writing runs OpenNewFile, then WriteNewFileData, then CloseNewFile.
 * CZipPasswordSuspender clears the password for the span of one scope, so the entries added in it
 * are not encrypted.
 */
#include "Bundlex.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "ZipBytes.h"
#include "ZipHost.h"

// ---------------------------------------------------------- password suspender

CZipPasswordSuspender::CZipPasswordSuspender(CBundlex& archive) : m_archive(archive)
{
    // The password is cleared only while no entry is open; otherwise it is left as it is.
    m_password = archive.GetPassword();
    if (!m_password.empty() && archive.m_iFileOpened == 0) archive.SetPassword(nullptr);
}

CZipPasswordSuspender::~CZipPasswordSuspender()
{
    // The password is restored only when no entry is open at this point; if one is open, the
    // password stays cleared.
    if (!m_password.empty() && m_archive.m_iFileOpened == 0) m_archive.SetPassword(m_password.c_str());
}

// ------------------------------------------------------------------- archive

CBundlex::CBundlex() : m_pCompare(CZipCentralDir::PickNameComparison(false, true))
{
    // The central directory reads and writes through this archive's storage.
    m_centralDir.AttachArchive(this, &m_storage);
}

CBundlex::~CBundlex() = default;

void CBundlex::ThrowArchiveError(int code) const
{
    // The exception carries the archive path, or an empty path when no file is attached.
    CZipException::Throw(code, m_storage.m_pFile ? m_storage.m_pFile->GetFilePath() : u16string());
}

bool CBundlex::IsClosed(bool archive) const
{
    if (archive) return !m_storage.IsOpen();
    return m_storage.IsClosed(true);
}

// Adding entries requires an open, writable archive that is not an existing segmented one, with no
// entry in progress.
bool CBundlex::CanModify() const
{
    return m_storage.IsOpen() && !m_storage.IsReadOnly() && !m_storage.IsExistingSegmented() && m_iFileOpened == 0;
}

u16string CBundlex::GetArchivePath() const
{
    if (!m_storage.m_pFile || m_storage.IsClosed(true)) return u16string();
    return m_storage.GetArchivePath();
}

void CBundlex::InitOnOpen(int system, const CZipCentralDir* source)
{
    // Resets the per-archive state on every open, so a password or root path set before one open
    // does not carry over to the next.
    m_pszPassword.Release();
    m_iFileOpened = 0;
    m_szRootPath.clear();
    m_centralDir.Reset(source);
    m_iArchiveSystCompatib = system;
}

void CBundlex::OpenInternal(int mode)
{
    InitOnOpen(ZipHost::PlatformSystem);
    // With mode bit 1 set, an existing directory is read. A supported system value from the first
    // entry then replaces the platform default.
    if (mode & 1) {
        m_centralDir.Read(m_bExhaustiveRead);
        if (GetCount() > 0) {
            int system = m_centralDir.GetAt(0)->GetSystemCompatibility();
            if (CZipFileHeader::IsSystemSupported(system)) m_iArchiveSystCompatib = system;
        }
    }
}

void CBundlex::OpenInternalOrClose(int mode)
{
    // A failed open closes the directory and storage again before rethrowing, so the archive can
    // be opened again.
    try {
        OpenInternal(mode);
    } catch (...) {
        // A failed open leaves the archive closed.
        m_centralDir.Close();
        m_storage.Close(true);
        throw;
    }
}

bool CBundlex::Open(const u16string& path, int mode, std::uint64_t volumeSize)
{
    // Returns false only when the archive is already open; failures during the open itself are
    // thrown.
    if (m_storage.IsOpen()) return false;
    m_storage.Open(path, mode, volumeSize);
    OpenInternalOrClose(mode);
    return true;
}

bool CBundlex::OpenAbstractFile(CZipAbstractFile& file, int mode, bool autoClose)
{
    if (m_storage.IsOpen()) return false;
    // Only the four open and create modes are accepted for an abstract file.
    if (mode != zipOpen && mode != zipOpenReadOnly && mode != zipCreate && mode != zipCreateAppend) return false;
    m_storage.Open(file, mode, autoClose);
    OpenInternalOrClose(mode);
    return true;
}

u16string CBundlex::Close(int mode, bool updateTimeStamp)
{
    if (!m_storage.IsOpen()) return u16string();
    // An entry still in progress is closed first. Any mode other than afNoException closes it as
    // after an exception, without checks.
    if (m_iFileOpened == -1) CloseEntryForExtract(nullptr, mode != afNoException);
    else if (m_iFileOpened == 1) CloseNewFile(mode != afNoException);
    // Pending renames are written only on a close without exceptions.
    if (mode == afNoException) ApplyPendingHeaderChanges();
    // The directory is written unless the mode is afWriteDir, the archive is read-only or existing
    // segmented, or no file is open.
    bool write = mode != afWriteDir && !m_storage.IsReadOnly() && !m_storage.IsExistingSegmented() &&
                 m_storage.m_pFile && !m_storage.IsClosed(true);
    if (write) m_centralDir.Write();
    std::int64_t newest = 0;
    if (updateTimeStamp)
        for (std::uint32_t i = 0; i < GetCount(); ++i) newest = std::max(newest, m_centralDir.GetAt(i)->GetModificationTime());
    m_centralDir.Close();
    m_pszPassword.Release();
    u16string path = m_storage.Close(!write);
    if (updateTimeStamp && !path.empty()) ZipHost::SetModificationTime(path, newest);
    return path;
}

CZipFileHeader* CBundlex::GetFileHeader(std::uint16_t index)
{
    // Returns null for a closed archive or an index outside the directory.
    if (IsClosed() || !m_centralDir.IsValidIndex(index)) return nullptr;
    return m_centralDir.GetAt(index);
}

bool CBundlex::CopyFileHeader(CZipFileHeader& target, std::uint16_t index)
{
    CZipFileHeader* h = GetFileHeader(index);
    if (!h) return false;
    target = *h;
    // The copy is detached from the central directory, so changes to it do not reach the archive.
    target.m_pCentralDir = nullptr;
    return true;
}

// ---------------------------------------------------------------- extraction

bool CBundlex::OpenEntryForExtract(std::uint16_t index)
{
    // Refused while a new segmented archive is being written or any entry is in progress.
    if (IsClosed() || !m_centralDir.IsValidIndex(index) || m_storage.IsNewSegmented() || m_iFileOpened) return false;
    m_centralDir.OpenEntry(index);
    CZipFileHeader* h = m_centralDir.m_pOpenedFile;
    // Only stored (0) and deflated (8) data can be read. Other methods close the entry and return
    // false instead of throwing.
    if (h->m_uMethod != 0 && h->m_uMethod != 8) {
        m_centralDir.CloseEntry(true);
        return false;
    }
    if (h->m_uEncryptionMethod == CZipFileHeader::encNone) {
        m_pCryptograph.reset();
    } else {
        // An encrypted entry needs a password that passes the cryptograph's check; otherwise the
        // entry is closed and badPassword is thrown.
        bool ok = m_pszPassword.GetSize() != 0;
        if (ok) {
            CreateCryptograph(h->m_uEncryptionMethod);
            ok = m_pCryptograph->InitDecode(m_pszPassword, *h, m_storage);
        }
        if (!ok) {
            m_centralDir.CloseEntry(true);
            ThrowArchiveError(CZipException::badPassword);
        }
    }
    CreateCompressor(h->m_uMethod);
    m_pCompressor->InitDecompression(h, m_pCryptograph.get());
    // Marks the entry as open for reading, which ReadFile, ReadWholeFile and CloseEntryForExtract
    // require.
    m_iFileOpened = -1;
    return true;
}

std::uint32_t CBundlex::ReadFile(void* buffer, std::uint32_t size)
{
    // Returns 0 bytes when no entry is open for extraction.
    if (m_iFileOpened != -1) return 0;
    return m_pCompressor->Decompress(buffer, size);
}

bool CBundlex::ReadWholeFile(void* buffer, std::uint32_t size)
{
    if (m_iFileOpened != -1) return false;
    return m_pCompressor->DecompressWhole(buffer, size);
}

int CBundlex::CloseEntryForExtract(const char16_t* filePath, bool afterException)
{
    if (m_iFileOpened != -1) return 0;
    CZipFileHeader* h = m_centralDir.m_pOpenedFile;
    // Returns 1 when all is well, -1 when compressed data remains unread, -2 when the file's time
    // or attributes could not be set, and 0 when no entry was open.
    int ret = 1;
    if (!afterException) {
        // With data still unread the size and CRC are not checked, since they would be incomplete.
        if (m_pCompressor->HasUnreadData()) {
            ret = -1;
        } else {
            // The data ended before the size that the entry declares.
            if (m_pCompressor->GetUncomprLeft() > 0) ThrowArchiveError(CZipException::badZipFile);
            // The CRC is compared unless the directory ignores CRC checks or the entry does.
            if (!(m_centralDir.m_iIgnoredChecks & CZipCentralDir::checkCRC) && !h->m_bIgnoreCrc32 &&
                m_pCompressor->GetCrc() != h->m_uCrc32)
                ThrowArchiveError(CZipException::badCrc);
        }
        m_pCompressor->FinishDecompression(false);
        if (filePath) {
            if (!ZipHost::SetModificationTime(filePath, h->GetModificationTime())) ret = -2;
            if (!ZipHost::SetAttributes(filePath, h->GetHostAttributes())) ret = -2;
        }
        if (m_pCryptograph) m_pCryptograph->FinishDecode(*h, m_storage);
    } else {
        m_pCompressor->FinishDecompression(true);
    }
    // An entry closed after an exception or with unread data is closed without its final checks.
    m_centralDir.CloseEntry(afterException || ret == -1);
    m_iFileOpened = 0;
    m_pCryptograph.reset();
    return ret;
}

bool CBundlex::ExtractFile(std::uint16_t index, CZipAbstractFile& target, bool rewind, std::uint32_t bufferSize)
{
    // A zero buffer, a closed archive, an index outside the directory or a directory entry returns
    // false before anything is written.
    if (bufferSize == 0 || IsClosed() || !m_centralDir.IsValidIndex(index)) return false;
    if (m_centralDir.GetAt(index)->IsDirectory()) return false;
    if (!OpenEntryForExtract(index)) return false;
    CZipAutoBuffer buffer(bufferSize);
    // With rewind set, the target's position before extraction is restored after it.
    std::uint64_t saved = rewind ? target.GetPosition() : 0;
    // Reads until Decompress returns 0 bytes.
    while (m_iFileOpened == -1) {
        std::uint32_t n = m_pCompressor->Decompress(buffer.GetBuffer(), bufferSize);
        if (n == 0) break;
        target.Write(buffer.GetBuffer(), n);
    }
    // Only a close result of 1 counts as success; -1 means data was left unread.
    bool ok = CloseEntryForExtract(nullptr, false) == 1;
    if (rewind) target.SeekSigned(saved, true);
    return ok;
}

bool CBundlex::ExtractFile(std::uint16_t index, const u16string& targetPath, std::uint32_t bufferSize)
{
    if (bufferSize == 0 || IsClosed() || !m_centralDir.IsValidIndex(index)) return false;
    if (m_centralDir.GetAt(index)->IsDirectory()) return false;
    CZipFile file;
    // The target file is created before the entry is opened, so a refused entry still leaves the
    // file created.
    file.Open(targetPath, CZipFile::modeCreate | CZipFile::modeWrite | CZipFile::shareDenyWrite, true);
    if (!OpenEntryForExtract(index)) return false;
    CZipAutoBuffer buffer(bufferSize);
    for (;;) {
        std::uint32_t n = m_pCompressor->Decompress(buffer.GetBuffer(), bufferSize);
        if (n == 0) break;
        file.Write(buffer.GetBuffer(), n);
    }
    // The file is closed before its time and attributes are set, so the writes do not overwrite
    // the time just set.
    file.Close();
    return CloseEntryForExtract(targetPath.c_str(), false) == 1;
}

// -------------------------------------------------------------------- adding

bool CBundlex::AddNewFile(CZipAbstractFile& source, const u16string& nameInZip, int level, int smartLevel,
                          std::uint32_t bufferSize)
{
    // Each overload fills a request and leaves the work to AddNewFileCore.
    CZipAddRequest request(&source, nameInZip);
    request.m_iComprLevel = level;
    request.m_iSmartLevel = smartLevel;
    request.m_nBufSize = bufferSize;
    return AddNewFileCore(request);
}

bool CBundlex::AddNewFile(const u16string& path, const u16string& nameInZip, int level, int smartLevel,
                          std::uint32_t bufferSize)
{
    CZipAddRequest request(path, nameInZip);
    request.m_iComprLevel = level;
    request.m_iSmartLevel = smartLevel;
    request.m_nBufSize = bufferSize;
    return AddNewFileCore(request);
}

bool CBundlex::AddNewFile(CZipAddRequest& request) { return AddNewFileCore(request); }

bool CBundlex::AddNewFileCore(CZipAddRequest& req)
{
    // A zero archive buffer size refuses every add.
    if (m_iBufferSize == 0) return false;
    // For an abstract file, the request path is taken from the file and used for the entry name. A
    // disk path is trimmed of trailing separators, and an empty result is refused.
    if (req.m_pFile) {
        req.m_szFilePath = req.m_pFile->GetFilePath();
    } else {
        CZipPathComponent::RemoveTrailingSeparators(req.m_szFilePath);
        if (req.m_szFilePath.empty()) return false;
    }
    std::uint16_t replaceIndex = req.m_uReplaceIndex;
    // Replacing the last entry removes it here, so it is added again as a new last entry.
    if (!CheckReplaceIndex(replaceIndex)) return false;
    bool replacing = replaceIndex != 0xFFFF;
    bool segmented = m_storage.IsSegmented();

    std::uint32_t attributes;
    std::int64_t mtime;
    // An abstract file has no disk attributes or time, so it gets the generic file attribute and
    // the current time.
    if (req.m_pFile) {
        attributes = ZipHost::FileAttribute();
        mtime = static_cast<std::int64_t>(std::time(nullptr));
    } else {
        if (!ZipHost::GetAttributes(req.m_szFilePath, attributes)) ThrowArchiveError(CZipException::fileError);
        ZipHost::GetModificationTime(req.m_szFilePath, mtime);
    }
    CZipFileHeader header;
    header.SetSystemCompatibility(m_iArchiveSystCompatib);
    header.SetHostAttributes(attributes);
    u16string name = req.m_szFileNameInZip;
    // Without a name given, one is made from the path: kind 0 for a directory adds a trailing
    // separator, kind 1 for a file adds none.
    if (name.empty()) name = MakeNameInArchive(req.m_szFilePath, req.m_bFullPath, header.IsDirectory() ? 0 : 1);
    header.SetFileName(name);
    header.SetModificationTime(mtime);
    // A DOS date or time given in the request overrides the time taken above.
    if (req.m_uDosDate || req.m_uDosTime) {
        header.m_uModDate = req.m_uDosDate;
        header.m_uModTime = req.m_uDosTime;
    }
    // Marks the stored re-add made by redoStored, so the efficiency test is not repeated on it.
    bool internal = (req.m_iSmartLevel & zipsmInternal01) != 0;

    // A directory has no data: it is opened and closed at once. With zipsmCPassDir set, the
    // password is suspended so it is not encrypted.
    if (header.IsDirectory()) {
        std::optional<CZipPasswordSuspender> suspend;
        if (req.m_iSmartLevel & zipsmCPassDir) suspend.emplace(*this);
        bool ok = OpenNewFile(header, 0, nullptr, replaceIndex);
        if (ok) CloseNewFile(false);
        return ok;
    }

    int level = req.m_iComprLevel;
    // An archive whose method is stored writes every entry with level 0.
    if (m_uCompressionMethod == 0) level = 0;
    bool efficient = level != 0;
    bool checkEfficiency = (req.m_iSmartLevel & zipsmCheckForEff) && efficient && !internal;
    bool checkEmpty = (req.m_iSmartLevel & zipsmCPFile0) && WillEncryptNextEntry();
    bool checkSmall = (req.m_iSmartLevel & zipsmNotCompSmall) && efficient;
    // A temporary archive is needed on a segmented archive whose efficiency is tested, and when a
    // compressed entry replaces another. Replacing needs the compressed size before data is
    // written, so the slot can be resized first.
    bool needTemp = (checkEfficiency && segmented) || (replacing && efficient);
    std::optional<CZipPasswordSuspender> suspend;
    if (checkSmall || checkEmpty || needTemp) {
        std::uint64_t length = 0;
        bool known = true;
        if (req.m_pFile) length = req.m_pFile->GetLength();
        else known = GetFileSizeByPath(req.m_szFilePath, length);
        // When the length cannot be found, the efficiency test is dropped.
        if (!known) {
            checkEfficiency = false;
        } else {
            // An empty file under zipsmCPFile0 is added without the password. The suspender stays
            // in force until the function returns.
            if (checkEmpty && length == 0) suspend.emplace(*this);
            // Files under 5 bytes are stored; for example, a 4-byte file with zipsmNotCompSmall
            // gets level 0.
            if (checkSmall && length < 5) level = 0;
        }
    }
    // With zipsmMemoryFlag set, the temporary archive lives in memory instead of a temporary file.
    bool inMemory = checkEfficiency && (req.m_iSmartLevel & zipsmMemoryFlag);
    u16string tempPath;
    if (needTemp && !inMemory) {
        tempPath = ZipHost::MakeTempFile(m_szTempPath, 0);
        // If no temporary file can be made, the entry is added directly.
        if (tempPath.empty()) needTemp = false;
    }
    std::uint32_t bufferSize = req.m_nBufSize ? req.m_nBufSize : 65536;

    // Adds the same source again as a stored entry under the same name and replace index.
    // zipsmInternal01 keeps the re-add from testing efficiency again.
    auto redoStored = [&]() {
        CZipAddRequest again = req;
        again.m_iComprLevel = 0;
        again.m_iSmartLevel = zipsmInternal01;
        again.m_szFileNameInZip = name;
        again.m_uReplaceIndex = replaceIndex;
        return AddNewFileCore(again);
    };

    if (!needTemp) {
        CZipFile diskFile;
        CZipAbstractFile* source = req.m_pFile;
        // An abstract source is rewound, since its position may be anywhere.
        if (source) source->SeekToBegin();
        else {
            diskFile.Open(req.m_szFilePath, CZipFile::modeRead | CZipFile::shareDenyNone, true);
            source = &diskFile;
        }
        std::uint64_t length = source->GetLength();
        // Entry sizes are 32-bit here, so a source over 0xFFFFFFFF bytes is refused.
        if (length > 0xFFFFFFFFull) ThrowArchiveError(CZipException::tooBigSize);
        header.m_uLocalUncomprSize = static_cast<std::uint32_t>(length);
        // A stored entry's compressed size equals its length, so it is known before the data is
        // written.
        if (!efficient) header.m_uLocalComprSize = static_cast<std::uint32_t>(length);
        if (!OpenNewFile(header, level, nullptr, replacing ? replaceIndex : 0xFFFF)) return false;
        if (auto* memory = dynamic_cast<CZipMemFile*>(source)) {
            // Bytes in memory are compressed in one piece.
            WriteNewFileWhole(memory->GetBuffer(), static_cast<std::uint32_t>(length));
        } else {
            CZipAutoBuffer buffer(bufferSize);
            for (;;) {
                // A short read ends the loop. Example with 65536-byte chunks and a 100000-byte
                // file: reads of 65536 and 34464 bytes. A file that is an exact multiple of the
                // chunk size ends with one read of 0 bytes.
                std::uint32_t n = source->Read(buffer.GetBuffer(), bufferSize);
                if (n) WriteNewFileData(buffer.GetBuffer(), n);
                if (n < bufferSize) break;
            }
        }
        CloseNewFile(false);
        if (checkEfficiency) {
            // The disk file is closed before redoStored opens it again. The new entry is removed
            // and re-added stored only when compression did not pay.
            diskFile.Close();
            if (RemoveLastEntry(false)) return redoStored();
        }
        return true;
    }

    // Through a temporary archive: the entry is compressed there first, then
    // copied here with its sizes known.
    CZipMemFile tempMem;
    CBundlex temp;
    // Closes the temporary archive, ignoring any exception, and deletes the temporary file on
    // every way out, thrown ones included. Declared after tempMem, so it runs while the memory
    // file still exists.
    struct Cleanup {
        CBundlex& archive;
        const u16string& path;
        ~Cleanup()
        {
            try {
                archive.Close(afAfterException);
            } catch (...) {
            }
            if (!path.empty()) ZipHost::DeletePath(path, false);
        }
    } cleanup{temp, tempPath};
    if (inMemory) temp.OpenAbstractFile(tempMem, zipCreate, false);
    else temp.Open(tempPath, zipCreate, 0);
    // The entry is written in the temporary archive with this archive's root path, password,
    // encryption method and system.
    temp.m_szRootPath = m_szRootPath;
    temp.m_pszPassword = m_pszPassword;
    temp.m_iEncryptionMethod = m_iEncryptionMethod;
    temp.m_iArchiveSystCompatib = m_iArchiveSystCompatib;
    CZipAddRequest inner = req;
    // The inner add takes the direct path: no smart options and no replacement.
    inner.m_iSmartLevel = 0;
    inner.m_uReplaceIndex = 0xFFFF;
    inner.m_iComprLevel = level;
    inner.m_szFileNameInZip = name;
    if (!temp.AddNewFileCore(inner)) return false;
    // A temporary entry that did not compress well is discarded, and the file is added here stored
    // instead.
    if (checkEfficiency && !temp.GetFileHeader(0)->IsCompressionEfficient()) return redoStored();
    // The temporary archive's buffered bytes must reach its file before CopyEntryFrom reads them.
    temp.m_storage.Flush();
    m_pBuffer.Allocate(m_iBufferSize);
    // Copies the compressed entry with its sizes known, which lets a replaced slot be resized to
    // fit.
    bool ok = CopyEntryFrom(temp, 0, nullptr, replaceIndex, true);
    m_pBuffer.Release();
    return ok;
}

bool CBundlex::OpenNewFile(CZipFileHeader& header, int level, const char16_t* filePath, std::uint16_t replaceIndex)
{
    // Refused when the archive cannot be modified or already holds 0xFFFF entries.
    if (!CanModify()) return false;
    if (GetCount() >= 0xFFFF) return false;
    // With a disk path, the time and attributes come from that file. Otherwise the header's
    // attributes are converted to the archive's system, and a zero DOS time becomes the current
    // time.
    if (filePath) {
        std::uint32_t attributes;
        std::int64_t mtime;
        if (!ZipHost::GetAttributes(filePath, attributes)) ThrowArchiveError(CZipException::fileError);
        ZipHost::GetModificationTime(filePath, mtime);
        header.SetModificationTime(mtime);
        header.SetSystemCompatibility(m_iArchiveSystCompatib);
        header.SetHostAttributes(attributes);
    } else {
        if (header.GetSystemCompatibility() != m_iArchiveSystCompatib) ConvertSystem(header);
        if (header.m_uModTime == 0 && header.m_uModDate == 0)
            header.SetModificationTime(static_cast<std::int64_t>(std::time(nullptr)));
    }
    u16string name = header.GetFileName();
    bool directory = header.IsDirectory();
    // Directory names always end in a separator, '\' when one is missing.
    if (directory && (name.empty() || !CZipPathComponent::IsSeparator(name.back()))) {
        name += u'\\';
        header.SetFileName(name);
    }
    // An empty name becomes "file" plus the entry count; with 3 entries it is "file3".
    if (name.empty()) {
        WideFormat(name, "file%u", GetCount());
        header.SetFileName(name);
    }
    if (WillEncryptNextEntry()) {
        header.m_uEncryptionMethod = static_cast<std::uint8_t>(m_iEncryptionMethod);
        CreateCryptograph(m_iEncryptionMethod);
    } else {
        header.m_uEncryptionMethod = CZipFileHeader::encNone;
        m_pCryptograph.reset();
    }
    // A level outside -1 to 9 falls back to -1. Level 0, a stored archive or a directory entry all
    // write the data stored.
    if (level < -1 || level > 9) level = -1;
    header.m_uMethod = m_uCompressionMethod;
    if (level == 0) header.m_uMethod = 0;
    if (m_uCompressionMethod == 0) level = 0;
    if (directory) {
        level = 0;
        header.m_uMethod = 0;
    }
    CreateCompressor(header.m_uMethod);
    CZipFileHeader* h = m_centralDir.AddEntry(header, replaceIndex, level, false);
    if (replaceIndex != 0xFFFF) {
        h->EncodeTextFields();
        // The replaced slot is resized to the new local record, the compressed data and the data
        // descriptor. The compressed size must already be known, which is why AddNewFileCore
        // replaces compressed entries through a temporary archive.
        std::uint64_t total = static_cast<std::uint64_t>(h->LocalRecordLength(false)) + h->m_uLocalComprSize +
                              h->GetDataDescriptorSizeIn(&m_storage);
        m_pBuffer.Allocate(m_iBufferSize);
        ResizeReplacedEntry(replaceIndex, total);
        m_pBuffer.Release();
    }
    h->WriteLocalRecord(&m_storage);
    if (m_pCryptograph) m_pCryptograph->InitEncode(m_pszPassword, *h, m_storage);
    m_pCompressor->InitCompression(level, h, m_pCryptograph.get());
    // Marks a new entry as open, which the WriteNewFile* calls and CloseNewFile require.
    m_iFileOpened = 1;
    return true;
}

bool CBundlex::WriteNewFileData(const void* buffer, std::uint32_t size)
{
    // Returns false when no new entry is open for writing.
    if (m_iFileOpened != 1) return false;
    m_pCompressor->Compress(buffer, size);
    return true;
}

bool CBundlex::WriteNewFileWhole(const void* buffer, std::uint32_t size)
{
    if (m_iFileOpened != 1) return false;
    m_pCompressor->CompressWhole(buffer, size);
    return true;
}

bool CBundlex::CloseNewFile(bool afterException)
{
    if (m_iFileOpened != 1) return false;
    // After an exception the entry is not finished in the directory; only the opened-entry pointer
    // is dropped.
    m_pCompressor->FinishCompression(afterException);
    if (!afterException) {
        if (m_pCryptograph) m_pCryptograph->FinishEncode(*m_centralDir.m_pOpenedFile, m_storage);
        m_centralDir.FinishNewEntry();
    } else {
        m_centralDir.m_pOpenedFile = nullptr;
    }
    m_iFileOpened = 0;
    m_pCryptograph.reset();
    // With auto flush on, the central directory is written after each completed entry.
    if (!afterException && m_bAutoFlush) WriteDirectoryAndFlush(false);
    return true;
}

bool CBundlex::AddPackedFile(CZipFileHeader& header, const void* data, std::uint32_t size)
{
    if (!CanModify() || GetCount() >= 0xFFFF) return false;
    // Takes data already compressed. Only stored and deflated data is accepted, the compressed
    // size must match the bytes given, and stored data must have equal sizes; anything else throws
    // badZipFile.
    if ((header.m_uMethod != 0 && header.m_uMethod != 8) || header.m_uComprSize != size ||
        (header.m_uMethod == 0 && size != header.m_uUncomprSize))
        ThrowArchiveError(CZipException::badZipFile);
    if (header.GetSystemCompatibility() != m_iArchiveSystCompatib) ConvertSystem(header);
    // Packed data is written as given, so the entry is marked unencrypted.
    header.m_uEncryptionMethod = CZipFileHeader::encNone;
    header.m_uLocalComprSize = header.m_uComprSize;
    header.m_uLocalUncomprSize = header.m_uUncomprSize;
    m_pCryptograph.reset();
    CZipFileHeader* h = m_centralDir.AddEntry(header, 0xFFFF, -1, true);
    try {
        h->WriteLocalRecord(&m_storage);
        // On an unsegmented archive, data at least as large as the write buffer goes to the file
        // in one write. The byte count is then advanced by hand, since the storage's own write was
        // bypassed.
        if (!m_storage.IsSegmented() && size >= m_storage.m_iWriteBufferSize) {
            // A large run goes to the file in one write, not through the buffer.
            m_storage.Flush();
            m_storage.m_pFile->Write(data, size);
            m_storage.SetBytesWritten(m_storage.GetBytesWritten() + size);
        } else if (size) {
            m_storage.Write(data, size, false);
        }
        h->WriteDescriptor(&m_storage);
        m_storage.Flush();
    } catch (...) {
        // The opened-entry pointer is dropped on both the failing and the normal path.
        m_centralDir.m_pOpenedFile = nullptr;
        throw;
    }
    m_centralDir.m_pOpenedFile = nullptr;
    if (m_bAutoFlush) WriteDirectoryAndFlush(false);
    return true;
}

bool CBundlex::WriteDirectoryAndFlush(bool onlyIfAuto)
{
    if (onlyIfAuto && !m_bAutoFlush) return false;
    // Refused for closed, read-only or existing segmented archives, and while renamed entries
    // still wait for ApplyPendingHeaderChanges.
    if (IsClosed() || m_storage.IsReadOnly() || IsSegmentedExisting() || m_centralDir.HasRenamedEntries()) return false;
    m_centralDir.Write();
    m_storage.Flush();
    m_storage.FlushFile();
    // A new segmented archive is ended after its directory is written.
    if (m_storage.IsNewSegmented()) m_storage.EndSegmentedWrite();
    return true;
}

void CBundlex::ConvertSystem(CZipFileHeader& header) const
{
    // The host attributes are read under the old system and set again under the new one, so they
    // are stored in the archive system's form.
    if (header.GetSystemCompatibility() == m_iArchiveSystCompatib) return;
    std::uint32_t attributes = header.GetHostAttributes();
    header.SetSystemCompatibility(m_iArchiveSystCompatib);
    header.SetHostAttributes(attributes);
}

// ------------------------------------------------------- replacing and moving

bool CBundlex::CheckReplaceIndex(std::uint16_t& index)
{
    // Any index of 0xFFFF or more means no replacement and is set to 0xFFFF.
    if (index >= 0xFFFF) {
        index = 0xFFFF;
        return true;
    }
    if (m_storage.IsSegmented() || !m_centralDir.IsValidIndex(index)) return false;
    // Replacing the last entry becomes removing it and appending; with 5 entries, index 4 is
    // removed and the index becomes 0xFFFF.
    if (index + 1u == GetCount()) {
        RemoveLastEntry(true);
        index = 0xFFFF;
    }
    return true;
}

bool CBundlex::RemoveLastEntry(bool removeAlways)
{
    std::uint32_t count = GetCount();
    if (count == 0) return false;
    CZipFileHeader* h = m_centralDir.GetAt(count - 1);
    // Unless removal is forced, an entry whose compression paid is kept and false is returned.
    if (!removeAlways && h->IsCompressionEfficient()) return false;
    m_centralDir.RemoveLastEntry(h, static_cast<std::uint16_t>(count - 1));
    return true;
}

void CBundlex::MoveDataBlock(std::uint64_t start, std::uint64_t end, std::uint64_t distance, bool towardsEnd)
{
    // Moves bytes [start, end) by distance. Positions are relative to the archive start, and
    // m_uBytesBeforeZip is added at each seek.
    if (distance == 0 || end <= start) return;
    CZipAbstractFile* file = m_storage.m_pFile;
    std::uint64_t before = m_storage.m_uBytesBeforeZip;
    if (!m_pBuffer.IsAllocated()) m_pBuffer.Allocate(m_iBufferSize ? m_iBufferSize : 65536);
    std::uint32_t chunk = m_pBuffer.GetSize();
    auto seek = [file, before](std::uint64_t pos) { file->Seek(static_cast<std::int64_t>(pos + before), CZipAbstractFile::begin); };
    // Moving toward the end copies from the back, so overlapping bytes are read before they are
    // overwritten. Example: [100, 300) moved by 50 with 128-byte chunks copies 172–300 to 222,
    // then 100–172 to 150.
    if (towardsEnd) {
        std::uint64_t pos = end;
        while (pos > start) {
            auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, pos - start));
            pos -= n;
            seek(pos);
            if (file->Read(m_pBuffer.GetBuffer(), n) != n) ThrowArchiveError(CZipException::internalError);
            seek(pos + distance);
            file->Write(m_pBuffer.GetBuffer(), n);
        }
    } else {
        // Moving toward the start copies from the front, and refuses to move bytes below position
        // 0.
        if (distance > start) ThrowArchiveError(CZipException::internalError);
        std::uint64_t pos = start;
        while (pos < end) {
            auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, end - pos));
            seek(pos);
            if (file->Read(m_pBuffer.GetBuffer(), n) != n) ThrowArchiveError(CZipException::internalError);
            seek(pos - distance);
            file->Write(m_pBuffer.GetBuffer(), n);
            pos += n;
        }
    }
}

void CBundlex::ResizeReplacedEntry(std::uint16_t index, std::uint64_t total)
{
    // The replaced slot starts at the current file position. It ends at the nearest other entry
    // offset after that position, or at the end of the data.
    CZipAbstractFile* file = m_storage.m_pFile;
    m_storage.Flush();
    std::uint64_t before = m_storage.m_uBytesBeforeZip;
    std::uint64_t start = file->GetPosition() - before;
    std::uint64_t fileLength = file->GetLength();
    std::uint64_t dataEnd = fileLength - before;
    std::uint64_t end = dataEnd;
    for (std::uint32_t i = 0; i < GetCount(); ++i) {
        if (i == index) continue;
        std::uint64_t off = m_centralDir.GetAt(i)->m_uOffset;
        if (off > start && off < end) end = off;
    }
    std::uint64_t oldSize = end - start;
    if (oldSize == total) return;
    bool grow = total > oldSize;
    std::uint64_t diff = grow ? total - oldSize : oldSize - total;
    // Example: slot at 1000 with the next entry at 1500, and a new total of 1800. The file grows
    // by 300, the tail from 1500 moves 300 forward, and every other entry past 1000 gains 300 in
    // offset.
    if (grow) {
        file->SetLength(fileLength + diff);
        MoveDataBlock(end, dataEnd, diff, true);
    } else {
        // When shrinking, the tail is moved first and the file is cut after, so no tail bytes are
        // cut before they are moved.
        MoveDataBlock(end, dataEnd, diff, false);
        file->SetLength(fileLength - diff);
    }
    // The storage returns to the slot start, where the new local record is written.
    m_storage.Seek(start);
    for (std::uint32_t i = 0; i < GetCount(); ++i) {
        CZipFileHeader* h = m_centralDir.GetAt(i);
        if (i == index || h->m_uOffset <= start) continue;
        h->m_uOffset = static_cast<std::uint32_t>(grow ? h->m_uOffset + diff : h->m_uOffset - diff);
    }
}

bool CBundlex::CopyEntryFrom(CBundlex& source, std::uint16_t index, const char16_t* newName,
                             std::uint16_t replaceIndex, bool convertSystem)
{
    // Copies an entry's compressed bytes without recompressing them. Refused for a copy into
    // itself, a closed archive on either side, an entry in progress on either side, an existing
    // segmented target, a target that cannot be modified, or an index outside the source.
    if (&source == this || IsClosed() || source.IsClosed() || m_iFileOpened || source.m_iFileOpened ||
        IsSegmentedExisting() || !CanModify() || !source.m_centralDir.IsValidIndex(index))
        return false;
    CZipFileHeader* sourceHeader = source.m_centralDir.GetAt(index);
    // The source's local record is read to check it and to position the source at the entry's
    // data.
    if (!sourceHeader->ReadLocalRecord(&source.m_centralDir)) source.ThrowArchiveError(CZipException::badZipFile);
    CZipFileHeader header;
    source.CopyFileHeader(header, index);
    // An entry with a data descriptor may have zero sizes in its local record; the central sizes
    // are used instead.
    if (header.NeedsDataDescriptor()) {
        if (header.m_uLocalComprSize == 0) header.m_uLocalComprSize = header.m_uComprSize;
        if (header.m_uLocalUncomprSize == 0) header.m_uLocalUncomprSize = header.m_uUncomprSize;
    }
    std::uint32_t sourceEnc = header.GetEncryptedInfoSize();
    header.m_uLocalComprSize -= std::min(header.m_uLocalComprSize, sourceEnc);
    if (newName) header.SetFileName(newName);
    if (convertSystem) ConvertSystem(header);
    if (!CheckReplaceIndex(replaceIndex)) return false;
    if (replaceIndex != 0xFFFF && m_storage.IsSegmented()) return false;
    // Only an unencrypted source is encrypted on the way; an encrypted one is copied as it is.
    bool encryptNow = !header.IsEncrypted() && WillEncryptNextEntry();
    if (encryptNow) {
        header.m_uEncryptionMethod = static_cast<std::uint8_t>(m_iEncryptionMethod);
        CreateCryptograph(m_iEncryptionMethod);
    } else {
        m_pCryptograph.reset();
    }
    CZipFileHeader* h = m_centralDir.AddEntry(header, replaceIndex, header.LevelFromFlag(), true);
    if (replaceIndex != 0xFFFF) {
        // A replaced slot is resized to the local record, the compressed data, 12 more bytes when
        // encrypting here, and the descriptor.
        std::uint64_t total = static_cast<std::uint64_t>(h->LocalRecordLength(false)) + h->m_uComprSize +
                              (encryptNow ? 12 : 0) + h->GetDataDescriptorSizeIn(&m_storage);
        if (!m_pBuffer.IsAllocated()) m_pBuffer.Allocate(m_iBufferSize);
        ResizeReplacedEntry(replaceIndex, total);
    }
    h->WriteLocalRecord(&m_storage);
    if (m_pCryptograph) m_pCryptograph->InitEncode(m_pszPassword, *h, m_storage);
    if (!m_pBuffer.IsAllocated()) m_pBuffer.Allocate(m_iBufferSize ? m_iBufferSize : 65536);
    // Copies exactly the source's compressed size in buffer-sized chunks, encrypting each chunk
    // when the entry is encrypted here.
    std::uint64_t left = sourceHeader->m_uComprSize;
    while (left > 0) {
        auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_pBuffer.GetSize(), left));
        source.m_storage.Read(m_pBuffer.GetBuffer(), n, false);
        if (m_pCryptograph) m_pCryptograph->Encode(m_pBuffer.GetBuffer(), n);
        m_storage.Write(m_pBuffer.GetBuffer(), n, false);
        left -= n;
    }
    m_centralDir.m_pOpenedFile = nullptr;
    if (m_pCryptograph) m_pCryptograph->FinishEncode(*h, m_storage);
    // The local record is patched after the copy, once the final sizes are known.
    h->PatchLocalRecord(&m_storage);
    h->WriteDescriptor(&m_storage);
    m_storage.Flush();
    m_pCryptograph.reset();
    return true;
}

// ------------------------------------------------------------------ renaming

bool CBundlex::RenameFile(std::uint16_t index, const u16string& newName)
{
    CZipFileHeader* h = GetFileHeader(index);
    if (!h || !h->SetFileName(newName)) return false;
    // With commit mode 1, the rename is written to the file at once; otherwise it waits for
    // ApplyPendingHeaderChanges, which Close calls without exceptions.
    if (m_iCommitMode == 1) return ApplyPendingHeaderChanges();
    return true;
}

bool CBundlex::ApplyPendingHeaderChanges()
{
    // Returns true without doing anything when nothing can or needs to be written.
    if (!m_storage.IsOpen() || m_storage.IsReadOnly() || m_storage.IsSegmented() || m_iFileOpened || GetCount() == 0)
        return true;
    if (!m_centralDir.HasRenamedEntries()) return true;
    std::vector<CZipFileHeader*> order;
    for (std::uint32_t i = 0; i < GetCount(); ++i) order.push_back(m_centralDir.GetAt(i));
    // Entries are walked in file order. Everything from the first renamed entry to the end of the
    // data is rebuilt in memory.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->m_uOffset < b->m_uOffset; });
    std::size_t first = 0;
    while (!order[first]->IsModified()) ++first;

    m_centralDir.DetachFromFile();
    CZipAbstractFile* file = m_storage.m_pFile;
    std::uint64_t before = m_storage.m_uBytesBeforeZip;
    std::uint64_t start = order[first]->m_uOffset;
    std::uint64_t dataEnd = file->GetLength() - before;
    // The region read must lie within the file and fit a 32-bit read.
    if (start > dataEnd || dataEnd - start > 0xFFFFFFFFull) ThrowArchiveError(CZipException::badZipFile);
    std::vector<std::uint8_t> region(static_cast<std::size_t>(dataEnd - start));
    file->Seek(static_cast<std::int64_t>(start + before), CZipAbstractFile::begin);
    if (!region.empty() && file->Read(region.data(), static_cast<std::uint32_t>(region.size())) != region.size())
        ThrowArchiveError(CZipException::badZipFile);
    std::vector<std::uint8_t> out;
    out.reserve(region.size());
    for (std::size_t k = first; k < order.size(); ++k) {
        CZipFileHeader* h = order[k];
        std::uint64_t rel = h->m_uOffset - start;
        std::uint64_t next = (k + 1 < order.size() ? order[k + 1]->m_uOffset : dataEnd) - start;
        // Each entry's span must hold the 30-byte fixed local header. The name length sits at byte
        // 26 and the extra length at byte 28.
        if (rel + 30 > next || next > region.size()) ThrowArchiveError(CZipException::badZipFile);
        const std::uint8_t* local = region.data() + rel;
        std::uint32_t oldName = ZipBytes::GetU16(local + 26), oldExtra = ZipBytes::GetU16(local + 28);
        std::uint64_t oldHeader = 30u + oldName + oldExtra;
        if (rel + oldHeader > next) ThrowArchiveError(CZipException::badZipFile);
        std::uint64_t newOffset = start + out.size();
        // A renamed entry keeps its fixed header with the new name length and the header's UTF-8
        // flag bit, then the new name and the old extra field. Any other entry is copied
        // unchanged.
        if (h->IsModified()) {
            const CZipAutoBuffer& name = h->GetFileNameBytes();
            if (name.GetSize() >= 0x10000) ThrowArchiveError(CZipException::tooLongData);
            std::size_t at = out.size();
            out.insert(out.end(), local, local + 30);
            std::uint16_t flag = ZipBytes::GetU16(local + 6);
            flag = static_cast<std::uint16_t>((flag & ~CZipFileHeader::flagUtf8) | (h->m_uFlag & CZipFileHeader::flagUtf8));
            ZipBytes::PutU16(out.data() + at + 6, flag);
            ZipBytes::PutU16(out.data() + at + 26, static_cast<std::uint16_t>(name.GetSize()));
            out.insert(out.end(), name.GetBuffer(), name.GetBuffer() + name.GetSize());
            out.insert(out.end(), local + 30 + oldName, local + oldHeader);
            h->m_uLocalFileNameSize = static_cast<std::uint16_t>(name.GetSize());
            h->m_uLocalHeaderSize = 30 + name.GetSize() + oldExtra;
            h->m_state &= ~CZipFileHeader::sfModified;
        } else {
            out.insert(out.end(), local, local + oldHeader);
        }
        // The entry's data and anything up to the next entry follow. For the last entry, that is
        // everything up to the end of the file.
        out.insert(out.end(), local + oldHeader, static_cast<const std::uint8_t*>(region.data()) + next);
        if (newOffset > 0xFFFFFFFFull) ThrowArchiveError(CZipException::tooBigSize);
        // The new offset was computed before this entry's bytes were appended.
        h->m_uOffset = static_cast<std::uint32_t>(newOffset);
    }
    file->Seek(static_cast<std::int64_t>(start + before), CZipAbstractFile::begin);
    if (!out.empty()) file->Write(out.data(), static_cast<std::uint32_t>(out.size()));
    // Cutting the file drops the bytes left over when names got shorter.
    file->SetLength(start + before + out.size());
    file->SeekToEnd();
    // With auto flush on, the directory is rewritten at once with the new offsets.
    if (m_bAutoFlush) m_centralDir.Write();
    return true;
}

// ---------------------------------------------------------------- name index

void CBundlex::EnableFindFast(bool enable)
{
    if (IsClosed()) return;
    m_centralDir.GetInfo()->m_bFindFastEnabled = enable;
    // The name index is built with the archive's current case sensitivity.
    if (enable) m_centralDir.BuildNameIndex(m_bCaseSensitive);
    else m_centralDir.GetInfo()->m_findArray.clear();
}

std::uint16_t CBundlex::FindFile(const u16string& name)
{
    if (IsClosed()) return 0xFFFF;
    // The index is rebuilt when it is off or was built with another case sensitivity.
    if (!m_centralDir.GetInfo()->m_bFindFastEnabled || m_centralDir.GetInfo()->m_bCaseSensitive != m_bCaseSensitive)
        EnableFindFast(true);
    u16string wanted = name;
    // Forward slashes become backslashes before lookup, so "dir/a.txt" is searched as "dir\a.txt".
    for (auto& c : wanted)
        if (c == u'/') c = u'\\';
    std::uint16_t pos = m_centralDir.FindInNameIndex(wanted);
    // Maps the position in the name index back to the directory index; 0xFFFF means not found.
    return pos == 0xFFFF ? 0xFFFF : m_centralDir.GetFindFastAt(pos).m_uIndex;
}

// ----------------------------------------------------------------- settings

bool CBundlex::SetPassword(const char16_t* password, unsigned)
{
    // Refused while an entry is in progress. A null or empty password clears it; any other is kept
    // as UTF-8 bytes.
    if (m_iFileOpened) return false;
    u16string text = password ? password : u"";
    if (text.empty()) {
        m_pszPassword.Release();
        return true;
    }
    std::string bytes = ZipHost::WideToUtf8(text);
    m_pszPassword.Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return true;
}

u16string CBundlex::GetPassword() const
{
    // Decodes the stored UTF-8 bytes back to UTF-16.
    return ZipHost::Utf8ToWide(std::string(reinterpret_cast<const char*>(m_pszPassword.GetBuffer()), m_pszPassword.GetSize()));
}

bool CBundlex::SetEncryptionMethod(int method)
{
    // Only standard encryption or none can be chosen, and not while a new entry is being written.
    if (m_iFileOpened == 1 || (method != encStandard && method != encNone)) return false;
    m_iEncryptionMethod = method;
    return true;
}

bool CBundlex::SetArchiveSystem(int system)
{
    // Refused for a closed archive, while a new entry is written, or for an unsupported system.
    if (IsClosed() || m_iFileOpened == 1 || !CZipFileHeader::IsSystemSupported(system)) return false;
    m_iArchiveSystCompatib = system;
    return true;
}

void CBundlex::SetRootPath(const char16_t* path)
{
    if (IsClosed() || m_iFileOpened) return;
    // Stored without trailing separators, as RemovePathPrefix compares it.
    m_szRootPath = path ? path : u"";
    CZipPathComponent::RemoveTrailingSeparators(m_szRootPath);
}

void CBundlex::SetCompressionOptions(const CZipCompressor::COptions& options)
{
    // One options object is kept per compressor type, cloned from the argument.
    m_compressorsOptions[options.GetType()].reset(options.Clone());
}

void CBundlex::CreateCryptograph(int method)
{
    // The current cryptograph is kept when it handles the method.
    if (m_pCryptograph && m_pCryptograph->HandlesMethod(method)) return;
    m_pCryptograph.reset(CZipCryptograph::CreateCryptograph(method));
}

void CBundlex::CreateCompressor(std::uint16_t method)
{
    // The compressor is replaced only when it cannot process the method. Either way it receives
    // the current options.
    if (!m_pCompressor || !m_pCompressor->CanProcess(method))
        m_pCompressor.reset(CZipCompressor::CreateForMethod(method, &m_storage));
    if (m_pCompressor) m_pCompressor->UpdateOptions(m_compressorsOptions);
}

// ------------------------------------------------------ names from disk paths

u16string CBundlex::MakeNameInArchive(const u16string& path, bool fullPath, int kind) const
{
    if (path.empty()) return u16string();
    // Kind 0 forces a trailing separator, kind 1 forbids one, and any other kind keeps the path's
    // own.
    bool trailing = kind == 0 ? true : kind == 1 ? false : CZipPathComponent::IsSeparator(path.back());
    u16string p = path;
    CZipPathComponent::RemoveTrailingSeparators(p);
    if (p.empty()) return u16string();
    CZipPathComponent split(p);
    u16string name;
    // A full path keeps its folders; with m_bRemoveDriveLetter set, the drive and leading
    // separators are dropped. Otherwise, with root "C:\data", the path "C:\data\sub\a.txt" gives
    // "sub\a.txt".
    if (fullPath) {
        name = m_bRemoveDriveLetter ? split.GetPathWithoutDrive() : p;
        // An entry name never starts at the root of the file system.
        if (m_bRemoveDriveLetter) CZipPathComponent::RemoveLeadingSeparators(name);
    } else {
        name = StripRootPath(split);
    }
    if (trailing) CZipPathComponent::AppendSeparator(name);
    return name;
}

u16string CBundlex::StripRootPath(const CZipPathComponent& path) const
{
    // Without a root path, or for a path outside the root, only the file name is kept.
    if (m_szRootPath.empty()) return path.GetFileName();
    u16string full = path.GetFullPath();
    if (RemovePathPrefix(m_szRootPath, full)) return full;
    return path.GetFileName();
}

bool CBundlex::RemovePathPrefix(const u16string& rootPath, u16string& path) const
{
    u16string root = rootPath;
    CZipPathComponent::RemoveTrailingSeparators(root);
    // The root is compared with the archive's name comparison.
    if (root.empty() || path.size() < root.size() || m_pCompare(path.substr(0, root.size()), root) != 0) return false;
    if (path.size() == root.size()) {
        path.clear();
        return true;
    }
    // The root must end at a separator in the path, so root "C:\data" does not match "C:\data2\x".
    // A path equal to the root becomes empty.
    if (!CZipPathComponent::IsSeparator(path[root.size()])) return false;
    path.erase(0, root.size());
    CZipPathComponent::RemoveLeadingSeparators(path);
    return true;
}
