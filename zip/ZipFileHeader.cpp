/*
 * Reads, writes and checks the records of one ZIP entry (its central record, its local record and
 * the data descriptor after its data). It also keeps the entry's name, comment, DOS time and host
 * attributes in the forms those records need. Name and comment exist both as stored bytes and as
 * decoded UTF-16 text in mutable caches. Decoding fills the text from the bytes, EncodeTextFields
 * fills empty byte buffers from the text as UTF-8, and each record writer drops the decoded name
 * afterwards. Attributes pass between host systems through a DOS form built by the helpers at the
 * top. ReadLocalRecord relies on the volume, offset, flag, method, CRC and sizes set by
 * ReadCentralRecord, and PatchLocalRecord relies on the offset set by WriteLocalRecord.
 */
#include "ZipFileHeader.h"

#include <algorithm>
#include <cstring>

#include "ZipBytes.h"
#include "ZipCentralDir.h"
#include "ZipException.h"
#include "ZipHost.h"
#include "ZipStorage.h"

namespace {

// Systems 3, 7 and 20 have names and comments decoded as UTF-8 even without the UTF-8 flag; see
// NameCodePage and CommentCodePage.
bool isUnicodeSystem(int system) { return system == 3 || system == 7 || system == 20; }

// True only for a non-empty string whose last character is a separator; GetHostAttributes uses it
// to treat a name such as "dir\" as a directory when the attributes say nothing.
bool endsWithSeparator(const u16string& s)
{
    return !s.empty() && CZipPathComponent::IsSeparator(s.back());
}

// Bit 0x4000 gives 0x10; otherwise the result is 0x20 unless bit 0x40 is set. A clear 0x80 adds
// 0x01 and a clear 0x100 adds 0x02. Example: 0x41ED gives 0x10, and 0x8124 gives 0x20 | 0x01 =
// 0x21.
std::uint32_t dosFromUnix(std::uint32_t mode)
{
    std::uint32_t attr;
    if (mode & 0x4000) attr = 0x10;
    else attr = (mode & 0x40) ? 0 : 0x20;
    if (!(mode & 0x80)) attr |= 0x01;
    if (!(mode & 0x100)) attr |= 0x02;
    return attr;
}

// Bits 0x01 and 0x02 pick one of four permission sets: 0664 for neither, 0444 for 0x01 only, 0220
// for 0x02 only and 0 for both. Bit 0x10 then adds 0x4049, otherwise 0x8000 is added. Example:
// 0x21 gives 0444 | 0x8000 = 0x8124, and 0x10 gives 0664 | 0x4049 = 0x41FD.
std::uint32_t unixFromDos(std::uint32_t attr)
{
    bool hidden = attr & 0x02, readOnly = attr & 0x01;
    std::uint32_t mode = (!hidden && !readOnly) ? 0664 : (readOnly && !hidden) ? 0444 : (hidden && !readOnly) ? 0220 : 0;
    mode |= (attr & 0x10) ? 0x4049u : 0x8000u;
    return mode;
}

// Systems 0 and 6 pass through unchanged and system 7 keeps only bits 0x11. Any other system
// throws platfNotSupp, so a system lacking a case here can't be converted at all.
std::uint32_t toDos(std::uint32_t attr, int system)
{
    switch (system) {
    case 0: case 6: return attr;
    case 7: return attr & 0x11;
    case 3: return dosFromUnix(attr);
    default: CZipException::Throw(CZipException::platfNotSupp);
    }
}

std::uint32_t fromDos(std::uint32_t attr, int system)
{
    switch (system) {
    case 0: case 6: return attr;
    case 7: return attr & 0x11;
    case 3: return unixFromDos(attr);
    default: CZipException::Throw(CZipException::platfNotSupp);
    }
}

}  // namespace

// --------------------------------------------------------------- extra fields

void CZipExtraRecordList::RemoveInternalHeaders(std::initializer_list<std::uint16_t> ids)
{
    // Surviving records are moved into a new vector in their original order and then swapped in,
    // so the moved-from originals leave with the old vector.
    std::vector<CZipExtraRecord> kept;
    for (auto& r : m_records) {
        bool drop = false;
        // A record is dropped when its ID equals any of the given IDs; listing an ID twice changes
        // nothing.
        for (auto id : ids) drop = drop || r.m_uHeaderID == id;
        if (!drop) kept.push_back(std::move(r));
    }
    m_records.swap(kept);
}

std::uint32_t CZipExtraRecordList::GetTotalSize() const
{
    // Each record counts 4 header bytes plus its data, or 2 when it has no length word; an empty
    // list gives 0.
    std::uint32_t total = 0;
    for (const auto& r : m_records) total += r.GetTotalSize();
    return total;
}

bool CZipExtraRecordList::Parse(const std::uint8_t* data, std::uint32_t size)
{
    // Earlier records are discarded first, so after a false return the list holds only the records
    // before the bad one.
    m_records.clear();
    std::uint32_t pos = 0;
    while (pos < size) {
        // Each record starts with a 2-byte ID and a 2-byte length. Example: size 9 with a length
        // of 5 reads one 5-byte record, ends at pos 9 and returns true; a length of 6 fails the
        // next check.
        if (size - pos < 4) return false;
        std::uint16_t id = ZipBytes::GetU16(data + pos);
        std::uint16_t n = ZipBytes::GetU16(data + pos + 2);
        pos += 4;
        // Comparing against size - pos, which can't underflow inside the loop, catches a length
        // that runs past the buffer.
        if (n > size - pos) return false;
        m_records.emplace_back(id, data + pos, n);
        pos += n;
    }
    return true;
}

void CZipExtraRecordList::Write(std::vector<std::uint8_t>& out) const
{
    for (const auto& r : m_records) {
        std::uint8_t b[4];
        ZipBytes::PutU16(b, r.m_uHeaderID);
        ZipBytes::PutU16(b + 2, static_cast<std::uint16_t>(r.m_data.size()));
        // The length word is written only for records with m_bHasSize, which records built by
        // Parse always have; the length is the data size cut to 16 bits.
        out.insert(out.end(), b, b + (r.m_bHasSize ? 4 : 2));
        out.insert(out.end(), r.m_data.begin(), r.m_data.end());
    }
}

// --------------------------------------------------------------------- header

CZipFileHeader::CZipFileHeader() = default;
CZipFileHeader::CZipFileHeader(CZipCentralDir* owner) : m_pCentralDir(owner) {}
// Copy construction runs operator= on a default-built object, so the copy gets m_bIgnoreCrc32
// false whatever the source holds.
CZipFileHeader::CZipFileHeader(const CZipFileHeader& other) { *this = other; }
CZipFileHeader::~CZipFileHeader() = default;

CZipFileHeader& CZipFileHeader::operator=(const CZipFileHeader& o)
{
    if (this == &o) return *this;
    // Every field is copied except m_bIgnoreCrc32, which keeps the target's value. The central
    // directory pointer is shared, not owned, and both caches are copied as bytes and as decoded
    // text, so neither side decodes again.
    bool keepIgnore = m_bIgnoreCrc32;
    m_uVersionMadeBy = o.m_uVersionMadeBy;
    m_uVersionNeeded = o.m_uVersionNeeded;
    m_uFlag = o.m_uFlag;
    m_uMethod = o.m_uMethod;
    m_uModTime = o.m_uModTime;
    m_uModDate = o.m_uModDate;
    m_uCrc32 = o.m_uCrc32;
    m_uComprSize = o.m_uComprSize;
    m_uUncomprSize = o.m_uUncomprSize;
    m_uVolumeStart = o.m_uVolumeStart;
    m_uInternalAttr = o.m_uInternalAttr;
    m_uLocalComprSize = o.m_uLocalComprSize;
    m_uLocalUncomprSize = o.m_uLocalUncomprSize;
    m_uOffset = o.m_uOffset;
    m_aLocalExtraData = o.m_aLocalExtraData;
    m_aCentralExtraData = o.m_aCentralExtraData;
    m_uExternalAttr = o.m_uExternalAttr;
    m_uLocalFileNameSize = o.m_uLocalFileNameSize;
    m_uEncryptionMethod = o.m_uEncryptionMethod;
    m_uLocalHeaderSize = o.m_uLocalHeaderSize;
    m_bLocalZip64 = o.m_bLocalZip64;
    m_pCentralDir = o.m_pCentralDir;
    m_state = o.m_state;
    m_pszFileNameBuffer = o.m_pszFileNameBuffer;
    m_pszFileName = o.m_pszFileName;
    m_pszCommentBuffer = o.m_pszCommentBuffer;
    m_pszComment = o.m_pszComment;
    m_iSystemCompatibility = o.m_iSystemCompatibility;
    m_bIgnoreCrc32 = keepIgnore;
    return *this;
}

// ------------------------------------------------------------------ DOS time

std::int64_t CZipFileHeader::GetModificationTime() const
{
    // Time bits 0–4 hold seconds halved, 5–10 minutes and 11–15 hours; date bits 0–4 hold the day,
    // 5–8 the month and 9–15 years since 1980. Example: time 0x6000 and date 0x2821 give 12:00:00
    // on 1 January 2000. mktime reads this as local time, lets the library decide daylight saving
    // and normalises fields out of range.
    struct tm t {};
    t.tm_sec = (m_uModTime & 0x1F) * 2;
    t.tm_min = (m_uModTime >> 5) & 0x3F;
    t.tm_hour = m_uModTime >> 11;
    t.tm_mday = m_uModDate & 0x1F;
    t.tm_mon = ((m_uModDate >> 5) & 0x0F) - 1;
    t.tm_year = (m_uModDate >> 9) + 80;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

void CZipFileHeader::SetModificationTime(std::int64_t time)
{
    time_t tt = static_cast<time_t>(time);
    struct tm t {};
    // When localtime_r fails, the entry gets date 33, which the packing below reads as 1 January
    // 1980, and time 0.
    if (!localtime_r(&tt, &t)) {
        m_uModDate = (1 << 5) + 1;
        m_uModTime = 0;
        return;
    }
    int year = t.tm_year + 1900;
    // Years before 1980 are clamped to offset 0. Seconds are halved, so 59 is stored as 29 and
    // read back as 58.
    unsigned offset = year > 1980 ? static_cast<unsigned>(year - 1980) : 0u;
    m_uModDate = static_cast<std::uint16_t>((((offset << 4) + static_cast<unsigned>(t.tm_mon) + 1) << 5) +
                                            static_cast<unsigned>(t.tm_mday));
    m_uModTime = static_cast<std::uint16_t>((((static_cast<unsigned>(t.tm_hour) << 6) + static_cast<unsigned>(t.tm_min)) << 5) +
                                            (static_cast<unsigned>(t.tm_sec) >> 1));
}

// ---------------------------------------------------------- level and flags

void CZipFileHeader::PrepareForWrite(int level, bool segmented)
{
    // Flags, attributes, CRC and sizes from any earlier read or write are cleared before new data
    // is written; the made-by version is fixed at 20.
    m_uFlag = 0;
    m_uInternalAttr = 0;
    m_uCrc32 = 0;
    m_uComprSize = 0;
    m_uUncomprSize = 0;
    m_uVersionMadeBy = 20;
    // Level bits are set only for method 8: level 1 sets 6, level 2 sets 4, levels 8 and 9 set 2
    // and levels 3 to 7 set none. LevelFromFlag maps these back to 1, 2 and 9.
    if (m_uMethod == 8 && level >= 1 && level <= 9) {
        if (level == 1) m_uFlag |= 6;
        else if (level == 2) m_uFlag |= 4;
        else if (level >= 8) m_uFlag |= 2;
    }
    // A data descriptor is used on segmented storage and with standard encryption; any encryption
    // method other than encNone sets the encrypted flag.
    if (segmented || m_uEncryptionMethod == encStandard) m_uFlag |= flagDataDescriptor;
    if (m_uEncryptionMethod < encNone) m_uFlag |= flagEncrypted;
    // Adds the 12-byte header of standard encryption, or 0 for other methods, to
    // m_uLocalComprSize.
    m_uLocalComprSize += GetEncryptedInfoSize();
    // IsDirectory decodes the name if needed and reads the host attributes; a directory needs
    // version 10, anything else 20.
    m_uVersionNeeded = IsDirectory() ? 10 : 20;
}

int CZipFileHeader::LevelFromFlag() const
{
    // Method 0 reports level 0. Bits 2 and 4 together give 1, bit 4 alone gives 2, bit 2 alone
    // gives 9 and neither gives -1.
    if (m_uMethod == 0) return 0;
    bool b1 = m_uFlag & 2, b2 = m_uFlag & 4;
    if (b1 && b2) return 1;
    if (b2) return 2;
    if (b1) return 9;
    return -1;
}

// ---------------------------------------------------------- names, comments

unsigned CZipFileHeader::NameCodePage() const
{
    // The UTF-8 flag or a system accepted by isUnicodeSystem decodes as UTF-8; systems 0 and 11
    // use the OEM code page and all others use ANSI.
    if ((m_uFlag & flagUtf8) || isUnicodeSystem(m_iSystemCompatibility)) return ZipHost::CodePageUtf8;
    if (m_iSystemCompatibility == 0 || m_iSystemCompatibility == 11) return ZipHost::CodePageOem;
    return ZipHost::CodePageAnsi;
}

unsigned CZipFileHeader::CommentCodePage() const
{
    // Same as NameCodePage, except that comments never use the OEM code page.
    if ((m_uFlag & flagUtf8) || isUnicodeSystem(m_iSystemCompatibility)) return ZipHost::CodePageUtf8;
    return ZipHost::CodePageAnsi;
}

const u16string& CZipFileHeader::GetFileName(bool releaseBytes) const
{
    // The decoded name is cached in a mutable optional, so const calls decode only once; bytes
    // that fail to decode give an empty name, not an error.
    if (!m_pszFileName) {
        u16string name;
        std::string bytes(reinterpret_cast<const char*>(m_pszFileNameBuffer.GetBuffer()),
                          m_pszFileNameBuffer.GetSize());
        if (ZipHost::DecodeBytes(bytes, name, NameCodePage()) < 0) name.clear();
        // Stored forward slashes come back as backslashes; EncodeTextFields turns them back into
        // slashes.
        for (auto& c : name)
            if (c == u'/') c = u'\\';
        m_pszFileName = std::move(name);
    }
    // The bytes are dropped only after decoding, so the text survives; GetFileNameBytes or the
    // next record write rebuilds them from it as UTF-8.
    if (releaseBytes) m_pszFileNameBuffer.Release();
    return *m_pszFileName;
}

const CZipAutoBuffer& CZipFileHeader::GetFileNameBytes() const
{
    // Bytes are rebuilt from the decoded name only when the buffer is empty, so bytes read from an
    // archive come back unchanged.
    const_cast<CZipFileHeader*>(this)->EncodeTextFields();
    return m_pszFileNameBuffer;
}

u16string CZipFileHeader::GetComment() const
{
    // Decoded and cached like the name, but returned by value and without slash conversion.
    if (!m_pszComment) {
        u16string text;
        std::string bytes(reinterpret_cast<const char*>(m_pszCommentBuffer.GetBuffer()),
                          m_pszCommentBuffer.GetSize());
        if (ZipHost::DecodeBytes(bytes, text, CommentCodePage()) < 0) text.clear();
        m_pszComment = std::move(text);
    }
    return *m_pszComment;
}

void CZipFileHeader::EncodeTextFields()
{
    bool nonAscii = false;
    auto encode = [&nonAscii](const std::optional<u16string>& text, CZipAutoBuffer& bytes, bool slashes) {
        // A field is encoded only when its buffer is empty and text exists, so a field read from
        // an archive and left untouched keeps its original bytes.
        if (bytes.GetSize() != 0 || !text) return;
        u16string copy = *text;
        if (slashes)
            for (auto& c : copy)
                if (c == u'\\') c = u'/';
        std::string out;
        // Text is always encoded as UTF-8; a failed encoding leaves an empty buffer.
        if (ZipHost::EncodeWide(copy, out, ZipHost::CodePageUtf8) < 0) out.clear();
        for (unsigned char c : out) nonAscii = nonAscii || c >= 0x80;
        // The length is clamped to 32 bits here; the record writers throw for anything of 65536
        // bytes or more.
        bytes.Assign(out.data(), static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), 0xFFFFFFFFu)));
    };
    // Only fields encoded in this call can set the UTF-8 flag, and this method never clears it.
    encode(m_pszFileName, m_pszFileNameBuffer, true);
    encode(m_pszComment, m_pszCommentBuffer, false);
    // Text that is not plain ASCII is stored as UTF-8 and marked so, so
    // that every reader decodes it the same way.
    if (nonAscii) m_uFlag |= flagUtf8;
}

bool CZipFileHeader::SetFileName(const char16_t* nameText)
{
    // A null pointer is taken as an empty name. Without a central directory nobody needs to
    // approve, so the text replaces the name at once and the old bytes are dropped to be
    // re-encoded later.
    u16string name = nameText ? nameText : u"";
    if (!m_pCentralDir) {
        m_pszFileNameBuffer.Release();
        m_pszFileName = std::move(name);
        return true;
    }
    u16string old = GetFileName();
    // A directory gets exactly one trailing backslash and any other entry gets none, judged by the
    // old name since IsDirectory still sees it. Example: renaming directory "a\" to "b\\" gives
    // "b\".
    CZipPathComponent::RemoveTrailingSeparators(name);
    if (IsDirectory()) name += u'\\';
    // An unchanged name returns true without marking the entry modified.
    if (name == old) return true;
    CZipAutoBuffer oldBytes = m_pszFileNameBuffer;
    m_pszFileNameBuffer.Release();
    m_pszFileName = name;
    // The new name is put in place before AllowRename so the directory sees it; if it refuses, the
    // old bytes and old text are both restored and false is returned.
    if (m_pCentralDir->AllowRename(this)) {
        m_state |= sfModified;
        return true;
    }
    m_pszFileNameBuffer = oldBytes;
    m_pszFileName = old;
    return false;
}

// ---------------------------------------------------------------- attributes

bool CZipFileHeader::IsSystemSupported(int system)
{
    return system == 0 || system == 3 || system == 6 || system == 7 || system == 11 || system == 15 ||
           system == 20;
}

std::uint32_t CZipFileHeader::ConvertAttributes(std::uint32_t attributes, int from, int to)
{
    // Equal systems and systems 11 and above pass through unchanged; the rest go through the DOS
    // form. Example: 0x41ED from system 3 to system 0 gives 0x10.
    if (from == to || from >= 11 || to >= 11) return attributes;
    return fromDos(toDos(attributes, from), to);
}

std::uint32_t CZipFileHeader::GetHostAttributes() const
{
    const u16string& name = GetFileName();
    int system = m_iSystemCompatibility;
    // For a system IsSystemSupported rejects, the stored attributes are ignored and only a
    // trailing separator decides between 0x10 and 0x20.
    if (!IsSystemSupported(system)) return endsWithSeparator(name) ? 0x10 : 0x20;
    // System 3 keeps its attributes in the high 16 bits of the external attributes; every other
    // system keeps them in the low 16.
    std::uint32_t attr = system == 3 ? (m_uExternalAttr >> 16) : (m_uExternalAttr & 0xFFFF);
    // Zero attributes on a name with a trailing separator still count as a directory.
    if (attr == 0 && endsWithSeparator(name)) return 0x10;
    return ConvertAttributes(attr, system, ZipHost::PlatformSystem);
}

bool CZipFileHeader::SetHostAttributes(std::uint32_t attributes)
{
    std::uint32_t value;
    int system = m_iSystemCompatibility;
    // For system 3, the high half gets the system-3 form and the low half only bit 0x10 of the
    // given value. Other systems store their own form in the low half and the system-3 form in the
    // high half. ConvertAttributes may throw for either conversion.
    if (system == 3) {
        value = (ConvertAttributes(attributes, ZipHost::PlatformSystem, 3) << 16) | (attributes & 0x10);
    } else {
        value = ConvertAttributes(attributes, ZipHost::PlatformSystem, system) |
                (ConvertAttributes(attributes, ZipHost::PlatformSystem, 3) << 16);
    }
    // The directory is asked only when the value changes; an identical value is accepted even when
    // changes are refused, and a header without a directory accepts any value.
    if (value != m_uExternalAttr && m_pCentralDir && !m_pCentralDir->AllowAttributeChange()) return false;
    m_uExternalAttr = value;
    return true;
}

// Goes through GetHostAttributes, so it may decode the name and can throw for a system that can't
// be converted.
bool CZipFileHeader::IsDirectory() const { return (GetHostAttributes() & 0x10) != 0; }

// -------------------------------------------------------------------- sizes

std::uint32_t CZipFileHeader::CentralRecordLength() const
{
    // Pending text is encoded first so the length matches what WriteCentralRecord writes: 46 fixed
    // bytes plus name, extra field and comment.
    const_cast<CZipFileHeader*>(this)->EncodeTextFields();
    return 46 + m_pszFileNameBuffer.GetSize() + m_pszCommentBuffer.GetSize() + m_aCentralExtraData.GetTotalSize();
}

std::uint32_t CZipFileHeader::LocalRecordLength(bool real) const
{
    // With real set, this is the size found by the last ReadLocalRecord or WriteLocalRecord.
    // Otherwise it is computed as 30 fixed bytes plus the current name and local extra field, with
    // no comment.
    if (real) return m_uLocalHeaderSize;
    const_cast<CZipFileHeader*>(this)->EncodeTextFields();
    return 30 + m_pszFileNameBuffer.GetSize() + m_aLocalExtraData.GetTotalSize();
}

std::uint32_t CZipFileHeader::DataDescriptorLength(bool withSignature) const
{
    // That is CRC plus two 4-byte sizes, 12 bytes, or 16 with the signature; 0 when the flag is
    // clear.
    if (!NeedsDataDescriptor()) return 0;
    return withSignature ? 16 : 12;
}

bool CZipFileHeader::NeedsSignatureInDataDescriptor(const CZipStorage* storage) const
{
    // A null storage counts as not segmented, so only encryption then asks for the signature.
    return (storage && storage->IsSegmented()) || IsEncrypted();
}

std::uint32_t CZipFileHeader::GetDataDescriptorSizeIn(const CZipStorage* storage) const
{
    return DataDescriptorLength(NeedsSignatureInDataDescriptor(storage));
}

void CZipFileHeader::GetCrcAndSizes(std::uint32_t out[3], bool local) const
{
    // With m_bIgnoreCrc32 set, every record this class writes carries a CRC of 0.
    out[0] = m_bIgnoreCrc32 ? 0 : m_uCrc32;
    out[1] = local ? m_uLocalComprSize : m_uComprSize;
    out[2] = local ? m_uLocalUncomprSize : m_uUncomprSize;
}

bool CZipFileHeader::IsCompressionEfficient() const
{
    std::uint32_t enc = GetEncryptedInfoSize();
    // The 12-byte header of standard encryption isn't counted as compressed data. Example:
    // compressed 112 and uncompressed 100 give 100 <= 100, so true; a compressed size of 12 or
    // less counts as 0.
    std::uint32_t packed = m_uComprSize > enc ? m_uComprSize - enc : 0;
    return packed <= m_uUncomprSize;
}

void CZipFileHeader::ThrowTooLong(bool withPath) const
{
    // With a path, the directory's ThrowError gets the error first; if it returns, the plain
    // exception below is thrown so the noreturn declaration holds.
    if (withPath && m_pCentralDir) m_pCentralDir->ThrowError(CZipException::tooLongData);
    CZipException::Throw(CZipException::tooLongData);
}

// ------------------------------------------------------------------ records

bool CZipFileHeader::ReadExtraField(CZipStorage* storage, CZipExtraRecordList& list, std::uint16_t size)
{
    // A zero size reads nothing and returns true. Otherwise exactly size bytes are read and
    // parsed; false means a record ran past the field's end.
    if (size == 0) return true;
    list.Clear();
    CZipAutoBuffer buf(size);
    storage->Read(buf.GetBuffer(), size, true);
    return list.Parse(buf.GetBuffer(), size);
}

namespace {

// The data of the ZIP64 extra field (0x0001) of a list; null when there is none.
const std::vector<std::uint8_t>* zip64Field(const CZipExtraRecordList& list)
{
    // The first record with ID 0x0001 is used and later ones are ignored.
    for (std::size_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i).GetHeaderID() == 0x0001) return &list.GetAt(i).GetData();
    return nullptr;
}

// A 64-bit size in a 32-bit field: one past 4 GiB - 1 becomes 4 GiB - 1,
// which is past every limit of the library and refused as too large.
std::uint32_t saturated(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

bool CZipFileHeader::ReadZip64Fields(const CZipExtraRecordList& extra)
{
    // The ZIP64 field holds, in this order, the values of the fields of the
    // record that are at their largest: uncompressed size, compressed size,
    // offset of the local record, first volume. A field at its largest
    // without a ZIP64 field keeps its value.
    const std::vector<std::uint8_t>* data = zip64Field(extra);
    // Without a ZIP64 field every value stays as read, even one at its largest.
    if (!data) return true;
    std::size_t at = 0;
    auto next = [&](std::size_t width, std::uint64_t& value) {
        // Fails when fewer than width bytes remain; at grows only after this check, so it never
        // passes the end.
        if (data->size() - at < width) return false;
        value = width == 8 ? ZipBytes::GetU64(data->data() + at) : ZipBytes::GetU32(data->data() + at);
        at += width;
        return true;
    };
    std::uint64_t value = 0;
    // Example: uncompressed size and offset at 0xFFFFFFFF but compressed size not. The field then
    // needs 16 bytes, the first 8 for the size and the next 8 for the offset.
    if (m_uUncomprSize == 0xFFFFFFFF) {
        if (!next(8, value)) return false;
        m_uUncomprSize = saturated(value);
    }
    if (m_uComprSize == 0xFFFFFFFF) {
        if (!next(8, value)) return false;
        m_uComprSize = saturated(value);
    }
    if (m_uOffset == 0xFFFFFFFF) {
        // An offset past 4 GiB lies outside every archive the library reads.
        if (!next(8, value) || value >= 0xFFFFFFFF) return false;
        m_uOffset = static_cast<std::uint32_t>(value);
    }
    if (m_uVolumeStart == 0xFFFF) {
        // The volume takes 4 bytes, not 8; a value of 0xFFFF or more is refused because the field
        // is 16 bits wide.
        if (!next(4, value) || value >= 0xFFFF) return false;
        m_uVolumeStart = static_cast<std::uint16_t>(value);
    }
    return true;
}

bool CZipFileHeader::ReadCentralRecord(bool readSignature)
{
    // Requires m_pCentralDir. The storage must sit at the record, or just past its signature when
    // readSignature is false.
    CZipStorage* storage = m_pCentralDir->GetStorage();
    std::uint8_t buf[46];
    // Without the signature the read starts at buffer offset 4, so the field offsets below are the
    // same in both cases.
    std::uint32_t start = readSignature ? 0 : 4;
    storage->Read(buf + start, 46 - start, true);
    if (readSignature && ZipBytes::GetU32(buf) != CentralSignature) return false;
    m_uVersionMadeBy = ZipBytes::GetU16(buf + 4);
    m_uVersionNeeded = ZipBytes::GetU16(buf + 6);
    m_uFlag = ZipBytes::GetU16(buf + 8);
    m_uMethod = ZipBytes::GetU16(buf + 10);
    m_uModTime = ZipBytes::GetU16(buf + 12);
    m_uModDate = ZipBytes::GetU16(buf + 14);
    m_uCrc32 = ZipBytes::GetU32(buf + 16);
    m_uComprSize = ZipBytes::GetU32(buf + 20);
    m_uUncomprSize = ZipBytes::GetU32(buf + 24);
    std::uint16_t nameSize = ZipBytes::GetU16(buf + 28);
    std::uint16_t extraSize = ZipBytes::GetU16(buf + 30);
    std::uint16_t commentSize = ZipBytes::GetU16(buf + 32);
    m_uVolumeStart = ZipBytes::GetU16(buf + 34);
    m_uInternalAttr = ZipBytes::GetU16(buf + 36);
    m_uExternalAttr = ZipBytes::GetU32(buf + 38);
    m_uOffset = ZipBytes::GetU32(buf + 42);
    // The encryption method comes from flag bit 0 alone: standard when set, none otherwise.
    m_uEncryptionMethod = (m_uFlag & flagEncrypted) ? encStandard : encNone;
    // The high byte of made-by is kept apart as the host system; WriteCentralRecord joins the two
    // bytes again.
    m_iSystemCompatibility = static_cast<std::uint8_t>(m_uVersionMadeBy >> 8);
    m_uVersionMadeBy &= 0xFF;
    // The volume is noted before the variable parts, whose reads must not cross into another
    // volume.
    std::uint32_t volume = storage->GetCurrentVolume();

    // Resetting the caches makes the next GetFileName or GetComment decode the newly read bytes.
    m_pszFileName.reset();
    m_pszFileNameBuffer.Allocate(nameSize);
    if (nameSize) storage->Read(m_pszFileNameBuffer.GetBuffer(), nameSize, true);
    if (!ReadExtraField(storage, m_aCentralExtraData, extraSize)) return false;
    m_pszComment.reset();
    m_pszCommentBuffer.Allocate(commentSize);
    if (commentSize) storage->Read(m_pszCommentBuffer.GetBuffer(), commentSize, true);
    // ZIP64 values are applied once the extra field is parsed. Then the ZIP64 field and the other
    // listed IDs are dropped, so they stay neither with the entry nor in a rewritten record.
    if (!ReadZip64Fields(m_aCentralExtraData)) return false;
    m_aCentralExtraData.RemoveInternalHeaders({0x0001, 0x9901, 0x7075, 0x6375, 0x5A4C});
    // Binary split storage may cross volumes; on other storage a record spanning volumes is
    // rejected.
    return storage->IsBinarySplit() || storage->GetCurrentVolume() == volume;
}

std::uint32_t CZipFileHeader::WriteCentralRecord(CZipStorage* storage)
{
    // The listed IDs are removed before the sizes are measured, so none of them is written.
    m_aCentralExtraData.RemoveInternalHeaders({0x0001, 0x9901, 0x7075, 0x6375, 0x5A4C});
    EncodeTextFields();
    std::uint32_t nameSize = m_pszFileNameBuffer.GetSize();
    std::uint32_t commentSize = m_pszCommentBuffer.GetSize();
    std::uint32_t extraSize = m_aCentralExtraData.GetTotalSize();
    // Name, comment and extra field have 16-bit length fields, so 65536 bytes or more throws
    // tooLongData without the path.
    if (nameSize >= 0x10000 || commentSize >= 0x10000 || extraSize >= 0x10000) ThrowTooLong(false);
    std::vector<std::uint8_t> rec(46);
    std::uint8_t* b = rec.data();
    std::uint32_t crcSizes[3];
    GetCrcAndSizes(crcSizes, false);
    ZipBytes::PutU32(b, CentralSignature);
    // The host system goes back into the high byte of made-by.
    ZipBytes::PutU16(b + 4, static_cast<std::uint16_t>((m_iSystemCompatibility << 8) | (m_uVersionMadeBy & 0xFF)));
    ZipBytes::PutU16(b + 6, m_uVersionNeeded);
    ZipBytes::PutU16(b + 8, m_uFlag);
    ZipBytes::PutU16(b + 10, m_uMethod);
    ZipBytes::PutU16(b + 12, m_uModTime);
    ZipBytes::PutU16(b + 14, m_uModDate);
    ZipBytes::PutU32(b + 16, crcSizes[0]);
    ZipBytes::PutU32(b + 20, crcSizes[1]);
    ZipBytes::PutU32(b + 24, crcSizes[2]);
    ZipBytes::PutU16(b + 28, static_cast<std::uint16_t>(nameSize));
    ZipBytes::PutU16(b + 30, static_cast<std::uint16_t>(extraSize));
    ZipBytes::PutU16(b + 32, static_cast<std::uint16_t>(commentSize));
    ZipBytes::PutU16(b + 34, m_uVolumeStart);
    ZipBytes::PutU16(b + 36, m_uInternalAttr);
    ZipBytes::PutU32(b + 38, m_uExternalAttr);
    ZipBytes::PutU32(b + 42, m_uOffset);
    // The variable parts follow in record order: name, extra field, comment.
    rec.insert(rec.end(), m_pszFileNameBuffer.GetBuffer(), m_pszFileNameBuffer.GetBuffer() + nameSize);
    m_aCentralExtraData.Write(rec);
    rec.insert(rec.end(), m_pszCommentBuffer.GetBuffer(), m_pszCommentBuffer.GetBuffer() + commentSize);
    storage->Write(rec.data(), static_cast<std::uint32_t>(rec.size()), true);
    m_aCentralExtraData.RemoveInternalHeaders({0x0001, 0x9901, 0x7075, 0x6375, 0x5A4C});
    // The decoded name is dropped so it is next decoded from the bytes just written, which are
    // UTF-8 when EncodeTextFields built them.
    ClearDecodedName();
    return static_cast<std::uint32_t>(rec.size());
}

// Each check below is skipped when its bit is set in the directory's m_iIgnoredChecks.
bool CZipFileHeader::ReadLocalRecord(CZipCentralDir* centralDir)
{
    CZipStorage* storage = centralDir->GetStorage();
    std::uint32_t ignored = centralDir->m_iIgnoredChecks;
    storage->SwitchVolume(m_uVolumeStart);
    storage->Seek(m_uOffset);
    std::uint8_t buf[30];
    storage->Read(buf, 30, true);
    if (ZipBytes::GetU32(buf) != LocalSignature) return false;
    std::uint16_t flag = ZipBytes::GetU16(buf + 6);
    std::uint16_t method = ZipBytes::GetU16(buf + 8);
    // The flag of a data descriptor may differ between the two records:
    // some writers set it in every local record and clear it in the central
    // one, whose sizes and checksum the entry is then read by. The other
    // low flags must agree.
    const std::uint16_t mustAgree = 0xF & ~flagDataDescriptor;
    // mustAgree is 0x7, covering bits 0, 1 and 2. Example: central 0x0008 against local 0x0009
    // differs in bit 0 and fails, while 0x0000 against 0x0008 passes.
    if (!(ignored & CZipCentralDir::checkLocalFlag) && (flag & mustAgree) != (m_uFlag & mustAgree)) return false;
    m_uLocalFileNameSize = ZipBytes::GetU16(buf + 26);
    std::uint16_t extraSize = ZipBytes::GetU16(buf + 28);
    // The local name is skipped, not read; the entry keeps the name from its central record.
    storage->Seek(storage->GetPosition() + m_uLocalFileNameSize);
    m_uLocalHeaderSize = 30u + m_uLocalFileNameSize + extraSize;
    std::uint32_t volume = storage->GetCurrentVolume();
    if (!ReadExtraField(storage, m_aLocalExtraData, extraSize)) return false;
    std::uint32_t crc = ZipBytes::GetU32(buf + 14);
    m_uLocalComprSize = ZipBytes::GetU32(buf + 18);
    m_uLocalUncomprSize = ZipBytes::GetU32(buf + 22);
    // A local record in the ZIP64 form gives both sizes in its ZIP64 field
    // when either is at its largest (both 0 there before a data descriptor).
    m_bLocalZip64 = false;
    if (const std::vector<std::uint8_t>* zip64 = zip64Field(m_aLocalExtraData)) {
        m_bLocalZip64 = true;
        if (m_uLocalComprSize == 0xFFFFFFFF || m_uLocalUncomprSize == 0xFFFFFFFF) {
            // The ZIP64 field needs 16 bytes, uncompressed size first and compressed size second,
            // both saturated to 32 bits.
            if (zip64->size() < 16) return false;
            m_uLocalUncomprSize = saturated(ZipBytes::GetU64(zip64->data()));
            m_uLocalComprSize = saturated(ZipBytes::GetU64(zip64->data() + 8));
        }
    }
    // Method 99 on an encrypted entry throws noAES through the directory before the method is
    // compared.
    if (method == 99 && m_uEncryptionMethod < encNone) centralDir->ThrowError(CZipException::noAES);
    if (!(ignored & CZipCentralDir::checkLocalMethod) && method != m_uMethod) return false;
    // CRC and sizes are compared only when the local flag has no data descriptor; a local
    // compressed size of 0 is accepted.
    if (!(flag & flagDataDescriptor)) {
        if (!(ignored & CZipCentralDir::checkLocalCRC) && crc != m_uCrc32) return false;
        if (!(ignored & CZipCentralDir::checkLocalSizes) &&
            ((m_uLocalComprSize != 0 && m_uLocalComprSize != m_uComprSize) || m_uLocalUncomprSize != m_uUncomprSize))
            return false;
    }
    return storage->IsBinarySplit() || storage->GetCurrentVolume() == volume;
}

void CZipFileHeader::WriteLocalRecord(CZipStorage* storage)
{
    // Records are written in the plain form: a ZIP64 field read with an
    // entry is not carried over.
    m_aLocalExtraData.RemoveInternalHeaders({0x0001, 0x9901, 0x7075, 0x6375});
    // With a data descriptor the compressed size goes out as 0, and so does the uncompressed size
    // unless m_uEncryptionMethod is 1 to 3.
    if (NeedsDataDescriptor()) {
        m_uLocalComprSize = 0;
        if (m_uEncryptionMethod < 1 || m_uEncryptionMethod > 3) m_uLocalUncomprSize = 0;
    }
    EncodeTextFields();
    std::uint32_t nameSize = m_pszFileNameBuffer.GetSize();
    std::uint32_t extraSize = m_aLocalExtraData.GetTotalSize();
    // A name, comment or local extra field of 65536 bytes or more throws, with the path when a
    // directory is set.
    if (nameSize >= 0x10000 || m_pszCommentBuffer.GetSize() >= 0x10000 || extraSize >= 0x10000) ThrowTooLong(true);
    m_uLocalFileNameSize = static_cast<std::uint16_t>(nameSize);
    // Recorded so the offset below and LocalRecordLength(true) match what is written.
    m_uLocalHeaderSize = 30 + nameSize + extraSize;
    std::vector<std::uint8_t> rec(30);
    std::uint8_t* b = rec.data();
    ZipBytes::PutU32(b, LocalSignature);
    ZipBytes::PutU16(b + 4, m_uVersionNeeded);
    ZipBytes::PutU16(b + 6, m_uFlag);
    ZipBytes::PutU16(b + 8, m_uMethod);
    ZipBytes::PutU16(b + 10, m_uModTime);
    ZipBytes::PutU16(b + 12, m_uModDate);
    // CRC and the two sizes sit at offsets 14, 18 and 22; PatchLocalRecord later rewrites exactly
    // these 12 bytes.
    ZipBytes::PutU32(b + 14, m_bIgnoreCrc32 ? 0 : m_uCrc32);
    ZipBytes::PutU32(b + 18, m_uLocalComprSize);
    ZipBytes::PutU32(b + 22, m_uLocalUncomprSize);
    ZipBytes::PutU16(b + 26, static_cast<std::uint16_t>(nameSize));
    ZipBytes::PutU16(b + 28, static_cast<std::uint16_t>(extraSize));
    rec.insert(rec.end(), m_pszFileNameBuffer.GetBuffer(), m_pszFileNameBuffer.GetBuffer() + nameSize);
    m_aLocalExtraData.Write(rec);
    storage->Write(rec.data(), static_cast<std::uint32_t>(rec.size()), true);
    // Binary split storage records volume 0; other storage records the current volume after the
    // write.
    m_uVolumeStart = static_cast<std::uint16_t>(storage->IsBinarySplit() ? 0 : storage->GetCurrentVolume());
    // The position after the write minus the header size is where the record began, which holds if
    // Write leaves the position at the record's end.
    m_uOffset = static_cast<std::uint32_t>(storage->GetPosition() - m_uLocalHeaderSize);
    m_aLocalExtraData.RemoveInternalHeaders({0x0001, 0x9901, 0x7075, 0x6375});
    ClearDecodedName();
}

void CZipFileHeader::WriteDescriptor(CZipStorage* storage)
{
    if (!NeedsDataDescriptor()) return;
    bool sig = NeedsSignatureInDataDescriptor(storage);
    std::uint8_t b[16];
    std::uint8_t* p = b;
    if (sig) {
        ZipBytes::PutU32(p, DescriptorSignature);
        p += 4;
    }
    // The values are the central CRC and 32-bit sizes, so this writer always produces 12 bytes, or
    // 16 with the signature.
    ZipBytes::PutU32(p, m_bIgnoreCrc32 ? 0 : m_uCrc32);
    ZipBytes::PutU32(p + 4, m_uComprSize);
    ZipBytes::PutU32(p + 8, m_uUncomprSize);
    storage->Write(b, sig ? 16 : 12, true);
}

bool CZipFileHeader::VerifyDescriptor(CZipStorage* storage)
{
    if (!NeedsDataDescriptor()) return true;
    // The sizes of a descriptor after a local record of the ZIP64 form take
    // 8 bytes each.
    const std::uint32_t length = m_bLocalZip64 ? 20 : 12;
    std::uint8_t b[24];
    storage->Read(b, length, false);
    const std::uint8_t* p = b;
    // Example: without ZIP64 and with a signature, the first 12 bytes hold signature, CRC and
    // compressed size. Then 4 more bytes are read behind them for the uncompressed size, and p
    // moves past the signature.
    if (ZipBytes::GetU32(b) == DescriptorSignature) {
        storage->Read(b + length, 4, false);
        p = b + 4;
    }
    const std::uint64_t compressed = m_bLocalZip64 ? ZipBytes::GetU64(p + 4) : ZipBytes::GetU32(p + 4);
    const std::uint64_t uncompressed = m_bLocalZip64 ? ZipBytes::GetU64(p + 12) : ZipBytes::GetU32(p + 8);
    // The CRC read is compared with m_uCrc32 even when m_bIgnoreCrc32 is set; 8-byte sizes are
    // compared in full against the 32-bit fields.
    return ZipBytes::GetU32(p) == m_uCrc32 && compressed == m_uComprSize && uncompressed == m_uUncomprSize;
}

void CZipFileHeader::PatchLocalRecord(CZipStorage* storage)
{
    // Rewriting in place is done only on storage that isn't segmented, and never for an entry
    // whose values follow its data in a descriptor.
    if (storage->IsSegmented() || NeedsDataDescriptor()) return;
    // Pending storage writes are flushed first because the patch goes straight to the underlying
    // file.
    storage->Flush();
    m_uLocalComprSize = m_uComprSize;
    m_uLocalUncomprSize = m_uUncomprSize;
    std::uint8_t b[12];
    ZipBytes::PutU32(b, m_bIgnoreCrc32 ? 0 : m_uCrc32);
    ZipBytes::PutU32(b + 4, m_uComprSize);
    ZipBytes::PutU32(b + 8, m_uUncomprSize);
    CZipAbstractFile* file = storage->m_pFile;
    std::uint64_t saved = file->GetPosition();
    // Offset 14 of the local record is its CRC field as laid out by WriteLocalRecord; the 12 bytes
    // cover CRC and both sizes.
    storage->Seek(static_cast<std::uint64_t>(m_uOffset) + 14);
    file->Write(b, 12);
    // The file goes back to its earlier position so later writes continue where they left off.
    file->Seek(static_cast<std::int64_t>(saved), CZipAbstractFile::begin);
}
