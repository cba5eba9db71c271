// The compound document around a .xls workbook stream.
//
// Loading takes the whole file in memory, checks every structure of the
// container (header, DIFAT, FAT, mini-FAT, directory, sector chains) and
// hands the bytes of the "Workbook" (or "Book") stream to a BiffInput.
// Saving collects the BIFF stream in a BiffOutput; write() then lays out the
// file: header, stream sectors from sector 0, DIFAT, FAT, directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xls/biff_stream.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace celvo {

constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;

// One 128-byte directory entry.
struct DirEntry {
    static constexpr std::uint8_t kStorage = 1;
    static constexpr std::uint8_t kStream = 2;
    static constexpr std::uint8_t kRoot = 5;

    char16_t nameUnits[32] = {};
    std::uint16_t nameLength = 0;  // bytes, terminator included
    std::uint8_t type = 0;
    std::uint8_t color = 0;
    std::uint32_t left = kFreeSector;
    std::uint32_t right = kFreeSector;
    std::uint32_t child = kFreeSector;
    std::uint8_t classId[16] = {};
    std::uint32_t stateBits = 0;
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
    std::uint32_t startSector = kEndOfChain;
    std::uint64_t size = 0;

    DirEntry() = default;
    // A black entry without siblings; a name of 32 or more units throws.
    DirEntry(u16view name, std::uint8_t type, std::uint32_t child);

    void read(ByteReader& in);
    void write(ByteWriter& out) const;
    // The name up to its terminator (at most the 32 units of the field).
    std::u16string name() const;
    bool hasTerminator() const noexcept;
};

// The streams and storages of a loaded document other than the workbook
// stream, kept so that saving the book writes them back unchanged.
struct XlsStored {
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    struct Entry {
        std::size_t parent = kNoParent;  // index of the storage holding it; kNoParent: the root
        DirEntry entry;                   // name, type, class id, state bits, times
        std::vector<std::uint8_t> data;   // a stream's bytes
    };
    DirEntry root;  // the root entry's class id, state bits and times
    std::vector<Entry> entries;  // a storage comes before what it holds
};

// A saved document in three pieces, so that the workbook stream, by far the
// largest, reaches the file without a copy: the header sector, the stream,
// and the sectors after it (the stream's padding included).
struct XlsPieces {
    std::vector<std::uint8_t> head;
    BulkBytes stream;
    std::vector<std::uint8_t> tail;
    std::size_t size() const noexcept { return head.size() + stream.size() + tail.size(); }
    // The file's bytes in one buffer.
    std::vector<std::uint8_t> joined() const;
};

class Xls {
public:
    static constexpr std::size_t kHeaderSize = 512;
    static constexpr std::size_t kDifatInHeader = 109;
    static constexpr std::uint32_t kMiniStreamCutoff = 4096;

    struct Header {
        std::uint8_t signature[8] = {};
        std::uint8_t classId[16] = {};
        std::uint16_t minorVersion = 0;
        std::uint16_t majorVersion = 0;
        std::uint16_t byteOrder = 0;
        std::uint16_t sectorShift = 0;
        std::uint16_t miniSectorShift = 0;
        std::uint8_t reserved[6] = {};
        std::uint32_t numDirSectors = 0;
        std::uint32_t numFatSectors = 0;
        std::uint32_t firstDirSector = 0;
        std::uint32_t transactionSignature = 0;
        std::uint32_t miniStreamCutoff = 0;
        std::uint32_t firstMiniFatSector = 0;
        std::uint32_t numMiniFatSectors = 0;
        std::uint32_t firstDifatSector = 0;
        std::uint32_t numDifatSectors = 0;
        std::uint32_t difat[kDifatInHeader] = {};

        Header() { reset(); }
        // The values of a new document.
        void reset();
        // Throws "invalid file format" on a wrong signature.
        void read(ByteReader& in);
        void write(ByteWriter& out) const;
    };

    // Sector counts of a saved file: stream, directory, FAT and DIFAT.
    struct Layout {
        std::uint64_t streamSectors = 0, dirSectors = 0, fatSectors = 0, difatSectors = 0;
    };
    // Counts for a stream of s sectors and d directory entries, with a FAT
    // always large enough for every sector of the file.
    static Layout layout(std::uint64_t streamSectors, std::uint64_t dirEntries);
    // Largest workbook stream a version-3 document can hold.
    static constexpr std::uint64_t kMaxStreamSize = 0x80000000ull;

    Xls() { create(); }

    // Loading: checks the container and makes the workbook stream readable
    // through input(). Throws xlerror with the reason on a bad file.
    void read(const std::uint8_t* file, std::size_t size);
    void read(const std::vector<std::uint8_t>& file) { read(file.data(), file.size()); }
    // The same for a file's bytes that the document may take over: when the
    // workbook stream's sectors follow each other in the file, the stream is
    // made of those bytes where they are (moved to the start of the buffer)
    // instead of a copy. The buffer is left empty or as it was.
    void read(BulkBytes&& file);
    BiffInput& input() noexcept { return input_; }
    bool eof() const noexcept { return input_.eof(); }

    // Saving: create() starts an empty document, the records go to output(),
    // write() completes the document and returns the file's bytes;
    // writePieces() gives the same bytes in three pieces.
    void create();
    BiffOutput& output() noexcept { return output_; }
    std::size_t writePosition() const noexcept { return output_.writePosition(); }
    std::vector<std::uint8_t> write();
    XlsPieces writePieces();

    // The other streams and storages of the loaded document (null for a new
    // one); given back to a new document, write() places them beside the
    // workbook stream.
    std::shared_ptr<const XlsStored> stored() const noexcept { return stored_; }
    void setStored(std::shared_ptr<const XlsStored> stored) { stored_ = std::move(stored); }

    const Header& header() const noexcept { return header_; }
    // The entries of the loaded document's DIFAT past the header's count of
    // FAT sectors that were passed over (they did not make a sound FAT),
    // for the load's warning.
    std::size_t strayDifatEntries() const noexcept { return strayDifatEntries_; }
    // The load's warning of a DIFAT chain read otherwise than the header's
    // counts say (its count of DIFAT sectors other than the chain read, or
    // a chain ended before the sectors its count of FAT sectors needs), with
    // what the FAT marks the chain's sectors as where that is not a DIFAT
    // sector; empty where the chain is read as the header says.
    std::string difatWarning() const;
    const std::vector<DirEntry>& directory() const noexcept { return dir_; }
    // Index of the workbook stream's entry in directory().
    std::size_t workbookEntry() const noexcept { return workbook_; }

private:
    // Loading steps.
    void loadDifat();
    void loadFat();
    // The FAT held by the sectors, in their order.
    void readFat(const std::vector<std::uint32_t>& fatSectors);
    // True when the FAT marks each of the sectors, once, with `mark`;
    // otherwise `at` (where given) receives the place of the first that is
    // not so marked.
    bool markedOnce(const std::vector<std::uint32_t>& sectors, std::uint32_t mark, std::size_t* at = nullptr) const;
    // Throws `disagreement` and what is wrong unless the FAT marks each of
    // the sectors, once, as a FAT sector.
    void requireFatMarked(const std::vector<std::uint32_t>& sectors, const std::string& disagreement) const;
    // Where the header's counts disagree with the DIFAT chain read, notes
    // the sectors of the chain that the FAT does not mark as DIFAT sectors
    // (after readFat), for the load's warning.
    void noteDifatMarks();
    void loadMiniFat();
    // Where the header's count of mini FAT sectors disagrees with the chain,
    // checks that the chain shares no sector with the directory and the
    // mini stream (after loadDir).
    void checkMiniFat();
    void loadDir();
    void findWorkbookEntry();
    // Where a stream lies in the file when its sectors follow each other.
    struct StreamRun {
        bool found = false;
        std::size_t offset = 0, length = 0;
    };
    // Reads the whole container. The workbook stream goes to the input,
    // unless `inPlace` and its sectors follow each other: then the run it
    // lies in is returned and the input is left to the caller.
    StreamRun readDocument(const std::uint8_t* file, std::size_t size, bool inPlace);
    // The stream's bytes; with `run`, a stream whose sectors follow each
    // other is not copied: its place is given there and the result is empty.
    std::vector<std::uint8_t> loadStream(std::size_t index, StreamRun* run = nullptr);
    // Refuses the sectors of a stream (named as the messages name it) when
    // one of them is also one of the file's own tables.
    void requireOwnSectors(const std::vector<std::uint32_t>& sectors, std::string_view stream);
    std::vector<bool> markOwnSectors() const;
    std::vector<std::uint8_t> loadMiniStream(std::size_t index, std::uint64_t size);
    void loadStored();
    // Saving with stored entries: the directory and the sectors of the
    // other streams (large ones in sectors from `firstSector`, small ones in
    // the mini stream); returns the extra sector contents in file order.
    struct StoredLayout {
        std::vector<std::uint8_t> bytes;  // whole sectors
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;  // chains: first sector, count
        std::uint64_t sectors = 0;
        std::uint32_t firstMiniFatSector = kEndOfChain, miniFatSectors = 0;
    };
    StoredLayout layoutStored(std::uint64_t firstSector);

    // The bytes of sector n of `what` (the structure or stream that names
    // it, as the messages name it: "the FAT", "the workbook stream"); a
    // sector outside the file throws. With `available` the last, short
    // sector of a truncated file is given as it is (its length there).
    const std::uint8_t* sector(std::uint32_t n, std::string_view what, std::size_t* available = nullptr) const;
    // True when sector n lies whole inside the file.
    bool wholeSector(std::uint32_t n) const noexcept;
    // The sectors of the chain of `what` through `table` (the FAT or the
    // mini FAT), at most `limit` of them; a sector outside the table or a
    // cycle throws naming `what`.
    std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                     std::uint64_t limit, std::string_view what) const;
    // "the workbook stream", or the stream's name in quotes, as the
    // messages name it.
    std::string streamName(std::size_t index) const;

    const std::uint8_t* file_ = nullptr;
    std::size_t fileSize_ = 0;
    std::uint64_t fileSectors_ = 0;

    Header header_;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t miniSectorSize_ = 64;
    std::vector<std::uint32_t> difat_;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<std::uint32_t> difatSectors_;    // the DIFAT chain's sectors read
    std::size_t difatWanted_ = 0;                // the sectors of the chain the count of FAT sectors needs
    // The sectors of the DIFAT chain whose FAT mark is asked for (where the
    // counts disagree) that the FAT does not mark as DIFAT sectors: how
    // many, and the first of them.
    std::size_t difatUnmarked_ = 0;
    std::uint32_t difatFirstUnmarked_ = 0;
    std::vector<std::uint32_t> fatSectors_;      // the FAT's sectors, as the DIFAT lists those taken
    std::vector<std::uint32_t> miniFatSectors_;  // the mini FAT chain's sectors
    std::size_t strayDifatEntries_ = 0;
    std::vector<DirEntry> dir_;
    std::size_t workbook_ = 1;
    std::vector<bool> ownSectors_;         // filled by the first requireOwnSectors()
    std::vector<std::uint32_t> miniChain_;  // the mini stream's sectors, once read
    bool miniChainRead_ = false;
    std::shared_ptr<const XlsStored> stored_;

    BiffInput input_;
    BiffOutput output_;
};

}  // namespace celvo
