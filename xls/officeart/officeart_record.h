// OfficeArt records: the 8-byte record header, the base class of every
// drawing record and the generic pieces shared by all record kinds.
//
// Drawing data is carried by BIFF records (MSODRAWINGGROUP, MSODRAWING and
// their CONTINUE records) but forms one stream of OfficeArt records of its
// own. Readers first gather the BIFF pieces into one byte run (remembering
// where the pieces were cut), then parse the records from a ByteReader that
// is bounded by the enclosing record: a container never reads past its own
// recLen, and any record the engine does not model is kept as bytes in its
// place. Writers serialise into an ArtWriter, which also records the spans
// that must not be cut by a CONTINUE record; the BIFF layer then cuts the
// bytes into records (reusing the cuts it read when the size is unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/bytes.h"

namespace celvo {

// Serialised drawing bytes plus the layout facts the BIFF layer needs.
class ArtWriter {
public:
    std::vector<std::uint8_t>& buffer() noexcept { return out_.buffer(); }
    const std::vector<std::uint8_t>& buffer() const noexcept { return out_.buffer(); }
    std::size_t size() const noexcept { return out_.size(); }

    void u8(std::uint8_t v) { out_.u8(v); }
    void u16(std::uint16_t v) { out_.u16(v); }
    void u32(std::uint32_t v) { out_.u32(v); }
    void bytes(const void* p, std::size_t n) { out_.bytes(p, n); }
    void bytes(const std::vector<std::uint8_t>& v) { out_.bytes(v); }

    // Marks [start, size()) as one unit that a CONTINUE record must not cut.
    void endUnit(std::size_t start)
    {
        if (size() - start > 1) units_.emplace_back(start, size() - start);
    }
    const std::vector<std::pair<std::size_t, std::size_t>>& units() const noexcept { return units_; }

    // Sheet drawings: MSODRAWING record `block` begins at the current offset.
    void markBlock(int block) { blocks_.emplace_back(block, size()); }
    const std::vector<std::pair<int, std::size_t>>& blocks() const noexcept { return blocks_; }

private:
    ByteWriter out_;
    std::vector<std::pair<std::size_t, std::size_t>> units_;
    std::vector<std::pair<int, std::size_t>> blocks_;
};

// Cuts `total` bytes into BIFF record pieces of at most `maxPiece` bytes,
// never inside one of the units (a unit that does not fit starts the next
// piece early, unless it is larger than a whole piece).
std::vector<std::size_t> cutIntoPieces(std::size_t total,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& units,
                                       std::size_t maxPiece);

class OfficeArtRecordHeader {
public:
    void set(unsigned recVer, unsigned recInstance, unsigned recType, std::uint32_t recLen)
    {
        verInst_ = static_cast<std::uint16_t>(((recInstance & 0xFFFu) << 4) | (recVer & 0xFu));
        type_ = static_cast<std::uint16_t>(recType);
        len_ = recLen;
    }
    void clear() { verInst_ = type_ = 0; len_ = 0; }
    unsigned recVer() const noexcept { return verInst_ & 0xFu; }
    void setRecVer(unsigned v) { verInst_ = static_cast<std::uint16_t>((verInst_ & 0xFFF0u) | (v & 0xFu)); }
    unsigned recInstance() const noexcept { return verInst_ >> 4; }
    void setRecInstance(unsigned v) { verInst_ = static_cast<std::uint16_t>(((v & 0xFFFu) << 4) | (verInst_ & 0xFu)); }
    unsigned recType() const noexcept { return type_; }
    void setRecType(unsigned v) { type_ = static_cast<std::uint16_t>(v); }
    std::uint32_t recLen() const noexcept { return len_; }
    void setRecLen(std::uint32_t v) { len_ = v; }

    std::uint32_t read(ByteReader& in)
    {
        verInst_ = in.u16();
        type_ = in.u16();
        len_ = in.u32();
        return 8;
    }
    std::uint32_t write(ArtWriter& out) const
    {
        out.u16(verInst_);
        out.u16(type_);
        out.u32(len_);
        return 8;
    }
    static constexpr std::uint32_t size() { return 8; }

private:
    std::uint16_t verInst_ = 0;
    std::uint16_t type_ = 0;
    std::uint32_t len_ = 0;
};

// Where a record of the drawing layer stands, as bits: the top of a
// drawing's records (a sheet's drawing, the drawing group) or one kind of
// container. officeArtPlacesOf() gives the places of a kind of record.
enum OfficeArtPlace : unsigned {
    kOfficeArtTop = 1u << 0,
    kOfficeArtInDgg = 1u << 1,
    kOfficeArtInBStore = 1u << 2,
    kOfficeArtInDg = 1u << 3,
    kOfficeArtInSpgr = 1u << 4,
    kOfficeArtInSp = 1u << 5,
    kOfficeArtInSolver = 1u << 6,
    kOfficeArtAnywhere = (1u << 7) - 1,
};

// The places where a record of this type stands as the format lays out
// drawings: a container of the drawing group holds the group's bookkeeping
// and the blip store, a shape holds its properties and anchors, a group
// holds shapes, and so on. A type the engine does not know stands
// anywhere.
unsigned officeArtPlacesOf(unsigned recType) noexcept;
// The place of a container of this type (a container is a place of its
// own); 0 for any other type.
unsigned officeArtPlaceOf(unsigned recType) noexcept;

// The records of a drawing whose length did not match what they hold (a
// container read to what its records hold, a record read to what its
// container holds): how many, and the class name of the first.
struct OfficeArtLengths {
    std::size_t count = 0;
    const char* first = nullptr;
    // Where the first record begins among the bytes read: the first in the
    // file's order, whose header comes before the others' (a container is
    // noted once its records are read, after those inside it).
    const std::uint8_t* firstAt = nullptr;
    void note(const char* name, const std::uint8_t* at) noexcept
    {
        if (count++ == 0 || at < firstAt) {
            first = name;
            firstAt = at;
        }
    }
};

// The records of a sheet's drawing read for the fields they hold where
// they do not stand as their kind does (a record of fixed fields cut short
// of them, a record typed as what its place does not take): how many, and
// the first, as the load's warning names it.
struct OfficeArtRepairs {
    std::size_t count = 0;
    // The first in the file's order: its class name, where it begins among
    // the bytes read, and the bytes it held of its whole fields, or the
    // type it was read under.
    const char* first = nullptr;
    const std::uint8_t* firstAt = nullptr;
    std::uint32_t held = 0, whole = 0;
    unsigned typedAs = 0;
    void note(const char* name, const std::uint8_t* at, std::uint32_t heldBytes, std::uint32_t wholeBytes,
              unsigned type) noexcept
    {
        if (count++ == 0 || at < firstAt) {
            first = name;
            firstAt = at;
            held = heldBytes;
            whole = wholeBytes;
            typedAs = type;
        }
    }
    // "record OfficeArtFSP holds 4 of its 8 bytes", "record OfficeArtFSP
    // typed 0xF003".
    std::string firstText() const;
};

class OfficeArtRecordBase;
struct OfficeArtRect;

// A part of a sheet's drawing that did not read, or that stands where its
// type does not, as the records around it read: the bytes it spans among
// the bytes read and why. A unit whose record is `carried` was kept as read
// in its place (a record of a type its place does not take, on which no
// object may hang); the others were dropped.
struct OfficeArtUnit {
    const std::uint8_t* from = nullptr;
    const std::uint8_t* to = nullptr;
    std::string why;
    OfficeArtRecordBase* carried = nullptr;
};

// What a parse carries down the record tree.
struct OfficeArtReadContext {
    int depth = 0;
    // Sheet drawings: start of the gathered bytes, from which each record
    // read takes its offset (readAt).
    const std::uint8_t* origin = nullptr;
    // The place of the record read: the kind of the container that holds
    // it, or the top of the drawing's records.
    unsigned holder = kOfficeArtTop;
    // Where the records whose length did not match what they hold are
    // noted; null where no one asks.
    OfficeArtLengths* lengths = nullptr;
    // Where the list that holds the record read ends, as its length says
    // (unknown at the top of the records).
    std::size_t holderEnd = static_cast<std::size_t>(-1);
    // Whether the length of the list read is whole, not cut to what its
    // holder holds.
    bool lengthWhole = true;
    // Sheet drawings: where the parts that do not read are noted, each
    // giving up no more than itself (OfficeArtChildren::read); null where a
    // record that does not read fails the whole parse.
    std::vector<OfficeArtUnit>* units = nullptr;
    // Where the records read for the fields they hold are noted; where it
    // is null they are noted in `lengths`, as records read to what they
    // hold.
    OfficeArtRepairs* repairs = nullptr;
    // What the place of the record read says of the shape that holds it,
    // which a record cut short of its fields takes for those it does not
    // hold (completeFromPlace): how many groups hold the shape (the drawing's
    // top group, which holds every shape, is the first), whether the shape
    // is its group's own (the first record of the group), and the
    // rectangle of the innermost group that holds it as a member (its own
    // shape's FSPGR), null where none does.
    unsigned groups = 0;
    bool groupShape = false;
    const OfficeArtRect* groupRect = nullptr;
};

class OfficeArtRecordBase {
public:
    virtual ~OfficeArtRecordBase() = default;
    virtual std::unique_ptr<OfficeArtRecordBase> clone() const = 0;

    // Reads a record at the reader's position: 0 and nothing consumed when
    // the reader is empty or the header is not this class's; otherwise the
    // header and the body, and the bytes read. The reader ends where the
    // container that holds the record does: a record whose length runs past
    // it is read to what it holds (noted in ctx.lengths), and one short of
    // a field fails naming itself, but for a kind of fixed fields (an FSP's
    // 8 bytes, a client anchor's 18): that one is read for the fields it
    // holds, the others keeping the values they have (the kind's
    // defaults), and stands whole from then on (noted in ctx.repairs).
    virtual std::uint32_t read(ByteReader& in, const OfficeArtReadContext& ctx = OfficeArtReadContext());
    // Header (recLen = the body's size, or size() - 8) and body; nothing
    // when absent. Returns the bytes written.
    virtual std::uint32_t write(ArtWriter& out) const;
    // Bytes in the file, header included; 0 when absent.
    virtual std::uint32_t size() const { return absent ? 0 : 8 + bodySize(); }
    virtual std::uint32_t pictureWidth() const { return 0; }
    virtual std::uint32_t pictureHeight() const { return 0; }
    virtual bool checkHeader() const = 0;
    // The length of the body of a kind whose fields are fixed (an FSP's 8
    // bytes, a client anchor's 18); 0 for the others.
    virtual std::uint32_t fixedLength() const { return 0; }
    // The class name of the failure text "error in record <name>".
    virtual const char* className() const = 0;

    // The body only, the reader bounded to exactly the body's bytes.
    void readBody(ByteReader& body, const OfficeArtReadContext& ctx);
    void writeBody(ArtWriter& out) const;
    virtual std::uint32_t bodySize() const;

    [[noreturn]] void fail() const;
    std::string errorText() const { return std::string("error in record ") + className(); }

    // Reads the header at `in` into the record when its type is one this
    // record takes (takesHeader), leaving `in` after it; otherwise leaves
    // the record's header and `in` as they were. False too when fewer than
    // a header's bytes are left. Marks the record absent until its body is
    // read.
    bool takeHeader(ByteReader& in);
    // Whether the header the record holds is of its kind (checkHeader), or
    // would be but for a length short of the kind's fixed fields.
    bool takesHeader();
    // Reads the body of a record whose fields are fixed and which holds
    // fewer bytes than they take (`body`): the fields it holds, the others
    // taking what the record's place says of them (completeFromPlace); its
    // length becomes its fields'. Noted as repaired, with `at` where the
    // record's header stands.
    void readFieldsHeld(ByteReader& body, const OfficeArtReadContext& ctx, const std::uint8_t* at);
    // Notes a record read for the fields it holds (ctx.repairs, or
    // ctx.lengths where no one asks for repairs): its header at `at`, the
    // bytes it held, or the type it stood under (0: its own).
    void noteRepair(const OfficeArtReadContext& ctx, const std::uint8_t* at, std::uint32_t held,
                    unsigned typedAs = 0) const;

    // How many entries of `entrySize` bytes a list of the record holds of
    // the `count` its record claims: those whole in what is left of `in`.
    // One rule for every counted list of a drawing's records (a property
    // table's entries, the clusters of the drawing group, a regroup table,
    // a list of colours, an entry's name): a list that holds fewer than it counts is
    // read as far as its whole entries go, noted in ctx.lengths as a record
    // read to what it holds, and written back with the count of what it
    // holds.
    std::size_t entriesHeld(const ByteReader& in, std::uint64_t count, std::size_t entrySize,
                            const OfficeArtReadContext& ctx) const;
    // Notes in ctx.lengths that the record, whose body `in` reads, held less
    // than it claims.
    void noteShort(const OfficeArtReadContext& ctx, const ByteReader& in) const;

    std::uint8_t absent = 1;
    std::uint8_t recomputeLength = 1;
    OfficeArtRecordHeader header;
    // Bytes of the body after the fields the class knows, kept as read.
    std::vector<std::uint8_t> extra;
    // Sheet drawings: the index of the MSODRAWING record that begins with
    // this record's header; -1 when none does.
    int blockStart = -1;
    // Sheet drawings: where the record's header stood among the bytes read
    // (the MSODRAWING records are matched to the records by it); -1 for a
    // record the engine made.
    std::size_t readAt = static_cast<std::size_t>(-1);

protected:
    virtual void readFields(ByteReader&, const OfficeArtReadContext&) {}
    virtual void writeFields(ArtWriter&) const {}
    // Gives the fields that a record cut short to `held` bytes of its fixed
    // fields does not hold whole what its place (ctx) says of them, once
    // the bytes it holds are read over the values it has (readFieldsHeld):
    // those values, its kind's defaults, unless the kind says otherwise (an
    // FSP's flags those of the shape its place makes it, an anchor a box
    // the peers show).
    virtual void completeFromPlace(std::uint32_t /*held*/, const OfficeArtReadContext& /*ctx*/) {}
};

class OfficeArtContainerBase;

// Header constants of a record kind. checkMask bits: 1 recVer, 2 recType,
// 4 recInstance, 8 recLen.
//
// A container (a kind whose body is a list of records) is known by its type
// alone, whatever its recVer, as LibreOffice reads drawings: some writers
// leave the recVer of a container 0 instead of 0xF. Its header is kept as
// read and written back so.
template <class Derived, unsigned Mask, unsigned Ver, unsigned Inst, unsigned Type, unsigned Len,
          class Base = OfficeArtRecordBase>
class OfficeArtRecord : public Base {
public:
    static constexpr unsigned kType = Type;
    static constexpr unsigned kVer = Ver;
    static constexpr bool kContainer = std::is_same<Base, OfficeArtContainerBase>::value;
    OfficeArtRecord() { this->header.set(Ver, Inst, Type, (Mask & 8) ? Len : 0); }
    bool checkHeader() const override
    {
        const OfficeArtRecordHeader& h = this->header;
        if ((Mask & 1) && !kContainer && h.recVer() != Ver) return false;
        if ((Mask & 2) && h.recType() != Type) return false;
        if ((Mask & 4) && h.recInstance() != Inst) return false;
        if ((Mask & 8) && h.recLen() != Len) return false;
        return true;
    }
    std::uint32_t fixedLength() const override { return (Mask & 8) ? Len : 0; }
    std::unique_ptr<OfficeArtRecordBase> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// A record the engine does not model: its body is kept whole in `extra`.
class OfficeArtUnknownRecord : public OfficeArtRecordBase {
public:
    OfficeArtUnknownRecord() = default;
    explicit OfficeArtUnknownRecord(const OfficeArtRecordHeader& h) { header = h; }
    std::unique_ptr<OfficeArtRecordBase> clone() const override
    {
        return std::make_unique<OfficeArtUnknownRecord>(*this);
    }
    bool checkHeader() const override { return true; }
    const char* className() const override { return "OfficeArtRecord"; }
};

// The member records of a container, owned, in file order.
class OfficeArtChildren {
public:
    OfficeArtChildren() = default;
    OfficeArtChildren(const OfficeArtChildren& other);
    OfficeArtChildren& operator=(const OfficeArtChildren& other);
    OfficeArtChildren(OfficeArtChildren&&) noexcept = default;
    OfficeArtChildren& operator=(OfficeArtChildren&&) noexcept = default;

    // Reads the records of a list at `place` (a container's members, or the
    // top of a drawing's records) from where the reader stands; `end` is
    // where the list's length says it ends, and the reader ends where the
    // list's holder does. Returns where the list ends, which its records
    // decide: a record its place does not hold ends it before its length
    // does (the length ran past its records), a record that runs past its
    // length takes it on to the record's end, and so do the records after
    // it that it holds and its holder does not (the length claimed less
    // than its records hold). Fewer bytes than a header before the length
    // ends are the list's own, unless a record of the holder's begins
    // there that this place does not hold (the length ran past the records
    // into that record's header, as one that runs further does).
    //
    // In a sheet's drawing (ctx.units), a part that does not read gives up no
    // more than itself, where the lengths around it still read: a record whose
    // type this place does not take (a group takes shapes and groups alone, no
    // record of a type the engine does not know), in a list whose length ends
    // where its holder's next record begins (or its holder ends), is a record
    // of the list and not the end of it (not even of a kind its holder takes,
    // where a record of the list begins after it inside the list's length),
    // where its own length ends at a record of the list or at the list's end:
    // it is read as the one kind of fixed fields of the place whose fields it
    // holds exactly, where the list holds none of that kind yet (noted in
    // ctx.repairs), and is otherwise carried as read (noted in ctx.units but
    // in a shape, whose record it is), but for a container of a kind the place
    // does not take (a group typed as the blip store): in a group or the
    // drawing's container it is a member that does not read, and goes alone;
    // in a shape it makes the shape fail. A record that runs past where the
    // list ends, as its holder reads it, is cut there, so that a shape whose
    // length reads bounds what does not read inside it. A member that fails is
    // dropped, its own length bounding it, when a record of this place (or the
    // list's end) follows it there, or else fails the list in turn, up to the
    // drawing's container, which fails the parse; noted in ctx.units. The
    // records after the drawing's container are the container's: those the
    // containers at its end do not take are read on as its own records
    // (readOn), as if its length ran on to the end of the records, and its
    // length is noted in ctx.lengths. The reader stands after the last record;
    // fewer than 8 bytes from there to the end are the owner's to keep.
    std::size_t read(ByteReader& in, std::size_t end, unsigned place, const OfficeArtReadContext& ctx);
    // Reads on as read() does, after the records the list holds already.
    std::size_t readOn(ByteReader& in, std::size_t end, unsigned place, const OfficeArtReadContext& ctx);
    void write(ArtWriter& out) const;
    std::uint32_t size() const;

    template <class T>
    T* find() const
    {
        for (const auto& p : items)
            if (auto* t = dynamic_cast<T*>(p.get())) return t;
        return nullptr;
    }
    template <class T>
    std::size_t count() const
    {
        std::size_t n = 0;
        for (const auto& p : items)
            if (dynamic_cast<T*>(p.get())) ++n;
        return n;
    }

    std::vector<std::unique_ptr<OfficeArtRecordBase>> items;
};

// Base of the containers: the body is a list of records. A container is
// read to what its records hold (OfficeArtChildren::read), whatever its
// length says; the length it is written with is that of its records.
class OfficeArtContainerBase : public OfficeArtRecordBase {
public:
    std::uint32_t read(ByteReader& in, const OfficeArtReadContext& ctx = OfficeArtReadContext()) override;
    std::uint32_t bodySize() const override
    {
        return children.size() + static_cast<std::uint32_t>(extra.size());
    }
    OfficeArtChildren children;

protected:
    void writeFields(ArtWriter& out) const override { children.write(out); }
};

// Declares className() of a record class.
#define CELVO_OA_CLASS_NAME(Name) \
    const char* className() const override { return #Name; }

// Makes the record object for a header (an unknown record when the engine
// does not model the kind or its header does not match the kind's).
std::unique_ptr<OfficeArtRecordBase> makeOfficeArtRecord(const OfficeArtRecordHeader& h);
// The record object of the kind that the engine models for a record type,
// its header that kind's default; null for a type it does not model.
std::unique_ptr<OfficeArtRecordBase> makeOfficeArtKind(unsigned recType);

// Deepest nesting of containers a file may use.
constexpr int kMaxOfficeArtDepth = 64;

}  // namespace celvo
