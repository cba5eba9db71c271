// Reading and writing rows and cells. The common forms of rows and cells
// are read straight from the document's bytes when the reader allows it
// (a document in memory, in UTF-8): a scanner takes whole row and cell
// elements whose every attribute and value it checks as the reader would,
// and leaves anything else (an inline string, an extension list, a comment,
// an entity of the document, a value a check would refuse...) to the
// reader, which reads it through the whole form of the cell, c_CT_Cell_Worker.
// Both ways give the same cells and the same errors.
#include "sheet_cells_io.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markup_scanner.h"
#include "nimb/writer.h"
#include "ooxml/sml-sheet.h"
#include "ooxml/sml-sheet2.h"
#include "ooxml/sml-sheet3.h"
#include "shared/cellref.h"
#include "sheet_cells.h"

namespace sheet {

namespace {

// An error about the item being read, through the reader's hook; returns
// the hook's answer.
int report(nimb::c_xml_reader& reader, nimb::enimb_error code, const std::string& item, int line)
{
    return markup::report(reader, code, item, sml_sheet2::source_label, line);
}

bool is_main(const nimb::c_name_record& r, const char* local)
{
    return r.ns_id == sml_sheet2::ns_default && r.local == local;
}

// A boolean and whether it was written as a word ("true", "false").
bool read_bool(std::string_view t, bool& v, bool& word)
{
    word = t == "true" || t == "false";
    if (t == "1" || t == "true") v = true;
    else if (t == "0" || t == "false") v = false;
    else return false;
    return true;
}

// A decimal number with an optional "-", fraction and exponent.
bool read_double(std::string_view t, double& v)
{
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t e = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++e;
        if (e == 0) return false;
    }
    if (i != t.size()) return false;
    return std::from_chars(t.data(), t.data() + t.size(), v).ec == std::errc();
}

std::u16string widen(std::string_view t) { return nimb::utf8_to_wstring(std::string(t)); }
using markup::scanner;
using markup::widen_value;

// The scanner over rows and cells, whose names are of the main namespace.
template <class Scan>
bool scan_raw(nimb::c_xml_reader& reader, Scan&& scan)
{
    return markup::scan_raw(reader, sml_sheet2::ns_default, std::forward<Scan>(scan));
}

// The attributes of a formula, read into it; false for any other.
bool formula_attribute(c_CT_CellFormula& f, std::string_view name, std::string_view value)
{
    std::uint32_t n;
    // (In the form read, which a save keeps.)
    auto flag = [&](auto& holder) { return !holder.has() && nimb::read_boolean(holder, value); };
    // (A text spelled otherwise than it is written is the reader's, which
    // keeps it as read.)
    auto text = [&](nimb::c_simple<std::u16string>& holder) {
        if (holder.present || !nimb::spelled_back(value)) return false;
        holder.set(widen_value(value));
        return true;
    };
    if (name == "t") {
        if (f.t.present || !(value == "normal" || value == "array" || value == "dataTable" || value == "shared"))
            return false;
        f.t.set(widen(value));
        return true;
    }
    if (name == "ref") return text(f.ref);
    if (name == "si") {
        if (f.si.present || !read_unsigned(value, n)) return false;
        f.si.set(n);
        return true;
    }
    if (name == "ca") return flag(f.ca);
    if (name == "aca") return flag(f.aca);
    if (name == "dt2D") return flag(f.dt2D);
    if (name == "dtr") return flag(f.dtr);
    if (name == "del1") return flag(f.del1);
    if (name == "del2") return flag(f.del2);
    if (name == "bx") return flag(f.bx);
    if (name == "r1") return text(f.r1);
    if (name == "r2") return text(f.r2);
    return false;
}

// A cell without "r" names no row of its own.
constexpr std::uint32_t no_row = 0xFFFFFFFFu;

// One "c" element of the plain kind into `cell`, its column from "r" or the
// one after `next_column`; `row` is the row that "r" names (0-based), or
// no_row.
bool scan_cell(scanner& s, std::uint32_t& next_column, c_CT_Cell& cell, std::uint32_t& row, std::string& buf)
{
    if (!s.start_tag("c")) return false;
    row = no_row;
    std::uint32_t col = next_column, style = 0, cm = 0, vm = 0;
    unsigned type = cell_type_absent;
    bool has_r = false, has_s = false, has_t = false, has_cm = false, has_vm = false,
         has_ph = false, ph = false, ph_word = false;
    bool closed = false, ok = true;
    std::string_view name, value;
    while (s.attribute(name, value, closed, ok)) {
        const char first = name[0];
        if (name.size() == 1 && first == 'r') {
            if (has_r || !celvo::parseCellRefA1(value.data(), value.size(), row, col)) return false;
            has_r = true;
        } else if (name.size() == 1 && first == 's') {
            // (s="" names no cell format: the cell has no style, and its
            // whole form keeps the text to write it back as read.)
            if (has_s || !read_unsigned(value, style)) return false;
            has_s = true;
        } else if (name.size() == 1 && first == 't') {
            type = cell_type_code(value);
            if (has_t || type == cell_type_absent) return false;
            has_t = true;
        } else if (name.size() != 2) {
            return false;
        } else if (name == "cm") {
            if (has_cm || !read_unsigned(value, cm)) return false;
            has_cm = true;
        } else if (name == "vm") {
            if (has_vm || !read_unsigned(value, vm)) return false;
            has_vm = true;
        } else if (name == "ph") {
            if (has_ph || !read_bool(value, ph, ph_word)) return false;
            has_ph = true;
        } else {
            return false;
        }
    }
    if (!ok || col > c_CT_Cell::max_column) return false;
    cell = c_CT_Cell(col);
    if (has_s) cell.set_s(style);
    cell.set_type(type);
    if (has_cm) cell.set_cm(cm);
    if (has_vm) cell.set_vm(vm);
    if (has_ph) cell.set_ph_as_read(ph, ph_word);
    if (!closed) {
        if (!s.space()) return false;
        if (s.start_tag("f")) {
            c_CT_CellFormula& f = *cell.get_f();
            while (s.attribute(name, value, closed, ok))
                if (!formula_attribute(f, name, value)) return false;
            if (!ok) return false;
            if (closed) {
                f.content.set(std::u16string());
            } else {
                if (!s.text(buf) || !s.end_tag("f") || !nimb::spelled_back(buf)) return false;
                f.content.set(widen_value(buf));
            }
            if (!s.space()) return false;
        }
        if (s.start_tag("v")) {
            if (s.attribute(name, value, closed, ok) || !ok) return false;
            // Mostly a text that stands for itself, taken where it stands.
            std::string_view text;
            if (closed) {
                text = std::string_view();
            } else if (s.plain_text(text)) {
                if (!s.end_tag("v")) return false;
            } else {
                if (!s.text(buf) || !s.end_tag("v") || !nimb::spelled_back(buf)) return false;
                nimb::decode_x_escapes(buf);
                text = buf;
            }
            cell.set_value_as_read(text);
            if (!s.space()) return false;
        }
        if (!s.end_tag("c")) return false;
    }
    next_column = col + 1;
    return true;
}

// The column of a cell read through its whole form: from "r", or the one
// after the previous cell; `row` as scan_cell gives it. False when the cell
// has no place on the sheet (reported; `error` is the hook's answer, 0 to go
// on without the cell).
bool worker_column(nimb::c_xml_reader& reader, const c_CT_Cell_Worker& w, std::uint32_t next_column,
                   std::uint32_t& col, std::uint32_t& row, nimb::enimb_error& error)
{
    error = nimb::e_no_error;
    row = no_row;
    if (w.r.present) {
        std::string r = nimb::wstring_to_utf8(w.r.value);
        if (celvo::parseCellRefA1(r.data(), r.size(), row, col)) return true;
        error = static_cast<nimb::enimb_error>(
            markup::report_value(reader, nimb::e_invalid_value_format, "@r", "c", sml_sheet2::source_label, 10));
        return false;
    }
    if (next_column <= c_CT_Cell::max_column) {
        col = next_column;
        return true;
    }
    error = static_cast<nimb::enimb_error>(report(reader, nimb::e_value_above_maximum, "@r", 11));
    return false;
}

bool next_event(nimb::c_xml_reader& reader, nimb::enimb_error& error, int line)
{
    return markup::next_event(reader, error, sml_sheet2::source_label, line);
}

// ---------------------------------------------------------------------------
// The rules of element content (nimb::c_block_reader and the functions
// beside it) for what is not a plain row or cell: an element the format
// does not define among the rows or the cells is kept where it stands
// (before the row or cell that followed it), and a block of markup
// compatibility stands for the rows or cells of its chosen branch, which
// are read as any row or cell and marked with the block, so that it is
// written back as read while they are as read.

// The markup of a cell of row `row` as its whole form writes it, to tell
// whether it changed since it was read.
bool cell_markup(const c_CT_Cell& cell, std::uint32_t row, std::string& out)
{
    c_CT_Cell_Worker whole;
    return cell.to_worker(row, whole) && nimb::marshal_document(whole, "c", out) == nimb::e_no_error;
}

bool row_markup(const c_CT_Row& row, std::string& out)
{
    return nimb::marshal_document(row, "row", out) == nimb::e_no_error;
}

// Whether elements are kept among the rows or cells of this content.
bool has_member_elements(const nimb::c_kept* kept)
{
    if (kept)
        for (const nimb::c_kept_element& e : kept->elements)
            if (e.position == nimb::kept_member_position) return true;
    return false;
}

// Reads the block of markup compatibility on which the reader stands as
// the items it stands for: `item` is called with the block's reader on
// each element of its chosen branch that is a `name` of the main namespace,
// and reads it whole (false on its failure, `error` set); the other
// elements are passed over. `block` is the block, with its markup; false
// with `error` set where an item or the block's markup does not read.
template <class Item>
bool read_block(nimb::c_xml_reader& reader, const char* name, nimb::c_alternate_block& block,
                nimb::enimb_error& error, Item&& item)
{
    if ((error = nimb::unmarshal_any(reader, block.info, nullptr))) return false;
    nimb::c_block_reader walk(block.info, reader, sml_sheet2::namespace_table);
    nimb::enimb_error e = nimb::e_no_error;
    while (walk.next(e)) {
        nimb::c_xml_reader& sub = walk.reader();
        if (!is_main(sub.name_record(), name)) {
            if (sub.skip_element()) continue;
            e = nimb::e_not_well_formed;
            break;
        }
        if (!item(sub, e)) break;
    }
    if (e) {
        error = walk.report_to_outer(e);
        return false;
    }
    return true;
}

// The hook context of a reader or a writer for the hooks of the elements
// below the one being read or written; the context before is put back when
// the scope ends.
template <class Document>
class hook_context_scope {
public:
    hook_context_scope(Document& document, void* context) : m_document(document), m_outer(document.hook_context())
    {
        document.set_hook_context(context);
    }
    ~hook_context_scope() { m_document.set_hook_context(m_outer); }
    hook_context_scope(const hook_context_scope&) = delete;
    hook_context_scope& operator=(const hook_context_scope&) = delete;

private:
    Document& m_document;
    void* m_outer;
};

// A cell stands where its reference puts it, whatever row element holds
// it (a cell without a reference takes its row's). While the rows of a
// sheet are read, the cells of a row whose reference names another row are
// put aside here, and go to rows of their own right after the row that held
// them (the rows are then sorted and merged as rows given twice are).
struct moved_cells {
    // The row before the one being read (1-based, 0 before the first): a
    // row without "r" is the one after it.
    std::uint32_t previous = 0;
    std::vector<std::pair<std::uint32_t, c_CT_Cell>> cells;  // (0-based row, cell)
    // Whether a formula of the rows read gave an index ("si") that did not
    // read as a number (number_shared_index_texts).
    bool shared_index_texts = false;

    // Whether a cell that names `named` goes elsewhere than into `row`, in
    // which case it is taken.
    bool take(const c_CT_Row& row, std::uint32_t named, c_CT_Cell& cell)
    {
        const std::uint32_t own = row.r.present ? row.r.value - 1 : previous;
        if (named == no_row || named == own) return false;
        cells.emplace_back(named, std::move(cell));
        return true;
    }
};

// The moved cells of the sheet whose rows are being read (null when a row
// is read outside a sheet: its cells then stay in it).
moved_cells* moved_of(nimb::c_xml_reader& reader) { return static_cast<moved_cells*>(reader.hook_context()); }

// The cells a row held for other rows, as rows of their own after it, one
// per run of cells of one row.
void place_moved(moved_cells& moved, c_CT_SheetData& data, bool row_kept)
{
    if (row_kept) {
        std::vector<c_CT_Cell> run;
        for (std::size_t i = 0; i < moved.cells.size(); ++i) {
            run.push_back(std::move(moved.cells[i].second));
            const std::uint32_t index = moved.cells[i].first;
            if (i + 1 < moved.cells.size() && moved.cells[i + 1].first == index) continue;
            auto row = std::make_unique<c_CT_Row>();
            row->set_r(index + 1);
            row->cells.assign_read(run);
            data.rows.append_unsorted(std::move(row));
        }
    }
    moved.cells.clear();
}

// One "row" element of the plain kind: attributes of the row and plain
// cells only.
std::unique_ptr<c_CT_Row> scan_row(scanner& s, nimb::c_xml_reader& reader, std::string& buf,
                                   std::vector<c_CT_Cell>& cells, moved_cells& moved)
{
    if (!s.start_tag("row")) return nullptr;
    auto row = std::make_unique<c_CT_Row>();
    c_CT_Row& r = *row;
    bool closed = false, ok = true;
    std::uint32_t n;
    double d;
    std::string_view name, value;
    // (In the form read, which a save keeps; any other text is the
    // reader's to keep.)
    auto flag = [&](auto& holder) { return !holder.has() && nimb::read_boolean(holder, value); };
    while (s.attribute(name, value, closed, ok)) {
        bool taken;
        if (name == "r") {
            taken = !r.r.present && read_unsigned(value, n) && n >= 1 && n <= max_row_index + 1;
            if (taken) r.r.set(n);
        } else if (name == "spans") {
            taken = !r.spans.present && nimb::spelled_back(value);
            if (taken) {
                r.spans.present = true;
                std::size_t i = 0;
                while (i < value.size()) {
                    while (i < value.size() && value[i] == ' ') ++i;
                    std::size_t start = i;
                    while (i < value.size() && value[i] != ' ') ++i;
                    if (i > start) {
                        std::u16string item = widen(value.substr(start, i - start));
                        nimb::decode_x_escapes(item);  // a string list, escaped as strings are
                        r.spans.items.push_back(std::move(item));
                    }
                }
            }
        } else if (name == "s") {
            taken = !r.s.present && read_unsigned(value, n);
            if (taken) r.s.set(n);
        } else if (name == "ht") {
            taken = !r.ht.present && read_double(value, d);
            if (taken) r.ht.set(d);
        } else if (name == "outlineLevel") {
            taken = !r.outlineLevel.present && read_unsigned(value, n) && n <= 255;
            if (taken) r.outlineLevel.set(static_cast<unsigned char>(n));
        } else if (name == "customFormat") {
            taken = flag(r.customFormat);
        } else if (name == "hidden") {
            taken = flag(r.hidden);
        } else if (name == "customHeight") {
            taken = flag(r.customHeight);
        } else if (name == "collapsed") {
            taken = flag(r.collapsed);
        } else if (name == "thickTop") {
            taken = flag(r.thickTop);
        } else if (name == "thickBot") {
            taken = flag(r.thickBot);
        } else if (name == "ph") {
            taken = flag(r.ph);
        } else {
            // Attributes of later editions are kept, those of other
            // namespaces with their namespace.
            std::string uri;
            std::size_t colon = name.find(':');
            if (colon != std::string_view::npos) {
                std::string prefix(name.substr(0, colon));
                if (prefix == "xmlns" || prefix == "xml") return nullptr;
                unsigned id = reader.getter().lookup_prefix(prefix);
                if (id == nimb::ns_undeclared || id == nimb::ns_none) return nullptr;
                uri = reader.getter().namespace_uri(id);
            } else if (name == "xmlns") {
                return nullptr;
            }
            for (std::size_t i = 0; r.kept() && i < r.kept()->attributes.size(); ++i)
                if (r.kept()->attributes[i].name == name) return nullptr;
            *r.kept_content().attributes.append() = nimb::c_any_info(uri, std::string(name), std::string(value));
            taken = true;
        }
        if (!taken) return nullptr;
    }
    if (!ok) return nullptr;
    if (closed) return row;
    std::uint32_t next_column = 0, named;
    cells.clear();
    // (A row left to the reader gives back the cells it put aside.)
    const std::size_t moved_before = moved.cells.size();
    auto give_up = [&] {
        moved.cells.erase(moved.cells.begin() + static_cast<std::ptrdiff_t>(moved_before), moved.cells.end());
        return nullptr;
    };
    for (;;) {
        if (!s.space()) return give_up();
        if (s.end_tag("row")) break;
        cells.emplace_back();
        if (!scan_cell(s, next_column, cells.back(), named, buf)) return give_up();
        if (moved.take(r, named, cells.back())) cells.pop_back();
    }
    r.cells.assign_read(cells);
    return row;
}

// A row whose index did not read (r="abc", r="-5", r="", which the
// applications place nowhere alike) stands where the load puts it, after
// the row before it; the text stands for that index, written back as read
// while the row keeps it (and the row's cells that named no place of their
// own are written so too: write_row_content).
void keep_index_as_read(c_CT_Row& row)
{
    if (!row.kept()) return;
    std::string text;
    nimb::c_kept& kept = row.kept_content();
    if (kept.take_carried("r", text)) kept.keep_standing("r", std::move(text), std::to_string(row.r.value));
}

// A row read: its place from "r", or the one after the row before it; then
// into the sheet's rows. False when the hook stops on a row that has no
// place on the sheet (a forgiven one is left out).
bool take_row(nimb::c_xml_reader& reader, std::unique_ptr<c_CT_Row> row, std::uint32_t& previous,
              c_CT_SheetData& data, nimb::enimb_error& error, bool& kept)
{
    kept = false;
    nimb::enimb_error code = nimb::e_no_error;
    if (!row->r.present) {
        if (previous > max_row_index) code = nimb::e_value_above_maximum;
        else row->set_r(previous + 1);
    } else if (row->r.value == 0) {
        code = nimb::e_value_below_minimum;
    } else if (row->r.value > max_row_index + 1) {
        code = nimb::e_value_above_maximum;
    }
    if (code) {
        const int answer = row->r.present
                               ? markup::report_value(reader, code, "@r", "row", sml_sheet2::source_label, 20)
                               : report(reader, code, "@r", 20);
        if (answer) {
            error = static_cast<nimb::enimb_error>(answer);
            return false;
        }
        return true;
    }
    previous = row->r.value;
    keep_index_as_read(*row);
    data.rows.append_unsorted(std::move(row));
    kept = true;
    return true;
}

// Keeps a block of markup compatibility that stands for no row or cell
// whole where it stood: before item `index` of the rows or cells.
void keep_block(nimb::c_binding& object, nimb::c_alternate_block& block, std::size_t index)
{
    nimb::c_kept& kept = object.kept_content();
    kept.elements.emplace_back();
    kept.elements.back().info = std::move(block.info);
    kept.elements.back().position = nimb::kept_member_position;
    kept.elements.back().index = index;
}

// The rows a block of markup compatibility in the sheet data stands for,
// taken into the sheet's rows as any row is, each marked with the block.
// The block is written back as read while its rows are as read; it is not
// written at all (its rows are, as themselves) when one of them is left
// out or holds a cell that names another row (which goes to that row). A
// block of no row is kept whole where it stands.
bool read_row_block(nimb::c_xml_reader& reader, c_CT_SheetData& data, moved_cells& moved, nimb::enimb_error& error)
{
    auto block = std::make_shared<nimb::c_alternate_block>();
    std::vector<c_CT_Row*> rows;
    bool as_read = true;
    const std::size_t index = data.rows.size();
    const bool read = read_block(reader, "row", *block, error, [&](nimb::c_xml_reader& sub, nimb::enimb_error& e) {
        auto row = std::make_unique<c_CT_Row>();
        if ((e = nimb::unmarshal_object(sub, *row, sub.current_name()))) return false;
        c_CT_Row* held = row.get();
        bool kept;
        if (!take_row(sub, std::move(row), moved.previous, data, e, kept)) return false;
        if (!kept || !moved.cells.empty()) as_read = false;
        place_moved(moved, data, kept);
        if (kept) rows.push_back(held);
        return true;
    });
    if (!read) return false;
    if (rows.empty() && as_read) {
        keep_block(data, *block, index);
        return true;
    }
    if (!as_read) return true;
    block->items.resize(rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j)
        if (!row_markup(*rows[j], block->items[j])) return true;
    const std::shared_ptr<const nimb::c_alternate_block> shared = std::move(block);
    for (std::size_t j = 0; j < rows.size(); ++j) {
        nimb::c_kept& k = rows[j]->kept_content();
        k.block = shared;
        k.block_item = j;
    }
    data.rows.note_kept_markup();
    return true;
}

// Whether a cell holds a formula whose result a part written without the
// results of formulas leaves out: every formula but a data table's. The
// first cell of a data table holds the table's settings, no formula text,
// and the table's cells hold the values it shows, which the applications
// compute again when the book asks them to but no other reader does: they
// stay, as a .xls book keeps them.
bool holds_formula_result(const c_CT_Cell& cell)
{
    const c_CT_CellFormula* f = cell.formula();
    return f && !(f->t.present && f->t.value == u"dataTable");
}

// The cells whose values are the results of formulas, for a part written
// without them (c_sheet_writing): every cell that holds a formula but a data
// table's first cell (holds_formula_result), and every cell of the block of
// an array formula, whose first cell holds the formula and whose other cells
// hold only its results. The rows are written in order; the blocks that
// have begun by the row being written are kept by their first column, and
// those that ended before it leave when a look-up meets them, so that each
// block is entered and left once.
class result_cells {
public:
    // The blocks of the sheet's array formulas; from here on results are
    // left out.
    void find(const c_CT_SheetData& data)
    {
        m_dropping = true;
        for (const c_CT_Row& row : data.rows)
            for (const c_CT_Cell& cell : row.cells) {
                const c_CT_CellFormula* f = cell.formula();
                if (!f || !f->ref.present || !f->t.present || f->t.value != u"array") continue;
                // (A block that does not hold its formula's cell is none.)
                block b;
                const std::uint32_t r = row.r.value - 1, c = cell.column();
                if (read_block(f->ref.value, b) && b.r1 <= r && r <= b.r2 && b.c1 <= c && c <= b.c2)
                    m_blocks.push_back(b);
            }
        std::sort(m_blocks.begin(), m_blocks.end(), [](const block& a, const block& b) { return a.r1 < b.r1; });
    }
    bool dropping() const noexcept { return m_dropping; }
    // Whether the sheet holds blocks of array formulas.
    bool has_blocks() const noexcept { return !m_blocks.empty(); }
    // The row whose cells are written next (0-based).
    void enter_row(std::uint32_t row)
    {
        m_row = row;
        for (; m_next < m_blocks.size() && m_blocks[m_next].r1 <= row; ++m_next)
            if (m_blocks[m_next].r2 >= row) m_open.emplace(m_blocks[m_next].c1, m_blocks[m_next]);
    }
    // Whether the value of a cell of the row entered is left out.
    bool drops(const c_CT_Cell& cell)
    {
        if (!m_dropping) return false;
        if (cell.formula()) return holds_formula_result(cell);
        const std::uint32_t col = cell.column();
        for (auto it = m_open.upper_bound(col); it != m_open.begin();) {
            --it;
            if (it->second.r2 >= m_row) return col <= it->second.c2;
            it = m_open.erase(it);  // a block that ended above the row
        }
        return false;
    }

private:
    struct block {
        std::uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    };
    // A block's reference ("B2:C5", or "B2"), its corners in order.
    static bool read_block(const std::u16string& ref, block& b)
    {
        std::string text;
        for (char16_t c : ref) {
            if (c > 0x7F) return false;
            text += static_cast<char>(c);
        }
        return celvo::parseRangeRefA1(text.data(), text.size(), b.r1, b.c1, b.r2, b.c2);
    }

    bool m_dropping = false;
    std::vector<block> m_blocks;  // sorted by first row
    std::size_t m_next = 0;       // the first block not yet begun
    std::multimap<std::uint32_t, block> m_open;  // by first column
    std::uint32_t m_row = 0;
};

// What the rows' hooks are told while the rows of a sheet's data are
// written (their hook context).
struct rows_writing {
    result_cells results;
    // Whether the values that cells keep aside are written
    // (c_sheet_writing::values_aside).
    bool values_aside = true;
};

// The names of a row's children where the row is written (a document read
// may use a prefix for the main namespace), and the writer's layout at the
// cells' level, for cells written into a buffer of their own.
struct cell_layout {
    std::string c, f, v;
    std::string open_c;      // indentation and "<c"
    std::string separator;   // before an attribute after the first
    std::string tag_end;     // ">" and a line end
    std::string empty_end;   // "/>" and a line end
    std::string open_v;      // indentation and "<v>"
    std::string open_v_preserve;  // the same with xml:space="preserve"
    std::string close_v;     // "</v>" and a line end
    std::string close_c;     // indentation, "</c>" and a line end
    bool resolved = true;
};

std::string child_name(nimb::c_xml_writer& w, const char* name, bool& resolved)
{
    std::vector<std::pair<std::string, std::string>> declare;
    std::string out = w.resolve_name(name, sml_sheet2::namespace_table, false, declare);
    if (!declare.empty()) resolved = false;
    return out;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The layout that the writer gives a child of the element being written:
// indentation per level, the first attribute on the tag's line, later ones
// after the attribute separator.
void lay_out(nimb::c_xml_writer& w, cell_layout& l)
{
    l.c = child_name(w, "c", l.resolved);
    l.f = child_name(w, "f", l.resolved);
    l.v = child_name(w, "v", l.resolved);
    int level = w.level();
    const std::string& line_end = w.line_end_string();
    l.open_c = repeat(w.indent_string(), level) + "<" + l.c;
    const std::string& ale = w.attribute_line_end_string();
    const std::string& ai = w.attribute_indent_string();
    // (The writer indents a later attribute one level below its element,
    // which stands one level below the cells' parent.)
    if (!ale.empty()) l.separator = ale + repeat(ai, level + 2);
    else if (ai.empty()) l.separator = " ";
    else l.separator = ai;
    l.tag_end = ">" + line_end;
    l.empty_end = "/>" + line_end;
    l.open_v = repeat(w.indent_string(), level + 1) + "<" + l.v + ">";
    l.open_v_preserve = repeat(w.indent_string(), level + 1) + "<" + l.v + " xml:space=\"preserve\">";
    l.close_v = "</" + l.v + ">" + line_end;
    l.close_c = (level > 0 ? repeat(w.indent_string(), level) : std::string()) + "</" + l.c + ">" + line_end;
}

// Whether a text starts or ends with white space (its "v" then says that
// the space is kept).
bool edge_space(const std::string& t)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !t.empty() && (space(t.front()) || space(t.back()));
}

// A cell's "ph" held in its bits as the cell writes it: in the form read
// while it holds the value read, else as 1 or 0.
const char* ph_attribute(const c_CT_Cell& cell)
{
    const std::string_view form = cell.ph_form();
    if (form == "true") return "ph=\"true\"";
    if (form == "false") return "ph=\"false\"";
    return form == "1" ? "ph=\"1\"" : "ph=\"0\"";
}

// The attributes of a packed cell into the buffer; its type only when its
// value is written (`result`).
void cell_attributes(std::string& out, const c_CT_Cell& cell, const char* ref, std::size_t ref_size,
                     const cell_layout& l, bool result)
{
    char num[16];
    auto number = [&](const char* attribute, std::uint32_t v) {
        out += l.separator;
        out += attribute;
        auto r = std::to_chars(num, num + sizeof num, v);
        out.append(num, static_cast<std::size_t>(r.ptr - num));
        out += '"';
    };
    out += " r=\"";
    out.append(ref, ref_size);
    out += '"';
    if (cell.has_s()) number("s=\"", cell.s());
    if (result && cell.type() != cell_type_absent) {
        out += l.separator;
        out += "t=\"";
        out += cell.get_t();
        out += '"';
    }
    if (cell.has_cm()) number("cm=\"", cell.cm());
    if (cell.has_vm()) number("vm=\"", cell.vm());
    if (cell.ph_form()) {
        out += l.separator;
        out += ph_attribute(cell);
    }
}

// A cell of the packed kind: written whole into the buffer and then to the
// stream, but for a formula, which its class writes. The value of a text
// cell goes through `text`, which the caller keeps from cell to cell so
// that its room is made once. Without `result`, the cell's value (the
// result of a formula) and its type are left out.
nimb::enimb_error write_packed_cell(nimb::c_xml_writer& w, const c_CT_Cell& cell, std::uint32_t row,
                                    const cell_layout& l, std::string& buf, std::string& text, bool result,
                                    const std::string* aside)
{
    char ref[celvo::kCellRefA1Max];
    std::size_t n = celvo::formatCellRefA1(ref, row, cell.column());
    if (n == 0)
        return static_cast<nimb::enimb_error>(
            w.handle_error(nimb::e_undefined, "CT_Cell", sml_sheet2::source_label, 30));
    std::ostream& o = w.stream();
    buf.clear();
    if (const c_CT_CellFormula* f = cell.formula()) {
        // Through the writer's frames, so that the formula's class writes it.
        nimb::c_writer_element_scope frame(w);
        w.start_element(l.c.c_str());
        cell_attributes(buf, cell, ref, n, l, result);
        o.write(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (nimb::enimb_error e = nimb::marshal_object(w, *f, l.f.c_str())) return e;
        if (result && (cell.has_value() || aside)) {
            c_ST_Xstring_space v;
            if (aside) v.content.set(nimb::utf8_to_wstring(*aside));
            else cell.value_element(v);
            if (nimb::enimb_error e = nimb::marshal_object(w, v, l.v.c_str())) return e;
        }
        w.end_element(l.c.c_str());
        return nimb::e_no_error;
    }
    buf += l.open_c;
    cell_attributes(buf, cell, ref, n, l, result);
    if (!result || (!cell.has_value() && !aside)) {
        buf += l.empty_end;
        o.write(buf.data(), static_cast<std::streamsize>(buf.size()));
        return nimb::e_no_error;
    }
    buf += l.tag_end;
    if (cell.kind() == value_kind::text || aside) {
        text.clear();
        if (aside) text = *aside;
        else cell.append_value_text(text);
        // (White space around a date is no part of it: readers leave it
        // out of a date cell's text where the value says nothing of it, and
        // such a value is written back as it was read. So is any text whose
        // element the book did not mark.)
        buf += edge_space(text) && cell.type() != cell_type_d && !cell.space_unmarked() ? l.open_v_preserve : l.open_v;
        o.write(buf.data(), static_cast<std::streamsize>(buf.size()));
        nimb::write_escaped_value(o, text, false);
        buf.clear();
    } else {
        buf += l.open_v;
        cell.append_value_text(buf);
    }
    buf += l.close_v;
    buf += l.close_c;
    o.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    return nimb::e_no_error;
}

// The cells of rows written straight into the stream's buffer, when the
// stream is one (nimb::c_output_buffer): a cell that holds nothing beyond
// its packed form and a value that needs no escaping is laid out there
// whole, without a call through the stream; any other through
// write_packed_cell or its whole form.
struct cell_writer {
    cell_layout layout;
    // The layout of a document without indentation whose cells need no
    // prefix: its strings are known here.
    bool plain = false;
    nimb::c_output_buffer* out = nullptr;
    std::size_t room = 0;  // the most a direct cell takes, but its value
    std::string buf;       // for the cells written otherwise
    std::string value;     // a cell's value on its way
    // The cells whose values are left out as results of formulas (null:
    // none is).
    result_cells* results = nullptr;
    // Whether the values that cells keep aside are written.
    bool values_aside = true;
};

void set_up(nimb::c_xml_writer& w, cell_writer& cw)
{
    lay_out(w, cw.layout);
    const cell_layout& l = cw.layout;
    cw.plain = l.open_c == "<c" && l.separator == " " && l.tag_end == ">" && l.empty_end == "/>" &&
               l.open_v == "<v>" && l.close_v == "</v>" && l.close_c == "</c>";
    cw.room = l.open_c.size() + 4 * l.separator.size() + l.tag_end.size() + l.empty_end.size() + l.open_v.size() +
              l.close_v.size() + l.close_c.size() + 96;
    // (An output buffer that has failed or is too small for a cell is
    // written through the stream.)
    cw.out = w.failed() ? nullptr : dynamic_cast<nimb::c_output_buffer*>(w.stream().rdbuf());
    if (cw.out && cw.out->capacity() < cw.room + 64) cw.out = nullptr;
}

char* put(char* p, const std::string& s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

template <std::size_t N>
char* put(char* p, const char (&s)[N])
{
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

// The digits of a row's number, for the references of its cells.
struct row_digits {
    char text[8];
    std::size_t size = 0;
};

// The reference of a cell on the row (as formatCellRefA1 writes it); null
// for a column past the sheet.
char* put_reference(char* p, std::uint32_t col, const row_digits& row)
{
    if (col < 26) {
        *p++ = static_cast<char>('A' + col);
    } else if (col < 26 + 26 * 26) {
        col -= 26;
        *p++ = static_cast<char>('A' + col / 26);
        *p++ = static_cast<char>('A' + col % 26);
    } else if (col < static_cast<std::uint32_t>(celvo::kMaxColsLarge)) {
        col -= 26 + 26 * 26;
        *p++ = static_cast<char>('A' + col / (26 * 26));
        *p++ = static_cast<char>('A' + col / 26 % 26);
        *p++ = static_cast<char>('A' + col % 26);
    } else {
        return nullptr;
    }
    std::memcpy(p, row.text, sizeof row.text);
    return p + row.size;
}

// A cell of the packed kind with nothing beyond it (no formula, no kept
// content, no cm or vm), whose value is no text: as write_packed_cell
// writes it. Plain: the strings of the layout are those of cell_writer's
// plain layout.
template <bool Plain>
nimb::enimb_error write_direct_cell(nimb::c_xml_writer& w, const c_CT_Cell& cell, const row_digits& row,
                                    cell_writer& cw)
{
    const cell_layout& l = cw.layout;
    auto separator = [&](char* p) { return Plain ? put(p, " ") : put(p, l.separator); };
    std::size_t value_size = 0;
    if (cell.kind() == value_kind::number) {
        cw.value.clear();
        cell.append_value_text(cw.value);
        value_size = cw.value.size();
    }
    char* p = cw.out->reserve(cw.room + value_size);
    p = Plain ? put(p, "<c r=\"") : put(put(p, l.open_c), " r=\"");
    p = put_reference(p, cell.column(), row);
    if (!p)
        return static_cast<nimb::enimb_error>(
            w.handle_error(nimb::e_undefined, "CT_Cell", sml_sheet2::source_label, 30));
    *p++ = '"';
    if (cell.has_s()) {
        p = put(separator(p), "s=\"");
        p = std::to_chars(p, p + 10, cell.s()).ptr;
        *p++ = '"';
    }
    switch (cell.type()) {
    case cell_type_absent: break;
    case cell_type_s: p = put(separator(p), "t=\"s\""); break;
    default: {
        p = put(separator(p), "t=\"");
        const char* t = cell.get_t();
        const std::size_t tn = std::strlen(t);
        std::memcpy(p, t, tn);
        p += tn;
        *p++ = '"';
    }
    }
    if (cell.ph_form()) p = put(separator(p), ph_attribute(cell));
    if (cell.kind() == value_kind::none) {
        cw.out->commit(Plain ? put(p, "/>") : put(p, l.empty_end));
        return nimb::e_no_error;
    }
    p = Plain ? put(p, "><v>") : put(put(p, l.tag_end), l.open_v);
    if (cell.kind() == value_kind::index) p = std::to_chars(p, p + 10, cell.index()).ptr;
    else p = put(p, cw.value);
    cw.out->commit(Plain ? put(p, "</v></c>") : put(put(p, l.close_v), l.close_c));
    return nimb::e_no_error;
}

// How many cells from `it` on are written as the block of markup
// compatibility they were read from: 0 unless the cell is the first of a
// block, the block's other cells follow it in their order, and each still
// writes as it was read (with its value: a block that holds a formula's
// result left out is written as its cells).
std::size_t cells_as_block(const c_CT_Cell& cell, c_cell_list::iterator it, c_cell_list::iterator end,
                           std::uint32_t row, result_cells* results)
{
    const nimb::c_alternate_block* block = cell.has_extra() ? nimb::first_item_of_block(cell.kept()) : nullptr;
    if (!block) return 0;
    std::string markup;
    const std::size_t n = block->items.size();
    for (std::size_t j = 0; j < n; ++j, ++it) {
        if (it == end) return 0;
        const c_CT_Cell& c = *it;
        if ((results && results->drops(c)) || !cell_markup(c, row, markup) || !block->stands(c.kept(), j, markup))
            return 0;
    }
    return n;
}

// Whether the cells of a row are written without their places ("r"), as
// they were read (c_cell_list::read_unnamed): while the row's index is
// written as read, the index that did not read, and reading the cells again
// puts them where they stand.
bool cells_unnamed(const c_CT_Row& row)
{
    const c_cell_list& cells = row.cells;
    if (!cells.read_unnamed() || cells.empty() || !row.kept() || cells.first()->column() != 0 ||
        cells.last()->column() + 1 != cells.size())
        return false;
    return row.kept()->standing_for("r", std::to_string(row.r.value)) != nullptr;
}

nimb::enimb_error write_cells(nimb::c_xml_writer& w, const c_CT_Row& row, std::uint32_t index, cell_writer& cw)
{
    row_digits digits;
    digits.size = static_cast<std::size_t>(std::to_chars(digits.text, digits.text + sizeof digits.text, index + 1).ptr - digits.text);
    // (A row past the sheet is written otherwise, to fail there.)
    const bool direct = cw.out && index < static_cast<std::uint32_t>(celvo::kMaxRowsLarge);
    result_cells* results = cw.results && cw.results->dropping() ? cw.results : nullptr;
    if (results) results->enter_row(index);
    // The elements kept among the cells, each before the cell it stood
    // before.
    const nimb::c_kept* kept = row.kept();
    const bool members = has_member_elements(kept);
    const bool unnamed = cells_unnamed(row);
    std::size_t n = 0;
    for (auto it = row.cells.begin(), end = row.cells.end(); it != end; ++it, ++n) {
        const c_CT_Cell& cell = *it;
        if (members) nimb::write_kept_elements(w, kept, nimb::kept_member_position, n, false);
        nimb::enimb_error e;
        // The value of the cell is written unless it is a formula's result
        // left out; a value kept aside where the part may hold it.
        const bool result = !results || !results->drops(cell);
        const std::string* aside = result && cw.values_aside && cell.has_extra() ? cell.value_aside() : nullptr;
        if (!unnamed && result && direct && !cell.has_extra() && cell.kind() != value_kind::text) {
            e = cw.plain ? write_direct_cell<true>(w, cell, digits, cw) : write_direct_cell<false>(w, cell, digits, cw);
        } else if (const std::size_t block = cells_as_block(cell, it, end, index, results)) {
            // Cells read from a block of markup compatibility, as read: the
            // block, then the elements kept before its cells after the first.
            w.marshal_any_element(nimb::first_item_of_block(cell.kept())->info);
            for (std::size_t j = 1; j < block; ++j, ++it, ++n)
                if (members) nimb::write_kept_elements(w, kept, nimb::kept_member_position, n + 1, false);
            continue;
        } else if (unnamed || cell.inline_string() || cell.extension_list() || cell.kept() || cell.has_ph_text() ||
                   cell.value_kept()) {
            c_CT_Cell_Worker whole;
            if (!cell.to_worker(index, whole))
                return static_cast<nimb::enimb_error>(
                    w.handle_error(nimb::e_undefined, "CT_Cell", sml_sheet2::source_label, 33));
            if (unnamed) whole.r.present = false;
            if (!result) {
                whole.t.present = false;
                whole.v.reset();
                whole.is.reset();
            } else if (aside) {
                whole.get_v()->content.set(nimb::utf8_to_wstring(*aside));
            }
            e = nimb::marshal_object(w, whole, "c");
        } else {
            e = write_packed_cell(w, cell, index, cw.layout, cw.buf, cw.value, result, aside);
        }
        if (e) return e;
    }
    if (members) nimb::write_kept_elements(w, kept, nimb::kept_member_position, n, true);
    return nimb::e_no_error;
}

// Rows with nothing but their index and cells, written straight into the
// stream's buffer by write_sheet_rows when the writer lays the document out
// without indentation or line ends (as the engine writes its parts): such a
// row is written as its class writes it, without a pass through its
// descriptor.
struct row_writer {
    bool ready = false;
    std::string open_row;   // "<row r=\"" 
    std::string close_row;  // "</row>"
    cell_writer cells;
};

void set_up(nimb::c_xml_writer& w, row_writer& rw)
{
    if (!w.indent_string().empty() || !w.line_end_string().empty() || !w.attribute_line_end_string().empty() ||
        !w.attribute_indent_string().empty())
        return;
    // The names where a row stands: the frame of a row that declares nothing.
    nimb::c_writer_element_scope frame(w);
    bool resolved = true;
    const std::string row = child_name(w, "row", resolved);
    set_up(w, rw.cells);
    if (!resolved || !rw.cells.layout.resolved || !rw.cells.out) return;
    rw.open_row = "<" + row + " r=\"";
    rw.close_row = "</" + row + ">";
    // Each tag goes into the block in one piece (write_plain_row).
    rw.ready = rw.open_row.size() + 16 <= rw.cells.out->capacity() && rw.close_row.size() <= rw.cells.out->capacity();
}

bool plain_row(const c_CT_Row& row)
{
    return row.r.present && row.r.value != 0 && !row.kept() && !row.spans.present && !row.s.present &&
           !row.customFormat.has() && !row.ht.present && !row.hidden.has() && !row.customHeight.has() &&
           !row.outlineLevel.present && !row.collapsed.has() && !row.thickTop.has() && !row.thickBot.has() &&
           !row.ph.has() && !row.extLst.has();
}

nimb::enimb_error write_plain_row(nimb::c_xml_writer& w, const c_CT_Row& row, row_writer& rw)
{
    // The start tag of the rows' parent is closed before the first of them.
    w.open_child_content();
    nimb::c_output_buffer& out = *rw.cells.out;
    char* p = out.reserve(rw.open_row.size() + 16);
    p = put(p, rw.open_row);
    p = std::to_chars(p, p + 10, row.r.value).ptr;
    *p++ = '"';
    if (row.cells.empty()) {
        p = put(p, "/>");
        out.commit(p);
        return nimb::e_no_error;
    }
    *p++ = '>';
    out.commit(p);
    if (nimb::enimb_error e = write_cells(w, row, row.r.value - 1, rw.cells)) return e;
    p = out.reserve(rw.close_row.size());
    out.commit(put(p, rw.close_row));
    return nimb::e_no_error;
}

}  // namespace

bool read_unsigned(std::string_view t, std::uint32_t& v)
{
    if (t.empty() || t.size() > 10) return false;
    std::uint64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFFFFFFu) return false;
    v = static_cast<std::uint32_t>(n);
    return true;
}

namespace {

// The reading of a row's cells, wherever they stand among the row's
// children: before its other children (the common form), or after or
// between them, where the generic reader of the row's children hands them
// here (nimb::member_reader).
struct row_cells_reading {
    c_CT_Row& row;
    moved_cells* moved;
    std::vector<c_CT_Cell> cells;
    std::uint32_t next_column = 0;
    std::uint32_t named = no_row;
    std::string buf;
    // Whether every cell read named no place of its own ("r").
    bool unnamed = true;

    // Into the row, or aside for the row its reference names; false when
    // it went aside.
    bool place(c_CT_Cell&& cell)
    {
        if (named != no_row) unnamed = false;
        if (moved && moved->take(row, named, cell)) return false;
        cells.push_back(std::move(cell));
        return true;
    }

    // A cell through its whole form, on the reader given: false when it
    // does not read (`e` set), or has no place on the sheet (`e` then the
    // hook's answer, 0 to go on without it).
    bool read_cell(nimb::c_xml_reader& from, bool& placed, nimb::enimb_error& e)
    {
        c_CT_Cell_Worker w;
        placed = false;
        if ((e = nimb::unmarshal_object(from, w, from.current_name()))) return false;
        // (A shared formula's index that did not read is a text the
        // formulas that give it share: the sheet's rows number it once read.)
        if (const c_CT_CellFormula* f = w.f.peek(); moved && f && !f->si.present && f->kept() &&
                                                    f->kept()->carried_text("si"))
            moved->shared_index_texts = true;
        std::uint32_t col;
        if (!worker_column(from, w, next_column, col, named, e)) return false;
        c_CT_Cell cell(col);
        cell.from_worker(w);
        placed = place(std::move(cell));
        next_column = col + 1;
        return true;
    }

    // Reads the element on which the reader stands when it is a cell (with
    // the plain cells that follow it, straight from the bytes) or a block
    // of markup compatibility (the cells of its chosen branch, in its
    // place): true with the reader on its end; false for another element
    // (`error` clear) or where reading stops (`error` set).
    bool take(nimb::c_xml_reader& reader, nimb::enimb_error& error)
    {
        error = nimb::e_no_error;
        if (is_main(reader.name_record(), "c")) {
            // A cell whose start tag the reader has read: through its whole form.
            bool placed;
            if (!read_cell(reader, placed, error) && error) return false;
            // The plain cells that follow, straight from the bytes.
            scan_raw(reader, [&](scanner& s) {
                for (;;) {
                    scanner::mark m = s.here();
                    c_CT_Cell cell;
                    if (!s.space() || !scan_cell(s, next_column, cell, named, buf)) {
                        s.back(m);
                        return true;
                    }
                    place(std::move(cell));
                }
            });
            return true;
        }
        if (!nimb::is_alternate_content(reader)) return false;
        // The cells of the block's chosen branch, in its place.
        auto block = std::make_shared<nimb::c_alternate_block>();
        const std::size_t first = cells.size();
        bool as_read = true;
        const bool read = read_block(reader, "c", *block, error, [&](nimb::c_xml_reader& sub, nimb::enimb_error& e) {
            bool placed;
            if (!read_cell(sub, placed, e) && e) return false;
            if (!placed) as_read = false;
            return true;
        });
        if (!read) return false;
        if (cells.size() == first && as_read) {
            keep_block(row, *block, first);
        } else if (as_read) {
            // The block is written back as read while its cells are as
            // read (the row the part gives them, read before its cells).
            const std::uint32_t own = row.r.present && row.r.value > 0 ? row.r.value - 1
                                      : moved                          ? moved->previous
                                                                       : 0;
            block->items.resize(cells.size() - first);
            bool marked = true;
            for (std::size_t j = 0; j < block->items.size() && marked; ++j)
                marked = cell_markup(cells[first + j], own, block->items[j]);
            const std::shared_ptr<const nimb::c_alternate_block> shared = std::move(block);
            for (std::size_t j = 0; marked && j < shared->items.size(); ++j) cells[first + j].set_block(shared, j);
        }
        return true;
    }
};

}  // namespace

bool read_row_content(nimb::c_xml_reader& reader, c_CT_Row& row, nimb::enimb_error& error)
{
    row_cells_reading reading{row, moved_of(reader), {}, 0, no_row, {}};
    for (auto& c : row.cells) reading.cells.push_back(std::move(c));
    while (reader.is_element_token()) {
        if (reading.take(reader, error)) {
        } else if (error) {
            return false;
        } else if (nimb::class_takes(c_CT_Row::desc(), reader.name_record())) {
            break;
        } else {
            // An element the format does not define among the cells: kept
            // before the cell that follows it.
            if ((error = nimb::keep_element(reader, row, nimb::kept_member_position, reading.cells.size()))) return false;
        }
        if (!next_event(reader, error, 12)) return false;
    }
    // The row's other children, as its class reads them; the cells that
    // stand after or among them are read here too.
    auto cells = [](nimb::c_xml_reader& r, void* context, nimb::enimb_error& e) {
        return static_cast<row_cells_reading*>(context)->take(r, e) && next_event(r, e, 12);
    };
    if (!nimb::read_children_in_order(reader, row, error, 0, 0, cells, &reading)) return false;
    row.cells.assign_read(reading.cells);
    // (The cells of a row whose index did not read, which named no place of
    // their own, are written back so while the row is as read.)
    if (reading.unnamed && !row.r.present && row.kept() && row.kept()->carried_text("r"))
        row.cells.note_read_unnamed();
    return true;
}

nimb::enimb_error write_row_content(nimb::c_xml_writer& w, const c_CT_Row& row)
{
    if (row.cells.empty() && has_member_elements(row.kept())) {
        nimb::write_kept_elements(w, row.kept(), nimb::kept_member_position, 0, true);
    } else if (!row.cells.empty()) {
        if (!row.r.present || row.r.value == 0)
            return static_cast<nimb::enimb_error>(
                w.handle_error(nimb::e_required_attribute_missing, "CT_Row", sml_sheet2::source_label, 31));
        cell_writer cells;
        set_up(w, cells);
        // (A row written outside its sheet data has no results to leave
        // out, and writes the values its cells keep aside.)
        if (auto* writing = static_cast<rows_writing*>(w.hook_context())) {
            cells.results = &writing->results;
            cells.values_aside = writing->values_aside;
        }
        if (!cells.layout.resolved)
            return static_cast<nimb::enimb_error>(
                w.handle_error(nimb::e_undefined, "CT_Row", sml_sheet2::source_label, 32));
        w.open_child_content();
        if (nimb::enimb_error e = write_cells(w, row, row.r.value - 1, cells)) return e;
    }
    return nimb::write_children_in_order(w, row);
}

namespace {

// The shared formulas whose index did not read as a number (si="abc",
// si="", si="4294967296") are grouped by its text, as the applications
// group them: each text gets a number that no index of the sheet's shared
// formulas has, one for every formula that gives that text, and the text
// stands for the number (written back as read while the formula keeps it).
void number_shared_index_texts(c_row_list& rows)
{
    std::vector<std::uint32_t> used;
    std::vector<c_CT_CellFormula*> texts;
    rows.for_each_formula([&](c_CT_CellFormula& f) {
        if (!f.t.present || f.t.value != u"shared") return;
        if (f.si.present) used.push_back(f.si.value);
        else if (f.kept() && f.kept()->carried_text("si")) texts.push_back(&f);
    });
    std::sort(used.begin(), used.end());
    std::map<std::string, std::uint32_t> numbers;
    std::uint64_t next = 0;
    for (c_CT_CellFormula* f : texts) {
        nimb::c_kept& kept = f->kept_content();
        auto found = numbers.find(*kept.carried_text("si"));
        if (found == numbers.end()) {
            while (next <= 0xFFFFFFFFu && std::binary_search(used.begin(), used.end(), next)) ++next;
            if (next > 0xFFFFFFFFu) return;  // (no number is left: the formulas stay apart)
            found = numbers.emplace(*kept.carried_text("si"), static_cast<std::uint32_t>(next++)).first;
        }
        std::string text;
        kept.take_carried("si", text);
        f->si.set(found->second);
        kept.keep_standing("si", std::move(text), std::to_string(found->second));
    }
}

}  // namespace

bool read_sheet_rows(nimb::c_xml_reader& reader, c_CT_SheetData& data, nimb::enimb_error& error)
{
    std::string buf;
    std::vector<c_CT_Cell> cells;
    moved_cells moved;
    // The rows' hooks put aside the cells that belong to other rows.
    const hook_context_scope<nimb::c_xml_reader> scope(reader, &moved);
    bool kept;
    while (reader.is_element_token()) {
        const nimb::c_name_record& rec = reader.name_record();
        if (is_main(rec, "row")) {
            // A row whose start tag the reader has read: through its class.
            auto row = std::make_unique<c_CT_Row>();
            if ((error = nimb::unmarshal_object(reader, *row, reader.current_name()))) return false;
            if (!take_row(reader, std::move(row), moved.previous, data, error, kept)) return false;
            place_moved(moved, data, kept);
            // The plain rows that follow, straight from the bytes.
            const bool went_on = scan_raw(reader, [&](scanner& s) {
                for (;;) {
                    scanner::mark m = s.here();
                    std::unique_ptr<c_CT_Row> plain;
                    if (!s.space() || !(plain = scan_row(s, reader, buf, cells, moved))) {
                        s.back(m);
                        return true;
                    }
                    if (!take_row(reader, std::move(plain), moved.previous, data, error, kept)) return false;
                    place_moved(moved, data, kept);
                }
            });
            if (!went_on) return false;
        } else if (nimb::is_alternate_content(reader)) {
            // The rows of the block's chosen branch, in its place.
            if (!read_row_block(reader, data, moved, error)) return false;
        } else if (nimb::class_takes(c_CT_SheetData::desc(), rec)) {
            break;
        } else {
            // An element the format does not define among the rows: kept
            // before the row that follows it.
            if ((error = nimb::keep_element(reader, data, nimb::kept_member_position, data.rows.size()))) return false;
        }
        if (!next_event(reader, error, 21)) return false;
    }
    data.rows.normalise();
    if (moved.shared_index_texts) number_shared_index_texts(data.rows);
    return nimb::read_children_in_order(reader, data, error);
}

namespace {

// How many rows from `it` on are written as the block of markup
// compatibility they were read from, as cells_as_block tells it of cells.
// While results of formulas are left out, a block whose rows hold a
// formula's result, or on a sheet with blocks of array formulas, is written
// as its rows.
std::size_t rows_as_block(const c_CT_Row& row, c_row_list::iterator it, c_row_list::iterator end,
                          const result_cells& results)
{
    const nimb::c_alternate_block* block = nimb::first_item_of_block(row.kept());
    if (!block || (results.dropping() && results.has_blocks())) return 0;
    std::string markup;
    const std::size_t n = block->items.size();
    for (std::size_t j = 0; j < n; ++j, ++it) {
        if (it == end) return 0;
        const c_CT_Row& r = *it;
        if (results.dropping())
            for (const c_CT_Cell& c : r.cells)
                if (holds_formula_result(c)) return 0;
        if (!row_markup(r, markup) || !block->stands(r.kept(), j, markup)) return 0;
    }
    return n;
}

}  // namespace

nimb::enimb_error write_sheet_rows(nimb::c_xml_writer& w, const c_CT_SheetData& data)
{
    // What the engine says of the part (c_sheet_writing); the rows' hooks
    // are told which cells hold results left out, and whether values kept
    // aside are written.
    const auto* writing = static_cast<const c_sheet_writing*>(w.hook_context());
    rows_writing told;
    result_cells& results = told.results;
    if (writing && !writing->formula_results) results.find(data);
    if (writing) told.values_aside = writing->values_aside;
    const hook_context_scope<nimb::c_xml_writer> scope(w, &told);
    row_writer rows;
    set_up(w, rows);
    rows.cells.results = &results;
    rows.cells.values_aside = told.values_aside;
    // The elements kept among the rows, each before the row it stood
    // before.
    const nimb::c_kept* kept = data.kept();
    const bool members = has_member_elements(kept);
    std::size_t n = 0;
    for (auto it = data.rows.begin(), end = data.rows.end(); it != end; ++it, ++n) {
        const c_CT_Row& row = *it;
        if (members) nimb::write_kept_elements(w, kept, nimb::kept_member_position, n, false);
        if (const std::size_t block = rows_as_block(row, it, end, results)) {
            // Rows read from a block of markup compatibility, as read.
            w.marshal_any_element(nimb::first_item_of_block(row.kept())->info);
            for (std::size_t j = 1; j < block; ++j, ++it, ++n)
                if (members) nimb::write_kept_elements(w, kept, nimb::kept_member_position, n + 1, false);
            continue;
        }
        const nimb::enimb_error e =
            rows.ready && plain_row(row) ? write_plain_row(w, row, rows) : nimb::marshal_object(w, row, "row");
        if (e) return e;
    }
    if (members) nimb::write_kept_elements(w, kept, nimb::kept_member_position, n, true);
    return nimb::write_children_in_order(w, data);
}

}  // namespace sheet
