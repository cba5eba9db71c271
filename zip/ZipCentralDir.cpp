/*
 * Reads and writes the central directory of a ZIP archive held by a CZipStorage, and keeps its
 * entry headers in a list with an optional name index for lookup. Read finds the end record near
 * the end of the file, follows a ZIP64 locator if one stands before it, checks the counts and
 * offsets, and works out how many bytes precede the archive; ReadHeaders then loads the central
 * records, sorts them by volume and offset and rebuilds the index. Write puts the records and the
 * end record after the entry data, and first turns a new segmented archive that fits on its first
 * volume into an ordinary one. All state sits in a CInfo held through a shared_ptr, which Reset
 * can share with another directory. AttachArchive must come before Reset with a source, and Reset
 * before any other call; AddEntry pairs with FinishNewEntry, and OpenEntry with CloseEntry.
 */
#include "ZipCentralDir.h"

#include <algorithm>
#include <cstring>

#include "Bundlex.h"
#include "ZipBytes.h"
#include "ZipException.h"
#include "ZipHost.h"
#include "ZipStorage.h"

namespace {
// Plain code-unit order through u16string::compare; only the sign of the result is used.
int compareCase(const u16string& a, const u16string& b) { return a.compare(b); }
// Unit by unit through the simple lower-case mapping of Unicode, never
// through the process locale.
int compareNoCase(const u16string& a, const u16string& b)
{
    // Compares the common prefix first, then puts the shorter name first: "ab" against "AB" gives
    // 0, and "ab" against "abc" gives -1.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = ToLowerWide(a[i]), y = ToLowerWide(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}
}  // namespace

CZipCentralDir::CZipCentralDir() = default;
CZipCentralDir::~CZipCentralDir() = default;

void CZipCentralDir::AttachArchive(CBundlex* archive, CZipStorage* storage)
{
    m_pArchive = archive;
    m_pStorage = storage;
}

// The second argument is ignored. The index sort and the binary search both use the returned
// function, so the index must be rebuilt whenever the comparison changes.
ZipNameCompare CZipCentralDir::PickNameComparison(bool caseSensitive, bool)
{
    return caseSensitive ? &compareCase : &compareNoCase;
}

// Passes the code with the archive path, or with an empty path when no storage is attached;
// callers go on as if control does not come back.
void CZipCentralDir::ThrowError(int code) const
{
    CZipException::Throw(code, m_pStorage ? m_pStorage->GetArchivePath() : u16string());
}

void CZipCentralDir::Reset(const CZipCentralDir* source)
{
    // After a reset, both the data descriptor check and the volume entries check are ignored until
    // a caller clears these bits.
    m_iIgnoredChecks = checkDataDescriptor | checkVolumeEntries;
    m_pOpenedFile = nullptr;
    m_pInfo.reset();
    if (!source) {
        m_pInfo = std::make_shared<CInfo>();
        m_pInfo->m_pCompare = PickNameComparison(false, true);
    } else {
        // The CInfo is shared, not copied, so headers and counts changed through either directory
        // show in both. The storage must already be attached, because it is given the source's
        // volume mode and leading byte count.
        m_pInfo = source->m_pInfo;
        m_pStorage->SetVolumeMode(m_pInfo->m_uThisVolume);
        m_pStorage->m_uBytesBeforeZip = source->m_pStorage->m_uBytesBeforeZip;
    }
}

void CZipCentralDir::Close()
{
    m_pOpenedFile = nullptr;
    // GetComment and HasRenamedEntries handle the null info this leaves, but most other members
    // dereference m_pInfo without a check.
    m_pInfo.reset();
}

u16string CZipCentralDir::GetComment() const
{
    if (!m_pInfo) return u16string();
    const CZipAutoBuffer& c = m_pInfo->m_pszComment;
    // The archive comment is always decoded as UTF-8.
    return ZipHost::Utf8ToWide(std::string(reinterpret_cast<const char*>(c.GetBuffer()), c.GetSize()));
}

// ------------------------------------------------------------------ reading

void CZipCentralDir::Read(bool exhaustive)
{
    const std::uint8_t endSig[4] = {0x50, 0x4B, 0x05, 0x06};
    // The search window is the largest comment (0xFFFF bytes) plus the 22-byte fixed record, so
    // the record is found even behind the longest comment.
    std::int64_t found = m_pStorage->FindSignatureFromEnd(endSig, 0xFFFF + 22);
    if (found < 0) ThrowError(CZipException::cdirNotFound);
    CInfo& info = *m_pInfo;
    info.m_uEndOffset = static_cast<std::uint64_t>(found);
    // m_uDirLimit is the latest point where the directory may end. It starts at the end record and
    // moves back to the ZIP64 record when one is present.
    info.m_uDirLimit = info.m_uEndOffset;
    // With a binary split the position counts across all volumes; otherwise it is a plain seek in
    // the current file. In both cases the positions are raw file positions that still include any
    // leading bytes.
    auto seekRaw = [this](std::uint64_t pos) {
        if (m_pStorage->IsBinarySplit()) m_pStorage->SeekAcrossVolumes(static_cast<std::int64_t>(pos), true);
        else m_pStorage->m_pFile->Seek(static_cast<std::int64_t>(pos), CZipAbstractFile::begin);
    };
    seekRaw(info.m_uEndOffset + 4);
    // These are the 18 bytes after the signature: two volume numbers, two entry counts, the
    // directory size and offset, and the comment length.
    std::uint8_t buf[18];
    m_pStorage->Read(buf, 18, true);
    info.m_uThisVolume = ZipBytes::GetU16(buf);
    info.m_uVolumeWithCD = ZipBytes::GetU16(buf + 2);
    info.m_uVolumeEntriesNo = ZipBytes::GetU16(buf + 4);
    info.m_uEntriesNumber = ZipBytes::GetU16(buf + 6);
    info.m_uSize = ZipBytes::GetU32(buf + 8);
    info.m_uOffset = ZipBytes::GetU32(buf + 12);
    std::uint16_t commentSize = ZipBytes::GetU16(buf + 16);
    info.m_pszComment.Allocate(commentSize);
    if (commentSize) m_pStorage->Read(info.m_pszComment.GetBuffer(), commentSize, true);

    // A ZIP64 locator just before the end record: the ZIP64 end record holds
    // the values (writers that stream their output write it even for small
    // archives).
    if (info.m_uEndOffset >= 20) {
        seekRaw(info.m_uEndOffset - 20);
        std::uint8_t locator[20];
        m_pStorage->Read(locator, 20, true);
        if (ZipBytes::GetU32(locator) == Zip64LocatorSignature)
            info.m_uDirLimit = ReadZip64End(locator, info.m_uEndOffset - 20);
    }
    if (!(m_iIgnoredChecks & checkVolumeEntries) && info.m_uThisVolume == 0 &&
        (info.m_uEntriesNumber != info.m_uVolumeEntriesNo || info.m_uVolumeWithCD != 0))
        ThrowError(CZipException::badZipFile);
    m_pStorage->SetVolumeMode(info.m_uThisVolume);
    // The sum is taken in 64 bits, so a 32-bit offset plus a 32-bit size cannot wrap.
    std::uint64_t dirEnd = static_cast<std::uint64_t>(info.m_uOffset) + info.m_uSize;
    if (!m_pStorage->IsSegmented() && info.m_uDirLimit < dirEnd) ThrowError(CZipException::badZipFile);
    // The leading byte count is derived only when it is still unknown and the archive is on volume
    // 0. For example, a directory stated at offset 100 with size 50 and a limit at 1150 gives
    // dirEnd 150, so 1000 bytes precede the archive.
    if (m_pStorage->m_uBytesBeforeZip == 0 && info.m_uThisVolume == 0 && info.m_uDirLimit >= dirEnd)
        m_pStorage->m_uBytesBeforeZip = info.m_uDirLimit - dirEnd;
    // The size and the entry count must be zero together; if only one of them is zero, the archive
    // is refused.
    if ((info.m_uSize == 0) != (info.m_uEntriesNumber == 0)) ThrowError(CZipException::badZipFile);
    info.m_bInArchive = true;
    // The headers are read from the volume that holds the directory, so the storage is switched
    // there first.
    m_pStorage->SwitchVolume(info.m_uVolumeWithCD);
    if (info.m_uSize != 0) ReadHeaders(exhaustive);
}

// Returns the offset of the ZIP64 record, which becomes the new directory limit, and replaces the
// end record's fields with the checked values from the record.
std::uint64_t CZipCentralDir::ReadZip64End(const std::uint8_t locator[20], std::uint64_t locatorAt)
{
    CInfo& info = *m_pInfo;
    // Only an archive of one volume: the records of one that spans several
    // are not read.
    if (m_pStorage->IsSegmented() || (info.m_uThisVolume != 0 && info.m_uThisVolume != 0xFFFF))
        ThrowError(CZipException::noZip64);
    // Locator layout: the signature at byte 0, the record's volume at 4, the record's offset at 8
    // and the total volume count at 16.
    const std::uint32_t recordVolume = ZipBytes::GetU32(locator + 4);
    const std::uint64_t named = ZipBytes::GetU64(locator + 8);
    const std::uint32_t volumes = ZipBytes::GetU32(locator + 16);
    if (recordVolume != 0 || volumes > 1) ThrowError(CZipException::badZipFile);

    // The record (56 bytes and its extensible data) ends at the locator at
    // the latest. It stands where the locator says; with bytes in front of
    // the archive, whose offsets do not count them, it is found right
    // before the locator instead.
    constexpr std::uint64_t kFixed = 56;
    // Guards the subtraction below, which would wrap if the locator stood within 56 bytes of the
    // file start.
    if (locatorAt < kFixed) ThrowError(CZipException::badZipFile);
    std::uint8_t rec[kFixed];
    auto readAt = [&](std::uint64_t pos) {
        m_pStorage->m_pFile->Seek(static_cast<std::int64_t>(pos), CZipAbstractFile::begin);
        m_pStorage->Read(rec, kFixed, true);
        return ZipBytes::GetU32(rec) == Zip64EndSignature;
    };
    // Example: with 1000 leading bytes, a record stated at 5000 and a locator at 7056, the
    // signature at 5000 does not match, so the record is read at 7000 instead.
    std::uint64_t at = named;
    if (named > locatorAt - kFixed || !readAt(named)) {
        at = locatorAt - kFixed;
        if (!readAt(at)) ThrowError(CZipException::badZipFile);
    }
    // Its size counts what follows the size field: at least the fixed
    // fields, and no further than the locator.
    const std::uint64_t size = ZipBytes::GetU64(rec + 4);
    // The size counts from byte 12 of the record, so it must be at least 44, and at + 12 + size
    // must not pass the locator.
    if (size < kFixed - 12 || size > locatorAt - at - 12) ThrowError(CZipException::badZipFile);
    const std::uint32_t thisVolume = ZipBytes::GetU32(rec + 16);
    const std::uint32_t volumeWithDir = ZipBytes::GetU32(rec + 20);
    const std::uint64_t volumeEntries = ZipBytes::GetU64(rec + 24);
    const std::uint64_t entries = ZipBytes::GetU64(rec + 32);
    const std::uint64_t dirSize = ZipBytes::GetU64(rec + 40);
    const std::uint64_t dirOffset = ZipBytes::GetU64(rec + 48);
    // Only an archive of one volume is accepted, so both volume numbers must be 0 and the two
    // entry counts must be equal.
    if (thisVolume != 0 || volumeWithDir != 0 || volumeEntries != entries) ThrowError(CZipException::badZipFile);
    // The directory lies before the record, within an archive the library
    // reads (under 4 GiB); the library holds at most 65,535 entries.
    if (dirOffset > 0xFFFFFFFFu || dirSize > 0xFFFFFFFFu || dirOffset + dirSize > at)
        ThrowError(CZipException::badZipFile);
    if (entries > 0xFFFF) ThrowError(CZipException::tooManyFiles);
    // What the end record gives other than its largest values must agree.
    auto agrees = [](std::uint64_t value, std::uint64_t plain, std::uint64_t largest) {
        return plain == largest || plain == value;
    };
    if (!agrees(0, info.m_uThisVolume, 0xFFFF) || !agrees(0, info.m_uVolumeWithCD, 0xFFFF) ||
        !agrees(entries, info.m_uVolumeEntriesNo, 0xFFFF) || !agrees(entries, info.m_uEntriesNumber, 0xFFFF) ||
        !agrees(dirSize, info.m_uSize, 0xFFFFFFFF) || !agrees(dirOffset, info.m_uOffset, 0xFFFFFFFF))
        ThrowError(CZipException::badZipFile);
    // The checks above bound every value, so these narrowing casts keep each value whole.
    info.m_uThisVolume = 0;
    info.m_uVolumeWithCD = 0;
    info.m_uVolumeEntriesNo = static_cast<std::uint16_t>(entries);
    info.m_uEntriesNumber = static_cast<std::uint16_t>(entries);
    info.m_uSize = static_cast<std::uint32_t>(dirSize);
    info.m_uOffset = static_cast<std::uint32_t>(dirOffset);
    return at;
}

// Reads exactly the number of records the end record counts, then, where positions can be
// compared, looks at what follows them before sorting and indexing.
void CZipCentralDir::ReadHeaders(bool exhaustive)
{
    CInfo& info = *m_pInfo;
    m_pStorage->Seek(info.m_uOffset);
    info.m_headers.clear();
    info.m_findArray.clear();
    for (std::uint32_t i = 0; i < info.m_uEntriesNumber; ++i) {
        auto h = std::make_unique<CZipFileHeader>(this);
        if (!h->ReadCentralRecord(true)) ThrowError(CZipException::badZipFile);
        info.m_headers.push_back(std::move(h));
    }
    // The check for trailing records runs only where the read position can be set against the
    // directory limit: with no segmentation, with a binary split, or while still on the volume of
    // the end record.
    if (!m_pStorage->IsSegmented() || m_pStorage->IsBinarySplit() ||
        m_pStorage->GetCurrentVolume() == info.m_uThisVolume) {
        // The limit is moved into the same terms as the storage position by subtracting the
        // leading bytes, clamped so that it cannot wrap below zero.
        std::uint64_t end = info.m_uDirLimit - std::min(info.m_uDirLimit, m_pStorage->m_uBytesBeforeZip);
        // Consumes the four bytes it checks, and the reads that follow a true result pass false.
        auto moreFollow = [&] {
            if (m_pStorage->GetPosition() + 4 > end) return false;
            std::uint8_t sig[4];
            m_pStorage->Read(sig, 4, true);
            return ZipBytes::GetU32(sig) == CZipFileHeader::CentralSignature;
        };
        // Exhaustive reading goes on while records follow, up to 65,535 headers.
        while (exhaustive && info.m_headers.size() < 0xFFFF && moreFollow()) {
            auto h = std::make_unique<CZipFileHeader>(this);
            if (!h->ReadCentralRecord(false)) ThrowError(CZipException::badZipFile);
            info.m_headers.push_back(std::move(h));
        }
        // More entries than the end record counts: its 16-bit count wrapped
        // past 65,535, or a count that is wrong. The archive is refused
        // rather than cut short, as one of too many entries when the records
        // that follow make more than 65,535.
        if (!exhaustive && moreFollow()) {
            // Counts the records already read plus the one whose signature was just seen, then
            // reads on through a scratch header. For example, 65,546 entries stored as a wrapped
            // count of 10 end in tooManyFiles, while 12 actual records end in badZipFile.
            std::size_t records = info.m_headers.size() + 1;
            CZipFileHeader next(this);
            while (records <= 0xFFFF && next.ReadCentralRecord(false) && moreFollow()) ++records;
            ThrowError(records > 0xFFFF ? CZipException::tooManyFiles : CZipException::badZipFile);
        }
        // A record still follows after 65,535 headers, so the archive holds more entries than the
        // library allows.
        if (exhaustive && info.m_headers.size() >= 0xFFFF && moreFollow()) ThrowError(CZipException::tooManyFiles);
    }
    // The index is built after the sort, so each index entry points to the header's position in
    // sorted order.
    SortHeaders();
    if (info.m_bFindFastEnabled) BuildNameIndex(info.m_bCaseSensitive);
}

// After the sort, m_headers follows the order of the data on disk, and RemoveDataDescriptors
// depends on this when it takes the next header's offset as the end of an entry.
void CZipCentralDir::SortHeaders()
{
    auto& hs = m_pInfo->m_headers;
    std::stable_sort(hs.begin(), hs.end(), [](const auto& a, const auto& b) {
        if (a->m_uVolumeStart != b->m_uVolumeStart) return a->m_uVolumeStart < b->m_uVolumeStart;
        return a->m_uOffset < b->m_uOffset;
    });
    // Two records that name one place name the same data: the later of
    // them in the directory (the sort keeps their order) is refused.
    for (std::size_t i = 1; i < hs.size(); ++i)
        if (hs[i]->m_uVolumeStart == hs[i - 1]->m_uVolumeStart && hs[i]->m_uOffset == hs[i - 1]->m_uOffset) {
            // The exception carries the archive path and the name of the later of the two records.
            CZipException e(CZipException::sharedData, m_pStorage ? m_pStorage->GetArchivePath().c_str() : nullptr);
            e.m_szEntryName = hs[i]->GetFileName();
            throw e;
        }
}

// ------------------------------------------------------------------ writing

void CZipCentralDir::Write()
{
    CInfo& info = *m_pInfo;
    // Nothing is written while the directory on file is still current.
    if (info.m_bInArchive) return;
    info.m_uEntriesNumber = static_cast<std::uint16_t>(info.m_headers.size());
    // Without segmentation the directory follows the last data, so pending bytes are flushed and
    // the file end is sought.
    if (!m_pStorage->IsSegmented()) {
        m_pStorage->Flush();
        m_pStorage->m_pFile->SeekToEnd();
    }
    info.m_uSize = 0;
    bool oneVolume = false;
    if (m_pStorage->IsNewSegmented()) {
        // This is the room the whole directory needs: the 22-byte end record, the comment and
        // every central record.
        std::uint64_t needed = 22 + info.m_pszComment.GetSize();
        for (const auto& h : info.m_headers) needed += h->CentralRecordLength();
        if (m_pStorage->GetCurrentVolume() == 0) {
            // Size after conversion: 4 bytes for the leading signature plus each unencrypted
            // entry's descriptor are dropped. For example, 142 bytes with two 16-byte descriptors
            // leaves 106; min keeps the value from wrapping.
            std::uint64_t single = needed > 4 ? needed - 4 : 0;
            for (const auto& h : info.m_headers)
                if (!h->IsEncrypted()) single -= std::min<std::uint64_t>(single, h->DataDescriptorLength(true));
            if (m_pStorage->FreeOnVolume() >= single) {
                // Nothing written to the file yet means the whole archive is still in the write
                // buffer and can be edited there.
                bool inBuffer = m_pStorage->GetBytesWritten() == 0;
                if (!inBuffer) m_pStorage->Flush();
                oneVolume = RemoveDataDescriptors(inBuffer);
            }
        }
        // Without conversion, room for the whole directory is requested up front, except with a
        // binary split.
        if (!oneVolume && !m_pStorage->IsBinarySplit()) m_pStorage->EnsureFree(needed);
    }
    try {
        WriteHeaders(oneVolume);
        WriteEndRecord();
        // A converted archive must end on volume 0; if the directory spilled onto another volume,
        // the write is refused.
        if (oneVolume && m_pStorage->GetCurrentVolume() != 0) ThrowError(CZipException::badZipFile);
    } catch (...) {
        // When the archive was converted, the segmented write is ended and the volume reset to 0
        // before the error is passed on.
        if (oneVolume) {
            m_pStorage->EndSegmentedWrite();
            info.m_uThisVolume = 0;
        }
        throw;
    }
    info.m_bInArchive = true;
}

// m_uVolumeEntriesNo ends as the number of records on the last volume written to. When a record's
// write changes the volume, the count restarts at 1, and if that record is the first one, the
// directory is recorded at offset 0 of the new volume.
void CZipCentralDir::WriteHeaders(bool)
{
    CInfo& info = *m_pInfo;
    bool binary = m_pStorage->IsBinarySplit();
    info.m_uVolumeEntriesNo = 0;
    // With a binary split, volume numbers are always written as 0.
    info.m_uVolumeWithCD = static_cast<std::uint16_t>(binary ? 0 : m_pStorage->GetCurrentVolume());
    info.m_uOffset = static_cast<std::uint32_t>(m_pStorage->GetPosition());
    for (std::size_t i = 0; i < info.m_headers.size(); ++i) {
        std::uint32_t volume = m_pStorage->GetCurrentVolume();
        // Adds each record's length to m_uSize, which Write sets to 0 before the call.
        info.m_uSize += info.m_headers[i]->WriteCentralRecord(m_pStorage);
        if (!binary && m_pStorage->GetCurrentVolume() != volume) {
            info.m_uVolumeEntriesNo = 1;
            if (i == 0) {
                info.m_uOffset = 0;
                info.m_uVolumeWithCD = static_cast<std::uint16_t>(m_pStorage->GetCurrentVolume());
            }
        } else {
            ++info.m_uVolumeEntriesNo;
        }
    }
}

void CZipCentralDir::WriteEndRecord()
{
    CInfo& info = *m_pInfo;
    std::uint32_t commentSize = info.m_pszComment.GetSize();
    std::uint32_t before = m_pStorage->GetCurrentVolume();
    if (m_pStorage->IsSegmented() && !m_pStorage->IsBinarySplit()) {
        // Room for the whole record and comment is requested, and the volume it lands on is
        // recorded as this volume.
        m_pStorage->EnsureFree(22 + commentSize);
        info.m_uThisVolume = static_cast<std::uint16_t>(m_pStorage->GetCurrentVolume());
    } else {
        if (m_pStorage->IsBinarySplit()) m_pStorage->EnsureFree(1);
        info.m_uThisVolume = 0;
    }
    // If reserving room moved the write to a new volume, no directory records share a volume with
    // the end record.
    if (!m_pStorage->IsBinarySplit() && m_pStorage->GetCurrentVolume() != before) info.m_uVolumeEntriesNo = 0;
    std::vector<std::uint8_t> rec(22);
    std::uint8_t* b = rec.data();
    ZipBytes::PutU32(b, EndSignature);
    ZipBytes::PutU16(b + 4, info.m_uThisVolume);
    ZipBytes::PutU16(b + 6, info.m_uVolumeWithCD);
    ZipBytes::PutU16(b + 8, info.m_uVolumeEntriesNo);
    ZipBytes::PutU16(b + 10, info.m_uEntriesNumber);
    ZipBytes::PutU32(b + 12, info.m_uSize);
    ZipBytes::PutU32(b + 16, info.m_uOffset);
    // The comment length is stored in 16 bits.
    ZipBytes::PutU16(b + 20, static_cast<std::uint16_t>(commentSize));
    rec.insert(rec.end(), info.m_pszComment.GetBuffer(), info.m_pszComment.GetBuffer() + commentSize);
    m_pStorage->Write(rec.data(), static_cast<std::uint32_t>(rec.size()), true);
}

// Turns a segmented archive that fits on its first volume into an ordinary
// one: the leading signature and the data descriptors of entries that do not
// need them are cut out and the local records completed.
bool CZipCentralDir::RemoveDataDescriptors(bool inBuffer)
{
    // The bytes come either from the write buffer in place or from a full copy of the file, which
    // must be under 4 GiB and read whole, or the method returns false.
    std::vector<std::uint8_t> fileBytes;
    std::uint8_t* bytes;
    std::uint64_t length;
    CZipAbstractFile* file = m_pStorage->m_pFile;
    if (inBuffer) {
        bytes = m_pStorage->GetWriteBuffer().GetBuffer();
        length = m_pStorage->GetBytesInWriteBuffer();
    } else {
        length = file->GetLength();
        if (length > 0xFFFFFFFFull) return false;
        fileBytes.resize(static_cast<std::size_t>(length));
        file->SeekToBegin();
        if (length && file->Read(fileBytes.data(), static_cast<std::uint32_t>(length)) != length) return false;
        bytes = fileBytes.data();
    }
    auto& hs = m_pInfo->m_headers;
    // shift starts at 4 for the leading signature that the stored offsets count. Example: entries
    // of 100 bytes at 4 and 104, each with a 16-byte descriptor, move to 0 and 84, and shift grows
    // to 20 and then 36.
    std::uint64_t shift = 4, written = 0;
    for (std::size_t i = 0; i < hs.size(); ++i) {
        CZipFileHeader& h = *hs[i];
        std::uint64_t offset = h.m_uOffset;
        // Relies on the sort by offset: an entry runs up to the next entry's local record, and the
        // last entry runs to the end of the bytes.
        std::uint64_t end = i + 1 < hs.size() ? hs[i + 1]->m_uOffset : length;
        // 30 bytes is the fixed local header. Offsets that go backwards, fall outside the bytes or
        // overlap rewritten output make the method return false.
        if (offset < written || end < offset || end > length || offset + 30 > end) return false;
        std::uint64_t remove = 0;
        // Encrypted entries keep their descriptor and flag.
        if (!h.IsEncrypted()) {
            remove = h.DataDescriptorLength(true);
            h.m_uFlag = static_cast<std::uint16_t>(h.m_uFlag & ~CZipFileHeader::flagDataDescriptor);
            h.m_uLocalComprSize = h.m_uComprSize;
            h.m_uLocalUncomprSize = h.m_uUncomprSize;
            std::uint8_t* local = bytes + offset;
            ZipBytes::PutU16(local + 6, h.m_uFlag);
            // The local header gets its flag at byte 6, its CRC at 14 (0 when the CRC is ignored)
            // and its sizes at 18 and 22.
            ZipBytes::PutU32(local + 14, h.m_bIgnoreCrc32 ? 0 : h.m_uCrc32);
            ZipBytes::PutU32(local + 18, h.m_uComprSize);
            ZipBytes::PutU32(local + 22, h.m_uUncomprSize);
        }
        std::uint64_t span = end - offset;
        if (remove > span) return false;
        // The descriptor is taken to be the last bytes of the span, so copying span minus remove
        // bytes drops it. memmove is needed because the source and destination overlap.
        std::memmove(bytes + written, bytes + offset, static_cast<std::size_t>(span - remove));
        h.m_uOffset = static_cast<std::uint32_t>(offset - shift);
        written += span - remove;
        shift += remove;
    }
    // With no entries, only the leading signature is dropped.
    if (hs.empty() && length >= 4) {
        std::memmove(bytes, bytes + 4, static_cast<std::size_t>(length - 4));
        written = length - 4;
    }
    // A buffer only needs its byte count cut; a file is rewritten, truncated to the new length and
    // left positioned at its end.
    if (inBuffer) {
        m_pStorage->SetBytesInWriteBuffer(static_cast<std::uint32_t>(written));
    } else {
        file->SeekToBegin();
        file->Write(bytes, static_cast<std::uint32_t>(written));
        file->SetLength(written);
        file->Seek(static_cast<std::int64_t>(written), CZipAbstractFile::begin);
        m_pStorage->SetBytesWritten(written);
    }
    return true;
}

// ------------------------------------------------------------------ entries

void CZipCentralDir::OpenEntry(std::uint16_t index)
{
    CZipFileHeader* h = GetAt(index);
    // The opened header is kept so that CloseEntry can check its descriptor.
    if (!h->ReadLocalRecord(this)) ThrowError(CZipException::badZipFile);
    m_pOpenedFile = h;
}

void CZipCentralDir::CloseEntry(bool skipDescriptorCheck)
{
    // The check is skipped when asked, when it is ignored (the default after Reset), or when no
    // entry is open.
    if (!skipDescriptorCheck && !(m_iIgnoredChecks & checkDataDescriptor) && m_pOpenedFile &&
        !m_pOpenedFile->VerifyDescriptor(m_pStorage))
        ThrowError(CZipException::badZipFile);
    m_pOpenedFile = nullptr;
}

CZipFileHeader* CZipCentralDir::AddEntry(const CZipFileHeader& t, std::uint16_t replaceIndex, int level,
                                         bool copySizes)
{
    // Only the listed fields of the template are taken. Sizes and the CRC come from it only when
    // copySizes is set, and of its flags only the UTF-8 one is kept.
    auto h = std::make_unique<CZipFileHeader>(this);
    h->m_uMethod = t.m_uMethod;
    h->m_uModTime = t.m_uModTime;
    h->m_uModDate = t.m_uModDate;
    h->m_uExternalAttr = t.m_uExternalAttr;
    h->m_uLocalComprSize = t.m_uLocalComprSize;
    h->m_uLocalUncomprSize = t.m_uLocalUncomprSize;
    h->m_uLocalHeaderSize = t.m_uLocalHeaderSize;
    h->m_pszFileNameBuffer = t.m_pszFileNameBuffer;
    h->m_pszFileName = t.m_pszFileName;
    h->m_pszCommentBuffer = t.m_pszCommentBuffer;
    h->m_pszComment = t.m_pszComment;
    h->m_aLocalExtraData = t.m_aLocalExtraData;
    h->m_aCentralExtraData = t.m_aCentralExtraData;
    h->m_aCentralExtraData.RemoveInternalHeaders({0x0001, 0x9901, 0x7075, 0x6375, 0x5A4C});
    h->m_iSystemCompatibility = t.m_iSystemCompatibility;
    h->m_uEncryptionMethod = t.m_uEncryptionMethod;
    h->m_uFlag = t.m_uFlag & CZipFileHeader::flagUtf8;
    h->GetComment();
    // Cuts off the old directory or flushes before the new data is written.
    DetachFromFile();
    auto& hs = m_pInfo->m_headers;
    // An index of 0xFFFF, or one past the end, appends the entry instead.
    bool replace = replaceIndex != 0xFFFF && replaceIndex < hs.size();
    h->PrepareForWrite(level, m_pStorage->IsSegmented());
    if (copySizes) {
        h->m_uCrc32 = t.m_uCrc32;
        h->m_uComprSize = t.m_uComprSize;
        h->m_uUncomprSize = t.m_uUncomprSize;
    }
    CZipFileHeader* raw = h.get();
    if (replace) {
        // Text is encoded first, so that over-long fields are refused before the old entry is
        // removed.
        h->EncodeTextFields();
        if (h->m_pszFileNameBuffer.GetSize() >= 0x10000 || h->m_pszCommentBuffer.GetSize() >= 0x10000 ||
            h->m_aLocalExtraData.GetTotalSize() >= 0x10000)
            ThrowError(CZipException::tooLongData);
        // The new data goes where the old entry's data began. Removing without shift keeps other
        // index numbers unchanged, since the new header takes the same position.
        m_pStorage->Seek(hs[replaceIndex]->m_uOffset);
        RemoveEntry(nullptr, replaceIndex, false);
        hs.insert(hs.begin() + replaceIndex, std::move(h));
        m_pOpenedFile = raw;
        if (m_pInfo->m_bFindFastEnabled) InsertIntoNameIndex(raw, replaceIndex);
    } else {
        hs.push_back(std::move(h));
        m_pOpenedFile = raw;
        m_pStorage->m_pFile->SeekToEnd();
        if (m_pInfo->m_bFindFastEnabled) InsertIntoNameIndex(raw, static_cast<std::uint16_t>(hs.size() - 1));
    }
    return raw;
}

// Needs an entry opened by AddEntry. Its local record is patched, then its descriptor written,
// then everything flushed.
void CZipCentralDir::FinishNewEntry()
{
    m_pOpenedFile->PatchLocalRecord(m_pStorage);
    m_pOpenedFile->WriteDescriptor(m_pStorage);
    m_pStorage->Flush();
    m_pOpenedFile = nullptr;
}

void CZipCentralDir::DetachFromFile()
{
    CInfo& info = *m_pInfo;
    if (info.m_bInArchive) {
        // The old directory is cut off: the next data and the new directory take its place.
        std::uint64_t at = m_pStorage->m_uBytesBeforeZip + info.m_uOffset;
        // A segmented storage is only repositioned; a plain file is truncated at the old
        // directory.
        if (!m_pStorage->IsSegmented()) m_pStorage->m_pFile->SetLength(at);
        m_pStorage->m_pFile->Seek(static_cast<std::int64_t>(at), CZipAbstractFile::begin);
        info.m_bInArchive = false;
    } else {
        m_pStorage->Flush();
    }
}

// With index 0xFFFF the header is found by pointer, and the last match wins. An unknown header or
// an out-of-range index leaves everything unchanged.
void CZipCentralDir::RemoveEntry(CZipFileHeader* header, std::uint16_t index, bool shift)
{
    auto& hs = m_pInfo->m_headers;
    if (index == 0xFFFF) {
        for (std::size_t i = 0; i < hs.size(); ++i)
            if (hs[i].get() == header) index = static_cast<std::uint16_t>(i);
        if (index == 0xFFFF) return;
    }
    if (index >= hs.size()) return;
    if (!header) header = hs[index].get();
    // shift lowers, by one, the index number of every entry above the removed one.
    if (m_pInfo->m_bFindFastEnabled) RemoveFromNameIndex(header, shift);
    hs.erase(hs.begin() + index);
}

void CZipCentralDir::RemoveLastEntry(CZipFileHeader* header, std::uint16_t index)
{
    auto& hs = m_pInfo->m_headers;
    if (hs.empty()) return;
    // An index of 0xFFFF or out of range picks the last header.
    if (index >= 0xFFFF || index >= hs.size()) index = static_cast<std::uint16_t>(hs.size() - 1);
    if (!header) header = hs[index].get();
    // The file is cut at this entry's local record, which drops its data and the directory after
    // it; clearing m_bInArchive makes Write put a new directory there.
    std::uint64_t newEnd = m_pStorage->m_uBytesBeforeZip + header->m_uOffset;
    RemoveEntry(header, index, true);
    m_pStorage->Flush();
    m_pStorage->m_pFile->SetLength(newEnd);
    m_pStorage->m_pFile->Seek(static_cast<std::int64_t>(newEnd), CZipAbstractFile::begin);
    m_pInfo->m_bInArchive = false;
}

// 0xFFFF is excluded because it serves as the "none" value, as in FindInNameIndex.
bool CZipCentralDir::IsValidIndex(std::uint32_t index) const { return index < GetCount() && index < 0xFFFF; }

bool CZipCentralDir::HasRenamedEntries() const
{
    if (!m_pInfo) return false;
    for (const auto& h : m_pInfo->m_headers)
        if (h->IsModified()) return true;
    return false;
}

bool CZipCentralDir::AllowRename(CZipFileHeader* header)
{
    if (!m_pArchive || !m_pArchive->CanModify()) return false;
    // A new segmented archive allows renaming only in commit mode 1.
    if (m_pArchive->m_iCommitMode != 1 && m_pStorage->IsNewSegmented()) return false;
    if (m_pInfo->m_bFindFastEnabled) {
        // The header is moved within the index under the name it holds at this call, keeping its
        // position in m_headers.
        RemoveFromNameIndex(header, false);
        for (std::size_t i = 0; i < m_pInfo->m_headers.size(); ++i)
            if (m_pInfo->m_headers[i].get() == header) InsertIntoNameIndex(header, static_cast<std::uint16_t>(i));
    }
    return true;
}

bool CZipCentralDir::AllowAttributeChange()
{
    if (!m_pArchive || !m_pArchive->CanModify()) return false;
    // Detaching clears m_bInArchive, so the next Write rewrites the directory with the changed
    // attributes.
    DetachFromFile();
    return true;
}

// --------------------------------------------------------------- name index

void CZipCentralDir::BuildNameIndex(bool caseSensitive)
{
    CInfo& info = *m_pInfo;
    info.m_findArray.clear();
    info.m_bCaseSensitive = caseSensitive;
    info.m_pCompare = PickNameComparison(caseSensitive, true);
    // Each index entry pairs a header with its position in m_headers; the stable sort keeps equal
    // names in directory order.
    for (std::size_t i = 0; i < info.m_headers.size(); ++i)
        info.m_findArray.push_back({info.m_headers[i].get(), static_cast<std::uint16_t>(i)});
    ZipNameCompare cmp = info.m_pCompare;
    std::stable_sort(info.m_findArray.begin(), info.m_findArray.end(), [cmp](const CZipFindFast& a, const CZipFindFast& b) {
        return cmp(a.m_pHeader->GetFileName(), b.m_pHeader->GetFileName()) < 0;
    });
}

// Returns a position within m_findArray, whose m_uIndex gives the header's position, or 0xFFFF if
// the name is absent; when names repeat, any matching position may be returned.
std::uint16_t CZipCentralDir::FindInNameIndex(const u16string& name) const
{
    const auto& arr = m_pInfo->m_findArray;
    std::size_t lo = 0, hi = arr.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        int c = m_pInfo->m_pCompare(arr[mid].m_pHeader->GetFileName(), name);
        if (c == 0) return static_cast<std::uint16_t>(mid);
        if (c > 0) hi = mid;
        else lo = mid + 1;
    }
    return 0xFFFF;
}

void CZipCentralDir::InsertIntoNameIndex(CZipFileHeader* header, std::uint16_t index)
{
    auto& arr = m_pInfo->m_findArray;
    // An index of 0xFFFF or more stands for the last header.
    if (index >= 0xFFFF) index = static_cast<std::uint16_t>(m_pInfo->m_headers.size() - 1);
    ZipNameCompare cmp = m_pInfo->m_pCompare;
    const u16string& name = header->GetFileName();
    // lower_bound places the new entry before any equal names; the index numbers of other entries
    // are not changed here.
    auto pos = std::lower_bound(arr.begin(), arr.end(), name, [cmp](const CZipFindFast& e, const u16string& n) {
        return cmp(e.m_pHeader->GetFileName(), n) < 0;
    });
    arr.insert(pos, {header, index});
}

void CZipCentralDir::RemoveFromNameIndex(const CZipFileHeader* header, bool shift)
{
    auto& arr = m_pInfo->m_findArray;
    // A linear search by pointer; a header not in the index leaves it unchanged.
    for (std::size_t i = 0; i < arr.size(); ++i) {
        if (arr[i].m_pHeader != header) continue;
        std::uint16_t removed = arr[i].m_uIndex;
        arr.erase(arr.begin() + static_cast<std::ptrdiff_t>(i));
        for (auto& e : arr)
            if (e.m_uIndex > removed) e.m_uIndex = static_cast<std::uint16_t>(e.m_uIndex - (shift ? 1 : 0));
        return;
    }
}
