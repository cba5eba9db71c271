// Books whose drawings, or drawing groups, claim more or less than their
// records hold, or hold records that do not read, read by the module and by
// the peers: the module keeps every comment, picture, chart, control and
// text box that LibreOffice shows of a book and every comment xlrd reads of
// it, and its copy, whose drawings are each one container holding its
// records, shows LibreOffice and xlrd what the module keeps
// (drawing_peers_check.py).
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "book_test_util.h"
#include "form_control_fixtures.h"
#include "officeart_fixtures.h"
#include "picture_fixtures.h"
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
// NOTE of a comment.
struct Shape {
    Bytes body, object, text, after, note;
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

// A record whose length is its body's, changed by `delta`.
Bytes box(unsigned ver, unsigned inst, unsigned type, const Bytes& body, long delta)
{
    return oaLen(ver, inst, type, static_cast<std::uint32_t>(static_cast<long>(body.size()) + delta), body);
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
    auto delta = [&](unsigned type, std::size_t shape = 0) {
        return damage.type == type && (type != 0xF004 || damage.shape == shape) ? damage.delta : 0;
    };
    const std::uint32_t first = drawingId * 1024;
    const Bytes patriarch =
        oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, Bytes(16, 0)), oa(2, 0, 0xF00A, cat(u32le(first), u32le(5)))));
    std::vector<Bytes> wholes;
    Bytes groupBody = patriarch, rules;
    unsigned ruleCount = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Bytes textBox = shapes[i].text.empty() ? Bytes{} : oa(0, 0, 0xF00D, {});
        wholes.push_back(box(15, 0, 0xF004, cat(shapes[i].body, textBox), delta(0xF004, i)));
        groupBody = cat(groupBody, wholes.back());
        if (!shapes[i].note.empty()) {
            rules = cat(rules, oa(0, 0, 0xF017, cat(u32le(2 * ruleCount + 1), u32le(first + 1 + static_cast<std::uint32_t>(i)))));
            ++ruleCount;
        }
    }
    const Bytes fdg = oa(0, drawingId, 0xF008, cat(u32le(static_cast<std::uint32_t>(shapes.size() + 1)),
                                                   u32le(first + static_cast<std::uint32_t>(shapes.size()))));
    const Bytes group = box(15, 0, 0xF003, groupBody, delta(0xF003));
    const Bytes solverRecords = solver ? box(15, ruleCount, 0xF005, rules, delta(0xF005)) : Bytes{};
    Bytes dg = box(15, 0, 0xF002, cat(fdg, group, solverRecords), delta(0xF002));
    if (damage.edit) {
        Places places;
        places.group = 8 + fdg.size();
        places.solver = places.group + group.size();
        places.shape = places.group + 8 + patriarch.size();
        for (std::size_t i = 0; i < damage.shape; ++i) places.shape += wholes[i].size();
        damage.edit(dg, places);
    }
    auto piece = [&](std::size_t from, std::size_t to) {
        return rec(0xEC, Bytes(dg.begin() + static_cast<std::ptrdiff_t>(from), dg.begin() + static_cast<std::ptrdiff_t>(to)));
    };
    Bytes out;
    std::size_t at = 0, pos = 8 + fdg.size() + 8 + patriarch.size();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const std::size_t end = pos + wholes[i].size();
        const std::size_t cut = shapes[i].text.empty() ? end : end - 8;
        out = cat(out, piece(at, cut), shapes[i].object);
        if (cut != end) out = cat(out, piece(cut, end), shapes[i].text);
        out = cat(out, shapes[i].after);
        notes = cat(notes, shapes[i].note);
        at = pos = end;
    }
    if (at < dg.size()) out = cat(out, piece(at, dg.size()));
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

// The workbook stream of a file.
Bytes streamOf(const Bytes& file)
{
    Xls xls;
    xls.read(file);
    return Bytes(xls.input().bytes().begin(), xls.input().bytes().end());
}

std::string hex(std::size_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", value);
    return text;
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
        drawings.emplace_back(id, static_cast<std::uint32_t>(shapes.size()));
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
// read, each on a sheet of its own holding a picture, an embedded chart, a
// comment, two text boxes and the controls LibreOffice shows: the shape
// damaged, how, and what the sheet keeps of its objects (the rest of the
// sheet's objects, or its comment alone where the drawing goes).
enum Lost { kNothing, kPicture, kChart, kTextBox, kControl, kAllButComments };
struct FormRow {
    const char* sheet;
    Damage damage;
    Lost lost;
};
// The shapes of a sheet of forms: 0 the picture, 1 the chart, 2 the
// comment, 3 and 4 the text boxes, the controls from 5 on.
const FormRow kFormRows[] = {
    {"sound", {}, kNothing},
    // A shape claiming 1 to 7 bytes more than its records hold, which
    // reach into the header of the next shape: read as one claiming 8 or
    // more.
    {"Sp+1", {0xF004, 3, 1}, kNothing},
    {"Sp+2", {0xF004, 0, 2}, kNothing},
    {"Sp+3", {0xF004, 1, 3}, kNothing},
    {"Sp+4", {0xF004, 5, 4}, kNothing},
    {"Sp+5", {0xF004, 2, 5}, kNothing},
    {"Sp+6", {0xF004, 4, 6}, kNothing},
    {"Sp+7", {0xF004, 6, 7}, kNothing},
    // A container typed as a leaf: the shape goes with its objects; the
    // group, or the drawing, goes whole (but for the comment); the solver
    // is carried as read.
    {"Sp as FOPT", {0, 1, 0, [](Bytes& r, const Places& at) { setType(r, at.shape, 0xF00B); }}, kChart},
    {"Spgr as FSP", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, at.group, 0xF00A); }}, kAllButComments},
    {"Solver as FSP", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, at.solver, 0xF00A); }}, kNothing},
    {"Dg as FSP", {0, 0, 0, [](Bytes& r, const Places&) { setType(r, 0, 0xF00A); }}, kAllButComments},
    // A leaf typed as a container: the shape goes; the drawing's FDG is
    // carried as read.
    {"FOPT as Sp", {0, 0, 0, [](Bytes& r, const Places& at) { setType(r, memberOf(r, at.shape, 0xF00B), 0xF004); }},
     kPicture},
    {"FSP as Spgr", {0, 3, 0, [](Bytes& r, const Places& at) { setType(r, memberOf(r, at.shape, 0xF00A), 0xF003); }},
     kTextBox},
    {"anchor as Sp", {0, 5, 0, [](Bytes& r, const Places& at) { setType(r, memberOf(r, at.shape, 0xF010), 0xF004); }},
     kControl},
    {"FDG as Dg", {0, 0, 0, [](Bytes& r, const Places&) { setType(r, 8, 0xF002); }}, kNothing},
    // A record cut short of its fixed fields: the shape goes (a comment
    // stays in a box of its own); a property table is read as far as its
    // entries go.
    {"FSP of 4", {0, 4, 0, [](Bytes& r, const Places& at) { putU32(r.data() + memberOf(r, at.shape, 0xF00A) + 4, 4); }},
     kTextBox},
    {"anchor of 10",
     {0, 2, 0, [](Bytes& r, const Places& at) { putU32(r.data() + memberOf(r, at.shape, 0xF010) + 4, 10); }}, kNothing},
    {"FOPT of 9",
     {0, 7, 0,
      [](Bytes& r, const Places& at) {
          const std::size_t p = memberOf(r, at.shape, 0xF00B);
          putU16(r.data() + p, static_cast<std::uint16_t>((9 << 4) | 3));
      }},
     kNothing},
};

// The shapes of a sheet of forms, their shape ids from `first` on.
std::vector<Shape> formShapes(std::uint32_t first, const std::string& sheet)
{
    std::vector<Shape> shapes = {picture(first, 1), chart(first + 1, 2), comment(first + 2, 3, 0, 0, sheet + " comment"),
                                 textBox(first + 3, 4, 30, sheet + " box 1"), textBox(first + 4, 5, 34, sheet + " box 2")};
    std::uint16_t row = 12;
    for (const auto& c : shownControls()) {
        const auto id = static_cast<std::uint16_t>(shapes.size() + 1);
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
        drawings.emplace_back(id, static_cast<std::uint32_t>(shapes.size()));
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
        r.pictures = sheet->drawing().pictures().size();
        for (const ObjBase* o : sheet->drawing().objects()) {
            if (dynamic_cast<const ChartSheet*>(o)) ++r.charts;
            if (auto* object = dynamic_cast<const Obj*>(o)) {
                if (object->ot == 6)
                    ++r.textBoxes;
                else if (object->ot != Obj::kComment && object->ot != Obj::kPicture && object->ot != 5)
                    ++r.controls;
            }
        }
        out.push_back(r);
    }
    return out;
}

// The books, each damaged as the module reads it with the message given,
// and what the module keeps of each sheet, are what LibreOffice shows of
// the book (no less), and of its copy (the same), and what xlrd reads of
// the comments of both. The first three are the forms the damage takes in
// books of others: a sheet's drawing claiming 40 bytes more than its records
// hold, the drawing group 4,000 bytes more, a drawing of a picture, a
// chart, a comment and controls claiming more. The table of containers
// takes each kind of a sheet's drawing claiming more and less (a sheet
// each), the drawing group and its blip store each a book, and a list
// counting more entries than it holds (a property table, the drawing
// group's clusters). A drawing that does not read keeps its comments whose
// records read, each in a box of its own. The book of forms takes, a sheet
// each, a shape claiming 1 to 7 bytes more, containers typed as leaves and
// leaves as containers, and records cut short of their fixed fields, on a
// sheet of a picture, a chart, a comment, text boxes and controls beside a
// sound one: a shape that does not read goes with its objects (a comment
// stays in a box of its own), the others keep theirs. LibreOffice converts
// the 18 books (originals and copies) in one run, about 20 seconds.
TEST(SheetDrawingPeers, DamagedDrawingsKeepWhatThePeersShow)
{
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
            r.textBoxes = row.lost == kTextBox ? 1 : 2;
            r.controls = shownControls().size() - (row.lost == kControl ? 1 : 0);
        }
        forms.push_back(r);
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
    const struct {
        const char* name;
        const Bytes& file;
        std::string message;
        std::vector<Read> read;
    } books[] = {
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
         lengths + at("Sp+1", 0) + " of sheet \"Sp+1\" and of 7 more drawings do not match their records (record "
                                   "OfficeArtSpContainer): they are read to what their records hold; the shape that "
                                   "begins in record MsoDrawing at offset " +
             at("Sp as FOPT", 1) + " of sheet \"Sp as FOPT\" and 5 more shapes do not read (error in record "
                                   "OfficeArtFOPT): they are dropped with their objects, but for the comments whose "
                                   "texts read, which are kept in boxes of their own; the drawing that begins with "
                                   "record MsoDrawing at offset " +
             at("Spgr as FSP", 0) + " of sheet \"Spgr as FSP\" and 1 more drawings do not read (error in record "
                                    "OfficeArtFSP): they are dropped with their objects, but for the comments whose "
                                    "texts read, which are kept in boxes of their own",
         forms},
    };
    std::string facts;
    for (const auto& b : books) {
        SCOPED_TRACE(b.name);
        const std::string path = folder + b.name + ".xls";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.file.data()),
                                                    static_cast<std::streamsize>(b.file.size()));
        BookHolder book;
        ASSERT_TRUE(loadBytes(book.book, b.file)) << book->errorMessage();
        EXPECT_EQ(book->errorMessage(), b.message);
        const std::vector<Read> read = readOf(book.book);
        EXPECT_TRUE(read == b.read);
        // The copy's containers claim what they hold: it reloads with "ok"
        // and reads alike.
        const Bytes copy = saveToBytes(book.book);
        std::ofstream(folder + b.name + "-copy.xls", std::ios::binary)
            .write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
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
        EXPECT_TRUE(readOf(again.book) == read);
        for (std::size_t s = 0; s < read.size(); ++s) {
            std::string texts;
            for (const std::string& t : read[s].comments) texts += (texts.empty() ? "" : "|") + t;
            facts += std::string(b.name) + "\t" + std::to_string(s) + "\t" + texts + "\t" +
                     std::to_string(read[s].pictures) + "\t" + std::to_string(read[s].charts) + "\t" +
                     std::to_string(read[s].controls) + "\t" + std::to_string(read[s].textBoxes) + "\n";
        }
    }
    std::ofstream(folder + "module.tsv") << facts;
    std::string body;
    CELVO_ASSERT_CHECKER(pythonScript(CELVO_XLS_TEST_DIR "/drawing_peers_check.py",
                                      shellQuoted(folder + "work") + " " + shellQuoted(folder)),
                         body);
}

}  // namespace
}  // namespace celvo
