// Byte fixtures for the drawing-record tests: OfficeArt records built in the test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "xls/officeart/officeart_record.h"
#include "xls_test_util.h"

namespace celvo::test {

inline void putLE(Bytes& b, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline Bytes u16le(std::uint16_t v) { Bytes b; putLE(b, v, 2); return b; }
inline Bytes u32le(std::uint32_t v) { Bytes b; putLE(b, v, 4); return b; }

// An OfficeArt record: header (recVer, recInstance, recType, body length) and body.
inline Bytes oa(unsigned ver, unsigned inst, unsigned type, const Bytes& body)
{
    Bytes r;
    putLE(r, ((inst & 0xFFF) << 4) | (ver & 0xF), 2);
    putLE(r, type, 2);
    putLE(r, body.size(), 4);
    r.insert(r.end(), body.begin(), body.end());
    return r;
}
// The same with a recLen that does not match the body (hostile input).
inline Bytes oaLen(unsigned ver, unsigned inst, unsigned type, std::uint32_t len, const Bytes& body)
{
    Bytes r = oa(ver, inst, type, body);
    r[4] = static_cast<std::uint8_t>(len);
    r[5] = static_cast<std::uint8_t>(len >> 8);
    r[6] = static_cast<std::uint8_t>(len >> 16);
    r[7] = static_cast<std::uint8_t>(len >> 24);
    return r;
}

inline Bytes serialize(const OfficeArtRecordBase& rec)
{
    ArtWriter w;
    rec.write(w);
    return w.buffer();
}

// Reads one record of the given class from bytes; returns the message of
// a failure, or "" on success.
template <class T>
std::string readFrom(T& rec, const Bytes& bytes)
{
    try {
        ByteReader in(bytes, "end of data");
        if (rec.read(in) == 0) return "absent";
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

inline Bytes spContainer(std::uint32_t spid, std::uint32_t flags, const Bytes& more = {})
{
    Bytes body = cat(oa(2, 75, 0xF00A, cat(u32le(spid), u32le(flags))), more);
    return oa(15, 0, 0xF004, body);
}

// What is wrong with the records of a sheet's drawing as a writer must lay
// them out, or "" when nothing is: one drawing container holding every
// record, and every container's length spanning exactly the records it
// holds, each of whose lengths stays inside it.
inline std::string drawingFault(const Bytes& records)
{
    struct Walk {
        static std::string list(const Bytes& b, std::size_t at, std::size_t end, int depth)
        {
            while (at < end) {
                if (end - at < 8) return "bytes after the last record at offset " + std::to_string(at);
                const unsigned type = getU16(&b[at + 2]);
                const std::size_t length = getU32(&b[at + 4]);
                if (length > end - at - 8)
                    return "record of type " + std::to_string(type) + " at offset " + std::to_string(at) +
                           " runs past its container";
                // The kinds that hold records: a drawing, a group, a shape,
                // a solver.
                if ((getU16(&b[at]) & 0xF) == 0xF && type >= 0xF002 && type <= 0xF005 && depth < 64) {
                    const std::string inner = list(b, at + 8, at + 8 + length, depth + 1);
                    if (!inner.empty()) return inner;
                }
                at += 8 + length;
            }
            return "";
        }
    };
    if (records.size() < 8 || getU16(&records[2]) != 0xF002) return "the records do not begin with a drawing container";
    if (8 + static_cast<std::size_t>(getU32(&records[4])) != records.size())
        return "the drawing container claims " + std::to_string(getU32(&records[4])) + " bytes, its records hold " +
               std::to_string(records.size() - 8);
    return Walk::list(records, 8, records.size(), 1);
}

// Where the records of a worksheet's drawing stand in a workbook stream:
// for each MSODRAWING record, and each CONTINUE record that goes on with it
// (after it, or after an object while the drawing's container claims more
// than the records before it hold, as a reader takes it; a TXO takes those
// of its text and runs first), where its data begins among the drawing's
// records, where its header stands in the stream, its id and its length.
struct DrawingPiece {
    std::size_t from, at;
    std::uint16_t id;
    std::size_t length;
};

// The pieces of each worksheet's drawing in a workbook stream, in order; an
// empty entry for a sheet without a drawing. The drawings of substreams
// inside a sheet (an embedded chart's) are passed over.
inline std::vector<std::vector<DrawingPiece>> sheetDrawingPieces(const Bytes& stream)
{
    std::vector<std::vector<DrawingPiece>> sheets;
    int depth = 0;
    // What the CONTINUE records at this point go on with: the drawing, an
    // object or another record; and the characters and bytes of runs that
    // the TXO before them still takes.
    enum { kDrawing, kObject, kOther } goesOn = kOther;
    std::size_t held = 0, claimed = 0, chars = 0, runs = 0;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const unsigned id = getU16(&stream[at]);
        const std::size_t length = std::min<std::size_t>(getU16(&stream[at + 2]), stream.size() - at - 4);
        if (id == 0x0809 && depth++ == 0) {
            sheets.emplace_back();
            held = claimed = 0;
        }
        if (id == 0x000A) --depth;
        const std::uint8_t* data = &stream[at + 4];
        const bool text = id == 0x003C && goesOn == kObject && (chars > 0 || runs > 0);
        if (text && chars > 0) {
            const std::size_t width = length > 0 && (data[0] & 1) ? 2 : 1;
            chars -= std::min(chars, length > 0 ? (length - 1) / width : 0);
        } else if (text) {
            runs -= std::min(runs, length);
        }
        const bool continues = id == 0x003C && !text && (goesOn == kDrawing || (goesOn == kObject && held < claimed));
        const bool mine = depth == 1 && !sheets.empty() && (id == 0x00EC || continues);
        if (mine) {
            if (held == 0 && length >= 8) claimed = 8 + getU32(data + 4);
            sheets.back().push_back({held, at, static_cast<std::uint16_t>(id), length});
            held += length;
        }
        if (id == 0x01B6 && length >= 14) {
            chars = getU16(data + 10);
            runs = chars > 0 ? getU16(data + 12) : 0;
        }
        if (mine)
            goesOn = kDrawing;
        else if (id == 0x005D || id == 0x01B6 || (id == 0x000A && depth == 1))  // an object, or a chart's end
            goesOn = kObject;
        else if (!text)
            goesOn = kOther;
        at += 4 + length;
    }
    if (!sheets.empty()) sheets.erase(sheets.begin());  // the globals
    return sheets;
}

// The records of a worksheet's drawing: the bytes of its pieces, in order.
inline Bytes drawingRecordsOf(const Bytes& stream, const std::vector<DrawingPiece>& pieces)
{
    Bytes records;
    for (const DrawingPiece& p : pieces)
        records.insert(records.end(), stream.begin() + static_cast<std::ptrdiff_t>(p.at + 4),
                       stream.begin() + static_cast<std::ptrdiff_t>(p.at + 4 + p.length));
    return records;
}

// The records of each worksheet's drawing in a workbook stream; an empty
// entry for a sheet without a drawing.
inline std::vector<Bytes> sheetDrawingRecords(const Bytes& stream)
{
    std::vector<Bytes> drawings;
    for (const std::vector<DrawingPiece>& pieces : sheetDrawingPieces(stream))
        drawings.push_back(drawingRecordsOf(stream, pieces));
    return drawings;
}

}  // namespace celvo::test
