// The cell store of a worksheet part: packed cells kept in their rows, rows
// kept in the sheet data, both sorted and found by bisection.
//
// A cell (c_CT_Cell) is a 16-byte value: its column, type, style index and
// value are held in place; an ordinary number, a shared-string index, a
// boolean or a text of up to eight bytes needs nothing more. What few cells
// have (a formula, an inline string, a longer text, cm and vm, an extension
// list, attributes and elements of other namespaces, a value read from a
// block of markup compatibility) is held in one block that the cell owns. A cell does not know its row: the row that holds it
// does (c_CT_Row::r, 1-based).
//
// A row (sheet::c_CT_Row, generated from sml-sheet2) holds its cells in a
// c_cell_list; the sheet data (sheet::c_CT_SheetData, from sml-sheet3) holds
// its rows in a c_row_list. Both are sorted sequences of small chunks:
// finding is a bisection, appending at the end is constant time, and an
// insertion anywhere moves at most one chunk, so that rows and cells written
// in any order cost about what they cost written in order.
//
// Reading a part sorts and merges what came unsorted or twice; a row or cell
// without "r" takes the place after the one before it; a cell whose "r" names
// another row than the one that holds it goes to the row it names; an "r"
// that names no cell of the sheet fails the part.
//
// The sheet data also knows its formulas without a walk of its cells: the
// block of each cell that holds a formula is in a ring whose head the rows
// keep (c_row_list::for_each_formula). The rows read from a part and the
// copies of a sheet's rows join it by themselves; a formula given to a cell
// afterwards joins it through c_row_list::hold_formula. A formula leaves the
// ring by itself when its cell loses it (erase_formula), is cleared or goes.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/bulk.h"
#include "platform/ring.h"

namespace nimb {
struct c_kept;
struct c_alternate_block;
}

namespace sheet {

class c_CT_CellFormula;
class c_CT_Rst;
class c_ST_Xstring_space;
class c_CT_ExtensionList;
class c_CT_Row;
class c_CT_Cell_Worker;

// The "t" of a cell. An absent type reads as a number.
enum cell_type : unsigned {
    cell_type_absent = 0,
    cell_type_b = 1,
    cell_type_n = 2,
    cell_type_e = 3,
    cell_type_s = 4,
    cell_type_str = 5,
    cell_type_inline_str = 6,
    cell_type_d = 7,  // an ISO 8601 date, of a later edition of the format
};

// The type code of a "t" text (cell_type_absent for any other text), and the
// text of a code ("n" for an absent type).
unsigned cell_type_code(std::u16string_view text);
unsigned cell_type_code(std::string_view text);
const char* cell_type_text(unsigned code);

// How the value "v" of a cell is held.
enum class value_kind : unsigned {
    none = 0,    // no "v"
    number = 1,  // a double
    index = 2,   // an unsigned decimal: shared-string index, boolean, ...
    text = 3,    // any other text, kept as written
};

struct c_cell_extra;

class c_CT_Cell {
public:
    static constexpr std::uint32_t max_column = 16383;

    c_CT_Cell() noexcept { m_value.number = 0; }
    explicit c_CT_Cell(std::uint32_t column) noexcept : m_bits(column & col_mask) { m_value.number = 0; }
    c_CT_Cell(const c_CT_Cell& o);
    c_CT_Cell(c_CT_Cell&& o) noexcept : m_bits(o.m_bits), m_style(o.m_style), m_value(o.m_value)
    {
        o.m_bits &= ~has_extra_bit;
    }
    c_CT_Cell& operator=(const c_CT_Cell& o)
    {
        c_CT_Cell copy(o);
        swap(copy);
        return *this;
    }
    c_CT_Cell& operator=(c_CT_Cell&& o) noexcept
    {
        c_CT_Cell moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~c_CT_Cell();
    void swap(c_CT_Cell& o) noexcept
    {
        std::swap(m_bits, o.m_bits);
        std::swap(m_style, o.m_style);
        std::swap(m_value, o.m_value);
    }

    // The column, 0-based. It is the cell's key in its row: the row's store
    // sets it.
    std::uint32_t column() const noexcept { return m_bits & col_mask; }

    // "t": the code of cell_type; get_t gives "n" for an absent type.
    unsigned type() const noexcept { return (m_bits >> type_shift) & 7u; }
    const char* get_t() const noexcept { return cell_type_text(type()); }
    void set_type(unsigned code) noexcept { m_bits = (m_bits & ~type_mask) | ((code & 7u) << type_shift); }
    // Sets the code of the text (any other text leaves the type absent).
    int set_t(std::u16string_view text)
    {
        set_type(cell_type_code(text));
        return 0;
    }

    // "s": the index of the cell format.
    bool has_s() const noexcept { return (m_bits & s_present) != 0; }
    std::uint32_t s() const noexcept { return has_s() ? m_style : 0; }
    int set_s(std::uint32_t index) noexcept
    {
        m_style = index;
        m_bits |= s_present;
        return 0;
    }
    void unset_s() noexcept
    {
        m_style = 0;
        m_bits &= ~s_present;
    }
    // The number "s" names, in decimal, as the part gave it: one past the
    // 32 bits of an index is held as the largest index (it names no cell
    // format of any book), its number kept for the message that says so.
    std::string style_as_read() const;

    // "ph": show the phonetic text, a value the engine only carries. A
    // boolean's four forms are held in the cell's bits: the form read is
    // written back while the cell holds the value read, a value set to
    // another is written as 1 or 0. Any other text is kept as read with what
    // the cell keeps beyond its schema (kept()), as the whole form of the
    // cell keeps it, and the cell is then written through that form
    // (has_ph_text). There is no typed read: nothing decides on it.
    bool has_ph() const noexcept { return (m_bits & (ph_present | ph_word)) != 0; }
    bool has_ph_text() const noexcept { return (m_bits & (ph_present | ph_word)) == ph_word; }
    // The form of a "ph" held in the bits, as the cell writes it ("1", "0",
    // "true", "false"); null when the bits hold none.
    const char* ph_form() const noexcept
    {
        if ((m_bits & ph_present) == 0) return nullptr;
        const bool on = (m_bits & ph_value) != 0;
        if ((m_bits & ph_word) != 0) return on ? "true" : "false";
        return on ? "1" : "0";
    }
    void set_ph(bool on) noexcept
    {
        const bool same = (m_bits & ph_present) != 0 && ((m_bits & ph_value) != 0) == on;
        const std::uint32_t word = same ? (m_bits & ph_word) : 0u;
        m_bits = (m_bits & ~(ph_value | ph_word)) | ph_present | (on ? ph_value : 0u) | word;
    }
    void set_ph_as_read(bool on, bool word) noexcept
    {
        m_bits = (m_bits & ~(ph_value | ph_word)) | ph_present | (on ? ph_value : 0u) | (word ? ph_word : 0u);
    }
    void unset_ph() noexcept { m_bits &= ~(ph_present | ph_value | ph_word); }

    // "cm" and "vm": the cell and value metadata indexes.
    bool has_cm() const noexcept;
    std::uint32_t cm() const noexcept;
    void set_cm(std::uint32_t index);
    bool has_vm() const noexcept;
    std::uint32_t vm() const noexcept;
    void set_vm(std::uint32_t index);

    // "v". A value set here is written in its shortest form (numbers as the
    // fewest digits that read back to the same double); a value read from a
    // part is written back as it was read.
    value_kind kind() const noexcept { return static_cast<value_kind>((m_bits >> kind_shift) & 3u); }
    bool has_value() const noexcept { return kind() != value_kind::none; }
    double number() const noexcept;         // kind number, else 0
    std::uint32_t index() const noexcept;   // kind index, else 0
    // The text of "v" as written in the part (UTF-8), whatever the kind.
    std::string value_text() const;
    std::u16string value_wtext() const;
    // Appends the text of "v" to out without allocating for the packed kinds.
    void append_value_text(std::string& out) const;
    // The number "v" stands for: true when the kind is number or index, or
    // a text that is a whole decimal number.
    bool value_as_number(double& out) const noexcept;
    // The number "v" of a number cell stands for, as the applications read
    // it: a double of XML Schema (white space around it allowed) is that
    // double, any other text the number its longest decimal prefix gives
    // ("12abc" is 12; "abc", "inf" and "nan" are 0), no value 0. False
    // where that number is not finite (the schema's INF, +INF, -INF and NaN, a
    // number past the range of a double): the cell holds the error #NUM!.
    bool number_value(double& out) const noexcept;
    // Whether "v" is there and holds no text at all ("<v/>", "<v></v>").
    bool value_is_empty() const noexcept;
    // The shared-string index "v" names, read as the applications read it:
    // decimal digits, with white space around them and a sign before them
    // allowed ("01", " 1", "+1" name item 1). True with the index when the
    // value is such a number that names an item's place (0 to 2^32 - 1);
    // `number` tells whether the value is a whole number at all (one that
    // is negative or too large then names no item).
    bool string_index(std::uint32_t& index, bool& number) const;
    // Non-finite numbers cannot be written in a part: set_number refuses
    // them (false, nothing changed).
    bool set_number(double value) noexcept;
    void set_index(std::uint32_t value) noexcept;
    void set_text(std::string_view utf8);
    void set_text(std::u16string_view text);
    // A value as read from a part for a cell of this type: held packed when
    // writing it back gives the same text, else as text. `marked`: its
    // element said xml:space="preserve". A text with white space at an end
    // that its element did not mark so goes back unmarked while the cell
    // holds it (space_unmarked), as the book wrote it; a value set
    // otherwise gets the mark where it needs one.
    void set_value_as_read(std::string_view utf8, bool marked = false);
    bool space_unmarked() const noexcept { return (m_bits & unmarked_bit) != 0; }
    // The element of the value ("v") as the cell holds it: its text, and
    // what it kept as read (the block it was read from, the text as the
    // book spelled it, its white space unmarked), so that the value is
    // written back as read while it is (the whole form of the cell, a
    // formula's result).
    void value_element(c_ST_Xstring_space& v) const;
    // Takes "v" away; everything else of the cell stays.
    void clear_value() noexcept;
    // The cell reads as one without a value, while the text of its value
    // is kept as read (a shared-string index of a book that holds no
    // shared strings): the writer writes it back where the part may hold
    // it (c_sheet_writing). Any value the cell is given later, or its
    // clearing, takes the text away.
    void set_value_aside();
    // The text of the value kept aside, or null.
    const std::string* value_aside() const noexcept;

    // "f": null when the cell has no formula; get_f creates an empty one
    // (which the rows holding the cell learn of through hold_formula).
    const c_CT_CellFormula* formula() const noexcept;
    c_CT_CellFormula* get_f();
    void erase_formula() noexcept;

    // "is": null when the cell has no inline string; get_is creates one.
    const c_CT_Rst* inline_string() const noexcept;
    c_CT_Rst* get_is();

    // The cell's extension list (kept from the part; written back).
    const c_CT_ExtensionList* extension_list() const noexcept;
    // Attributes, namespace declarations and elements of other namespaces
    // kept from the part.
    const nimb::c_kept* kept() const noexcept;
    // What the element of the value ("v") kept, when it was read from a
    // block of markup compatibility inside the cell (the block among it), so
    // that the value is written back as the block while it is as read; else
    // null. The cell is then written through its whole form.
    const nimb::c_kept* value_kept() const noexcept;
    // The same two, to change what they keep (the markup of a block that a
    // deleted sheet's references leave).
    nimb::c_kept* kept_to_change() noexcept;
    nimb::c_kept* value_kept_to_change() noexcept;
    // Marks the cell as item `item` of the block of markup compatibility it
    // was read from (its kept content then holds the block), so that the
    // block is written back as read while its cells are as read.
    void set_block(std::shared_ptr<const nimb::c_alternate_block> block, std::size_t item);

    // Everything but the column back to a new cell's.
    void reset() noexcept;

    // Whether the cell holds anything beyond its packed form (it is then
    // written through its whole form, c_CT_Cell_Worker).
    bool has_extra() const noexcept { return (m_bits & has_extra_bit) != 0; }

    // The whole form of the cell at (row, column) and back. to_worker gives
    // false when the cell is not on the sheet. from_worker takes what the
    // worker holds (it is left empty); the column and row are the caller's.
    bool to_worker(std::uint32_t row, c_CT_Cell_Worker& worker) const;
    void from_worker(c_CT_Cell_Worker& worker);

private:
    friend class c_cell_list;
    friend class c_row_list;
    void set_column(std::uint32_t column) noexcept { m_bits = (m_bits & ~col_mask) | (column & col_mask); }
    c_cell_extra& extra();
    c_cell_extra* extra_if() const noexcept { return has_extra() ? m_value.extra : nullptr; }
    // (A value stored takes away the mark of the white space of the value
    // read, set_value_as_read.)
    void set_kind(value_kind k) noexcept
    {
        m_bits = (m_bits & ~(kind_mask | unmarked_bit)) | (static_cast<std::uint32_t>(k) << kind_shift);
    }
    unsigned number_form() const noexcept { return (m_bits >> form_shift) & 3u; }
    void set_number_form(unsigned form) noexcept { m_bits = (m_bits & ~form_mask) | ((form & 3u) << form_shift); }
    unsigned short_length() const noexcept { return (m_bits >> short_shift) & 15u; }
    // The text "v" holds, where its kind is text.
    std::string_view stored_text() const noexcept;
    void store_number(double v, unsigned form) noexcept;
    void store_index(std::uint32_t v) noexcept;
    void store_text(std::string_view utf8);

    static constexpr std::uint32_t col_mask = 0x3FFFu;  // bits 0-13
    static constexpr unsigned type_shift = 14;          // bits 14-16
    static constexpr std::uint32_t type_mask = 7u << type_shift;
    static constexpr std::uint32_t s_present = 1u << 17;
    static constexpr std::uint32_t ph_present = 1u << 18;
    static constexpr std::uint32_t ph_value = 1u << 19;
    static constexpr unsigned kind_shift = 20;  // bits 20-21
    static constexpr std::uint32_t kind_mask = 3u << kind_shift;
    static constexpr std::uint32_t has_extra_bit = 1u << 22;
    static constexpr unsigned form_shift = 23;  // bits 23-24: how a number is written
    static constexpr std::uint32_t form_mask = 3u << form_shift;
    static constexpr unsigned short_shift = 25;  // bits 25-28: length of a text held in place
    static constexpr std::uint32_t short_mask = 15u << short_shift;
    // "ph" read as a word; without ph_present, a "ph" of another text (kept
    // with the cell's kept content).
    static constexpr std::uint32_t ph_word = 1u << 29;
    // A value kept aside (set_value_aside): its text is the block's, and
    // the cell holds no value.
    static constexpr std::uint32_t value_aside_bit = 1u << 30;
    // The text value read with white space at an end, its element not
    // marked xml:space="preserve" (set_value_as_read); any value stored
    // after takes it away.
    static constexpr std::uint32_t unmarked_bit = 1u << 31;

    std::uint32_t m_bits = 0;
    std::uint32_t m_style = 0;
    union payload {
        double number;
        std::uint32_t index;
        char text[8];
        c_cell_extra* extra;  // when has_extra: the value is held there
    } m_value;
};

static_assert(sizeof(c_CT_Cell) == 16, "a packed cell is 16 bytes");

// A sorted sequence of items in chunks, found by a key. Key is a functor
// giving an item's key (std::uint32_t); items are unique by key. Chunks (of
// at most ChunkSize items, no more than the pool's largest block) come from
// the pool of small blocks: a sheet's many rows take their memory from
// slabs mapped at once, not a fault at a time.
template <class T, class Key, std::size_t ChunkSize>
class c_chunked_sequence {
public:
    using chunk = std::vector<T, celvo::PoolAllocator<T>>;
    using chunk_list = std::vector<chunk, celvo::PoolAllocator<chunk>>;
    static_assert(ChunkSize * sizeof(T) <= celvo::kPoolMax, "a full chunk is a block of the pool");

    class iterator {
    public:
        iterator() = default;
        iterator(chunk_list* chunks, std::size_t c, std::size_t i) : m_chunks(chunks), m_c(c), m_i(i) {}
        T& operator*() const { return (*m_chunks)[m_c][m_i]; }
        T* operator->() const { return &(*m_chunks)[m_c][m_i]; }
        iterator& operator++()
        {
            if (++m_i == (*m_chunks)[m_c].size()) {
                ++m_c;
                m_i = 0;
            }
            return *this;
        }
        bool operator==(const iterator& o) const { return m_c == o.m_c && m_i == o.m_i; }
        bool operator!=(const iterator& o) const { return !(*this == o); }

    private:
        chunk_list* m_chunks = nullptr;
        std::size_t m_c = 0;
        std::size_t m_i = 0;
    };

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    iterator begin() { return iterator(&m_chunks, 0, 0); }
    iterator end() { return iterator(&m_chunks, m_chunks.size(), 0); }
    iterator begin() const { return const_cast<c_chunked_sequence*>(this)->begin(); }
    iterator end() const { return const_cast<c_chunked_sequence*>(this)->end(); }

    // The first item whose key is not below `key`.
    iterator lower_bound(std::uint32_t key) const
    {
        auto* self = const_cast<c_chunked_sequence*>(this);
        std::size_t c = chunk_for(key);
        if (c == m_chunks.size()) return self->end();
        const chunk& ch = m_chunks[c];
        const std::size_t lo = position_in(ch, key);
        return iterator(&self->m_chunks, c, lo);
    }

    T* find(std::uint32_t key) const
    {
        // The item found last and the one after it first: reading or
        // writing item after item looks there.
        if (m_hint_chunk < m_chunks.size()) {
            const chunk& ch = m_chunks[m_hint_chunk];
            const std::size_t i = m_hint_item;
            if (i < ch.size()) {
                const std::uint32_t k = Key()(ch[i]);
                if (k == key) return const_cast<T*>(&ch[i]);
                if (k < key) {
                    if (i + 1 < ch.size()) {
                        if (Key()(ch[i + 1]) == key) {
                            m_hint_item = static_cast<std::uint32_t>(i + 1);
                            return const_cast<T*>(&ch[i + 1]);
                        }
                    } else if (m_hint_chunk + 1 < m_chunks.size()) {
                        const chunk& next = m_chunks[m_hint_chunk + 1];
                        if (Key()(next.front()) == key) {
                            ++m_hint_chunk;
                            m_hint_item = 0;
                            return const_cast<T*>(&next.front());
                        }
                    }
                }
            }
        }
        if (m_size == 0 || Key()(m_chunks.back().back()) < key) return nullptr;
        std::size_t c = chunk_for(key);
        const chunk& ch = m_chunks[c];
        const std::size_t lo = position_in(ch, key);
        if (lo == ch.size() || Key()(ch[lo]) != key) return nullptr;
        m_hint_chunk = static_cast<std::uint32_t>(c);
        m_hint_item = static_cast<std::uint32_t>(lo);
        return const_cast<T*>(&ch[lo]);
    }

    T* front() const { return m_size ? const_cast<T*>(&m_chunks.front().front()) : nullptr; }
    T* back() const { return m_size ? const_cast<T*>(&m_chunks.back().back()) : nullptr; }

    // Inserts an item whose key is not held yet; returns it where it stands.
    // What it needs is taken before anything moves: when memory runs out,
    // the sequence is as it was.
    T& insert(T&& item)
    {
        std::uint32_t key = Key()(item);
        if (m_chunks.empty() || Key()(m_chunks.back().back()) < key) return append(std::move(item));
        std::size_t c = chunk_for(key);
        const std::size_t lo = position_in(m_chunks[c], key);
        if (m_chunks[c].size() < ChunkSize) {
            chunk& ch = m_chunks[c];
            ch.insert(ch.begin() + static_cast<std::ptrdiff_t>(lo), std::move(item));
            ++m_size;
            return ch[lo];
        }
        // A full chunk splits in two halves, the item going into its half.
        room_for_chunk();
        chunk upper;
        upper.reserve(ChunkSize);
        chunk& ch = m_chunks[c];
        const std::size_t half = ChunkSize / 2;
        upper.assign(std::make_move_iterator(ch.begin() + static_cast<std::ptrdiff_t>(half)),
                     std::make_move_iterator(ch.end()));
        ch.erase(ch.begin() + static_cast<std::ptrdiff_t>(half), ch.end());
        chunk& into = lo <= half ? ch : upper;
        const std::size_t at = lo <= half ? lo : lo - half;
        into.insert(into.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(upper));
        ++m_size;
        return lo <= half ? m_chunks[c][at] : m_chunks[c + 1][at];
    }

    // Appends an item whose key is above every key held. The first chunk
    // is made with room for `first_room` items (at least 4, at most a
    // chunk), later ones with room for a whole chunk.
    T& append(T&& item, std::size_t first_room = 4)
    {
        if (m_chunks.empty() || m_chunks.back().size() >= ChunkSize) {
            // The new chunk is whole before the list takes it.
            room_for_chunk();
            chunk fresh;
            fresh.reserve(m_chunks.empty() ? std::min(std::max<std::size_t>(first_room, 4), ChunkSize) : ChunkSize);
            m_chunks.push_back(std::move(fresh));
        }
        m_chunks.back().push_back(std::move(item));
        ++m_size;
        return m_chunks.back().back();
    }

    bool erase(std::uint32_t key)
    {
        std::size_t c = chunk_for(key);
        if (c == m_chunks.size()) return false;
        chunk& ch = m_chunks[c];
        for (std::size_t lo = 0, hi = ch.size(); lo < hi;) {
            std::size_t mid = (lo + hi) / 2;
            std::uint32_t k = Key()(ch[mid]);
            if (k == key) {
                ch.erase(ch.begin() + static_cast<std::ptrdiff_t>(mid));
                --m_size;
                if (ch.empty()) m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(c));
                return true;
            }
            if (k < key) lo = mid + 1;
            else hi = mid;
        }
        return false;
    }

    // Erases the items whose keys are in [first, last]; returns how many.
    std::size_t erase_range(std::uint32_t first, std::uint32_t last)
    {
        std::size_t n = 0;
        if (first > last) return 0;
        for (std::size_t c = chunk_for(first); c < m_chunks.size();) {
            chunk& ch = m_chunks[c];
            std::size_t i = 0;
            while (i < ch.size() && Key()(ch[i]) < first) ++i;
            std::size_t j = i;
            while (j < ch.size() && Key()(ch[j]) <= last) ++j;
            ch.erase(ch.begin() + static_cast<std::ptrdiff_t>(i), ch.begin() + static_cast<std::ptrdiff_t>(j));
            n += j - i;
            bool more = ch.empty() || Key()(ch.back()) <= last;
            if (ch.empty()) m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(c));
            else ++c;
            if (!more) break;
        }
        m_size -= n;
        return n;
    }

    void clear() noexcept
    {
        m_chunks.clear();
        m_size = 0;
    }

    // The items in order, for a whole pass that reorders them.
    std::vector<T> take_all()
    {
        std::vector<T> all;
        all.reserve(m_size);
        for (chunk& ch : m_chunks)
            for (T& item : ch) all.push_back(std::move(item));
        clear();
        return all;
    }
    // Puts back items sorted by unique keys (as take_all gave them).
    void assign_sorted(std::vector<T>&& items)
    {
        assign_items(items);
        items = std::vector<T>();
    }

    // Takes items sorted by unique keys into chunks of exactly their size;
    // `items` is left empty (with its room, for reuse).
    // Every chunk is made before an item moves: when memory runs out, the
    // sequence and the items are as they were.
    void assign_items(std::vector<T>& items)
    {
        assert(std::adjacent_find(items.begin(), items.end(), [](const T& a, const T& b) {
                   return !(Key()(a) < Key()(b));
               }) == items.end());
        chunk_list fresh;
        fresh.reserve((items.size() + ChunkSize - 1) / ChunkSize);
        for (std::size_t i = 0; i < items.size(); i += ChunkSize) {
            chunk ch;
            ch.reserve(std::min(ChunkSize, items.size() - i));
            fresh.push_back(std::move(ch));
        }
        for (std::size_t i = 0; i < items.size(); ++i) fresh[i / ChunkSize].push_back(std::move(items[i]));
        m_chunks.swap(fresh);
        m_size = items.size();
        m_hint_chunk = 0;
        m_hint_item = 0;
        items.clear();
    }

    // Gives back the room that appending kept in reserve.
    void shrink()
    {
        for (chunk& ch : m_chunks) ch.shrink_to_fit();
        m_chunks.shrink_to_fit();
    }

    const chunk_list& chunks() const noexcept { return m_chunks; }

private:
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                  "items move between chunks without a way to fail");

    // Room in the list for one chunk more, grown geometrically.
    void room_for_chunk()
    {
        if (m_chunks.size() == m_chunks.capacity()) m_chunks.reserve(std::max<std::size_t>(4, m_chunks.size() * 2));
    }

    // The first item of a chunk whose key is not below `key`.
    static std::size_t position_in(const chunk& ch, std::uint32_t key)
    {
        std::size_t lo = 0, hi = ch.size();
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (Key()(ch[mid]) < key) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // The chunk that holds `key` or where it would go: the first whose last
    // key is not below it (the last chunk for a key above all).
    std::size_t chunk_for(std::uint32_t key) const
    {
        std::size_t lo = 0, hi = m_chunks.size();
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (Key()(m_chunks[mid].back()) < key) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    chunk_list m_chunks;
    std::size_t m_size = 0;
    // Where find found its last item: only a hint, checked before it is
    // trusted, so that no change of the sequence has to keep it right.
    mutable std::uint32_t m_hint_chunk = 0;
    mutable std::uint32_t m_hint_item = 0;
};

struct c_cell_key {
    std::uint32_t operator()(const c_CT_Cell& c) const noexcept { return c.column(); }
};

// The cells of a row, sorted by column.
class c_cell_list {
public:
    using sequence = c_chunked_sequence<c_CT_Cell, c_cell_key, 256>;
    using iterator = sequence::iterator;

    std::size_t size() const noexcept { return m_cells.size(); }
    bool empty() const noexcept { return m_cells.empty(); }
    iterator begin() const { return m_cells.begin(); }
    iterator end() const { return m_cells.end(); }
    // The first cell at or after a column.
    iterator lower_bound(std::uint32_t column) const { return m_cells.lower_bound(column); }
    c_CT_Cell* find(std::uint32_t column) const { return m_cells.find(column); }
    c_CT_Cell* first() const { return m_cells.front(); }
    c_CT_Cell* last() const { return m_cells.back(); }

    // The cell of a column, a new empty one when there is none (null for a
    // column beyond the sheet). Pointers to the row's cells stay valid until
    // a cell is added to or erased from the row.
    c_CT_Cell* find_or_create(std::uint32_t column, bool* created = nullptr);
    // How many cells the row is expected to get: its first cell makes room
    // for them (up to a chunk), so that a row filled cell by cell takes its
    // memory once. Only a hint: the row holds any number of cells.
    void expect(std::size_t cells) noexcept
    {
        m_expected = static_cast<std::uint16_t>(std::min<std::size_t>(cells, 0xFFFF));
    }
    bool erase(std::uint32_t column) { return m_cells.erase(column); }
    // Erases the cells of columns first to last; returns how many.
    std::size_t erase_range(std::uint32_t first, std::uint32_t last) { return m_cells.erase_range(first, last); }
    void clear() noexcept
    {
        m_cells.clear();
        m_read_unnamed = false;
    }
    // Moves the cells at or right of column `first` by `delta` columns. False,
    // and nothing moved, when a cell would leave the sheet or come onto a
    // cell left of `first`.
    bool shift(std::uint32_t first, std::int64_t delta);

    // For the reader: cells in document order, then put in order.
    void append_unsorted(c_CT_Cell&& cell);
    // Sorts by column; of two cells of one column the later one stays.
    void normalise();
    // The row's cells become those read, in document order (sorted as
    // normalise sorts); `cells` is left empty for reuse.
    void assign_read(std::vector<c_CT_Cell>& cells);

    const sequence& cells() const noexcept { return m_cells; }

    // Whether the cells were read without a place of their own ("r") in a
    // row whose index did not read: they are written so while the row keeps
    // its index as read and they stand in the columns that reading them
    // again gives (the first ones of the row, one after the other).
    bool read_unnamed() const noexcept { return m_read_unnamed; }
    void note_read_unnamed() noexcept { m_read_unnamed = true; }

private:
    sequence m_cells;
    bool m_unsorted = false;
    bool m_read_unnamed = false;
    std::uint16_t m_expected = 0;
};

struct c_row_key {
    std::uint32_t operator()(const std::unique_ptr<c_CT_Row>& r) const noexcept;
};

// The rows of a sheet, sorted by index. Row indexes here are 0-based (the
// row's "r" less one).
class c_row_list {
public:
    using sequence = c_chunked_sequence<std::unique_ptr<c_CT_Row>, c_row_key, 512>;

    class iterator {
    public:
        iterator() = default;
        explicit iterator(sequence::iterator it) : m_it(it) {}
        c_CT_Row& operator*() const { return **m_it; }
        c_CT_Row* operator->() const { return m_it->get(); }
        iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const iterator& o) const { return m_it == o.m_it; }
        bool operator!=(const iterator& o) const { return m_it != o.m_it; }

    private:
        sequence::iterator m_it;
    };

    c_row_list() = default;
    c_row_list(const c_row_list& o);
    c_row_list(c_row_list&&) noexcept = default;
    c_row_list& operator=(const c_row_list& o);
    c_row_list& operator=(c_row_list&&) noexcept = default;
    ~c_row_list();

    std::size_t size() const noexcept { return m_rows.size(); }
    bool empty() const noexcept { return m_rows.empty(); }
    iterator begin() const { return iterator(m_rows.begin()); }
    iterator end() const { return iterator(m_rows.end()); }
    // The first row at or below a row index.
    iterator lower_bound(std::uint32_t row) const { return iterator(m_rows.lower_bound(row)); }
    c_CT_Row* find(std::uint32_t row) const;
    c_CT_Row* first() const;
    c_CT_Row* last() const;

    // The row of an index, a new one (with its "r" set) when there is none;
    // null for an index beyond the sheet. Rows stay where they are in memory
    // until erased.
    c_CT_Row* find_or_create(std::uint32_t row, bool* created = nullptr);
    bool erase(std::uint32_t row) { return m_rows.erase(row); }
    // Erases rows first to last; returns how many.
    std::size_t erase_range(std::uint32_t first, std::uint32_t last) { return m_rows.erase_range(first, last); }
    void clear() noexcept { m_rows.clear(); }
    // Moves the rows at or below index `first` by `delta` rows (their "r"
    // changes). False, and nothing moved, when a row would leave the sheet
    // or come onto a row above `first`.
    bool shift(std::uint32_t first, std::int64_t delta);

    // The formulas of the rows' cells, each once, in no particular order.
    // `fn` is called with each cell formula; it must not add or remove
    // formulas.
    template <class Fn>
    void for_each_formula(Fn&& fn) const
    {
        for (const celvo::RingLink* link = m_formulas.next(); link != &m_formulas; link = link->next())
            if (c_CT_CellFormula* f = formula_of(link)) fn(*f);
    }
    // Whether a cell of the rows may hold a formula (false: none does).
    bool holds_formulas() const noexcept { return !m_formulas.alone(); }
    // A cell of these rows that was given a formula joins their formulas
    // (a cell that holds none, or whose formula is known, changes nothing),
    // and the rows note the markup it keeps as read (may_keep_markup).
    void hold_formula(c_CT_Cell& cell) noexcept;
    // Whether a row or a cell of these rows may keep markup as read: a
    // block of markup compatibility that it stands in or that stands among
    // its children, or an element the format does not define there (false:
    // none does), so that what looks for such markup looks only at the rows
    // that may keep it. The rows and cells read or copied into the rows, and
    // the cells given a formula, note theirs; the reader of a block of rows,
    // which marks its rows once they are read, notes it (note_kept_markup).
    bool may_keep_markup() const noexcept { return m_kept_markup; }
    void note_kept_markup() noexcept { m_kept_markup = true; }

    // For the reader: rows in document order (each with its "r"), then put
    // in order. The formulas of their cells join the rows' formulas.
    void append_unsorted(std::unique_ptr<c_CT_Row> row);
    // Sorts by index; two rows of one index become one, the later one's
    // attributes and cells over the earlier one's.
    void normalise();

    const sequence& rows() const noexcept { return m_rows; }

private:
    static c_CT_CellFormula* formula_of(const celvo::RingLink* link) noexcept;
    // The cells of a row join the rows' formulas.
    void hold_formulas(c_CT_Row& row) noexcept;

    sequence m_rows;
    bool m_unsorted = false;
    bool m_kept_markup = false;
    // The head of the ring of the cell blocks that hold formulas.
    celvo::RingLink m_formulas;
};

// The largest row index (0-based) and column of a sheet.
constexpr std::uint32_t max_row_index = 1048575;

}  // namespace sheet
