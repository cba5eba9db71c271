// Books whose drawings, or drawing groups, claim more or less than their
// records hold, or hold records that do not read, read by the module and by
// the peers: the module keeps every comment, picture, chart, control and
// text box that LibreOffice shows of a book and every comment xlrd reads of
// it, and its copy, whose drawings are each one container holding its
// records, shows LibreOffice and xlrd what the module keeps
// (drawing_peers_check.py).
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "book_test_util.h"
#include "form_control_fixtures.h"
#include "officeart_fixtures.h"
#include "picture_fixtures.h"
#include "platform/file.h"
#include "platform/text.h"
#include "xls/book.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using namespace test;

// ---- records of a book

const Bytes kEof = rec(0x000A, {});

Bytes bof(std::uint16_t type)
{
    return rec(0x0809, cat(u16le(0x0600), u16le(type), u16le(0x0DBB), u16le(0x07CC), u32le(0), u32le(6)));
}

// A NUMBER record of the cells' format (15).
Bytes number(std::uint16_t row, std::uint16_t col, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Bytes data = cat(u16le(row), u16le(col), u16le(15));
    putLE(data, bits, 8);
    return rec(0x0203, data);
}

// A TXO with its text (8-bit characters) and its two runs.
Bytes txo(const std::string& text)
{
    const auto n = static_cast<std::uint16_t>(text.size());
    Bytes chars{0};
    chars.insert(chars.end(), text.begin(), text.end());
    return cat(rec(0x1B6, cat(u16le(0x212), Bytes(8, 0), u16le(n), u16le(16), u16le(0), u16le(0))), rec(0x3C, chars),
               rec(0x3C, cat(u16le(0), u16le(0), u32le(0), u16le(n), u16le(0), u32le(0))));
}

// An OBJ of the object type and id: its common data, the sub-records
// given, its end.
Bytes obj(std::uint16_t ot, std::uint16_t id, const Bytes& subRecords = {})
{
    return rec(0x5D, cat(controls::cmo(ot, id), subRecords, controls::kEnd));
}

// A comment's client anchor from its corners (column, row), no offsets.
Bytes anchor(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2)
{
    return oa(0, 0, 0xF010, cat(u16le(2), u16le(col1), u16le(0), u16le(row1), u16le(0), u16le(col2), u16le(0),
                                u16le(row2), u16le(0)));
}

// ---- a sheet's drawing

// A shape of a drawing: its records up to its client data (its client
// text box, when it has a text, follows them), its OBJ, the TXO of its
// text, the records after them (an embedded chart's substream) and the
// NOTE of a comment. A group's shape holds its members, each with a child
// anchor in place of a client anchor.
struct Shape {
    Bytes body, object, text, after, note;
    std::vector<Shape> members = {};
};

Shape comment(std::uint32_t spid, std::uint16_t id, std::uint16_t row, std::uint16_t col, const std::string& text)
{
    return {cat(oa(2, 202, 0xF00A, cat(u32le(spid), u32le(0xA00))), oa(3, 1, 0xF00B, cat(u16le(0x0080), u32le(0))),
                anchor(col + 1, row, col + 3, row + 4), oa(0, 0, 0xF011, {})),
            obj(25, id, controls::sub(0x0D, Bytes(22, 0))), txo(text), {},
            rec(0x1C, cat(u16le(row), u16le(col), u16le(0), u16le(id), u16le(2), Bytes{0, 'm', 'e', 0}))};
}

// A picture of the drawing group's first entry.
Shape picture(std::uint32_t spid, std::uint16_t id)
{
    return {cat(oa(2, 75, 0xF00A, cat(u32le(spid), u32le(0xA00))), oa(3, 1, 0xF00B, cat(u16le(0x4104), u32le(1))),
                anchor(5, 1, 7, 5), oa(0, 0, 0xF011, {})),
            obj(8, id, cat(controls::sub(0x07, u16le(0xFFFF)), controls::sub(0x08, u16le(1)))), {}, {}, {}};
}

// A text box in row `row`, its text given.
Shape textBox(std::uint32_t spid, std::uint16_t id, std::uint16_t row, const std::string& text)
{
    return {cat(oa(2, 202, 0xF00A, cat(u32le(spid), u32le(0xA00))), oa(3, 1, 0xF00B, cat(u16le(0x0080), u32le(0))),
                anchor(14, row, 17, row + 3), oa(0, 0, 0xF011, {})),
            obj(6, id), txo(text), {}, {}};
}

// The properties of a shape that hosts a chart or a control.
Bytes hostProperties()
{
    return oa(3, 2, 0xF00B, cat(u16le(0x007F), u32le(0x01040104), u16le(0x00BF), u32le(0x00080008)));
}

// An embedded chart of one series, its substream after its OBJ.
Shape chart(std::uint32_t spid, std::uint16_t id)
{
    const Bytes chartBof = bof(0x0020);
    const Bytes values = cat(Bytes{1, 2}, u16le(0), u16le(11), Bytes{0x3B}, u16le(0), u16le(0), u16le(2), u16le(0),
                             u16le(0));
    const Bytes substream =
        cat(chartBof, rec(0x1001, u16le(0)), rec(0x1002, cat(u32le(0), u32le(0), u32le(300 << 16), u32le(200 << 16))),
            rec(0x1033, {}), rec(0x1003, cat(u16le(1), u16le(1), u16le(3), u16le(3), u16le(0), u16le(0))),
            rec(0x1033, {}), rec(0x1051, cat(Bytes{0, 1}, u16le(0), u16le(0))), rec(0x1051, values),
            rec(0x1051, cat(Bytes{2, 0}, u16le(0), u16le(0))), rec(0x1051, cat(Bytes{3, 1}, u16le(0), u16le(0))),
            rec(0x1034, {}), rec(0x1034, {}), kEof);
    return {cat(oa(2, 201, 0xF00A, cat(u32le(spid), u32le(0xA00))), hostProperties(), anchor(8, 1, 12, 10),
                oa(0, 0, 0xF011, {})),
            obj(5, id), {}, substream, {}};
}

// A form control of the kind given, its OBJ taking the id given, in row
// `row`.
Shape control(std::uint32_t spid, std::uint16_t id, const controls::Control& c, std::uint16_t row)
{
    Bytes object = c.obj;
    putU16(object.data() + 6, id);
    return {cat(oa(2, 201, 0xF00A, cat(u32le(spid), u32le(0xA00))), hostProperties(), anchor(1, row, 3, row + 1),
                oa(0, 0, 0xF011, {})),
            rec(0x5D, object), c.text.empty() ? Bytes{} : txo(c.text), {}, {}};
}

// A text box of a group, placed by its child anchor (left, top, right,
// bottom) in the group's rectangle, its text given.
Shape memberBox(std::uint32_t spid, std::uint16_t id, const std::array<std::int32_t, 4>& box, const std::string& text)
{
    Bytes corners;
    for (std::int32_t c : box) corners = cat(corners, u32le(static_cast<std::uint32_t>(c)));
    return {cat(oa(2, 202, 0xF00A, cat(u32le(spid), u32le(0xA02))), oa(3, 1, 0xF00B, cat(u16le(0x0080), u32le(0))),
                oa(0, 0, 0xF00F, corners), oa(0, 0, 0xF011, {})),
            obj(6, id), txo(text), {}, {}};
}

// A group of two text boxes in row `row`: the group's shape (its OBJ of
// object type 0 taking the id given) and its members, each placed by a
// child anchor inside the group's rectangle, their OBJs taking the next
// ids and their shapes the next shape ids.
Shape groupOf(std::uint32_t spid, std::uint16_t id, std::uint16_t row, const std::string& text)
{
    Shape group{cat(oa(1, 0, 0xF009, cat(u32le(0), u32le(0), u32le(1000), u32le(1000))),
                    oa(2, 0, 0xF00A, cat(u32le(spid), u32le(0x201))), anchor(14, row, 17, row + 6), oa(0, 0, 0xF011, {})),
                obj(0, id, controls::sub(0x06, Bytes(6, 0))), {}, {}, {}};
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::int32_t top = static_cast<std::int32_t>(k * 500);
        group.members.push_back(memberBox(spid + 1 + k, static_cast<std::uint16_t>(id + 1 + k), {0, top, 1000, top + 400},
                                          text + " " + std::to_string(k + 1)));
    }
    return group;
}

// The shapes of a drawing, its groups' members among them.
std::uint32_t shapeCount(const std::vector<Shape>& shapes)
{
    std::uint32_t n = 0;
    for (const Shape& s : shapes) n += 1 + shapeCount(s.members);
    return n;
}

// Where a container's length is damaged: its type (and, for a shape, which
// of the group's shapes), and the bytes its length claims past what it
// holds (fewer: taken from it).
struct Damage;

// Where the containers of a drawing's records stand: the shape damaged (the
// group's shape of Damage::shape), the group and the solver.
struct Places {
    std::size_t shape = 0, group = 0, solver = 0;
};

struct Damage {
    unsigned type = 0;
    std::size_t shape = 0;
    long delta = 0;
    // Changes the records of the drawing in their place, its length kept.
    void (*edit)(Bytes& records, const Places& at) = nullptr;
    // Changes the records of the shape damaged (of its member `member`
    // when the shape is a group) before its container is made of them.
    void (*shapeEdit)(Bytes& records) = nullptr;
    int member = -1;
    // Where an MSODRAWING record more begins, counted from the start of
    // the shape damaged (none when 0): the records of the shape are split
    // between two records that follow each other.
    std::size_t split = 0;
};

// The offset of the first record of `type` that the container at `at`
// holds.
std::size_t memberOf(const Bytes& records, std::size_t at, unsigned type)
{
    const std::size_t end = at + 8 + getU32(&records[at + 4]);
    for (std::size_t p = at + 8; p + 8 <= end; p += 8 + getU32(&records[p + 4]))
        if (getU16(&records[p + 2]) == type) return p;
    ADD_FAILURE() << "no record of type " << type;
    return at;
}
void setType(Bytes& records, std::size_t at, unsigned type) { putU16(records.data() + at + 2, static_cast<std::uint16_t>(type)); }

// The offset of the first record of `type` in a list of records.
std::size_t recordOf(const Bytes& records, unsigned type)
{
    for (std::size_t p = 0; p + 8 <= records.size(); p += 8 + getU32(&records[p + 4]))
        if (getU16(&records[p + 2]) == type) return p;
    ADD_FAILURE() << "no record of type " << type;
    return 0;
}
// The shape's record of `type` cut to the first `keep` bytes of its body,
// its length saying so.
void cutRecord(Bytes& records, unsigned type, std::uint32_t keep)
{
    const std::size_t at = recordOf(records, type);
    const std::size_t length = getU32(&records[at + 4]);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(at + 8 + keep),
                  records.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    putU32(records.data() + at + 4, keep);
}
template <unsigned Type, std::uint32_t Keep>
void cutTo(Bytes& records)
{
    cutRecord(records, Type, Keep);
}
// The shape's record of `Type` typed `As`, its header's version `Ver`
// (16: as it was).
template <unsigned Type, unsigned As, unsigned Ver = 16>
void typeAs(Bytes& records)
{
    const std::size_t at = recordOf(records, Type);
    setType(records, at, As);
    if (Ver < 16) records[at] = static_cast<std::uint8_t>((records[at] & 0xF0) | Ver);
}
// The shape's record of `Type` claiming `Less` bytes fewer than it holds.
template <unsigned Type, std::uint32_t Less>
void claimsLess(Bytes& records)
{
    const std::size_t at = recordOf(records, Type);
    putU32(records.data() + at + 4, getU32(&records[at + 4]) - Less);
}

// A record whose length is its body's, changed by `delta`.
Bytes box(unsigned ver, unsigned inst, unsigned type, const Bytes& body, long delta)
{
    return oaLen(ver, inst, type, static_cast<std::uint32_t>(static_cast<long>(body.size()) + delta), body);
}

// Drawing records and the places in them after which the records of
// other kinds follow (an OBJ, a TXO, a chart), each ending an MSODRAWING
// record.
struct Run {
    Bytes bytes;
    std::vector<std::pair<std::size_t, Bytes>> cuts;
    void add(const Run& other)
    {
        for (const auto& c : other.cuts) cuts.emplace_back(bytes.size() + c.first, c.second);
        bytes = cat(bytes, other.bytes);
    }
};

// The records of a shape: its container, the cut after its client data
// followed by its OBJ, and after its client text box by its TXO. A group
// is the container of its shape and its members. `damaged`: the shape's
// records, or its member's, are changed as `damage` says.
Run shapeRun(const Shape& shape, const Damage& damage, bool damaged, Bytes& notes)
{
    const bool group = !shape.members.empty();
    Bytes records = cat(shape.body, shape.text.empty() ? Bytes{} : oa(0, 0, 0xF00D, {}));
    if (damaged && damage.member < 0 && damage.shapeEdit) damage.shapeEdit(records);
    const std::size_t textAt = records.size() - (shape.text.empty() ? 0 : 8);
    Run run;
    run.bytes = box(15, 0, 0xF004, records, damaged && damage.member < 0 && !group ? damage.delta : 0);
    run.cuts.emplace_back(8 + textAt, cat(shape.object, shape.text.empty() ? shape.after : Bytes{}));
    if (!shape.text.empty()) run.cuts.emplace_back(run.bytes.size(), cat(shape.text, shape.after));
    notes = cat(notes, shape.note);
    if (!group) return run;
    Run members = run;
    for (std::size_t k = 0; k < shape.members.size(); ++k) {
        Damage inner = damage;
        inner.member = -1;
        members.add(shapeRun(shape.members[k], inner, damaged && damage.member == static_cast<int>(k), notes));
    }
    Run out;
    out.bytes = box(15, 0, 0xF003, members.bytes, 0);
    for (const auto& c : members.cuts) out.cuts.emplace_back(8 + c.first, c.second);
    return out;
}

// The records of a drawing of the shapes as the application lays them out:
// an MSODRAWING record up to the first shape's client data, then each
// shape's OBJ; an MSODRAWING record of a shape's client text box before its
// TXO; one for each further shape; the records after a shape (an embedded
// chart); the solver's callout rules of the comments, when asked for, in
// a last MSODRAWING record. The NOTE records go to `notes`.
Bytes drawingRecords(unsigned drawingId, const std::vector<Shape>& shapes, const Damage& damage, bool solver,
                     Bytes& notes)
{
    auto delta = [&](unsigned type) { return damage.type == type && type != 0xF004 ? damage.delta : 0; };
    const std::uint32_t first = drawingId * 1024;
    const Bytes patriarch =
        oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, Bytes(16, 0)), oa(2, 0, 0xF00A, cat(u32le(first), u32le(5)))));
    Run groupRun;
    groupRun.bytes = patriarch;
    std::size_t shapeAt = 0;
    Bytes rules;
    unsigned ruleCount = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (i == damage.shape) shapeAt = groupRun.bytes.size();
        Damage own = damage;
        if (damage.type != 0xF004) own.delta = 0;
        groupRun.add(shapeRun(shapes[i], own, i == damage.shape, notes));
        if (!shapes[i].note.empty()) {
            rules = cat(rules, oa(0, 0, 0xF017, cat(u32le(2 * ruleCount + 1), u32le(first + 1 + static_cast<std::uint32_t>(i)))));
            ++ruleCount;
        }
    }
    const Bytes fdg = oa(0, drawingId, 0xF008, cat(u32le(shapeCount(shapes) + 1), u32le(first + shapeCount(shapes))));
    const Bytes group = box(15, 0, 0xF003, groupRun.bytes, delta(0xF003));
    const Bytes solverRecords = solver ? box(15, ruleCount, 0xF005, rules, delta(0xF005)) : Bytes{};
    Bytes dg = box(15, 0, 0xF002, cat(fdg, group, solverRecords), delta(0xF002));
    Places places;
    places.group = 8 + fdg.size();
    places.solver = places.group + group.size();
    places.shape = places.group + 8 + shapeAt;
    if (damage.edit) damage.edit(dg, places);
    std::vector<std::pair<std::size_t, Bytes>> cuts;
    for (const auto& c : groupRun.cuts) cuts.emplace_back(places.group + 8 + c.first, c.second);
    if (damage.split) cuts.emplace_back(places.shape + damage.split, Bytes{});
    std::stable_sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Bytes out;
    std::size_t at = 0;
    for (const auto& c : cuts) {
        out = cat(out, rec(0xEC, Bytes(dg.begin() + static_cast<std::ptrdiff_t>(at), dg.begin() + static_cast<std::ptrdiff_t>(c.first))),
                  c.second);
        at = c.first;
    }
    if (at < dg.size()) out = cat(out, rec(0xEC, Bytes(dg.begin() + static_cast<std::ptrdiff_t>(at), dg.end())));
    return out;
}

// ---- the drawing group and the book

// The drawing group of the drawings (their ids and shape counts) and of
// pictures (PNG files), its length or its blip store's damaged.
Bytes groupRecords(const std::vector<std::pair<unsigned, std::uint32_t>>& drawings, const std::vector<Bytes>& pictures,
                   const Damage& damage)
{
    std::uint32_t spidMax = 0, shapes = 0;
    Bytes clusters;
    for (const auto& d : drawings) {
        clusters = cat(clusters, u32le(d.first), u32le(d.second + 1));
        spidMax = std::max(spidMax, d.first * 1024 + d.second + 1);
        shapes += d.second + 1;
    }
    const Bytes fdgg = oa(0, 0, 0xF006, cat(u32le(spidMax), u32le(static_cast<std::uint32_t>(drawings.size() + 1)),
                                            u32le(shapes), u32le(static_cast<std::uint32_t>(drawings.size())), clusters));
    Bytes entries;
    for (const Bytes& png : pictures) {
        const Bytes blip = oa(0, 0x6E0, 0xF01E, cat(Bytes(16, 0), Bytes{0xFF}, png));
        entries = cat(entries, oa(2, 6, 0xF007, cat(Bytes{6, 6}, Bytes(16, 0), u16le(0xFF),
                                                    u32le(static_cast<std::uint32_t>(blip.size())), u32le(1), u32le(0),
                                                    Bytes(4, 0), blip)));
    }
    auto delta = [&](unsigned type) { return damage.type == type ? damage.delta : 0; };
    const Bytes store =
        pictures.empty() ? Bytes{} : box(15, static_cast<unsigned>(pictures.size()), 0xF001, entries, delta(0xF001));
    const Bytes dgg = box(15, 0, 0xF000,
                          cat(fdgg, store,
                              oa(3, 3, 0xF00B, cat(u16le(0xBF), u32le(0x80008), u16le(0x181), u32le(0x8000041),
                                                   u16le(0x1C0), u32le(0x8000040))),
                              oa(0, 4, 0xF11E, cat(u32le(0x800000D), u32le(0x800000C), u32le(0x8000017), u32le(0x100000F7)))),
                          delta(0xF000));
    Bytes out;
    for (std::size_t at = 0; at < dgg.size(); at += 8224) {
        const std::size_t end = std::min(dgg.size(), at + 8224);
        out = cat(out, rec(at == 0 ? 0xEB : 0x3C, Bytes(dgg.begin() + static_cast<std::ptrdiff_t>(at),
                                                        dgg.begin() + static_cast<std::ptrdiff_t>(end))));
    }
    return out;
}

// A worksheet: its cells, its drawing's records and its NOTE records.
Bytes worksheet(const Bytes& cells, const Bytes& drawing, const Bytes& notes)
{
    return cat(bof(0x0010), rec(0x0200, cat(u32le(0), u32le(40), u16le(0), u16le(20), u16le(0))), cells, drawing, notes,
               rec(0x023E, cat(u16le(0x06B6), u16le(0), u16le(0), u16le(0x40), u16le(0), u16le(0), u16le(0), u32le(0))),
               kEof);
}

// A book of the sheets (name and substream) and the drawing group: the
// globals hold the window, four fonts, the sixteen cell formats, the group
// and the sheet entries.
Bytes book(const std::vector<std::pair<std::string, Bytes>>& sheets, const Bytes& group)
{
    Bytes head = cat(bof(0x0005), rec(0x003D, cat(u16le(0), u16le(0), u16le(8000), u16le(5000), u16le(0x38), u16le(0),
                                                  u16le(0), u16le(1), u16le(600))));
    const std::string arial = "Arial";
    for (int i = 0; i < 4; ++i)
        head = cat(head, rec(0x0031, cat(u16le(200), u16le(0), u16le(0x7FFF), u16le(400), u16le(0), Bytes(4, 0),
                                         Bytes{5, 0}, Bytes(arial.begin(), arial.end()))));
    for (int i = 0; i < 16; ++i)
        head = cat(head, rec(0x00E0, cat(u16le(0), u16le(0), u16le(i < 15 ? 0xFFF5 : 0x0001), Bytes{0x20, 0, 0, 0},
                                         u32le(0), u32le(0), u16le(0x20C0))));
    head = cat(head, group);
    std::size_t at = head.size() + kEof.size();
    for (const auto& sheet : sheets) at += 4 + 8 + sheet.first.size();
    Bytes entries, substreams;
    for (const auto& sheet : sheets) {
        entries = cat(entries, rec(0x0085, cat(u32le(static_cast<std::uint32_t>(at)), Bytes{0, 0},
                                               Bytes{static_cast<std::uint8_t>(sheet.first.size()), 0},
                                               Bytes(sheet.first.begin(), sheet.first.end()))));
        at += sheet.second.size();
        substreams = cat(substreams, sheet.second);
    }
    return xlsFile(cat(head, entries, kEof, substreams));
}

// The offset of the first record of `id` in the workbook stream of `file`:
// in the globals (sheet -1) or in the substream of the sheet given.
// The `nth` such record (counted from 0) where it is given.
std::size_t offsetOf(const Bytes& file, int sheet, std::uint16_t id, int nth = 0)
{
    Xls xls;
    xls.read(file);
    const Bytes& s = xls.input().bytes();
    int substream = -1, depth = 0;
    for (std::size_t at = 0; at + 4 <= s.size(); at += 4 + getU16(&s[at + 2])) {
        const std::uint16_t rid = getU16(&s[at]);
        if (rid == 0x0809 && depth++ == 0) ++substream;
        if (rid == 0x000A) --depth;
        if (rid == id && substream == sheet + 1 && depth == 1 && nth-- == 0) return at;
    }
    return 0;
}

std::string hex(std::size_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", value);
    return text;
}

// ---- real books damaged in their place

// A real book whose worksheet `sheet` has the records of its drawing changed
// by `edit` in their place, their size kept: the book's workbook stream so
// changed, in a compound document of its own. The drawing's last piece
// takes the id `lastId` where it is given (a CONTINUE record an
// MSODRAWING's).
Bytes damagedBook(const Bytes& file, int sheet, const std::function<void(Bytes&)>& edit, std::uint16_t lastId = 0)
{
    Bytes stream = streamOf(file);
    const std::vector<DrawingPiece> pieces = sheetDrawingPieces(stream).at(static_cast<std::size_t>(sheet));
    Bytes records = drawingRecordsOf(stream, pieces);
    const std::size_t size = records.size();
    edit(records);
    EXPECT_EQ(records.size(), size);
    for (const DrawingPiece& p : pieces)
        std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(p.from), p.length,
                    stream.begin() + static_cast<std::ptrdiff_t>(p.at + 4));
    if (lastId != 0) putU16(stream.data() + pieces.back().at, lastId);
    return xlsFile(stream);
}

// The offset in the workbook stream of the MSODRAWING record in which the
// drawing's record at `offset` (among its records) begins.
std::size_t pieceHolding(const Bytes& file, int sheet, std::size_t offset)
{
    std::size_t found = 0;
    const std::vector<std::vector<DrawingPiece>> sheets = sheetDrawingPieces(streamOf(file));
    for (const DrawingPiece& p : sheets.at(static_cast<std::size_t>(sheet)))
        if (p.id == 0x00EC && p.from <= offset) found = p.at;
    return found;
}

// The groups inside a drawing's group, in the file's order (a group nested
// in another after it).
std::vector<std::size_t> nestedGroups(const Bytes& records)
{
    std::vector<std::size_t> groups;
    std::vector<std::size_t> ends = {records.size()};
    for (std::size_t at = 0; at + 8 <= records.size();) {
        while (at >= ends.back()) ends.pop_back();
        const unsigned type = getU16(&records[at + 2]);
        const std::size_t end = at + 8 + getU32(&records[at + 4]);
        if (type == 0xF003 && ends.size() > 2) groups.push_back(at);
        if (type >= 0xF002 && type <= 0xF004) {
            ends.push_back(end);
            at += 8;
        } else {
            at = end;
        }
    }
    return groups;
}

// The containers that end where the drawing's container ends, outermost
// first: the drawing, its group, ..., its last shape.
std::vector<std::size_t> containersAtTheEnd(const Bytes& records)
{
    std::vector<std::size_t> chain;
    for (std::size_t at = 0;;) {
        chain.push_back(at);
        const std::size_t end = at + 8 + getU32(&records[at + 4]);
        std::size_t last = end;
        for (std::size_t p = at + 8; p + 8 <= end; p += 8 + getU32(&records[p + 4])) last = p;
        if (last == end || getU16(&records[last + 2]) < 0xF002 || getU16(&records[last + 2]) > 0xF004) break;
        at = last;
    }
    return chain;
}

// A workbook stream with the `nth` record of `type` (counted from 0 in file
// order) of the drawing of worksheet `sheet` cut to the first `keep` bytes
// of its body, its length saying so: the containers that hold it and the
// MSODRAWING (or CONTINUE) record that carries its bytes lose what it
// loses, and the offsets of the stream that point past it (the sheet
// entries, the rows' index of each sheet after it) point where their
// records now stand.
Bytes cutInStream(const Bytes& stream, int sheet, unsigned type, int nth, std::uint32_t keep)
{
    const std::vector<DrawingPiece> pieces = sheetDrawingPieces(stream).at(static_cast<std::size_t>(sheet));
    Bytes drawing = drawingRecordsOf(stream, pieces);
    // The record and the containers that hold it.
    std::vector<std::size_t> holders;
    std::size_t found = 0;
    bool met = false;
    auto find = [&](std::size_t from, std::size_t to, auto&& self) -> void {
        for (std::size_t p = from; !met && p + 8 <= to; p += 8 + getU32(&drawing[p + 4])) {
            if (getU16(&drawing[p + 2]) == type && nth-- == 0) {
                found = p;
                met = true;
            } else if ((drawing[p] & 0x0F) == 0x0F) {
                holders.push_back(p);
                self(p + 8, std::min<std::size_t>(to, p + 8 + getU32(&drawing[p + 4])), self);
                if (!met) holders.pop_back();
            }
        }
    };
    find(0, drawing.size(), find);
    EXPECT_TRUE(met) << "no record of type " << type << " in the drawing of sheet " << sheet;
    const std::uint32_t length = met ? getU32(&drawing[found + 4]) : keep;
    if (!met || keep >= length) return stream;
    const std::uint32_t lost = length - keep;
    for (std::size_t h : holders) putU32(&drawing[h + 4], getU32(&drawing[h + 4]) - lost);
    putU32(&drawing[found + 4], keep);
    const std::size_t from = found + 8 + keep;
    drawing.erase(drawing.begin() + static_cast<std::ptrdiff_t>(from),
                  drawing.begin() + static_cast<std::ptrdiff_t>(from + lost));
    // The stream again, each piece holding its bytes of the records as they
    // now stand: the one that held the bytes cut shorter by as many.
    auto shifted = [&](std::size_t offset) { return offset <= from ? offset : offset < from + lost ? from : offset - lost; };
    Bytes out;
    std::size_t piece = 0, cutAt = stream.size();
    for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + getU16(&stream[at + 2])) {
        if (piece == pieces.size() || pieces[piece].at != at) {
            out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + getU16(&stream[at + 2])));
            continue;
        }
        const DrawingPiece& p = pieces[piece++];
        if (p.from <= from && from < p.from + p.length) {
            EXPECT_LE(from + lost, p.from + p.length) << "the bytes cut stand in one record of the drawing";
            cutAt = at;
        }
        out = cat(out, rec(p.id, Bytes(drawing.begin() + static_cast<std::ptrdiff_t>(shifted(p.from)),
                                       drawing.begin() + static_cast<std::ptrdiff_t>(shifted(p.from + p.length)))));
    }
    // The offsets past the cut.
    auto moved = [&](std::size_t at) {
        const std::uint32_t offset = getU32(&out[at]);
        if (offset > cutAt) putU32(&out[at], offset - lost);
    };
    for (std::size_t at = 0; at + 4 <= out.size(); at += 4 + getU16(&out[at + 2])) {
        const std::uint16_t id = getU16(&out[at]);
        const std::size_t n = getU16(&out[at + 2]);
        if (id == 0x0085 && n >= 4) moved(at + 4);
        if (id == 0x020B && n >= 16)
            for (std::size_t k = 12; k + 4 <= n; k += 4) moved(at + 4 + k);
    }
    return out;
}

// ---- the books

// Comments on five sheets, 28 in all; the third sheet holds ten.
const std::vector<int> kCommentsPerSheet = {4, 5, 10, 6, 3};

std::string commentText(std::size_t sheet, int k) { return "S" + std::to_string(sheet + 1) + " note " + std::to_string(k); }

// The book of comments, the third sheet's drawing (or the drawing group)
// damaged.
Bytes commentsBook(const Damage& sheetDamage, const Damage& groupDamage)
{
    std::vector<std::pair<std::string, Bytes>> sheets;
    std::vector<std::pair<unsigned, std::uint32_t>> drawings;
    for (std::size_t s = 0; s < kCommentsPerSheet.size(); ++s) {
        const unsigned id = static_cast<unsigned>(s + 1);
        std::vector<Shape> shapes;
        Bytes cells;
        for (int k = 0; k < kCommentsPerSheet[s]; ++k) {
            const auto row = static_cast<std::uint16_t>(2 * k);
            shapes.push_back(comment(id * 1024 + 1 + k, static_cast<std::uint16_t>(k + 1), row, 0, commentText(s, k)));
            cells = cat(cells, number(row, 1, 100.0 * s + k));
        }
        Bytes notes;
        const Bytes drawing = drawingRecords(id, shapes, s == 2 ? sheetDamage : Damage(), false, notes);
        sheets.emplace_back("S" + std::to_string(s + 1), worksheet(cells, drawing, notes));
        drawings.emplace_back(id, shapeCount(shapes));
    }
    return book(sheets, groupRecords(drawings, {}, groupDamage));
}

// The controls that LibreOffice shows (not the drop-down of a filter nor
// the picture of an embedded control), and a button more: sixteen.
std::vector<controls::Control> shownControls()
{
    std::vector<controls::Control> all = controls::everyControl(), shown;
    for (const auto& c : all)
        if (!c.endMissing && c.ot != controls::kPicture) shown.push_back(c);
    shown.push_back(all.front());
    return shown;
}

// The book of 19 objects on one sheet: a picture, an embedded chart, a
// comment and sixteen controls; the drawing or the group damaged.
Bytes objectsBook(const Damage& sheetDamage, const Damage& groupDamage)
{
    std::vector<Shape> shapes = {picture(1025, 1), chart(1026, 2), comment(1027, 3, 0, 0, "the comment")};
    std::uint16_t row = 12;
    for (const auto& c : shownControls()) {
        const auto id = static_cast<std::uint16_t>(shapes.size() + 1);
        shapes.push_back(control(1024 + id, id, c, row));
        row = static_cast<std::uint16_t>(row + 2);
    }
    const Bytes cells = cat(number(0, 1, 5), number(1, 0, 1), number(2, 0, 2), number(3, 0, 3));
    Bytes notes;
    const Bytes drawing = drawingRecords(1, shapes, sheetDamage, false, notes);
    return book({{"Objects", worksheet(cells, drawing, notes)}},
                groupRecords({{1, static_cast<std::uint32_t>(shapes.size())}}, {png8()},
                             groupDamage));
}

// The book of objects, its drawing group's bookkeeping counting five
// clusters of shape ids more than it holds.
Bytes clustersBook()
{
    Bytes file = objectsBook({}, {});
    const Bytes header = cat(u16le(0), u16le(0xF006));
    const auto at = std::search(file.begin(), file.end(), header.begin(), header.end());
    const std::size_t cidcl = static_cast<std::size_t>(at - file.begin()) + 12;
    putU32(file.data() + cidcl, getU32(file.data() + cidcl) + 5);
    return file;
}

// The rows of the table of containers: a sheet each, its drawing of four
// comments and their solver's rules damaged so; the second shape is the
// one whose length is damaged. Then a property table of more entries than
// it holds, read as far as its entries go, and a drawing that does not
// read: an OBJ cut short.
struct ContainerRow {
    const char* sheet;
    Damage damage;
};
const ContainerRow kContainerRows[] = {
    {"Dg more", {0xF002, 0, 40}},    {"Dg less", {0xF002, 0, -8}},    {"Spgr more", {0xF003, 0, 40}},
    {"Spgr less", {0xF003, 0, -8}},  {"Sp more", {0xF004, 1, 40}},    {"Sp less", {0xF004, 1, -8}},
    {"Solver more", {0xF005, 0, 40}}, {"Solver less", {0xF005, 0, -8}},
};

Bytes containersBook()
{
    std::vector<std::pair<std::string, Bytes>> sheets;
    std::vector<std::pair<unsigned, std::uint32_t>> drawings;
    const std::size_t rows = std::size(kContainerRows);
    for (std::size_t s = 0; s < rows + 2; ++s) {
        const unsigned id = static_cast<unsigned>(s + 1);
        const std::string name = s < rows ? kContainerRows[s].sheet : s == rows ? "FOPT" : "OBJ";
        std::vector<Shape> shapes;
        for (int k = 0; k < 4; ++k)
            shapes.push_back(comment(id * 1024 + 1 + k, static_cast<std::uint16_t>(k + 1), static_cast<std::uint16_t>(2 * k),
                                     0, name + " note " + std::to_string(k)));
        // The second comment's property table claims five entries; its OBJ
        // is cut short.
        if (s == rows) putU16(shapes[1].body.data() + 16, 0x53);
        if (s == rows + 1) shapes[1].object = rec(0x5D, Bytes(8, 0));
        Bytes notes;
        const Bytes drawing = drawingRecords(id, shapes, s < rows ? kContainerRows[s].damage : Damage(), true, notes);
        sheets.emplace_back(name, worksheet(number(0, 1, static_cast<double>(s)), drawing, notes));
        drawings.emplace_back(id, 4u);
    }
    return book(sheets, groupRecords(drawings, {}, {}));
}

// The forms of a shape, or of a record above the shapes, that does not
// read as it stands, each on a sheet of its own holding a picture, an
// embedded chart, a comment, two text boxes, a group of two text boxes and
// the controls LibreOffice shows: the shape damaged, how, what the sheet
// keeps of its objects (the rest of the sheet's objects, or its comment
// alone where the drawing goes), the kind of the object the damaged shape
// carries, and the peers' verdicts on that kind, as they read the made
// book: whether LibreOffice shows of the book all it shows of the sound
// sheet, whether Gnumeric does, and whether LibreOffice does of the copy
// (drawing_peers_check.py checks each verdict). Where a peer shows the
// object, the module keeps it; Gnumeric shows every chart and comment
// whatever becomes of its shape, at a place of its own (kApart), and the
// shapes of a group whatever the group's type: a shape that goes takes its
// chart all the same, and a group its shapes, as LibreOffice shows it.
// The group carries its two text boxes (kGroup).
enum Lost { kNothing, kPicture, kChart, kTextBox, kControl, kComment, kAllButComments, kGroup };
enum Shown : unsigned { kByLo = 1, kByGnumeric = 2, kByLoCopy = 4, kByAll = 7, kApart = 8 };
struct FormRow {
    const char* sheet;
    Damage damage;
    Lost lost;
    Lost kind = kNothing;
    unsigned shown = 0;
};
// The shapes of a sheet of forms: 0 the picture, 1 the chart, 2 the
// comment, 3 and 4 the text boxes, 5 the group (its members 0 and 1), the
// controls from 6 on, the last 21.
const FormRow kFormRows[] = {
    {"sound", {}, kNothing},
    // A shape claiming 1 to 7 bytes more than its records hold, which
    // reach into the header of the next shape: read as one claiming 8 or
    // more.
    {"Sp+1", {0xF004, 3, 1}, kNothing, kTextBox, kByGnumeric | kByLoCopy},
    {"Sp+2", {0xF004, 0, 2}, kNothing, kPicture, kByAll},
    {"Sp+3", {0xF004, 1, 3}, kNothing, kChart, kByAll},
    {"Sp+4", {0xF004, 6, 4}, kNothing, kControl, kByGnumeric | kByLoCopy},
    {"Sp+5", {0xF004, 2, 5}, kNothing, kComment, kByAll},
    {"Sp+6", {0xF004, 4, 6}, kNothing, kTextBox, kByGnumeric | kByLoCopy},
    {"Sp+7", {0xF004, 7, 7}, kNothing, kControl, kByGnumeric | kByLoCopy},
    // A shape container typed as a leaf, wherever it stands (first, in the
    // middle, last), or as a type the engine does not know: the shape goes
    // with its objects, its own length bounding it, and the other shapes
    // keep theirs. The group, or the drawing, typed as a leaf goes whole
    // (but for the comment: Gnumeric reads their shapes whatever their
    // types, LibreOffice none); the solver is carried as read.
    {"Sp as FOPT", {0, 1, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF00B); }}, kChart, kChart,
     kByGnumeric | kApart},
    {"first Sp as FOPT", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF00B); }}, kPicture,
     kPicture, 0},
    {"mid Sp as FOPT", {0, 3, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF00B); }}, kTextBox,
     kTextBox, 0},
    {"last Sp as FOPT", {0, 21, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF00B); }}, kControl,
     kControl, 0},
    {"Sp as unknown",
     {0, 0, 0,
      [](Bytes& r, const Places& at) {
          setType(r, at.shape, 0xF00E);
          r[at.shape] = 0;
      }},
     kPicture, kPicture, 0},
    {"Spgr as FSP", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, at.group, 0xF00A); }}, kAllButComments},
    {"Solver as FSP", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, at.solver, 0xF00A); }}, kNothing},
    // A group inside the drawing's group, or the solver, typed as a
    // container its place does not take (the blip store, the solver, a
    // drawing): a shape among its siblings, it goes with its own shapes
    // and their objects, its own length bounding it, and the other shapes
    // keep their place and objects; the solver goes alone.
    {"group as BStore", {0, 5, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF001); }}, kGroup, kGroup,
     kByGnumeric | kApart},
    {"group as Solver", {0, 5, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF005); }}, kGroup, kGroup,
     kByGnumeric | kApart},
    {"group as Dg", {0, 5, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF002); }}, kGroup, kGroup,
     kByGnumeric | kApart},
    {"Solver as BStore", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, at.solver, 0xF001); }}, kNothing},
    {"Dg as FSP", {0, 0, 0, [](Bytes& r, const Places&) { setType(r, 0, 0xF00A); }}, kAllButComments},
    // A leaf typed as a container inside a shape: one of fixed fields its
    // length holds exactly is read as the kind of the shape of that
    // length (an FSP of 8 bytes, a client anchor of 18, a child anchor of
    // 16 after the FSP) and written so; another is carried as read (a
    // property table); the shape keeps its objects. The drawing's FDG is
    // read as the drawing's FDG.
    {"FOPT as Sp", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, memberOf(r, at.shape, 0xF00B), 0xF004); }},
     kNothing, kPicture, kByGnumeric},
    {"FSP as Spgr", {0, 3, 0, [](Bytes& r, const Places& at) { setType(r, memberOf(r, at.shape, 0xF00A), 0xF003); }},
     kNothing, kTextBox, kByLoCopy},
    {"chart FSP as Spgr", {0, 1, 0, nullptr, typeAs<0xF00A, 0xF003>}, kNothing, kChart, kByAll},
    {"FSP as Sp", {0, 6, 0, nullptr, typeAs<0xF00A, 0xF004, 15>}, kNothing, kControl, kByAll},
    {"anchor as Sp", {0, 6, 0, [](Bytes& r, const Places& at) { setType(r, memberOf(r, at.shape, 0xF010), 0xF004); }},
     kNothing, kControl, kByGnumeric | kByLoCopy},
    {"picture anchor as Sp", {0, 0, 0, nullptr, typeAs<0xF010, 0xF004>}, kNothing, kPicture, kByGnumeric | kByLoCopy},
    {"comment anchor as Spgr", {0, 2, 0, nullptr, typeAs<0xF010, 0xF003, 15>}, kNothing, kComment,
     kByGnumeric | kByLoCopy},
    {"member anchor as Spgr", {0, 5, 0, nullptr, typeAs<0xF00F, 0xF003, 15>, 0}, kNothing, kTextBox,
     kByGnumeric | kByLoCopy},
    // One of a length that two kinds the shape takes share (a group's
    // rectangle and a child anchor, 16 bytes) is no one kind: it is carried
    // as read.
    {"group rectangle as Spgr", {0, 5, 0, nullptr, typeAs<0xF009, 0xF003>}, kNothing, kGroup, kByAll},
    {"FDG as Dg", {0, 0, 0, [](Bytes& r, const Places&) { setType(r, 8, 0xF002); }}, kNothing},
    // A record of fixed fields cut short of them: read for the fields it
    // holds, the others as their places say (an FSP's flags those of a
    // shape with an anchor and a shape type; an anchor a box from its
    // object's size), and written whole; an anchor that holds none of its
    // fields is carried as read (LibreOffice shows the picture so, and not
    // with an anchor of zeros). The shape keeps its objects. (The table of
    // cuts takes each length of each kind.)
    {"anchor of 0", {0, 0, 0, nullptr, cutTo<0xF010, 0>}, kNothing, kPicture, kByLo | kByLoCopy},
    {"anchor of 4", {0, 1, 0, nullptr, cutTo<0xF010, 4>}, kNothing, kChart, kByGnumeric | kByLoCopy},
    {"anchor of 10", {0, 3, 0, nullptr, cutTo<0xF010, 10>}, kNothing, kTextBox, kByGnumeric | kByLoCopy},
    {"comment anchor of 10", {0, 2, 0, nullptr, cutTo<0xF010, 10>}, kNothing, kComment, kByGnumeric | kByLoCopy},
    {"anchor of 17", {0, 21, 0, nullptr, cutTo<0xF010, 17>}, kNothing, kControl, kByAll},
    {"FSP of 4", {0, 0, 0, nullptr, cutTo<0xF00A, 4>}, kNothing, kPicture, kByGnumeric | kByLoCopy},
    {"comment FSP of 4", {0, 2, 0, nullptr, cutTo<0xF00A, 4>}, kNothing, kComment, kByGnumeric | kByLoCopy},
    {"member FSP of 4", {0, 5, 0, nullptr, cutTo<0xF00A, 4>, 0}, kNothing, kTextBox, kByGnumeric | kByLoCopy},
    // A record of fixed fields claiming fewer bytes than it holds, the
    // record after its fields one of the shape's: read whole. A property
    // table claiming fewer bytes than it holds: read to its length, what
    // follows read as the records it makes inside the shape, whose length
    // bounds them; the shape keeps its objects (Gnumeric shows them at a
    // place of its own, LibreOffice neither in the book nor in the copy).
    {"FSP claims 4",
     {0, 4, 0, [](Bytes& r, const Places& at) { putU32(r.data() + memberOf(r, at.shape, 0xF00A) + 4, 4); }},
     kNothing, kTextBox, kByLoCopy},
    {"anchor claims 10",
     {0, 2, 0, [](Bytes& r, const Places& at) { putU32(r.data() + memberOf(r, at.shape, 0xF010) + 4, 10); }},
     kNothing, kComment, kByAll},
    {"FOPT claims 6 less", {0, 1, 0, nullptr, claimsLess<0xF00B, 6>}, kNothing, kChart, kByGnumeric},
    {"comment FOPT claims 2 less", {0, 2, 0, nullptr, claimsLess<0xF00B, 2>}, kNothing, kComment, kByGnumeric},
    {"last FOPT claims 1 less", {0, 21, 0, nullptr, claimsLess<0xF00B, 1>}, kNothing, kControl, kByGnumeric},
    {"member FOPT claims 6 less", {0, 5, 0, nullptr, claimsLess<0xF00B, 6>, 1}, kNothing, kTextBox, kByGnumeric},
    // A property table counting more entries than it holds: read as far as
    // its entries go.
    {"FOPT of 9",
     {0, 8, 0,
      [](Bytes& r, const Places& at) {
          const std::size_t p = memberOf(r, at.shape, 0xF00B);
          putU16(r.data() + p, static_cast<std::uint16_t>((9 << 4) | 3));
      }},
     kNothing, kControl, kByAll},
    // A sound shape whose records two MSODRAWING records that follow each
    // other split inside a record (the first shape's header, the comment's
    // property table, a group member's anchor): read as one stream.
    {"split in the first", {0, 0, 0, nullptr, nullptr, -1, 5}, kNothing, kPicture, kByAll},
    {"split in the comment", {0, 2, 0, nullptr, nullptr, -1, 30}, kNothing, kComment, kByAll},
    {"split in a member", {0, 5, 0, nullptr, nullptr, 0, 140}, kNothing, kTextBox, kByAll},
    // A record after the drawing's container, inside the MSODRAWING
    // records, is the drawing's, never written outside the container: the
    // last shape's text box, which the shape takes (the solver gone, the
    // shape ends the drawing); a record of a type the engine does not know,
    // or of the drawing group, which the drawing's container carries as
    // read after the solver.
    {"box text after the drawing",
     {0, 21, 0,
      [](Bytes& r, const Places& at) {
          r.resize(at.solver);
          for (const std::size_t p : {at.group, at.shape}) putU32(r.data() + p + 4, getU32(&r[p + 4]) - 8);
          putU32(r.data() + 4, static_cast<std::uint32_t>(r.size() - 16));
      }},
     kNothing, kControl, kByAll},
    {"after the drawing",
     {0, 0, 0, [](Bytes& r, const Places&) { r = cat(r, oa(0, 0, 0xF00E, u32le(7))); }}, kNothing},
    {"FDGG after the drawing",
     {0, 0, 0,
      [](Bytes& r, const Places&) { r = cat(r, oa(0, 0, 0xF006, cat(u32le(0x1802), u32le(1), u32le(0), u32le(0)))); }},
     kNothing},
};

// The shapes of a sheet of forms, their shape ids from `first` on.
std::vector<Shape> formShapes(std::uint32_t first, const std::string& sheet)
{
    std::vector<Shape> shapes = {picture(first, 1), chart(first + 1, 2), comment(first + 2, 3, 0, 0, sheet + " comment"),
                                 textBox(first + 3, 4, 30, sheet + " box 1"), textBox(first + 4, 5, 34, sheet + " box 2"),
                                 groupOf(first + 5, 6, 40, sheet + " grouped")};
    std::uint16_t row = 12;
    for (const auto& c : shownControls()) {
        const auto id = static_cast<std::uint16_t>(shapes.size() + 3);
        shapes.push_back(control(first + id - 1, id, c, row));
        row = static_cast<std::uint16_t>(row + 2);
    }
    return shapes;
}

// The book of forms: a sheet for each row.
Bytes formsBook()
{
    std::vector<std::pair<std::string, Bytes>> sheets;
    std::vector<std::pair<unsigned, std::uint32_t>> drawings;
    for (std::size_t s = 0; s < std::size(kFormRows); ++s) {
        const unsigned id = static_cast<unsigned>(s + 1);
        const std::vector<Shape> shapes = formShapes(id * 1024 + 1, kFormRows[s].sheet);
        Bytes notes;
        const Bytes drawing = drawingRecords(id, shapes, kFormRows[s].damage, true, notes);
        sheets.emplace_back(kFormRows[s].sheet, worksheet(number(0, 1, static_cast<double>(s)), drawing, notes));
        drawings.emplace_back(id, shapeCount(shapes));
    }
    return book(sheets, groupRecords(drawings, {png8()}, {}));
}

// A group nested in a group, in row `row`: the outer group's shape (its OBJ
// of object type 0 taking the id given), the inner group of two text boxes
// in the upper half of the outer one, and a text box in its lower half.
// The inner group's shape and each text box are placed by child anchors in
// their group's rectangle; their shapes and OBJs take the next ids, in file
// order.
Shape nestedGroupOf(std::uint32_t spid, std::uint16_t id, std::uint16_t row, const std::string& text)
{
    const Bytes rect = oa(1, 0, 0xF009, cat(u32le(0), u32le(0), u32le(1000), u32le(1000)));
    Shape outer{cat(rect, oa(2, 0, 0xF00A, cat(u32le(spid), u32le(0x201))), anchor(14, row, 17, row + 8),
                    oa(0, 0, 0xF011, {})),
                obj(0, id, controls::sub(0x06, Bytes(6, 0))), {}, {}, {}};
    Shape inner{cat(rect, oa(2, 0, 0xF00A, cat(u32le(spid + 1), u32le(0x203))),
                    oa(0, 0, 0xF00F, cat(u32le(0), u32le(0), u32le(1000), u32le(500))), oa(0, 0, 0xF011, {})),
                obj(0, static_cast<std::uint16_t>(id + 1), controls::sub(0x06, Bytes(6, 0))), {}, {}, {}};
    inner.members = {memberBox(spid + 2, static_cast<std::uint16_t>(id + 2), {0, 0, 1000, 400}, text + " 1"),
                     memberBox(spid + 3, static_cast<std::uint16_t>(id + 3), {0, 500, 1000, 900}, text + " 2")};
    outer.members = {inner, memberBox(spid + 4, static_cast<std::uint16_t>(id + 4), {0, 600, 1000, 1000}, text + " 3")};
    return outer;
}

// The shapes of a sheet of records cut short, their shape ids from `first`
// on: a picture, an embedded chart, a comment, a text box, a group nested
// in a group (five shapes), a check box and a button.
enum CutShape : std::size_t { kCutPicture, kCutChart, kCutComment, kCutBox, kCutGroup, kCutCheckBox, kCutButton };
std::vector<Shape> cutShapes(std::uint32_t first, const std::string& sheet)
{
    const std::vector<controls::Control> all = controls::everyControl();
    return {picture(first, 1),
            chart(first + 1, 2),
            comment(first + 2, 3, 0, 0, sheet + " comment"),
            textBox(first + 3, 4, 30, sheet + " box 1"),
            nestedGroupOf(first + 4, 5, 40, sheet + " grouped"),
            control(first + 9, 10, all[1], 12),
            control(first + 10, 11, all[0], 14)};
}

// A record cut short in a sheet of cut shapes: the shape (and the path to
// the group's member, each an index among the members), the type of the
// record cut, the kind of the object whose count shows it, and the peers'
// verdicts on that kind (as the table of forms has them).
struct Cut {
    CutShape shape;
    std::vector<std::size_t> member;
    unsigned type;
    Lost kind;
    unsigned shown;
    // The objects of its kind that LibreOffice leaves out of the copy where
    // it does not show the shape: its own, or its group's.
    unsigned lost = 1;
};

// A sheet whose records given are each cut to the first `keep` bytes of
// their bodies.
struct CutRow {
    std::string sheet;
    std::uint32_t keep;
    std::vector<Cut> cuts;
};

// The client anchors of the picture, the chart, the comment, the text box
// and the button, with the verdicts on each.
std::vector<Cut> anchorCuts(const std::array<unsigned, 5>& shown)
{
    return {{kCutPicture, {}, 0xF010, kPicture, shown[0]},
            {kCutChart, {}, 0xF010, kChart, shown[1]},
            {kCutComment, {}, 0xF010, kComment, shown[2]},
            {kCutBox, {}, 0xF010, kTextBox, shown[3]},
            {kCutButton, {}, 0xF010, kControl, shown[4]}};
}

// The records cut short whose fields the module completes as their places
// say, a sheet each beside a sound one: the client anchors of each kind of
// object cut to each length, the outer group's client anchor, the child
// anchor of the inner group's first text box, the inner group's FSP and the
// outer one's, and the FSP of a text box of the inner group. An anchor that
// holds some of its fields takes a box the peers show: the corners it holds,
// its object's cell where it holds no start (the comment's, or the sheet's
// first), its end where its object's size reaches (the picture's, the
// chart's, or 144 by 80 pixels), and a child anchor its group's corners
// for those it does not hold; an FSP takes the flags of the shape its place
// makes it (the first shape of a group is the group's, a child where the
// group is nested). One that holds none of its fields is carried as read.
// LibreOffice then shows of each copy every object it shows of the sound
// sheet; of the book it reads an anchor cut short on into the records after
// it, and shows or not as their bytes place the object. Gnumeric shows the
// group's members of none (the text boxes it shows are the sheet's own).
const CutRow kCutRows[] = {
    {"sound", 0, {}},
    {"anchors of 0", 0, anchorCuts({kByLo | kByLoCopy, kByAll, kByGnumeric, 0, 0})},
    {"anchors of 1", 1, anchorCuts({kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 2", 2, anchorCuts({kByLo | kByLoCopy, kByAll, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 3", 3, anchorCuts({kByLo | kByLoCopy, kByAll, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 4", 4, anchorCuts({kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 5", 5, anchorCuts({kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 6", 6, anchorCuts({kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 7", 7, anchorCuts({kByLo | kByLoCopy, kByAll, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 8", 8, anchorCuts({kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 9", 9, anchorCuts({kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByLoCopy, kByLoCopy})},
    {"anchors of 10", 10, anchorCuts({kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy})},
    {"anchors of 11", 11, anchorCuts({kByAll, kByAll, kByAll, kByAll, kByAll})},
    {"anchors of 12", 12, anchorCuts({kByAll, kByAll, kByAll, kByAll, kByAll})},
    {"anchors of 13", 13, anchorCuts({kByAll, kByAll, kByAll, kByAll, kByAll})},
    {"anchors of 14", 14, anchorCuts({kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy, kByAll, kByGnumeric | kByLoCopy, kByGnumeric | kByLoCopy})},
    {"anchors of 15", 15, anchorCuts({kByAll, kByAll, kByAll, kByAll, kByAll})},
    {"anchors of 16", 16, anchorCuts({kByAll, kByAll, kByAll, kByAll, kByAll})},
    {"anchors of 17", 17, anchorCuts({kByAll, kByAll, kByAll, kByAll, kByAll})},
    {"group anchor of 0", 0, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric, 3}}},
    {"group anchor of 1", 1, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 2", 2, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 3", 3, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 4", 4, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 5", 5, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 6", 6, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 7", 7, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 8", 8, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 9", 9, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 10", 10, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 11", 11, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 12", 12, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 13", 13, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 14", 14, {{kCutGroup, {}, 0xF010, kTextBox, kByGnumeric | kByLoCopy}}},
    {"group anchor of 15", 15, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 16", 16, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"group anchor of 17", 17, {{kCutGroup, {}, 0xF010, kTextBox, kByAll}}},
    {"member anchor of 0", 0, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric, 2}}},
    {"member anchor of 1", 1, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 2", 2, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 3", 3, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 4", 4, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 5", 5, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 6", 6, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 7", 7, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 8", 8, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 9", 9, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 10", 10, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByAll}}},
    {"member anchor of 11", 11, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 12", 12, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 13", 13, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member anchor of 14", 14, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByAll}}},
    {"member anchor of 15", 15, {{kCutGroup, {0, 0}, 0xF00F, kTextBox, kByAll}}},
    {"nested group FSP of 0", 0, {{kCutGroup, {0}, 0xF00A, kTextBox, kByGnumeric, 2}}},
    {"nested group FSP of 1", 1, {{kCutGroup, {0}, 0xF00A, kTextBox, kByGnumeric | kByLoCopy}}},
    {"nested group FSP of 2", 2, {{kCutGroup, {0}, 0xF00A, kTextBox, kByGnumeric | kByLoCopy}}},
    {"nested group FSP of 3", 3, {{kCutGroup, {0}, 0xF00A, kTextBox, kByGnumeric | kByLoCopy}}},
    {"nested group FSP of 4", 4, {{kCutGroup, {0}, 0xF00A, kTextBox, kByGnumeric | kByLoCopy}}},
    {"nested group FSP of 5", 5, {{kCutGroup, {0}, 0xF00A, kTextBox, kByAll}}},
    {"nested group FSP of 6", 6, {{kCutGroup, {0}, 0xF00A, kTextBox, kByAll}}},
    {"nested group FSP of 7", 7, {{kCutGroup, {0}, 0xF00A, kTextBox, kByAll}}},
    {"group FSP of 4", 4, {{kCutGroup, {}, 0xF00A, kTextBox, kByGnumeric | kByLoCopy}}},
    {"member FSP of 4", 4, {{kCutGroup, {0, 0}, 0xF00A, kTextBox, kByGnumeric | kByLoCopy}}},
};

// The book of records cut short: a sheet for each row.
Bytes cutsBook()
{
    std::vector<std::pair<std::string, Bytes>> sheets;
    std::vector<std::pair<unsigned, std::uint32_t>> drawings;
    for (std::size_t s = 0; s < std::size(kCutRows); ++s) {
        const CutRow& row = kCutRows[s];
        const unsigned id = static_cast<unsigned>(s + 1);
        std::vector<Shape> shapes = cutShapes(id * 1024 + 1, row.sheet);
        for (const Cut& cut : row.cuts) {
            Shape* shape = &shapes[cut.shape];
            for (std::size_t k : cut.member) shape = &shape->members[k];
            cutRecord(shape->body, cut.type, row.keep);
        }
        Bytes notes;
        const Bytes drawing = drawingRecords(id, shapes, Damage(), true, notes);
        sheets.emplace_back(row.sheet, worksheet(number(0, 1, static_cast<double>(s)), drawing, notes));
        drawings.emplace_back(id, shapeCount(shapes));
    }
    return book(sheets, groupRecords(drawings, {png8()}, {}));
}

// What the module reads of a book's drawings, sheet by sheet: each
// comment's text, the pictures, charts and controls.
struct Read {
    std::vector<std::string> comments;
    std::size_t pictures = 0, charts = 0, controls = 0, textBoxes = 0;
    bool operator==(const Read& o) const
    {
        return comments == o.comments && pictures == o.pictures && charts == o.charts && controls == o.controls &&
               textBoxes == o.textBoxes;
    }
};

// A comment's text on a line of module.tsv: a backslash, a line end or a
// tab as "\\", "\n", "\r" or "\t".
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '\n' || c == '\r' || c == '\t') {
            out += '\\';
            out += c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\\';
        } else {
            out += c;
        }
    }
    return out;
}

// The sheets whose reads differ, each with both reads, for a failure's
// message.
std::string differences(const std::vector<Read>& got, const std::vector<Read>& expected)
{
    auto text = [](const Read& r) {
        return std::to_string(r.comments.size()) + " comments, " + std::to_string(r.pictures) + " pictures, " +
               std::to_string(r.charts) + " charts, " + std::to_string(r.controls) + " controls, " +
               std::to_string(r.textBoxes) + " text boxes";
    };
    std::string out = std::to_string(got.size()) + " sheets read, " + std::to_string(expected.size()) + " expected";
    for (std::size_t s = 0; s < std::min(got.size(), expected.size()); ++s)
        if (!(got[s] == expected[s])) out += "; sheet " + std::to_string(s) + ": " + text(got[s]) + ", not " + text(expected[s]);
    return out;
}

std::vector<Read> readOf(BookImplT* book)
{
    std::vector<Read> out;
    for (int i = 0; i < book->sheetCount(); ++i) {
        auto* sheet = static_cast<SheetImplT*>(book->sheet(i));
        Read r;
        for (const Note& note : sheet->notes()) {
            const char16_t* text = sheet->readComment(note.row, note.col);
            r.comments.push_back(text ? utf16ToUtf8(text) : "(no text)");
        }
        std::sort(r.comments.begin(), r.comments.end());
        for (const ObjBase* o : sheet->drawing().objects()) {
            if (dynamic_cast<const ChartSheet*>(o)) ++r.charts;
            if (auto* object = dynamic_cast<const Obj*>(o)) {
                if (object->ot == 6)
                    ++r.textBoxes;
                else if (object->ot == Obj::kPicture)
                    ++r.pictures;
                else if (object->ot != Obj::kComment && object->ot != 5 && object->ot != 0)
                    ++r.controls;
            }
        }
        out.push_back(r);
    }
    return out;
}

// Writes bytes to a file.
void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The books, each damaged as the module reads it with the message given,
// and what the module keeps of each sheet, are what LibreOffice shows of
// the book (no less), and of its copy (the same, but where the table of
// forms says LibreOffice shows the damaged shape in neither), and what
// xlrd reads of the comments of both. The first three are the forms the
// damage takes in books of others: a sheet's drawing claiming 40 bytes
// more than its records hold, the drawing group 4,000 bytes more, a
// drawing of a picture, a chart, a comment and controls claiming more. The
// table of containers takes each kind of a sheet's drawing claiming more
// and less (a sheet each), the drawing group and its blip store each a
// book, and a list counting more entries than it holds (a property table,
// the drawing group's clusters). A drawing that does not read keeps its
// comments whose records read, each in a box of its own. The book of forms
// takes, a sheet each, a shape claiming 1 to 7 bytes more, containers
// typed as leaves, as containers their place does not take, and leaves as
// containers, records cut short of their fixed fields or claiming less
// than they hold, shapes split between two MSODRAWING records and records
// after the drawing's container, on a sheet of a picture, a chart, a
// comment, text boxes, a group and controls beside a sound one: the
// damaged shape keeps its objects wherever LibreOffice or Gnumeric shows
// them (the checker holds the table's verdicts against both), a shape or
// group that does not read goes with its objects (a comment stays in a box
// of its own), and the others keep theirs. The book of cuts takes each
// length of each kind of record cut short whose fields the module
// completes as their places say (kCutRows), on a sheet of a picture, a
// chart, a comment, a text box, a group nested in a group and controls:
// LibreOffice shows of its copy every object it shows of the sound sheet
// but where a record holds none of its fields. A real book with groups
// inside groups, damaged in its place, keeps what LibreOffice draws of it;
// real books whose records the test cuts short read as the books were, and
// LibreOffice draws of their copies what it draws of the books as they
// were. Each copy reloads with "ok", reads as the book and saves again to
// the same bytes; LibreOffice shows of the copy edited (a number written on
// each sheet) what it shows of the copy. LibreOffice converts the 51 books
// (originals, copies, edited copies and the real books as they were) in
// one run, and Gnumeric the books of forms and cuts and the real books,
// about 60 seconds.
TEST(SheetDrawingPeers, DamagedDrawingsKeepWhatThePeersShow)
{
    CELVO_REQUIRE_CORPUS();
    CELVO_REQUIRE_LIBREOFFICE();
    CELVO_REQUIRE_PYTHON_MODULE("xlrd", "python3-xlrd");
    const std::string folder = processTempDir() + "drawing_peers/";
    ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(folder)).c_str()), 0);

    std::vector<Read> comments;
    for (std::size_t s = 0; s < kCommentsPerSheet.size(); ++s) {
        Read r;
        for (int k = 0; k < kCommentsPerSheet[s]; ++k) r.comments.push_back(commentText(s, k));
        std::sort(r.comments.begin(), r.comments.end());
        comments.push_back(r);
    }
    Read objects;
    objects.comments = {"the comment"};
    objects.pictures = objects.charts = 1;
    objects.controls = 16;
    std::vector<Read> forms;
    for (const FormRow& row : kFormRows) {
        Read r;
        const std::string sheet = row.sheet;
        r.comments = {sheet + " comment"};
        if (row.lost != kAllButComments) {
            r.pictures = row.lost == kPicture ? 0 : 1;
            r.charts = row.lost == kChart ? 0 : 1;
            r.textBoxes = row.lost == kTextBox ? 3 : row.lost == kGroup ? 2 : 4;
            r.controls = shownControls().size() - (row.lost == kControl ? 1 : 0);
        }
        forms.push_back(r);
        // Where a peer shows the object of the damaged shape, the module
        // keeps it, but for a chart Gnumeric shows apart from its shape.
        if (row.kind != kNothing && (row.shown & (kByLo | kByGnumeric)) && !(row.shown & kApart)) {
            EXPECT_NE(row.lost, row.kind) << row.sheet;
        }
    }
    // The kinds of objects as the checker names them (Lost).
    static const char* const kKinds[] = {"", "pictures", "charts", "textboxes", "controls", "comments", "", "textboxes"};
    std::vector<std::pair<std::string, std::string>> formVerdicts;
    for (const FormRow& row : kFormRows) formVerdicts.emplace_back(kKinds[row.kind], std::to_string(row.shown));
    std::vector<Read> cuts;
    std::vector<std::pair<std::string, std::string>> cutVerdicts;
    for (const CutRow& row : kCutRows) {
        Read r;
        r.comments = {row.sheet + " comment"};
        r.pictures = r.charts = 1;
        r.textBoxes = 4;
        r.controls = 2;
        cuts.push_back(r);
        std::string kinds, shown;
        for (const Cut& cut : row.cuts) {
            kinds += (kinds.empty() ? "" : ",") + std::string(kKinds[cut.kind]) +
                     (cut.lost > 1 ? "*" + std::to_string(cut.lost) : "");
            shown += (shown.empty() ? "" : ",") + std::to_string(cut.shown);
        }
        cutVerdicts.emplace_back(kinds, shown.empty() ? "0" : shown);
    }
    std::vector<Read> containers;
    for (const char* name : {"Dg more", "Dg less", "Spgr more", "Spgr less", "Sp more", "Sp less", "Solver more",
                             "Solver less", "FOPT", "OBJ"}) {
        Read r;
        for (int k = 0; k < 4; ++k)
            if (std::string(name) != "OBJ" || k != 1) r.comments.push_back(name + std::string(" note ") + std::to_string(k));
        containers.push_back(r);
    }

    const std::string lengths = "warning: the lengths of the drawing that begins with record MsoDrawing at offset ";
    const std::string readToWhat = "): it is read to what its records hold";
    const std::string groupLengths =
        "warning: the lengths of the drawing group that begins with record MsoDrawingGroup at offset ";
    const Bytes commentsDrawing = commentsBook({0xF002, 0, 40}, {});
    const Bytes commentsGroup = commentsBook({}, {0xF000, 0, 4000});
    const Bytes objectsDrawing = objectsBook({0xF002, 0, 40}, {});
    const Bytes containersFile = containersBook();
    const Bytes groupLess = objectsBook({}, {0xF000, 0, -8});
    const Bytes storeMore = objectsBook({}, {0xF001, 0, 40});
    const Bytes storeLess = objectsBook({}, {0xF001, 0, -8});
    const Bytes clustersMore = clustersBook();
    const Bytes formsFile = formsBook();
    const Bytes cutsFile = cutsBook();
    const auto repaired = std::count_if(std::begin(kCutRows), std::end(kCutRows),
                                        [](const CutRow& row) { return row.keep > 0 && !row.cuts.empty(); });
    auto sheetOf = [](const char* name) {
        for (std::size_t s = 0; s < std::size(kFormRows); ++s)
            if (std::string(kFormRows[s].sheet) == name) return static_cast<int>(s);
        return -1;
    };
    auto at = [&](const char* sheet, int nth) { return hex(offsetOf(formsFile, sheetOf(sheet), 0xEC, nth)); };
    auto group = [&](const Bytes& file, const char* record) {
        return groupLengths + hex(offsetOf(file, -1, 0xEB)) + " of the workbook globals do not match its records (record " +
               record + readToWhat;
    };
    // A real book of drawings, POI's drawings.xls: its second sheet holds a
    // text box, then a group of a group, a shape and a group, each of
    // whose shapes holds a text; its others a comment and pictures. The
    // first group inside the drawing's group (of five shapes) or the group
    // inside it (of two) typed as the blip store; the last shape's text box
    // standing after the drawing's container, the containers that end with
    // it claiming 8 bytes less, in an MSODRAWING record of its own (the
    // book has a CONTINUE record there, which a reader takes as the
    // drawing's only while its container claims more than the records
    // before it hold).
    Bytes real;
    ASSERT_TRUE(readWholeFile(corpusDir() + "/xls/poi__drawings.xls", real)) << "poi__drawings.xls";
    const Bytes realGroup = damagedBook(real, 1, [](Bytes& r) { setType(r, nestedGroups(r).at(0), 0xF001); });
    const Bytes realInner = damagedBook(real, 1, [](Bytes& r) { setType(r, nestedGroups(r).at(1), 0xF001); });
    const Bytes realAfter = damagedBook(
        real, 1,
        [](Bytes& r) {
            for (const std::size_t p : containersAtTheEnd(r)) putU32(r.data() + p + 4, getU32(&r[p + 4]) - 8);
        },
        0xEC);
    std::vector<Read> realRead;
    std::string realSheet;
    {
        BookHolder sound;
        ASSERT_TRUE(loadBytes(sound.book, damagedBook(real, 1, [](Bytes&) {}))) << sound->errorMessage();
        ASSERT_STREQ(sound->errorMessage(), "ok");
        realRead = readOf(sound.book);
        realSheet = utf16ToUtf8(sound->sheet(1)->name());
    }
    auto lessShapes = [&](std::size_t shapes) {
        std::vector<Read> r = realRead;
        r.at(1).controls -= shapes;
        return r;
    };
    const Bytes realStream = streamOf(real);
    const std::vector<std::size_t> realGroups = nestedGroups(sheetDrawingRecords(realStream).at(1));
    auto realShape = [&](const Bytes& file, std::size_t nth) {
        return "warning: the shape that begins in record MsoDrawing at offset " +
               hex(pieceHolding(file, 1, realGroups.at(nth))) + " of sheet \"" + realSheet +
               "\" does not read (error in record OfficeArtBStoreContainer): it is dropped with its objects, but for a "
               "comment whose text reads, which is kept in a box of its own";
    };
    // Real books whose drawings the test cuts short, a record of a sheet
    // each (of drawings.xls the FSP of the group nested in the first group,
    // the client anchors of a picture, of the text box, of the comment and
    // of another picture; the anchors of a button and of an embedded chart
    // of others), and the verdicts: 1 LibreOffice shows the damaged sheet
    // as the book was, 2 Gnumeric does. The module reads each as the book
    // was, and LibreOffice shows of the copies every shape it shows of the
    // book as it was, where of the damaged book it shows some and not
    // others, as the bytes after a record cut short place them.
    struct RealCut {
        int sheet;
        unsigned type;
        int nth;
        std::uint32_t keep;
        unsigned shown;
    };
    const struct {
        const char* name;
        const char* file;
        std::vector<RealCut> cuts;
        // The record cut on the first sheet, as the load's warning names it.
        const char* first;
    } cutBooks[] = {
        {"cut-drawings", "poi__drawings.xls",
         {{1, 0xF00A, 3, 4, kByLo | kByGnumeric}, {2, 0xF010, 0, 12, kByLo | kByGnumeric}, {3, 0xF010, 0, 3, 0},
          {4, 0xF010, 0, 4, 0}, {6, 0xF010, 0, 2, 0}},
         "OfficeArtFSP holds 4 of its 8"},
        {"cut-buttons", "poi__StringContinueRecords.xls", {{0, 0xF010, 0, 3, 0}}, "OfficeArtClientAnchorSheet holds 3 of its 18"},
        {"cut-chart", "poi__SimpleChart.xls", {{0, 0xF010, 0, 2, kByGnumeric}}, "OfficeArtClientAnchorSheet holds 2 of its 18"},
    };
    std::vector<Bytes> cutFiles, cutSounds;
    std::vector<std::vector<Read>> cutReads;
    std::vector<std::string> cutMessages;
    std::vector<std::vector<std::pair<std::string, std::string>>> realCutVerdicts;
    for (const auto& c : cutBooks) {
        Bytes original;
        ASSERT_TRUE(readWholeFile(corpusDir() + "/xls/" + c.file, original)) << c.file;
        Bytes stream = streamOf(original);
        cutSounds.push_back(xlsFile(stream));
        for (const RealCut& cut : c.cuts) stream = cutInStream(stream, cut.sheet, cut.type, cut.nth, cut.keep);
        cutFiles.push_back(xlsFile(stream));
        BookHolder was;
        ASSERT_TRUE(loadBytes(was.book, cutSounds.back())) << was->errorMessage();
        cutReads.push_back(readOf(was.book));
        std::vector<std::pair<std::string, std::string>> verdicts(cutReads.back().size(), {"", "0"});
        for (const RealCut& cut : c.cuts) verdicts.at(static_cast<std::size_t>(cut.sheet)) = {"cut", std::to_string(cut.shown)};
        realCutVerdicts.push_back(verdicts);
        const int first = c.cuts.front().sheet;
        cutMessages.push_back("warning: the drawing that begins with record MsoDrawing at offset " +
                              hex(pieceHolding(cutFiles.back(), first, 0)) + " of sheet \"" +
                              utf16ToUtf8(was->sheet(first)->name()) + "\"" +
                              (c.cuts.size() > 1 ? " and " + std::to_string(c.cuts.size() - 1) + " more drawings hold" : " holds") +
                              " records cut short or of a type their place does not take (record " + c.first +
                              " bytes): they are read for the fields they hold, the others as their places say, and "
                              "written whole");
    }
    struct Damaged {
        const char* name;
        const Bytes& file;
        std::string message;
        std::vector<Read> read;
        // A real book, which LibreOffice shows in shapes of its own kinds:
        // the copy's are checked against the book's.
        bool real = false;
        // The kinds of the objects damaged on each sheet and the peers'
        // verdicts on them, for the checker; and the book as it was before
        // the test cut its records, whose shapes LibreOffice shows of the
        // copy.
        std::vector<std::pair<std::string, std::string>> verdicts = {};
        const Bytes* sound = nullptr;
    };
    std::vector<Damaged> books = {
        {"comments", commentsDrawing,
         lengths + hex(offsetOf(commentsDrawing, 2, 0xEC)) + " of sheet \"S3\" do not match its records (record "
                                                             "OfficeArtDgContainer" + readToWhat,
         comments},
        {"comments-group", commentsGroup, group(commentsGroup, "OfficeArtDggContainer"), comments},
        {"objects", objectsDrawing,
         lengths + hex(offsetOf(objectsDrawing, 0, 0xEC)) + " of sheet \"Objects\" do not match its records (record "
                                                            "OfficeArtDgContainer" + readToWhat,
         {objects}},
        {"containers", containersFile,
         lengths + hex(offsetOf(containersFile, 0, 0xEC)) + " of sheet \"Dg more\" and of 8 more drawings do not match "
                                                            "their records (record OfficeArtDgContainer): they are read "
                                                            "to what their records hold; the drawing that begins with "
                                                            "record MsoDrawing at offset " +
             hex(offsetOf(containersFile, 9, 0xEC)) + " of sheet \"OBJ\" does not read (error in record Obj): it is "
                                                      "dropped with its objects, but for the comments whose texts read, "
                                                      "which are kept in boxes of their own",
         containers},
        {"group-less", groupLess, group(groupLess, "OfficeArtDggContainer"), {objects}},
        {"store-more", storeMore, group(storeMore, "OfficeArtBStoreContainer"), {objects}},
        {"store-less", storeLess, group(storeLess, "OfficeArtBStoreContainer"), {objects}},
        {"clusters-more", clustersMore, group(clustersMore, "OfficeArtFDGGBlock"), {objects}},
        {"forms", formsFile,
         lengths + at("Sp+1", 0) + " of sheet \"Sp+1\" and of 16 more drawings do not match their records (record "
                                   "OfficeArtSpContainer): they are read to what their records hold; the drawing that "
                                   "begins with record MsoDrawing at offset " +
             at("FSP as Spgr", 0) + " of sheet \"FSP as Spgr\" and 14 more drawings hold records cut short or of a type "
                                    "their place does not take (record OfficeArtFSP typed 0xF003): they are read for the "
                                    "fields they hold, the others as their places say, and written whole; the shape "
                                    "that begins in record MsoDrawing at offset " +
             at("Sp as FOPT", 1) + " of sheet \"Sp as FOPT\" and 8 more shapes do not read (error in record "
                                   "OfficeArtFOPT): they are dropped with their objects, but for the comments whose "
                                   "texts read, which are kept in boxes of their own; the drawing that begins with "
                                   "record MsoDrawing at offset " +
             at("Spgr as FSP", 0) + " of sheet \"Spgr as FSP\" and 1 more drawings do not read (error in record "
                                    "OfficeArtFSP): they are dropped with their objects, but for the comments whose "
                                    "texts read, which are kept in boxes of their own",
         forms, false, formVerdicts},
        {"cuts", cutsFile,
         "warning: the drawing that begins with record MsoDrawing at offset " + hex(offsetOf(cutsFile, 2, 0xEC)) +
             " of sheet \"anchors of 1\" and " + std::to_string(repaired - 1) +
             " more drawings hold records cut short or of a type their place does not take (record "
             "OfficeArtClientAnchorSheet holds 1 of its 18 bytes): they are read for the fields they hold, the others "
             "as their places say, and written whole",
         cuts, false, cutVerdicts},
        {"real-group", realGroup, realShape(realGroup, 0), lessShapes(5), true},
        {"real-inner-group", realInner, realShape(realInner, 1), lessShapes(2), true},
        {"real-after", realAfter,
         lengths + hex(pieceHolding(realAfter, 1, 0)) + " of sheet \"" + realSheet +
             "\" do not match its records (record OfficeArtDgContainer" + readToWhat,
         realRead, true},
    };
    for (std::size_t k = 0; k < std::size(cutBooks); ++k)
        books.push_back({cutBooks[k].name, cutFiles[k], cutMessages[k], cutReads[k], false, realCutVerdicts[k], &cutSounds[k]});
    std::string facts;
    for (const auto& b : books) {
        SCOPED_TRACE(b.name);
        writeBytes(folder + b.name + ".xls", b.file);
        if (b.sound) writeBytes(folder + b.name + "-sound.xls", *b.sound);
        BookHolder book;
        ASSERT_TRUE(loadBytes(book.book, b.file)) << book->errorMessage();
        EXPECT_EQ(book->errorMessage(), b.message);
        const std::vector<Read> read = readOf(book.book);
        EXPECT_TRUE(read == b.read) << differences(read, b.read);
        // The copy's containers claim what they hold: it reloads with "ok"
        // and reads alike.
        const Bytes copy = saveToBytes(book.book);
        writeBytes(folder + b.name + "-copy.xls", copy);
        // Each drawing of the copy is one container holding its records,
        // each container claiming what it holds.
        const std::vector<Bytes> drawings = sheetDrawingRecords(streamOf(copy));
        for (std::size_t s = 0; s < drawings.size(); ++s) {
            if (!drawings[s].empty()) {
                EXPECT_EQ(drawingFault(drawings[s]), "") << "sheet " << s;
            }
        }
        BookHolder again;
        ASSERT_TRUE(loadBytes(again.book, copy)) << again->errorMessage();
        EXPECT_STREQ(again->errorMessage(), "ok");
        EXPECT_TRUE(readOf(again.book) == read) << differences(readOf(again.book), read);
        // A second save is the first's, byte for byte; the copy edited (a
        // number written on each sheet) keeps what the copy holds.
        EXPECT_TRUE(saveToBytes(again.book) == copy);
        for (int s = 0; s < again->sheetCount(); ++s)
            EXPECT_TRUE(again->sheet(s)->writeNumber(60, 6, 7.5, nullptr)) << again->errorMessage();
        const Bytes edited = saveToBytes(again.book);
        writeBytes(folder + b.name + "-edited.xls", edited);
        BookHolder third;
        ASSERT_TRUE(loadBytes(third.book, edited)) << third->errorMessage();
        EXPECT_STREQ(third->errorMessage(), "ok");
        EXPECT_TRUE(readOf(third.book) == read) << differences(readOf(third.book), read);
        for (std::size_t s = 0; s < read.size(); ++s) {
            std::string texts;
            for (const std::string& t : read[s].comments) texts += (texts.empty() ? "" : "|") + escaped(t);
            const bool given = s < b.verdicts.size();
            facts += std::string(b.name) + "\t" + std::to_string(s) + "\t" + texts + "\t" +
                     std::to_string(read[s].pictures) + "\t" + std::to_string(read[s].charts) + "\t" +
                     std::to_string(read[s].controls) + "\t" + std::to_string(read[s].textBoxes) + "\t" +
                     (b.real ? "real" : given ? b.verdicts[s].first : "") + "\t" + (given ? b.verdicts[s].second : "0") +
                     "\n";
        }
    }
    std::ofstream(folder + "module.tsv") << facts;
    std::string body;
    CELVO_ASSERT_CHECKER(pythonScript(CELVO_XLS_TEST_DIR "/drawing_peers_check.py",
                                      shellQuoted(folder + "work") + " " + shellQuoted(folder)),
                         body);
}

// A client anchor cut short of its fields is completed as its shape's
// place says: the corners it holds whole stay; a start it does not hold is
// its object's cell (a comment's, or the sheet's first); an end it does not
// hold is where its object's size reaches from the start (a picture's, an
// embedded chart's, or the box of 144 by 80 pixels a comment kept alone
// stands in, for a comment and any other object), in the columns of 64
// pixels and rows of 17 the sheet has by default; an end it holds that
// stands before its start gives way to the one the size reaches. The copy
// writes the box whole, and reloads with it.
TEST(SheetDrawingCuts, AnchorsCutShortTakeABoxFromTheirObjects)
{
    using Corners = std::array<std::uint16_t, 8>;
    struct Case {
        const char* what;
        CutShape shape;
        std::uint32_t keep;
        // The corners: left column and offset, top row and offset, right
        // column and offset, bottom row and offset.
        Corners corners;
        // The comment's cell, and the right column the anchor holds before
        // it is cut (0: as the shape has it).
        std::uint16_t row = 0, col = 0, colR = 0;
    };
    const Case cases[] = {
        {"a text box holding its start", kCutBox, 10, {14, 0, 30, 0, 16, 256, 34, 180}},
        {"a text box holding its right column", kCutBox, 12, {14, 0, 30, 0, 17, 256, 34, 180}},
        {"a text box holding all but a byte", kCutBox, 17, {14, 0, 30, 0, 17, 0, 33, 180}},
        {"a text box whose right column stands before its left", kCutBox, 12, {14, 0, 30, 0, 16, 256, 34, 180}, 0, 0,
         2},
        {"a comment holding its left column", kCutComment, 4, {3, 0, 5, 0, 5, 256, 9, 180}, 5, 2},
        {"a comment holding its flags", kCutComment, 2, {2, 0, 5, 0, 4, 256, 9, 180}, 5, 2},
        {"a comment holding half its flags", kCutComment, 1, {2, 0, 5, 0, 4, 256, 9, 180}, 5, 2},
        {"a picture of 8 by 8 pixels holding its right column", kCutPicture, 12, {5, 0, 1, 0, 7, 128, 1, 120}},
        {"a picture holding its start", kCutPicture, 10, {5, 0, 1, 0, 5, 128, 1, 120}},
        {"a chart of 300 by 200 points holding its flags", kCutChart, 2, {0, 0, 0, 0, 6, 256, 15, 180}},
        {"a button holding its start", kCutButton, 10, {1, 0, 14, 0, 3, 256, 18, 180}},
        {"a group holding its start", kCutGroup, 10, {14, 0, 40, 0, 16, 256, 44, 180}},
    };
    // The place of each kind of cut shape among the shapes of the drawing
    // in file order (the patriarch first; the group's own shape before its
    // members).
    const std::map<CutShape, std::size_t> place = {{kCutPicture, 1}, {kCutChart, 2}, {kCutComment, 3}, {kCutBox, 4},
                                                   {kCutGroup, 5},   {kCutButton, 11}};
    auto cornersOf = [&](BookImplT* book, const Case& c) {
        auto* sheet = static_cast<SheetImplT*>(book->sheet(0));
        const auto shapes = sheet->drawing().shapesWithObjects();
        const OfficeArtClientAnchorSheet* a =
            place.at(c.shape) < shapes.size() ? shapes[place.at(c.shape)].first->clientAnchor() : nullptr;
        return a ? Corners{a->colL, a->dxL, a->rwT, a->dyT, a->colR, a->dxR, a->rwB, a->dyB} : Corners{};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Shape> shapes = cutShapes(1025, "S");
        if (c.shape == kCutComment) shapes[kCutComment] = comment(1027, 3, c.row, c.col, "S comment");
        Bytes& body = shapes[c.shape].body;
        if (c.colR) putU16(body.data() + recordOf(body, 0xF010) + 8 + 10, c.colR);
        cutRecord(body, 0xF010, c.keep);
        Bytes notes;
        const Bytes drawing = drawingRecords(1, shapes, Damage(), true, notes);
        const Bytes file = book({{"S", worksheet(number(0, 1, 1), drawing, notes)}},
                                groupRecords({{1, shapeCount(shapes)}}, {png8()}, {}));
        BookHolder book;
        ASSERT_TRUE(loadBytes(book.book, file)) << book->errorMessage();
        EXPECT_EQ(cornersOf(book.book, c), c.corners);
        BookHolder again;
        ASSERT_TRUE(loadBytes(again.book, saveToBytes(book.book))) << again->errorMessage();
        EXPECT_STREQ(again->errorMessage(), "ok");
        EXPECT_EQ(cornersOf(again.book, c), c.corners);
    }
}

}  // namespace
}  // namespace celvo
