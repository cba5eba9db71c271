// ZIP archives written entry by entry, for hostile packages and the package
// fuzz target: each entry's name is stored as its bytes (separators, a
// leading slash, case and all), and its data, method, checksum and declared
// size are what the caller says, so that any of them can be forged (and the
// central record of one entry may name another's data). An
// archive is written in the plain form, or in the forms of writers that use
// ZIP64 records even for small archives.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace celvo::test {

using ZipBytes = std::vector<std::uint8_t>;

// One archive entry as it is written: its bytes as stored and what the
// headers declare of them.
struct RawEntry {
    std::string name;
    ZipBytes stored;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // the declared uncompressed size
    // The compressed size the headers declare, when it is not the size of
    // `stored`; and the general-purpose flags.
    std::optional<std::uint64_t> packedSize;
    std::uint16_t flags = 0;
    // The name of an entry written before this one whose local record and
    // data this entry's central record names: it has none of its own.
    std::string dataOf;
    std::uint64_t declaredPacked() const { return packedSize ? *packedSize : stored.size(); }
};

// An entry stored as it is, with its true checksum and size.
inline RawEntry storedEntry(const std::string& name, const std::string& data)
{
    RawEntry e;
    e.name = name;
    e.stored.assign(data.begin(), data.end());
    e.crc = static_cast<std::uint32_t>(crc32(0, e.stored.data(), static_cast<uInt>(e.stored.size())));
    e.size = e.stored.size();
    return e;
}

// An entry deflated (raw deflate), with its true checksum and size.
inline RawEntry deflatedEntry(const std::string& name, const std::string& data)
{
    RawEntry e;
    e.name = name;
    e.method = 8;
    e.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    e.size = data.size();
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    e.stored.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = e.stored.data();
    z.avail_out = static_cast<uInt>(e.stored.size());
    deflate(&z, Z_FINISH);
    e.stored.resize(e.stored.size() - z.avail_out);
    deflateEnd(&z);
    return e;
}

// A deflated entry of `megabytes` MiB of one byte after the bytes of `head`,
// built from one flushed block repeated (so that making a bomb costs
// little), with its true checksum and size.
inline RawEntry bombEntry(const std::string& name, std::uint64_t megabytes, std::uint8_t byte,
                          const std::string& head = std::string())
{
    // Each piece is deflated as blocks of its own (a full flush ends them),
    // so that the head and the copies of the one megabyte follow each other.
    auto deflated = [](const ZipBytes& data) {
        ZipBytes out(compressBound(static_cast<uLong>(data.size())) + 16);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FULL_FLUSH);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return out;
    };
    const ZipBytes one(1u << 20, byte);
    const ZipBytes block = deflated(one);
    RawEntry e;
    e.name = name;
    e.method = 8;
    uLong crc = 0;
    if (!head.empty()) {
        const ZipBytes headBytes(head.begin(), head.end());
        e.stored = deflated(headBytes);
        crc = crc32(0, headBytes.data(), static_cast<uInt>(headBytes.size()));
    }
    const uLong oneCrc = crc32(0, one.data(), static_cast<uInt>(one.size()));
    for (std::uint64_t i = 0; i < megabytes; ++i) {
        e.stored.insert(e.stored.end(), block.begin(), block.end());
        crc = crc32_combine(crc, oneCrc, static_cast<z_off_t>(one.size()));
    }
    e.stored.push_back(0x03);  // a last, empty fixed block
    e.stored.push_back(0x00);
    e.crc = static_cast<std::uint32_t>(crc);
    e.size = (megabytes << 20) + head.size();
    return e;
}

inline void zipPut16(ZipBytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void zipPut32(ZipBytes& b, std::uint32_t v)
{
    zipPut16(b, static_cast<std::uint16_t>(v));
    zipPut16(b, static_cast<std::uint16_t>(v >> 16));
}

inline void zipPut64(ZipBytes& b, std::uint64_t v)
{
    zipPut32(b, static_cast<std::uint32_t>(v));
    zipPut32(b, static_cast<std::uint32_t>(v >> 32));
}

// How an archive is laid out.
enum class ZipForm {
    plain,
    // Every size and offset given in ZIP64 fields (the fields of the records
    // at their largest), a ZIP64 end record and its locator before the end
    // record, as writers that use ZIP64 for every archive write them.
    zip64,
    // As zip64, each entry's checksum and sizes in a data descriptor of the
    // ZIP64 form after its data (the local record giving none), as a writer
    // to an output that cannot seek writes them.
    streamed,
    // Plain, but each entry's local record sets the flag of a data
    // descriptor and gives neither checksum nor sizes, a descriptor with
    // its signature follows its data, and the central record clears the
    // flag and gives them: as the package writer write-excel-file zips.
    localDescriptor,
};

// The archive of the entries: local headers and data, the central
// directory, its end record. Names that are not plain ASCII are marked as
// UTF-8.
inline ZipBytes zipArchive(const std::vector<RawEntry>& entries, ZipForm form = ZipForm::plain)
{
    const bool zip64 = form == ZipForm::zip64 || form == ZipForm::streamed, streamed = form == ZipForm::streamed;
    const bool localDescriptor = form == ZipForm::localDescriptor;
    ZipBytes out, central;
    std::vector<std::pair<std::string, std::uint64_t>> written;  // the local records: name, offset
    for (const RawEntry& e : entries) {
        std::uint64_t offset = out.size();
        for (const auto& w : written)
            if (!e.dataOf.empty() && w.first == e.dataOf) offset = w.second;
        bool ascii = true;
        for (unsigned char c : e.name) ascii = ascii && c < 0x80;
        const std::uint16_t flags =
            static_cast<std::uint16_t>(e.flags | (ascii ? 0 : 0x0800) | (streamed ? 0x0008 : 0));
        const std::uint16_t version = zip64 ? 45 : 20;
        auto header = [&](ZipBytes& b, bool local) {
            zipPut32(b, local ? 0x04034B50u : 0x02014B50u);
            if (!local) zipPut16(b, version);
            zipPut16(b, version);
            const bool described = local && (streamed || localDescriptor);
            zipPut16(b, static_cast<std::uint16_t>(flags | (described ? 0x0008 : 0)));
            zipPut16(b, e.method);
            zipPut16(b, 0);
            zipPut16(b, 0x21);
            zipPut32(b, described ? 0 : e.crc);
            if (zip64) {
                zipPut32(b, 0xFFFFFFFFu);
                zipPut32(b, 0xFFFFFFFFu);
            } else if (described) {
                zipPut32(b, 0);
                zipPut32(b, 0);
            } else {
                zipPut32(b, static_cast<std::uint32_t>(e.declaredPacked()));
                zipPut32(b, static_cast<std::uint32_t>(e.size));
            }
            zipPut16(b, static_cast<std::uint16_t>(e.name.size()));
            zipPut16(b, zip64 ? (local ? 20 : 28) : 0);
            if (!local) {
                zipPut16(b, 0);
                zipPut16(b, 0);
                zipPut16(b, 0);
                zipPut32(b, 0);
                zipPut32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(offset));
            }
            b.insert(b.end(), e.name.begin(), e.name.end());
            if (zip64) {
                // The ZIP64 field: the sizes (0 in a local record before a
                // descriptor), and in the central record the offset.
                zipPut16(b, 0x0001);
                zipPut16(b, local ? 16 : 24);
                zipPut64(b, streamed && local ? 0 : e.size);
                zipPut64(b, streamed && local ? 0 : e.declaredPacked());
                if (!local) zipPut64(b, offset);
            }
        };
        if (e.dataOf.empty()) {
            written.emplace_back(e.name, offset);
            header(out, true);
            out.insert(out.end(), e.stored.begin(), e.stored.end());
            if (streamed) {
                zipPut32(out, 0x08074B50u);
                zipPut32(out, e.crc);
                zipPut64(out, e.declaredPacked());
                zipPut64(out, e.size);
            } else if (localDescriptor) {
                zipPut32(out, 0x08074B50u);
                zipPut32(out, e.crc);
                zipPut32(out, static_cast<std::uint32_t>(e.declaredPacked()));
                zipPut32(out, static_cast<std::uint32_t>(e.size));
            }
        }
        header(central, false);
    }
    const std::uint64_t centralAt = out.size();
    out.insert(out.end(), central.begin(), central.end());
    if (zip64) {
        const std::uint64_t recordAt = out.size();
        zipPut32(out, 0x06064B50u);
        zipPut64(out, 44);
        zipPut16(out, 45);
        zipPut16(out, 45);
        zipPut32(out, 0);
        zipPut32(out, 0);
        zipPut64(out, entries.size());
        zipPut64(out, entries.size());
        zipPut64(out, central.size());
        zipPut64(out, centralAt);
        zipPut32(out, 0x07064B50u);
        zipPut32(out, 0);
        zipPut64(out, recordAt);
        zipPut32(out, 1);
    }
    zipPut32(out, 0x06054B50u);
    zipPut16(out, 0);
    zipPut16(out, 0);
    zipPut16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(entries.size()));
    zipPut16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(entries.size()));
    zipPut32(out, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(central.size()));
    zipPut32(out, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(centralAt));
    zipPut16(out, 0);
    return out;
}

}  // namespace celvo::test
