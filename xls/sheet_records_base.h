// Base of the worksheet record classes: a BIFF record that is never
// continued, so its data must fit one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "xls/biff_stream.h"
#include "xls/raw_record.h"
#include "celvo/xlerror.h"

namespace celvo {

// A record class whose data always fits one record: write() refuses data
// longer than 8224 bytes instead of continuing it.
class SheetRecord : public BiffRecord {
public:
    std::size_t write(BiffOutput& out) const override;
    // The record's data as write() would put it after the header.
    std::vector<std::uint8_t> body() const;
    // What write() refuses data longer than 8224 bytes with.
    std::string tooLongMessage() const { return std::string(name()) + " record is too long"; }
};

// A sheet record class with a fixed id.
template <std::uint16_t Id>
class SheetRecordT : public SheetRecord {
public:
    static constexpr std::uint16_t kId = Id;
    std::uint16_t recordId() const override { return Id; }
};

// The failure of a record that a block read after its first record (a
// margin of the page-setup block): the record loop names this record, at
// its offset in the stream, rather than the block's first.
class RecordAtFault : public xlerror {
public:
    RecordAtFault(const xlerror& failure, const char* name, std::size_t offset)
        : xlerror(failure.what()), name_(name), offset_(offset) {}
    const char* name() const noexcept { return name_; }
    std::size_t offset() const noexcept { return offset_; }

private:
    const char* name_;
    std::size_t offset_;
};

// Reads the record in hand with readOne, then every directly following
// record whose id `belongs` accepts; the stream is left at the first record
// that does not belong. Each record is read as far as its fields go (the
// bytes past them passed over, as the record loop does); a record after the
// first that fails is named by a RecordAtFault.
template <class Belongs, class ReadOne>
void readRecordRun(BiffInput& in, RecordCursor& first, Belongs belongs, ReadOne readOne)
{
    readOne(first);
    first.dropRest();
    while (!in.eof() && belongs(in.peekRecordId())) {
        const std::size_t at = in.position();
        RecordCursor rec = in.next();
        try {
            readOne(rec);
        } catch (const xlerror& failure) {
            throw RecordAtFault(failure, rec.name(), at);
        }
        rec.dropRest();
    }
}

// Fails with "<name> size is incorrect" unless at least n bytes are left.
inline void requireAtLeast(const RecordCursor& in, std::size_t n)
{
    if (in.remaining() < n) in.fail();
}

}  // namespace celvo
