/*
 * Reads and writes the BIFF record stream held in memory. BiffInput keeps the stream either in a
 * vector or in a bulk buffer, and data_ and size_ always describe whichever one holds it. A
 * RecordCursor reads only inside the current piece. To enter a CONTINUE it moves the input's
 * position to the piece end and reads the next header. On the writing side,
 * BiffOutput::writeRecord cuts data into 8224-byte pieces, while RecordWriter opens each piece
 * with a provisional length that closePiece later patches to the bytes actually written.
 */
#include "xls/biff_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>


namespace celvo {

namespace {

std::string hex4(unsigned v)
{
    char buf[8];
    // Masking keeps the text at four hex digits, so the buffer always fits it; 0x3C gives "003C".
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- BiffInput

bool operator==(ByteSpan a, ByteSpan b) noexcept
{
    // memcmp is skipped for zero sizes because a default span's data() is null.
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

void BiffInput::assign(std::vector<std::uint8_t> stream)
{
    vector_ = std::move(stream);
    bulk_.release();
    data_ = vector_.data();
    size_ = vector_.size();
    pos_ = 0;
}

void BiffInput::assign(BulkBytes stream)
{
    bulk_ = std::move(stream);
    // Swapping with an empty vector frees its capacity, which clear() would keep.
    std::vector<std::uint8_t>().swap(vector_);
    data_ = bulk_.data();
    size_ = bulk_.size();
    pos_ = 0;
}

void BiffInput::seek(std::size_t offset)
{
    // An offset equal to size_ is allowed; eof() is then true.
    if (offset > size_)
        throw xlerror("read error: position " + std::to_string(offset) + " is beyond the end of the stream");
    pos_ = offset;
}

std::uint16_t BiffInput::peekRecordId() const noexcept
{
    // eof() guarantees four bytes at pos_, so the read stays in bounds.
    return eof() ? 0 : getU16(data_ + pos_);
}

void BiffInput::failHeader(bool pastEnd, std::uint16_t id)
{
    if (!pastEnd) throw xlerror("read error: the stream ends inside a record header");
    throw xlerror("read error: record 0x" + hex4(id) + " runs past the end of the stream");
}

// ------------------------------------------------------------- RecordCursor

void RecordCursor::fail() const
{
    throw xlerror(std::string(name_) + " size is incorrect");
}

void RecordCursor::bytes(void* out, std::size_t n)
{
    const std::uint8_t* p = take(n);
    if (n) std::copy(p, p + n, static_cast<std::uint8_t*>(out));
}

std::vector<std::uint8_t> RecordCursor::bytes(std::size_t n)
{
    const std::uint8_t* p = take(n);
    return std::vector<std::uint8_t>(p, p + n);
}

std::uint16_t RecordCursor::peekNextId() const noexcept
{
    const std::size_t size = in_->size_;
    // size is tested first so that size - 4 cannot wrap; an end_ of exactly size - 4 still leaves
    // a whole header.
    if (size < 4 || end_ > size - 4) return 0;
    return getU16(in_->data_ + end_);
}

bool RecordCursor::tryContinue()
{
    if (!nextIsContinue()) return false;
    // Unread bytes of the current piece are skipped, and readHeader checks the CONTINUE's length
    // against the stream.
    in_->pos_ = end_;
    std::uint16_t id = 0;
    std::size_t start = 0, length = 0;
    in_->readHeader(id, start, length);
    // From here, consumed() and pieceOffset() refer to the CONTINUE, while length_ keeps the first
    // record's length.
    start_ = pos_ = start;
    end_ = start + length;
    ++continues_;
    return true;
}

void RecordCursor::enterContinue(const std::string& message)
{
    if (tryContinue()) return;
    // An empty message gives the "<name> size is incorrect" text.
    if (message.empty()) fail();
    throw xlerror(message);
}

std::uint8_t RecordCursor::continuedByte(const char* message)
{
    // An empty CONTINUE record is legal; keep going until a byte appears.
    while (pos_ == end_) enterContinue(message);
    return in_->data_[pos_++];
}

// A value cut by the end of its record and not continued in a CONTINUE
// record fails as a record shorter than its content does: "<name> size is
// incorrect".
std::uint16_t RecordCursor::readInt16()
{
    unsigned lo = continuedByte("");
    unsigned hi = continuedByte("");
    // Little-endian: bytes 0x34 then 0x12 give 0x1234, even when the two bytes come from different
    // pieces.
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::uint32_t RecordCursor::readInt32()
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(continuedByte("")) << (8 * i);
    return v;
}

// --------------------------------------------------------------- BiffOutput

std::uint8_t* BiffOutput::patchAt(std::size_t at, std::size_t n)
{
    // Written as n > size - at so that at + n cannot overflow; with size 10, at 9 and n 2 it
    // throws.
    if (at > buf_.size() || n > buf_.size() - at) throw xlerror("patch position is out of range");
    return buf_.data() + at;
}

std::size_t BiffOutput::writeRecord(std::uint16_t id, const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    // For n = 20000: 8224 bytes in the record, 8224 in one CONTINUE and 3552 in another, so 20012
    // bytes are written.
    std::size_t piece = std::min(n, kMaxRecordData);
    std::size_t written = writeRecordHeader(id, static_cast<std::uint16_t>(piece));
    writeBytes(p, piece);
    written += piece;
    // With n == 0 the loop never runs and only a header of length 0 is written.
    for (std::size_t done = piece; done < n; done += piece) {
        piece = std::min(n - done, kMaxRecordData);
        written += writeRecordHeader(kContinueId, static_cast<std::uint16_t>(piece));
        writeBytes(p + done, piece);
        written += piece;
    }
    return written;
}

// ------------------------------------------------------------- RecordWriter

RecordWriter::RecordWriter(BiffOutput& out, std::uint16_t id) : out_(out), begin_(out.writePosition())
{
    out_.write16(id);
    lengthAt_ = out_.writePosition();
    // This provisional length is overwritten by closePiece.
    out_.write16(static_cast<std::uint16_t>(kMaxRecordData));
}

void RecordWriter::closePiece() noexcept
{
    // The position was produced by this writer, so the patch cannot fail.
    try {
        out_.patch16(lengthAt_, static_cast<std::uint16_t>(count_));
    } catch (...) {
    }
}

void RecordWriter::startContinue()
{
    if (finished_) throw xlerror("record is already finished");
    closePiece();
    out_.write16(kContinueId);
    lengthAt_ = out_.writePosition();
    out_.write16(static_cast<std::uint16_t>(kMaxRecordData));
    // The new piece starts empty, and its length field is the one patched next.
    count_ = 0;
    ++continues_;
}

void RecordWriter::whole(const std::uint8_t* p, std::size_t n)
{
    if (finished_) throw xlerror("record is already finished");
    // A value that does not fit goes whole into a new CONTINUE, so it never straddles two pieces.
    ensure(n);
    out_.writeBytes(p, n);
    count_ += n;
}

void RecordWriter::split(const std::uint8_t* p, std::size_t n)
{
    if (finished_) throw xlerror("record is already finished");
    while (n > 0) {
        // The piece is filled to its last byte first; with room 1, writeInt16 puts the low byte
        // here and the high byte in the CONTINUE.
        if (room() == 0) startContinue();
        std::size_t piece = std::min(n, room());
        out_.writeBytes(p, piece);
        count_ += piece;
        p += piece;
        n -= piece;
    }
}

std::size_t RecordWriter::finish() noexcept
{
    if (!finished_) {
        closePiece();
        finished_ = true;
        // The total covers every header and byte since begin_; later calls return it unchanged.
        total_ = out_.writePosition() - begin_;
    }
    return total_;
}

// --------------------------------------------------------------- BiffRecord

std::size_t BiffRecord::write(BiffOutput& out) const
{
    // The data is laid out first, in the output's buffer for it, so that
    // its length goes in the header.
    ByteWriter& body = out.recordData();
    writeBody(body);
    return out.writeRecord(recordId(), body.buffer());
}

}  // namespace celvo
