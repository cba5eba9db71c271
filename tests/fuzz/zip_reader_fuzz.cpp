// The ZIP reader on arbitrary bytes (seeded from the corpus packages and
// from small archives in the ZIP64 forms, seeds/zip_reader_fuzz from
// make_zip_seeds.py): the archive opened from memory, every entry's name
// read and every file entry extracted under small limits, and also taken as
// it is stored. An entry that extracts must be taken as stored too and
// inflate to the same bytes; the entries taken as stored, copied into a new
// package, must read back as they were stored, and read alike when they
// share the bytes they were read from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "ZipException.h"
#include "xlsx/zip_package.h"
#include "celvo/xlerror.h"
#include "fuzz_support.h"

namespace {

[[noreturn]] void fail(const char* what) { fuzz::fail("zip_reader_fuzz", what); }

// Two readings of an entry as it is stored agree.
bool sameStored(const celvo::ZipPackedEntry& a, const celvo::ZipPackedEntry& b)
{
    return a.method == b.method && a.crc == b.crc && a.size == b.size && a.bytes == b.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    celvo::ZipLimits limits;
    limits.maxEntrySize = 16u << 20;
    limits.maxTotalSize = 64u << 20;
    std::vector<celvo::ZipPackedEntry> stored;
    try {
        celvo::ZipReader reader(data, size);
        std::uint64_t total = 0;
        for (std::uint32_t i = 0; i < reader.count(); ++i) {
            reader.name(i);
            if (reader.isDirectory(i)) continue;
            std::optional<std::vector<std::uint8_t>> extracted;
            try {
                extracted = reader.extract(i, limits, total);
            } catch (const celvo::xlerror&) {
                // One bad entry: the others are still read.
            }
            // (Held to the limits on its own, as the entries before it may
            // be refused one way and not the other.)
            std::optional<celvo::ZipPackedEntry> packed;
            try {
                std::uint64_t alone = 0;
                packed = reader.packed(i, limits, alone);
            } catch (const celvo::xlerror&) {
            }
            if (extracted && !packed) fail("an entry that extracts is refused as it is stored");
            if (!packed) continue;
            try {
                const std::vector<std::uint8_t> inflated = celvo::inflatePacked(*packed, limits);
                if (extracted && inflated != *extracted) fail("an entry inflated from its stored form reads otherwise");
            } catch (const celvo::xlerror&) {
                if (extracted) fail("an entry that extracts fails to inflate from its stored form");
            }
            stored.push_back(std::move(*packed));
        }
    } catch (const celvo::xlerror&) {
    } catch (const CZipException&) {
    }
    if (stored.empty()) return 0;
    // Read again from bytes of its own that every entry taken as stored
    // shares (the bytes of a file read whole), the rest of them given back
    // once all are taken: each reads as its copy did.
    try {
        auto file = std::make_shared<celvo::BulkBytes>();
        file->append(data, size);
        std::vector<celvo::ZipPackedEntry> shared;
        {
            celvo::ZipReader reader(file->data(), file->size());
            reader.shareStoredBytes(file, 1);
            for (std::uint32_t i = 0; i < reader.count(); ++i) {
                reader.name(i);
                if (reader.isDirectory(i)) continue;
                try {
                    std::uint64_t alone = 0;
                    shared.push_back(reader.packed(i, limits, alone));
                } catch (const celvo::xlerror&) {
                }
            }
            reader.releaseUnshared();
        }
        file.reset();
        if (shared.size() != stored.size()) fail("entries read from shared bytes are not the entries copied");
        for (std::size_t i = 0; i < shared.size(); ++i)
            if (!sameStored(shared[i], stored[i]))
                fail("an entry that shares the bytes it was read from reads otherwise than its copy");
    } catch (const celvo::xlerror&) {
    } catch (const CZipException&) {
    }
    // Copied as stored into a package of their own (under names of their
    // own, since the names read may be empty or alike).
    try {
        celvo::ZipWriter writer;
        for (std::size_t i = 0; i < stored.size(); ++i)
            writer.addPacked(u"e" + celvo::widenAscii(std::to_string(i)), stored[i]);
        const std::vector<std::uint8_t> copy = writer.finish();
        celvo::ZipReader again(copy.data(), copy.size());
        if (again.count() != stored.size()) fail("the copy holds other entries");
        celvo::ZipLimits wide;
        wide.maxTotalSize = ~0ull;
        std::uint64_t total = 0;
        for (std::uint32_t i = 0; i < again.count(); ++i) {
            if (!sameStored(again.packed(i, wide, total), stored[i])) fail("an entry copied as stored reads otherwise");
        }
    } catch (const celvo::xlerror& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("entries taken as stored are not copied");
    }
    return 0;
}
