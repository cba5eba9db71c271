#include "xls/compound_document.h"

#include <algorithm>
#include <cstring>

#include "platform/bulk.h"

namespace celvo {

namespace {

const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::string num(std::uint64_t v)
{
    return std::to_string(v);
}

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b)
{
    return (a + b - 1) / b;
}

[[noreturn]] void invalidFormat()
{
    throw xlerror("invalid file format");
}

}  // namespace

// ----------------------------------------------------------------- DirEntry

DirEntry::DirEntry(u16view newName, std::uint8_t newType, std::uint32_t newChild)
{
    if (newName.size() >= 32) throw xlerror("stream name is longer than 31 characters");
    std::copy(newName.begin(), newName.end(), nameUnits);
    nameLength = static_cast<std::uint16_t>((newName.size() + 1) * 2);
    type = newType;
    color = 1;
    child = newChild;
}

void DirEntry::read(ByteReader& in)
{
    for (auto& u : nameUnits) u = static_cast<char16_t>(in.u16());
    nameLength = in.u16();
    type = in.u8();
    color = in.u8();
    left = in.u32();
    right = in.u32();
    child = in.u32();
    in.bytes(classId, sizeof classId);
    stateBits = in.u32();
    created = in.u64();
    modified = in.u64();
    startSector = in.u32();
    size = in.u64();
}

void DirEntry::write(ByteWriter& out) const
{
    for (char16_t u : nameUnits) out.u16(static_cast<std::uint16_t>(u));
    out.u16(nameLength);
    out.u8(type);
    out.u8(color);
    out.u32(left);
    out.u32(right);
    out.u32(child);
    out.bytes(classId, sizeof classId);
    out.u32(stateBits);
    out.u64(created);
    out.u64(modified);
    out.u32(startSector);
    out.u64(size);
}

std::u16string DirEntry::name() const
{
    std::size_t n = 0;
    while (n < 32 && nameUnits[n] != 0) ++n;
    return std::u16string(nameUnits, n);
}

bool DirEntry::hasTerminator() const noexcept
{
    return std::find(std::begin(nameUnits), std::end(nameUnits), u'\0') != std::end(nameUnits);
}

// ------------------------------------------------------------------- Header

void Xls::Header::reset()
{
    std::memcpy(signature, kSignature, sizeof signature);
    std::memset(classId, 0, sizeof classId);
    minorVersion = 0x003E;
    majorVersion = 0x0003;
    byteOrder = 0xFFFE;
    sectorShift = 9;
    miniSectorShift = 6;
    std::memset(reserved, 0, sizeof reserved);
    numDirSectors = 0;
    numFatSectors = 0;
    firstDirSector = kEndOfChain;
    transactionSignature = 0;
    miniStreamCutoff = kMiniStreamCutoff;
    firstMiniFatSector = kEndOfChain;
    numMiniFatSectors = 0;
    firstDifatSector = kEndOfChain;
    numDifatSectors = 0;
    std::fill(std::begin(difat), std::end(difat), kFreeSector);
}

void Xls::Header::read(ByteReader& in)
{
    in.bytes(signature, sizeof signature);
    if (std::memcmp(signature, kSignature, sizeof signature) != 0) invalidFormat();
    in.bytes(classId, sizeof classId);
    minorVersion = in.u16();
    majorVersion = in.u16();
    byteOrder = in.u16();
    sectorShift = in.u16();
    miniSectorShift = in.u16();
    in.bytes(reserved, sizeof reserved);
    numDirSectors = in.u32();
    numFatSectors = in.u32();
    firstDirSector = in.u32();
    transactionSignature = in.u32();
    miniStreamCutoff = in.u32();
    firstMiniFatSector = in.u32();
    numMiniFatSectors = in.u32();
    firstDifatSector = in.u32();
    numDifatSectors = in.u32();
    for (auto& d : difat) d = in.u32();
}

void Xls::Header::write(ByteWriter& out) const
{
    out.bytes(signature, sizeof signature);
    out.bytes(classId, sizeof classId);
    out.u16(minorVersion);
    out.u16(majorVersion);
    out.u16(byteOrder);
    out.u16(sectorShift);
    out.u16(miniSectorShift);
    out.bytes(reserved, sizeof reserved);
    out.u32(numDirSectors);
    out.u32(numFatSectors);
    out.u32(firstDirSector);
    out.u32(transactionSignature);
    out.u32(miniStreamCutoff);
    out.u32(firstMiniFatSector);
    out.u32(numMiniFatSectors);
    out.u32(firstDifatSector);
    out.u32(numDifatSectors);
    for (auto d : difat) out.u32(d);
}

// ------------------------------------------------------------------ loading

bool Xls::wholeSector(std::uint32_t n) const noexcept
{
    return n < fileSectors_ && (static_cast<std::uint64_t>(n) + 2) * sectorSize_ <= fileSize_;
}

const std::uint8_t* Xls::sector(std::uint32_t n, std::string_view what, std::size_t* available) const
{
    std::uint64_t offset = (static_cast<std::uint64_t>(n) + 1) * sectorSize_;
    if (n >= fileSectors_ || offset >= fileSize_)
        throw xlerror("sector " + num(n) + " of " + std::string(what) + " is past the end of the file");
    std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize_, fileSize_ - offset));
    if (available)
        *available = have;
    else if (have < sectorSize_)
        throw xlerror("sector " + num(n) + " of " + std::string(what) + " is cut short by the end of the file");
    return file_ + offset;
}

std::vector<std::uint32_t> Xls::chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                      std::uint64_t limit, std::string_view what) const
{
    const bool mini = &table == &miniFat_;
    const std::string unit = mini ? "mini-sector " : "sector ";
    std::vector<std::uint32_t> out;
    std::vector<bool> seen(table.size());
    for (std::uint32_t s = start; s != kEndOfChain && out.size() < limit; s = table[s]) {
        if (s >= table.size())
            throw xlerror("the sector chain of " + std::string(what) + " names " + unit + num(s) + ", past the end of the " +
                          (mini ? "mini FAT" : "FAT"));
        if (seen[s]) throw xlerror("the sector chain of " + std::string(what) + " runs in a cycle at " + unit + num(s));
        seen[s] = true;
        out.push_back(s);
    }
    return out;
}

std::string Xls::streamName(std::size_t index) const
{
    if (index == workbook_) return "the workbook stream";
    return "stream \"" + utf16ToUtf8(dir_[index].name()) + "\"";
}

void Xls::read(const std::uint8_t* file, std::size_t size)
{
    readDocument(file, size, false);
}

void Xls::read(BulkBytes&& file)
{
    const StreamRun run = readDocument(file.data(), file.size(), true);
    if (!run.found) return;
    // The stream's bytes move to the start of the file's buffer, which then
    // ends with them.
    std::memmove(file.data(), file.data() + run.offset, run.length);
    file.truncate(run.length);
    input_.assign(std::move(file));
}

Xls::StreamRun Xls::readDocument(const std::uint8_t* file, std::size_t size, bool inPlace)
{
    input_.assign(std::vector<std::uint8_t>());
    if (!file || size < kHeaderSize) invalidFormat();
    ByteReader hr(file, kHeaderSize);
    header_.read(hr);
    // Only the sector sizes the format defines: 512 (version 3) and 4096
    // (version 4), mini-sectors of 64 bytes.
    if ((header_.sectorShift != 9 && header_.sectorShift != 12) || header_.miniSectorShift != 6) invalidFormat();
    sectorSize_ = 1u << header_.sectorShift;
    miniSectorSize_ = 1u << header_.miniSectorShift;

    file_ = file;
    fileSize_ = size;
    fileSectors_ = size > sectorSize_ ? ceilDiv(size - sectorSize_, sectorSize_) : 0;
    difat_.clear();
    fatSectors_.clear();
    fat_.clear();
    miniFat_.clear();
    difatSectors_.clear();
    difatUnmarked_ = 0;
    miniFatSectors_.clear();
    dir_.clear();
    ownSectors_.clear();
    miniChain_.clear();
    miniChainRead_ = false;
    stored_.reset();

    loadDifat();
    loadFat();
    loadMiniFat();
    loadDir();
    checkMiniFat();
    findWorkbookEntry();
    StreamRun run;
    std::vector<std::uint8_t> stream = loadStream(workbook_, inPlace ? &run : nullptr);
    loadStored();
    file_ = nullptr;
    fileSize_ = 0;
    if (!run.found) input_.assign(std::move(stream));
    return run;
}

// The header counts the sectors of the DIFAT, of the FAT and of the mini
// FAT; each of those is also a chain the file holds. The DIFAT chain is
// read by the count of FAT sectors, as LibreOffice and xlrd read it: as far
// as the FAT sectors that count needs past the header's own 109 entries,
// and never further, whatever the count of DIFAT sectors says (some
// writers, and damaged headers, count none where the FAT needs them). So a
// header whose FAT sectors all stand in its own entries may name any
// sector, a sector of data too, as the start of a DIFAT it does not use.
// Where a count disagrees with its chain, the chain decides when it is
// sound, as LibreOffice reads such files. The DIFAT chain is sound when
// each of its sectors stands inside the file and none comes twice; what
// the FAT marks them as (a DIFAT sector, or free, the end of a chain, a FAT
// sector, a link, as some writers leave it) does not decide, as
// LibreOffice and xlrd read such files, but is named in the load's warning
// of the disagreement. The FAT sectors are sound when the FAT marks each
// that the DIFAT lists, once, as a FAT sector; and the mini FAT's chain
// when it ends as a chain of the FAT. A chain that is not sound leaves the
// count's disagreement to refuse the file.

void Xls::loadDifat()
{
    const std::size_t perSector = sectorSize_ / 4 - 1;
    difat_.assign(header_.difat, header_.difat + kDifatInHeader);
    difatSectors_.clear();
    difatWanted_ = static_cast<std::size_t>(
        header_.numFatSectors > kDifatInHeader ? ceilDiv(header_.numFatSectors - kDifatInHeader, perSector) : 0);
    // Each sector of the chain is checked (inside the file, whole, not met
    // before) before its entries are taken; where a count disagrees with the
    // chain, what the FAT marks it is asked once the FAT is read
    // (noteDifatMarks). (A chain ended by the free-sector mark ends there, as
    // the applications read it.)
    std::vector<bool> seen;
    for (std::uint32_t s = header_.firstDifatSector;
         difatSectors_.size() < difatWanted_ && s != kEndOfChain && s != kFreeSector;) {
        ByteReader r(sector(s, "the DIFAT"), sectorSize_);
        if (seen.empty()) seen.resize(fileSectors_);
        if (seen[s]) throw xlerror("the DIFAT chain runs in a cycle at sector " + num(s));
        seen[s] = true;
        difatSectors_.push_back(s);
        for (std::size_t i = 0; i < perSector; ++i) difat_.push_back(r.u32());
        s = r.u32();
    }
}

bool Xls::markedOnce(const std::vector<std::uint32_t>& sectors, std::uint32_t mark, std::size_t* at) const
{
    std::vector<bool> seen(fat_.size());
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const std::uint32_t s = sectors[i];
        if (s < fat_.size() && fat_[s] == mark && !seen[s]) {
            seen[s] = true;
            continue;
        }
        if (at) *at = i;
        return false;
    }
    return true;
}

void Xls::requireFatMarked(const std::vector<std::uint32_t>& sectors, const std::string& disagreement) const
{
    std::size_t at = 0;
    if (markedOnce(sectors, kFatSector, &at)) return;
    const std::uint32_t s = sectors[at];
    // (A sector the FAT marks as it should is named only when it comes twice.)
    const bool twice = s < fat_.size() && fat_[s] == kFatSector;
    throw xlerror(disagreement + ", and the FAT does not mark sector " + num(s) + " as a FAT sector" +
                  (twice ? " once" : ""));
}

void Xls::readFat(const std::vector<std::uint32_t>& fatSectors)
{
    // (sector() gives a whole sector or throws: its entries need no check
    // of their own.)
    const std::size_t perSector = sectorSize_ / 4;
    fat_.resize(fatSectors.size() * perSector);
    std::uint32_t* entry = fat_.data();
    for (std::uint32_t d : fatSectors) {
        const std::uint8_t* p = sector(d, "the FAT");
        for (std::size_t i = 0; i < perSector; ++i) *entry++ = getU32(p + 4 * i);
    }
}

void Xls::loadFat()
{
    std::vector<std::uint32_t>& fatSectors = fatSectors_;
    fatSectors.clear();
    for (std::uint32_t d : difat_)
        if (d != kFreeSector) fatSectors.push_back(d);
    const std::size_t counted = header_.numFatSectors;
    // Entries past the header's count are taken where every sector the
    // DIFAT lists is in the file and the FAT they make marks each of them,
    // once, as a FAT sector. Otherwise the count decides, as LibreOffice and
    // Gnumeric read such a file (a fuzzed book of Apache POI's holds a stray
    // entry past a count of 1): the entries past it are passed over, and
    // the load warns of them.
    strayDifatEntries_ = 0;
    bool read = false;
    if (fatSectors.size() > counted) {
        bool sound = fatSectors.size() <= fileSectors_;
        for (std::uint32_t d : fatSectors) sound = sound && wholeSector(d);
        if (sound) {
            readFat(fatSectors);
            read = markedOnce(fatSectors, kFatSector);
        }
        if (!read) {
            strayDifatEntries_ = fatSectors.size() - counted;
            fatSectors.resize(counted);
        }
    }
    const std::size_t n = fatSectors.size();
    // Every FAT sector is a sector of the file, so the table stays within
    // the file's size.
    if (n > fileSectors_) throw xlerror("the DIFAT names " + num(n) + " FAT sectors, more than the file holds");
    if (!read) readFat(fatSectors);
    if (n < counted)
        requireFatMarked(fatSectors,
                         "the DIFAT names " + num(n) + " FAT sectors, the header counts " + num(header_.numFatSectors));
    noteDifatMarks();
}

void Xls::noteDifatMarks()
{
    // The sectors whose mark is asked for: every sector of a chain that
    // ends before the sectors the count of FAT sectors needs, and those
    // read past the count of DIFAT sectors.
    std::size_t from = difatSectors_.size();
    if (difatSectors_.size() < difatWanted_) from = 0;
    else if (difatSectors_.size() > header_.numDifatSectors) from = header_.numDifatSectors;
    difatUnmarked_ = 0;
    for (std::size_t i = from; i < difatSectors_.size(); ++i) {
        const std::uint32_t s = difatSectors_[i];
        if (s < fat_.size() && fat_[s] == kDifatSector) continue;
        if (difatUnmarked_++ == 0) difatFirstUnmarked_ = s;
    }
}

std::string Xls::difatWarning() const
{
    const bool miscounted = header_.numDifatSectors != difatSectors_.size();
    if (!miscounted && difatUnmarked_ == 0) return {};
    auto sectors = [](std::uint64_t n) { return num(n) + (n == 1 ? " DIFAT sector" : " DIFAT sectors"); };
    std::string warning = miscounted ? "the header counts " + sectors(header_.numDifatSectors)
                                     : "the header's count of FAT sectors needs " + sectors(difatWanted_);
    warning += " where the DIFAT chain read holds " + num(difatSectors_.size());
    if (difatUnmarked_ > 0) {
        const std::uint32_t s = difatFirstUnmarked_;
        warning += ", and the FAT ";
        if (s >= fat_.size()) {
            warning += "ends before its sector " + num(s);
        } else {
            // (0xFFFFFFFA is the largest number of a sector; 0xFFFFFFFB is
            // reserved.)
            const std::uint32_t mark = fat_[s];
            warning += "marks its sector " + num(s);
            if (mark == kFreeSector) warning += " as free";
            else if (mark == kEndOfChain) warning += " as the end of a chain";
            else if (mark == kFatSector) warning += " as a FAT sector";
            else if (mark <= 0xFFFFFFFA) warning += " as a link to sector " + num(mark);
            else warning += " with the reserved value 0xFFFFFFFB";
        }
        if (difatUnmarked_ > 1)
            warning += " (" + num(difatUnmarked_ - 1) + " more of its sectors not marked as DIFAT sectors either)";
    }
    return warning + ": the DIFAT is read by the count of FAT sectors";
}

void Xls::loadMiniFat()
{
    miniFatSectors_.clear();
    if (header_.firstMiniFatSector == kEndOfChain) return;
    // The chain's own walk stays inside the file and ends, or throws. A
    // header that counts no mini FAT sector where the chain does not read
    // has no mini FAT.
    try {
        miniFatSectors_ = chain(header_.firstMiniFatSector, fat_, fat_.size(), "the mini FAT");
    } catch (const xlerror&) {
        if (header_.numMiniFatSectors != 0) throw;
        return;
    }
    miniFat_.reserve(miniFatSectors_.size() * (sectorSize_ / 4));
    for (std::uint32_t s : miniFatSectors_) {
        ByteReader r(sector(s, "the mini FAT"), sectorSize_);
        for (std::size_t i = 0; i < sectorSize_ / 4; ++i) miniFat_.push_back(r.u32());
    }
}

void Xls::checkMiniFat()
{
    if (miniFatSectors_.size() == header_.numMiniFatSectors) return;
    // A chain whose count disagrees decides when no sector of it is also
    // the directory's or the mini stream's. Otherwise a header that counts
    // no mini FAT sector has none, and any other is refused.
    std::vector<bool> used(fat_.size());
    for (std::uint32_t s : chain(header_.firstDirSector, fat_, fat_.size(), "the directory")) used[s] = true;
    if (!dir_.empty() && dir_[0].startSector < fat_.size()) {
        const std::uint64_t rootSize = header_.majorVersion == 3 ? (dir_[0].size & 0xFFFFFFFFull) : dir_[0].size;
        try {
            for (std::uint32_t s : chain(dir_[0].startSector, fat_, ceilDiv(rootSize, sectorSize_), "the mini stream"))
                used[s] = true;
        } catch (const xlerror&) {
            // (A mini stream that does not read fails the streams that use it.)
        }
    }
    for (std::uint32_t s : miniFatSectors_) {
        if (!used[s]) continue;
        if (header_.numMiniFatSectors == 0) {
            miniFat_.clear();
            miniFatSectors_.clear();
            return;
        }
        throw xlerror("the mini FAT chain holds " + num(miniFatSectors_.size()) + " sectors, the header counts " +
                      num(header_.numMiniFatSectors) + ", and its sector " + num(s) +
                      " is also the directory's or the mini stream's");
    }
}

void Xls::loadDir()
{
    auto sectors = chain(header_.firstDirSector, fat_, fat_.size(), "the directory");
    const std::size_t perSector = sectorSize_ / 128;
    dir_.resize(sectors.size() * perSector);
    std::size_t k = 0;
    for (std::uint32_t s : sectors) {
        ByteReader r(sector(s, "the directory"), sectorSize_);
        for (std::size_t i = 0; i < perSector; ++i) dir_[k++].read(r);
    }
    for (std::size_t i = 0; i < dir_.size(); ++i)
        if (dir_[i].type != 0 && !dir_[i].hasTerminator())
            throw xlerror("the name of directory entry " + num(i) + " has no terminator");
}

void Xls::findWorkbookEntry()
{
    // A file saved for both old and new versions holds a BIFF8 "Workbook"
    // and a BIFF5 "Book": the newer stream is the one read.
    auto isWorkbook = [](const DirEntry& e, const char16_t* name) {
        return e.type == DirEntry::kStream && equalNoCase(e.name(), name);
    };
    // Streams directly below the root storage come first: a stream of the
    // same name inside an embedded storage is not the workbook.
    std::vector<bool> inRoot(dir_.size());
    if (!dir_.empty()) {
        std::vector<bool> seen(dir_.size());
        std::vector<std::uint32_t> todo{dir_[0].child};
        while (!todo.empty()) {
            std::uint32_t i = todo.back();
            todo.pop_back();
            if (i >= dir_.size() || seen[i]) continue;
            seen[i] = inRoot[i] = true;
            todo.push_back(dir_[i].left);
            todo.push_back(dir_[i].right);
        }
    }
    for (int pass = 0; pass < 2; ++pass)
        for (const char16_t* name : {u"Workbook", u"Book"})
            for (std::size_t i = 0; i < dir_.size(); ++i)
                if ((pass == 1 || inRoot[i]) && isWorkbook(dir_[i], name)) {
                    workbook_ = i;
                    return;
                }
    throw xlerror("the compound document holds no workbook stream");
}

void Xls::requireOwnSectors(const std::vector<std::uint32_t>& sectors, std::string_view stream)
{
    // The sectors that the file's own structures use: the FAT, the
    // directory, the mini FAT and the mini stream (each within its size; some
    // writers leave the mini stream's chain running on into the next
    // stream, which is harmless while reads stop at the size).
    std::vector<bool>& used = ownSectors_;
    if (used.empty()) used = markOwnSectors();
    for (std::uint32_t s : sectors)
        if (used[s])
            throw xlerror("sector " + num(s) + " of " + std::string(stream) + " is also used by the file's own tables");
}

std::vector<bool> Xls::markOwnSectors() const
{
    std::vector<bool> used(fat_.size());
    auto mark = [&](const std::vector<std::uint32_t>& list) {
        for (std::uint32_t s : list)
            if (s < used.size()) used[s] = true;
    };
    mark(fatSectors_);
    mark(chain(header_.firstDirSector, fat_, fat_.size(), "the directory"));
    mark(miniFatSectors_);
    if (!dir_.empty() && dir_[0].startSector < fat_.size()) {
        const std::uint64_t rootSize = header_.majorVersion == 3 ? (dir_[0].size & 0xFFFFFFFFull) : dir_[0].size;
        mark(chain(dir_[0].startSector, fat_, ceilDiv(rootSize, sectorSize_), "the mini stream"));
    }
    return used;
}

std::vector<std::uint8_t> Xls::loadStream(std::size_t index, StreamRun* run)
{
    const DirEntry& e = dir_[index];
    std::uint64_t size = e.size;
    // Version-3 writers may leave the high half of the size uninitialised.
    if (header_.majorVersion == 3) size &= 0xFFFFFFFFull;
    const std::string name = streamName(index);
    if (size >> 32) throw xlerror(name + " is 4 GiB or larger");
    if (e.startSector == kEndOfChain) throw xlerror(name + " is empty");
    if (size < kMiniStreamCutoff) return loadMiniStream(index, size);

    // The stream ends at its recorded size or where its chain ends, whichever
    // comes first.
    auto sectors = chain(e.startSector, fat_, ceilDiv(size, sectorSize_), name);
    requireOwnSectors(sectors, name);
    // The pieces the stream takes from its sectors (every sector checked
    // before a byte is copied), and whether they follow each other.
    std::size_t total = 0, used = 0;
    bool inOrder = true;
    for (std::uint32_t s : sectors) {
        std::size_t have = 0;
        (void)sector(s, name, &have);
        total += static_cast<std::size_t>(std::min<std::uint64_t>(have, size - total));
        inOrder = inOrder && s == sectors[0] + used;
        ++used;
        if (have < sectorSize_) break;
    }
    std::vector<std::uint8_t> out;
    if (run && inOrder && used > 0) {
        run->found = true;
        run->offset = static_cast<std::size_t>((static_cast<std::uint64_t>(sectors[0]) + 1) * sectorSize_);
        run->length = total;
        return out;
    }
    out.reserve(total);
    for (std::size_t k = 0; k < used; ++k) {
        std::size_t have = 0;
        const std::uint8_t* p = sector(sectors[k], name, &have);
        const std::size_t take = std::min<std::size_t>(have, total - out.size());
        out.insert(out.end(), p, p + take);
    }
    return out;
}

std::vector<std::uint8_t> Xls::loadMiniStream(std::size_t index, std::uint64_t size)
{
    // The mini stream is the root entry's stream, wherever its sectors lie.
    if (!miniChainRead_) {
        const DirEntry& root = dir_[0];
        std::uint64_t rootSize = header_.majorVersion == 3 ? (root.size & 0xFFFFFFFFull) : root.size;
        miniChain_ = chain(root.startSector, fat_, ceilDiv(rootSize, sectorSize_), "the mini stream");
        miniChainRead_ = true;
    }
    const std::vector<std::uint32_t>& rootSectors = miniChain_;
    const std::string name = streamName(index);
    auto miniSectors = chain(dir_[index].startSector, miniFat_, ceilDiv(size, miniSectorSize_), name);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size));
    const std::uint32_t perSector = sectorSize_ / miniSectorSize_;
    // The workbook stream is read as far as its sectors go, as the
    // applications read it, when its directory entry gives it more bytes
    // than they reach: a stream whose records end before their EOF is
    // refused by the reader of the records. Any other stream (kept as it
    // is) and a workbook stream of no sector that reads must be whole.
    const bool asFarAsItGoes = index == workbook_;
    for (std::uint32_t m : miniSectors) {
        std::uint32_t k = m / perSector;
        if (k >= rootSectors.size()) {
            if (asFarAsItGoes && !out.empty()) break;
            throw xlerror("mini-sector " + num(m) + " of " + name + " is outside the mini stream");
        }
        if (asFarAsItGoes && !out.empty() && rootSectors[k] >= fileSectors_) break;
        std::size_t have = 0;
        const std::uint8_t* p = sector(rootSectors[k], "the mini stream", &have);
        std::size_t at = (m % perSector) * miniSectorSize_;
        // The stream's last mini-sector holds only its last bytes: a file
        // cut short after them (inside the sector that holds them) still
        // holds the stream whole.
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(miniSectorSize_, size - out.size()));
        if (at + take > have) {
            if (asFarAsItGoes && !out.empty()) break;
            throw xlerror("mini-sector " + num(m) + " of " + name + " is past the end of the file");
        }
        out.insert(out.end(), p + at, p + at + take);
    }
    return out;
}

// ------------------------------------------------------------------- saving

void Xls::create()
{
    header_.reset();
    sectorSize_ = 1u << header_.sectorShift;
    miniSectorSize_ = 1u << header_.miniSectorShift;
    difat_.assign(header_.difat, header_.difat + kDifatInHeader);
    fatSectors_.clear();
    difatSectors_.clear();
    difatUnmarked_ = 0;
    strayDifatEntries_ = 0;
    fat_ = {kEndOfChain, kFatSector};
    miniFat_.clear();
    dir_.clear();
    dir_.emplace_back(u"Root Entry", DirEntry::kRoot, 1);
    dir_.emplace_back(u"Workbook", DirEntry::kStream, kFreeSector);
    workbook_ = 1;
    stored_.reset();
    input_.assign(std::vector<std::uint8_t>());
    output_.clear();
}

Xls::Layout Xls::layout(std::uint64_t streamSectors, std::uint64_t dirEntries)
{
    Layout l;
    l.streamSectors = streamSectors;
    l.dirSectors = ceilDiv(dirEntries, 4);
    const std::uint64_t f1 = ceilDiv(streamSectors + l.dirSectors, 128);
    const std::uint64_t f2 = ceilDiv(f1, 128);
    std::uint64_t f = f1 + f2 + ceilDiv(f2, 128) + (f2 > 100 ? 3 : 0);
    auto difatFor = [](std::uint64_t fat) { return fat <= kDifatInHeader ? 0 : ceilDiv(fat - kDifatInHeader, 127); };
    // The FAT must also map its own sectors and the DIFAT's; the estimate
    // above falls short for some sizes, so grow it until everything fits.
    while (f * 128 < streamSectors + l.dirSectors + f + difatFor(f)) ++f;
    l.fatSectors = f;
    l.difatSectors = difatFor(f);
    return l;
}

std::vector<std::uint8_t> XlsPieces::joined() const
{
    std::vector<std::uint8_t> file;
    file.reserve(size());
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), stream.data(), stream.data() + stream.size());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

std::vector<std::uint8_t> Xls::write()
{
    return writePieces().joined();
}

XlsPieces Xls::writePieces()
{
    XlsPieces pieces;
    BulkBytes& stream = pieces.stream;
    stream = output_.release();
    if (stream.size() > kMaxStreamSize) throw xlerror("workbook is too large");
    DirEntry& wb = dir_[workbook_];
    wb.startSector = kEndOfChain;
    wb.size = 0;
    if (!stream.empty()) {
        // No mini stream is written: a short stream is padded to the cutoff.
        if (stream.size() < kMiniStreamCutoff) stream.resize(kMiniStreamCutoff);
        wb.startSector = 0;
        wb.size = stream.size();
    }
    const std::uint64_t S = ceilDiv(stream.size(), 512);
    StoredLayout extra = layoutStored(S);
    const std::uint64_t C = S + extra.sectors;  // content sectors before the DIFAT
    const Layout l = layout(C, dir_.size());
    const std::uint64_t D = l.dirSectors, F = l.fatSectors, X = l.difatSectors;
    if (C + X + F + D >= kDifatSector) throw xlerror("workbook is too large");

    std::vector<std::uint32_t> fat(static_cast<std::size_t>(F * 128), kFreeSector);
    auto chainRun = [&fat](std::uint64_t first, std::uint64_t count) {
        for (std::uint64_t i = 0; i < count; ++i)
            fat[static_cast<std::size_t>(first + i)] =
                i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain;
    };
    chainRun(0, S);
    for (const auto& run : extra.runs) chainRun(run.first, run.second);
    for (std::uint64_t i = 0; i < X; ++i) fat[static_cast<std::size_t>(C + i)] = kDifatSector;
    for (std::uint64_t i = 0; i < F; ++i) fat[static_cast<std::size_t>(C + X + i)] = kFatSector;
    chainRun(C + X + F, D);

    header_.numFatSectors = static_cast<std::uint32_t>(F);
    header_.numDifatSectors = static_cast<std::uint32_t>(X);
    header_.firstDifatSector = X > 0 ? static_cast<std::uint32_t>(C) : kEndOfChain;
    header_.firstDirSector = static_cast<std::uint32_t>(C + X + F);
    header_.firstMiniFatSector = extra.firstMiniFatSector;
    header_.numMiniFatSectors = extra.miniFatSectors;
    std::fill(std::begin(header_.difat), std::end(header_.difat), kFreeSector);
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(F, kDifatInHeader); ++i)
        header_.difat[i] = static_cast<std::uint32_t>(C + X + i);

    // The header sector; the stream as it is; then everything after it.
    ByteWriter head;
    header_.write(head);
    pieces.head = std::move(head.buffer());
    ByteWriter out;
    out.buffer().reserve(static_cast<std::size_t>((C + X + F + D) * 512 - stream.size()));
    out.zeros(static_cast<std::size_t>(S * 512 - stream.size()));
    out.bytes(extra.bytes);
    // DIFAT sectors: the FAT sectors after the first 109, 127 to a sector,
    // each sector ending with the number of the next.
    std::uint64_t nextFat = kDifatInHeader;
    for (std::uint64_t k = 0; k < X; ++k) {
        for (int i = 0; i < 127; ++i, ++nextFat)
            out.u32(nextFat < F ? static_cast<std::uint32_t>(C + X + nextFat) : kFreeSector);
        out.u32(k + 1 < X ? static_cast<std::uint32_t>(C + k + 1) : kEndOfChain);
    }
    for (std::uint32_t v : fat) out.u32(v);
    for (const DirEntry& e : dir_) e.write(out);
    out.zeros(static_cast<std::size_t>(D * 512 - dir_.size() * 128));
    fat_ = std::move(fat);
    pieces.tail = std::move(out.buffer());
    return pieces;
}

}  // namespace celvo
