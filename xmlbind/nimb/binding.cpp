#include "nimb/binding.h"

#include <cstdint>
#include <set>
#include <sstream>
#include <string_view>

namespace nimb {

c_binding::~c_binding() = default;

const c_class_desc& c_any_element::desc()
{
    static const c_class_desc d{"any", "", nullptr, content_kind::empty, nullptr, 0, nullptr, 0,
                                nullptr, nullptr, create_object<c_any_element>, cls_may_be_empty, nullptr};
    return d;
}

const c_class_desc& c_empty_element::desc()
{
    static const c_class_desc d{"empty", "", nullptr, content_kind::empty, nullptr, 0, nullptr, 0,
                                nullptr, nullptr, create_object<c_empty_element>, cls_may_be_empty, nullptr};
    return d;
}

namespace {

// Namespaces whose attributes and elements a binding file does not describe
// but keeps: every namespace except no namespace, the XML namespace, the XML
// Schema instance namespace and the file's own.
bool is_foreign(const c_class_desc& d, unsigned ns)
{
    if (ns == ns_none || ns == ns_xml || ns == ns_xsi || ns == ns_undeclared) return false;
    if (d.namespaces)
        for (const c_ns_entry* row = d.namespaces; row->uri; ++row)
            if (row->id == ns) return false;
    return true;
}

// The fewest items of a position that a document must hold. A list that
// the schema asks one item of at least may hold none (cellXfs, indexedColors,
// cols with no item): the applications read it as a list without items, and
// what an index later names in it is judged as in any other list. What the
// engine only carries (an extension's content, a gradient stop's colour, a
// wildcard's element) asks for nothing: the element is carried as read,
// whatever its schema asks of its children (design.md 34, 38). (Where the
// engine acts on what it holds, a list of two items or more at least, and
// every single child the schema requires, must be there as the schema says.)
// Inside an element the engine only carries (`carrying`), no position asks
// for any.
unsigned least_items(const c_child_desc& c, bool carrying)
{
    if (c.carried || carrying) return 0;
    const bool list = c.kind == child_kind::list || c.kind == child_kind::choice_list ||
                      c.kind == child_kind::group_list || c.kind == child_kind::simple_list;
    return list && c.min == 1 ? 0 : c.min;
}

// Gives up the children that an object's constructor made at positions
// whose content the engine only carries (every position of an element the
// engine only carries, `carrying`), before the object is read: such a
// child stands where the document has it, and an element read without it
// is written back without it (a gradient stop without its colour is no
// stop with a colour made up), in either form of an empty element.
void release_carried_children(const c_class_desc& d, c_binding& object, bool carrying)
{
    for (unsigned i = 0; i < d.child_count; ++i) {
        const c_child_desc& c = d.children[i];
        if ((c.carried || carrying) && (c.kind == child_kind::single || c.kind == child_kind::group))
            static_cast<c_child_holder*>(c.member(&object))->reset();
    }
}

bool may_be_empty(const c_class_desc& d, bool carrying)
{
    if (d.flags & cls_may_be_empty) return true;
    for (unsigned i = 0; i < d.child_count; ++i)
        if (least_items(d.children[i], carrying) > 0) return false;
    return true;
}

bool name_is(const c_name_record& r, unsigned ns, const char* local) { return r.ns_id == ns && r.local == local; }

// Whether an object's text is one its class marks xml:space="preserve"
// where it has white space at an end (cls_preserve_space), and the object
// gives no xml:space of its own.
bool unmarked_space(const c_class_desc& d, c_binding& object)
{
    if (!(d.flags & cls_preserve_space)) return false;
    for (unsigned i = 0; i < d.attribute_count; ++i)
        if (d.attributes[i].ns == ns_xml) return !d.attributes[i].spec->is_set(d.attributes[i].member(&object));
    return false;
}

// The local part of a name as read (after its prefix).
std::string_view local_name(const std::string& qname)
{
    const std::string::size_type colon = qname.find(':');
    return colon == std::string::npos ? std::string_view(qname) : std::string_view(qname).substr(colon + 1);
}

// Whether the element named is a block of markup compatibility. A block is
// the content of its chosen branch wherever it stands: no position takes
// it as an element of its own, not even one that takes any element, so
// that it reaches the reader of blocks (sequence_reader::take_block).
bool is_block(const c_name_record& r) { return r.ns_id == ns_mc && r.local == "AlternateContent"; }

// The alternative of a choice position that the current element names, or
// the number of alternatives. The alternative that keeps any other element
// (a null name, always the last) takes the elements of foreign namespaces,
// or every element when it says so; never a block.
unsigned matching_alternative(const c_class_desc& d, const c_child_desc& c, const c_name_record& r)
{
    for (unsigned i = 0; i < c.choice_count; ++i) {
        const c_choice_alternative& a = c.choices[i];
        if (a.qname ? name_is(r, a.ns, a.local) : ((a.every || is_foreign(d, r.ns_id)) && !is_block(r))) return i;
    }
    return c.choice_count;
}

bool position_matches(const c_class_desc& d, const c_child_desc& c, const c_name_record& r);

enimb_error write_children(c_xml_writer& w, const c_class_desc& d, c_binding* self, const c_kept* kept);

// How an item of a position is written: as an element of its class under
// a name, as an element kept whole (of an alternative that keeps any
// element), or as the members of an element group, in place.
struct item_form {
    const char* qname = nullptr;
    bool group = false;
};

// The markup of an item of a list as a writer of its own writes it (that
// of an element kept whole as read), to tell whether it changed since it
// was read. `context` is the hook context of the writer that would write
// it (null as it is read), so that the hooks below it write what they
// would write there; `as_read`: the item was read just now (the items of
// the blocks it holds are as read). Items nest in blocks inside items as
// deep as the reader takes elements: the writer's buffer is not on the
// stack.
bool item_markup(const c_binding& item, item_form form, std::string& out, void* context = nullptr,
                 bool as_read = false)
{
    if (!form.qname && !form.group) {
        out = static_cast<const c_any_element&>(item).info.text;
        return true;
    }
    std::string written;
    enimb_error e;
    {
        const auto text = std::make_unique<c_string_output>(written);
        c_xml_writer w(*text, 1, nullptr, nullptr);
        w.set_hook_context(context);
        w.set_items_as_read(as_read);
        c_binding* self = const_cast<c_binding*>(&item);
        e = form.group ? write_children(w, item.descriptor(), self, item.kept()) : marshal_object(w, item, form.qname);
        text->flush();
        if (!e && w.failed()) e = e_undefined;
    }
    if (e) return false;
    out.swap(written);
    return true;
}

// How many items from the first one on a block of markup compatibility
// stands for that are written as the block: 0 unless the first is the
// first item of a block, the block's other items follow it in their order,
// and each still writes as it was read, by the writer `w` (`found` is then
// the block). `at(j)` gives item j and the form it is written in.
template <class At>
std::size_t block_items(c_xml_writer& w, std::size_t size, const c_alternate_block*& found, At at)
{
    item_form form;
    const c_binding* first = at(0, form);
    const c_kept* k = first ? first->kept() : nullptr;
    if (!k || !k->block || k->block_item != 0) return 0;
    const c_alternate_block& block = *k->block;
    const std::size_t n = block.items.size();
    if (n == 0 || n > size) return 0;
    std::string markup;
    for (std::size_t j = 0; j < n; ++j) {
        const c_binding* item = at(j, form);
        const c_kept* kj = item ? item->kept() : nullptr;
        if (!kj || kj->block.get() != &block || kj->block_item != j) return 0;
        if (w.items_as_read()) continue;
        if (!item_markup(*item, form, markup, w.hook_context()) || markup != block.items[j]) return 0;
    }
    found = &block;
    return n;
}

// Whether the current element can be read by a group: one of its positions
// names it.
bool group_matches(const c_class_desc& g, const c_name_record& r)
{
    for (unsigned i = 0; i < g.child_count; ++i)
        if (position_matches(g, g.children[i], r)) return true;
    return false;
}

bool position_matches(const c_class_desc& d, const c_child_desc& c, const c_name_record& r)
{
    switch (c.kind) {
    case child_kind::choice:
    case child_kind::choice_list: return matching_alternative(d, c, r) < c.choice_count;
    case child_kind::any:
    case child_kind::any_list: return (c.ns == ns_any_namespace || is_foreign(d, r.ns_id)) && !is_block(r);
    case child_kind::group:
    case child_kind::group_list: return c.group && group_matches(c.group(), r);
    default: return name_is(r, c.ns, c.local);
    }
}

// Whether a position names the element: by its own name, an alternative's
// or a name of its group, not only as an element it keeps whole (one of
// any name an alternative or a wildcard takes).
bool position_names(const c_class_desc& d, const c_child_desc& c, const c_name_record& r)
{
    switch (c.kind) {
    case child_kind::choice:
    case child_kind::choice_list: {
        const unsigned i = matching_alternative(d, c, r);
        return i < c.choice_count && c.choices[i].qname;
    }
    case child_kind::any:
    case child_kind::any_list: return false;
    case child_kind::group:
    case child_kind::group_list: {
        if (!c.group) return false;
        const c_class_desc& g = c.group();
        for (unsigned i = 0; i < g.child_count; ++i)
            if (position_names(g, g.children[i], r)) return true;
        return false;
    }
    default: return name_is(r, c.ns, c.local);
    }
}

// The items a position's member holds.
std::size_t held_items(const c_child_desc& c, c_binding& object)
{
    void* m = c.member(&object);
    switch (c.kind) {
    case child_kind::single:
    case child_kind::group: return static_cast<c_child_holder*>(m)->peek_object() ? 1 : 0;
    case child_kind::choice: return static_cast<c_choice*>(m)->none() ? 0 : 1;
    case child_kind::simple: return c.spec->is_set(m) ? 1 : 0;
    case child_kind::any: return static_cast<c_any_info*>(m)->present ? 1 : 0;
    case child_kind::list:
    case child_kind::group_list: return static_cast<c_child_list*>(m)->size();
    case child_kind::choice_list: return static_cast<std::vector<c_choice>*>(m)->size();
    case child_kind::simple_list: return c.spec->element_count(m);
    case child_kind::any_list: return static_cast<c_any_list*>(m)->size();
    }
    return 0;
}

// Whether a position takes one child only.
bool one_child(child_kind kind)
{
    return kind == child_kind::single || kind == child_kind::choice || kind == child_kind::group;
}

// Reads the element on which the reader stands into the object; `again`:
// the object holds what an element of its name read before it put there
// (read_again).
enimb_error read_object(c_xml_reader& reader, c_binding& object, const std::string& name, bool again);

// Reads the element on which the reader stands into an object that an
// earlier element of its name was read into (a single child given twice,
// one after the other or apart): the later element is read in place of the
// earlier as far as both say something (design.md 35; LibreOffice reads
// so, and openpyxl for the attributes, Gnumeric for the lists). Its
// attributes stand for the earlier's, which it may leave out; its lists
// take their items after the earlier's; a single child or value both give
// is read again by the same rule; what only the earlier gives stays. The
// declarations and the attributes of other namespaces of both start tags
// are kept, a name given again once (an attribute taking the later value,
// whatever prefix names its namespace).
enimb_error read_again(c_xml_reader& reader, c_binding& object)
{
    const c_class_desc& d = object.descriptor();
    for (unsigned i = 0; i < d.attribute_count; ++i) d.attributes[i].spec->clear(d.attributes[i].member(&object));
    const c_kept* before = object.kept();
    const std::size_t declarations = before ? before->declarations.size() : 0;
    const std::size_t attributes = before ? before->attributes.size() : 0;
    if (before) {
        // (The texts kept for the attributes of the earlier element.)
        c_kept& k = object.kept_content();
        k.carried.clear();
        k.spelled.erase(std::remove_if(k.spelled.begin(), k.spelled.end(),
                                       [](const auto& t) { return c_kept::attribute_key(t.first); }),
                        k.spelled.end());
        k.standing.clear();
    }
    if (enimb_error e = read_object(reader, object, reader.current_name(), true)) return e;
    if (declarations == 0 && attributes == 0) return e_no_error;
    c_kept& kept = object.kept_content();
    auto& decl = kept.declarations;
    for (std::size_t i = decl.size(); i-- > declarations;) {
        bool again = false;
        for (std::size_t j = 0; j < declarations && !again; ++j) again = decl[j].first == decl[i].first;
        if (again) decl.erase(decl.begin() + static_cast<std::ptrdiff_t>(i));
    }
    c_any_list& a = kept.attributes;
    for (std::size_t i = a.size(); i-- > attributes;)
        for (std::size_t j = 0; j < attributes; ++j)
            if (a[j].ns == a[i].ns && local_name(a[j].name) == local_name(a[i].name)) {
                a[j].text = a[i].text;
                a.erase(i);
                break;
            }
    return e_no_error;
}

// Reads the children of one object as they stand (design.md 35, 37): those
// of an element, or in place those of an element group (which has no
// element of its own and ends at the first element that none of its
// positions takes in order). Each element goes to the position that takes
// it: the first from the current one on, in the schema's order; or, where
// none there names it, a position before (an element out of its place: the
// columns after the sheet data, the cell formats before the fonts), or the
// single child already read (an element given twice), which is read again
// (read_again). Elements no position names stay where they stand, kept
// whole: those of another namespace or a later edition, and an element a
// position cannot take once more (a list past its most items, a second
// item of a choice, which holds one). The writer writes every member
// in the schema's order, so a copy holds the elements in their places. What
// the object must hold is checked once its children are read, wherever each
// stood.
class sequence_reader {
public:
    // `element` is where the reader's name stack holds the name of the
    // element whose children are read (for the reports). `again`: the
    // object holds what an earlier element of its name put there (its
    // children are read again, read_again); `more`: a group that the element
    // being read put that there (a group met again among its holder's
    // children), whose choices keep a second item where it stands.
    sequence_reader(c_xml_reader& reader, const c_class_desc& desc, c_binding& object, std::size_t element, bool group,
                    bool again = false, bool more = false)
        : m_reader(reader), m_desc(desc), m_object(object), m_element(element), m_group(group), m_again(again || more),
          m_more(more)
    {
        // (A group, read in place, is read whole by one reader; an element's
        // object is made ready where it is read, read_object.)
        if (group && !m_again) release_carried_children(desc, object, reader.carrying());
        enter(0);
    }

    // Reads until an element that no position takes (left current: in a
    // group, one that none of its positions takes in order), or the end of
    // the parent; false with `error` set when reading stops.
    bool run(enimb_error& error)
    {
        c_xml_reader& r = m_reader;
        while (r.token() == tok_name || r.token() == tok_unknown_name || r.token() >= tok_first_binding) {
            const unsigned q = position_taking(r.name_record());
            // In a group, an element none of its positions takes is left to
            // the element that holds the group.
            if (m_group && q == m_desc.child_count) break;
            if (!take_element(r, q, false, error)) return false;
            consumed = true;
        }
        return check_minimum(error);
    }

    bool consumed = false;  // an element was read

    // Reading goes on at a position where `items` items were read already.
    void start_at(unsigned position, std::size_t items)
    {
        m_p = position;
        m_start = position;
        m_count = items;
        m_bound = items;
        if (items > 0) m_read |= bit(position);
    }

    // The reader of the items of a hook's own member, which no position
    // lists (member_reader).
    void read_members(member_reader member, void* context)
    {
        m_member = member;
        m_context = context;
    }

private:
    // (A class holds 64 positions at the most: the generator sees to it.)
    static std::uint64_t bit(unsigned p) { return std::uint64_t(1) << p; }

    // Reads the element on which `r` stands as it is read where it stands
    // (`q` is the position that takes it, position_taking): `r` is the
    // class's reader, which then goes on to the next event, or (`branch`)
    // the reader of a block's chosen branch, whose walk goes on from the
    // element's end. One that a position takes is read into it, in its
    // place or out of it; any other is kept where it stands (a block of
    // markup compatibility, which a branch's walk never gives, as its
    // items), but for the items of a hook's own member.
    bool take_element(c_xml_reader& r, unsigned q, bool branch, enimb_error& error)
    {
        if (q < m_desc.child_count && (keeps_instead(q) || (q < m_p && (m_desc.flags & cls_keep_order))))
            q = m_desc.child_count;
        if (q == m_desc.child_count) {
            if (m_member && !branch) {
                if (m_member(r, m_context, error)) return true;
                if (error) return false;
            }
            // An element no position takes is kept where it stands: one of
            // another namespace, of a later edition, or one its position
            // cannot take again (a real file never fails for it).
            const bool block = !branch && is_alternate_content(r);
            c_kept& kept = m_object.kept_content();
            const std::size_t at = kept.elements.size();
            if ((error = keep_element(r, m_object, m_p, m_bound))) return false;
            // A block of markup compatibility stands where the content
            // of its chosen branch belongs, as its items.
            if (block && !take_block(at, error)) return false;
            return branch || next_event(m_p, error);
        }
        // (An element out of its place is read into its position, and the
        // reading goes on where it was.)
        if (out_of_place(q)) {
            if (!read_item(r, q, branch, error)) return false;
            note_out_of_place(q, 1);
            return true;
        }
        move_to(q);
        if (!read_item(r, m_p, branch, error)) return false;
        m_read |= bit(m_p);
        ++m_count;
        ++m_bound;
        return true;
    }

    // Reads the element on which `r` stands (the class's reader, or with
    // `branch` a block's) into position p: the class's reader then goes on
    // to the next event (after a group's members, the group's reader stands
    // there already); a block's stands on the element's end.
    bool read_item(c_xml_reader& r, unsigned p, bool branch, enimb_error& error)
    {
        const c_child_desc& c = m_desc.children[p];
        if (c.kind != child_kind::group && c.kind != child_kind::group_list)
            return read_element(r, c, p, error) && (branch || next_event(p, error));
        // The group's members are read in place: an element of a branch as
        // the group reads it, one of the class's reader with those that
        // follow it in the group's order.
        void* m = c.member(&m_object);
        const bool again = c.kind == child_kind::group && read_before(p);
        const bool more = c.kind == child_kind::group && ((m_read >> p) & 1);
        c_binding& group = c.kind == child_kind::group ? *static_cast<c_child_holder*>(m)->get_object(c.create)
                                                        : *static_cast<c_child_list*>(m)->append_object(c.create);
        r.program_line = static_cast<int>(200 + p);
        const std::size_t element = branch ? r.innermost_element_offset() : m_element;
        const c_carrying_scope place(r, c.carried);
        sequence_reader inner(r, c.group(), group, element, true, again, more);
        if (!branch) return read_group(inner, error);
        if (inner.read_one(error)) return true;
        if (!error) error = e_undefined;
        return false;
    }

    int offer(enimb_error code, const std::string& item, int line)
    {
        enimb_error c = m_reader.capture_error(code, item, m_desc.source, line);
        return m_reader.on_error(c, item, m_desc.source, line);
    }

    // The first position from the current one on that takes an element of
    // this name; a position that holds its most items already is passed.
    unsigned position_of(const c_name_record& rec) const
    {
        unsigned q = m_p;
        for (std::size_t have = m_count; q < m_desc.child_count; ++q, have = 0) {
            const c_child_desc& c = m_desc.children[q];
            if ((c.max == 0 || have < c.max) && position_matches(m_desc, c, rec)) break;
        }
        return q;
    }

    // The position that takes an element of this name where it stands: the
    // first from the current one on that names it; else a position before
    // that names it, or the current one whose single child is read (in a
    // group, none of them: its holder reads the group again for such an
    // element, and a group read again takes them); else the first from the
    // current one on that keeps it whole; one past the last position for
    // none.
    unsigned position_taking(const c_name_record& rec) const
    {
        const unsigned none = m_desc.child_count;
        const unsigned q = position_of(rec);
        if ((m_group && !m_again) || (q < none && position_names(m_desc, m_desc.children[q], rec))) return q;
        for (unsigned p = m_start; p <= m_p && p < none; ++p) {
            const c_child_desc& c = m_desc.children[p];
            if (!position_names(m_desc, c, rec)) continue;
            // (A list past its most items keeps the element where it stands.)
            const std::size_t have = p == m_p ? m_count : held_items(c, m_object);
            if (one_child(c.kind) || c.kind == child_kind::simple || c.max == 0 || have < c.max) return p;
        }
        return q;
    }

    // Whether position q takes its element out of its place: before the
    // current one, or the current one full.
    bool out_of_place(unsigned q) const
    {
        const c_child_desc& c = m_desc.children[q];
        return q < m_p || (q == m_p && c.max != 0 && m_count >= c.max);
    }

    // Whether position p holds a child that an element before read (one of
    // this element, or of the element of its name before it).
    bool read_before(unsigned p) const { return ((m_read >> p) & 1) || m_again; }

    // Whether position q holds an item this element gave that the element
    // cannot be read into, so that the element is kept where it stands: a
    // choice that holds one of its alternatives (a second object of an
    // anchor, a second fill, is no part of the first), an element kept
    // whole, or a text (a simple value, or a child whose class holds a
    // text: a second text of a string item would take the place of the
    // first, so the first is read and the copy holds the second where it
    // stood). (The item an element of its name before gave, the later's
    // takes the place of: read_element.)
    bool keeps_instead(unsigned q) const
    {
        const c_child_desc& c = m_desc.children[q];
        if (!(((m_read >> q) & 1) || (m_more && held_items(c, m_object) > 0))) return false;
        switch (c.kind) {
        case child_kind::choice:
        case child_kind::any:
        case child_kind::simple: return true;
        case child_kind::single: {
            const c_binding* child = static_cast<c_child_holder*>(c.member(&m_object))->peek_object();
            return child && child->descriptor().content == content_kind::simple;
        }
        default: return false;
        }
    }

    // Goes on to position q.
    void move_to(unsigned q)
    {
        if (q == m_p) return;
        note_count();
        enter(q);
    }

    // The reading stands at position q: what an element of its name read
    // before put in its list counts (the items the element adds go after
    // them).
    void enter(unsigned q)
    {
        m_p = q;
        m_count = m_again && q < m_desc.child_count ? held_items(m_desc.children[q], m_object) : 0;
        m_bound = m_count;
    }

    // Notes whether the current position holds its least number of items.
    void note_count()
    {
        if (m_p < m_desc.child_count && m_count >= least_items(m_desc.children[m_p], m_reader.carrying()))
            m_met |= bit(m_p);
    }

    // Notes `items` items read into position p out of its place.
    void note_out_of_place(unsigned p, std::size_t items)
    {
        m_read |= bit(p);
        const std::size_t least = least_items(m_desc.children[p], m_reader.carrying());
        if (least <= items || held_items(m_desc.children[p], m_object) >= least) m_met |= bit(p);
    }

    // Reports the mandatory positions that the element's children did not
    // fill, wherever each stood. What counts is what the document held, not
    // what the object held before (a required child that its constructor
    // creates is still missing); an element read again is not checked (the
    // one of its name before it was).
    bool check_minimum(enimb_error& error)
    {
        if (m_again) return true;
        note_count();
        for (unsigned p = m_start; p < m_desc.child_count; ++p)
            if (!((m_met >> p) & 1) && least_items(m_desc.children[p], m_reader.carrying()) > 0 && !missing(p, error))
                return false;
        return true;
    }

    // Reports that position p was read too few times; false when reading
    // stops there.
    bool missing(unsigned p, enimb_error& error)
    {
        const c_child_desc& c = m_desc.children[p];
        const char* item = c.qname && *c.qname ? c.qname : m_desc.type_name;
        if (c.kind == child_kind::group || c.kind == child_kind::group_list) item = c.group().type_name;
        const int line = static_cast<int>(300 + p);
        const enimb_error code = m_reader.capture_error(e_mandatory_element_missing, item, m_desc.source, line);
        // (The element that lacks it, for the message.)
        m_reader.name_value_element(m_reader.element_name_at(m_element));
        if (int answer = m_reader.on_error(code, item, m_desc.source, line)) {
            error = static_cast<enimb_error>(answer);
            return false;
        }
        return true;
    }

    // The kinds of position whose items a block stands for: the lists and
    // the single children of a class, chosen or not, and the element
    // groups, one or a list of them (each element of the block's branch is
    // then one group).
    static bool takes_block_items(child_kind kind)
    {
        return kind == child_kind::list || kind == child_kind::choice_list || kind == child_kind::single ||
               kind == child_kind::choice || kind == child_kind::group || kind == child_kind::group_list;
    }

    // How the chosen branch of a block is read: as the items of one
    // position, in the place of the block, which stands for them; as the
    // branch standing in the block's place, each of its elements where it
    // goes, the block giving way (its elements go to more than one
    // position, or to one out of its place, or one given twice; or it holds
    // a single child and more); or not at all, the block kept whole (its
    // first element is one its position cannot take again).
    enum class branch_reading { items, in_place, whole };

    branch_reading how_branch_reads(const c_any_info& info)
    {
        const unsigned none = m_desc.child_count;
        unsigned s = none;
        std::size_t elements = 0;
        c_block_reader walk(info, m_reader, m_desc.namespaces);
        enimb_error e = e_no_error;
        while (walk.next(e)) {
            ++elements;
            const c_name_record& rec = walk.reader().name_record();
            if (const unsigned q = position_taking(rec); q < none) {
                if (s == none) {
                    s = q;
                    if (keeps_instead(s)) return branch_reading::whole;
                    const c_child_desc& c = m_desc.children[s];
                    if (out_of_place(s) || (one_child(c.kind) && read_before(s))) return branch_reading::in_place;
                } else if (q != s || one_child(m_desc.children[s].kind)) {
                    return branch_reading::in_place;
                }
            }
            if (!walk.reader().skip_element()) break;
        }
        return s < none && one_child(m_desc.children[s].kind) && elements > 1 ? branch_reading::in_place
                                                                              : branch_reading::items;
    }

    // The block just kept whole at `at` among the kept elements: the
    // elements of its chosen branch (blocks nested in it taken the same way)
    // are read as the items of the position that takes the first of them,
    // as if they stood in the block's place, and are marked with the block;
    // the elements that position does not take are passed over (the block,
    // written back as read, keeps them). The block then stands for its
    // items only. A block whose chosen branch holds no item, or whose items
    // go to a position of another kind, stays kept whole where it stood (as
    // the item of a position that keeps any element whole); it counts as one
    // item of the position that its chosen branch names, or the first
    // element of any branch (so that a list whose only items stand in blocks
    // is complete whatever branch a reader takes). A branch whose elements
    // go to more than one position, or out of their place, is read as the
    // branch standing in its place (take_branch_in_place). False with
    // `error` set where an item does not read, as an item of the list that
    // does not read fails.
    bool take_block(std::size_t at, enimb_error& error)
    {
        const branch_reading how = how_branch_reads(m_object.kept_content().elements[at].info);
        if (how == branch_reading::in_place) return take_branch_in_place(at, error);
        c_kept& kept = m_object.kept_content();
        const c_any_info& info = kept.elements[at].info;
        unsigned s = m_desc.child_count;
        bool whole = how == branch_reading::whole;
        std::size_t elements = 0;  // of the chosen branch that position s takes
        auto block = std::make_shared<c_alternate_block>();
        std::vector<std::unique_ptr<c_binding>> made;
        std::vector<c_choice> chosen;
        {
            c_block_reader walk(info, m_reader, m_desc.namespaces);
            enimb_error e = e_no_error;
            while (walk.next(e)) {
                c_xml_reader& sub = walk.reader();
                const c_name_record& rec = sub.name_record();
                if (s == m_desc.child_count) {
                    s = position_of(rec);
                    if (s < m_desc.child_count && !takes_block_items(m_desc.children[s].kind)) whole = true;
                }
                bool read = false;
                if (s < m_desc.child_count && position_matches(m_desc, m_desc.children[s], rec)) {
                    // (A position of one child takes the first only.)
                    read = !whole && !(one_child(m_desc.children[s].kind) && elements > 0);
                    ++elements;
                }
                if (!read) {
                    if (!sub.skip_element()) {
                        e = e_not_well_formed;
                        break;
                    }
                    continue;
                }
                if (!read_block_item(sub, m_desc.children[s], s, made, chosen, *block, e)) {
                    error = walk.report_to_outer(e);
                    return false;
                }
            }
            if (e) {
                // Markup the block's reader does not take: the block stays
                // whole, as any element no position takes.
                whole = true;
                made.clear();
                chosen.clear();
            }
        }
        const std::size_t items = made.size() + chosen.size();
        if (!whole && items > 0) {
            move_to(s);
            block->info = info;
            kept.elements.erase(kept.elements.begin() + static_cast<std::ptrdiff_t>(at));
            adopt_block_items(m_desc.children[s], std::move(block), made, chosen);
            m_read |= bit(s);
            m_count += items;
            m_bound += items;
            return true;
        }
        if (s == m_desc.child_count) {
            // Where a block stands whose chosen branch holds nothing.
            c_block_reader walk(info, m_reader, m_desc.namespaces, true);
            enimb_error e = e_no_error;
            while (s == m_desc.child_count && walk.next(e)) {
                s = position_taking(walk.reader().name_record());
                if (!walk.reader().skip_element()) break;
            }
            elements = 1;
            // (One out of its place counts there, and stays where it stood.)
            if (s < m_desc.child_count && out_of_place(s)) {
                note_out_of_place(s, elements);
                return true;
            }
        }
        if (s < m_desc.child_count) {
            move_to(s);
            m_count += elements;
            // A position that keeps any element whole keeps the block so,
            // as its item; any other has it kept where it stood.
            void* m = m_desc.children[s].member(&m_object);
            c_any_info* holder = nullptr;
            if (m_desc.children[s].kind == child_kind::any && !static_cast<c_any_info*>(m)->present)
                holder = static_cast<c_any_info*>(m);
            else if (m_desc.children[s].kind == child_kind::any_list)
                holder = static_cast<c_any_list*>(m)->append();
            if (!holder) {
                kept.elements[at].position = m_p;
                kept.elements[at].index = m_bound;
                return true;
            }
            *holder = std::move(kept.elements[at].info);
            kept.elements.erase(kept.elements.begin() + static_cast<std::ptrdiff_t>(at));
            ++m_bound;
        }
        return true;
    }

    // The block just kept whole at `at`, whose chosen branch is read as
    // standing in its place: each element of that branch is read there, in
    // its order, by the one step that reads the class's elements
    // (take_element), so that each goes to its position as it would outside
    // any block, in its place or out of it, read again where it was read
    // before. The block gives way to what its branch held: its elements are
    // written as themselves, each in its place (were the block written as
    // read too, its elements would be read twice, and stale after an edit).
    bool take_branch_in_place(std::size_t at, enimb_error& error)
    {
        c_kept& kept = m_object.kept_content();
        c_any_info info = std::move(kept.elements[at].info);
        kept.elements.erase(kept.elements.begin() + static_cast<std::ptrdiff_t>(at));
        c_block_reader walk(info, m_reader, m_desc.namespaces);
        enimb_error e = e_no_error;
        while (walk.next(e)) {
            c_xml_reader& sub = walk.reader();
            if (!take_element(sub, position_taking(sub.name_record()), true, e)) {
                // (An error of the class's own reader, such as a required
                // position passed, is reported there already.)
                error = sub.error_record().code != e_no_error ? walk.report_to_outer(e) : e;
                return false;
            }
        }
        if (e) {
            error = walk.report_to_outer(e);
            return false;
        }
        return true;
    }

    // Reads the element on which a block's reader stands as an item of
    // position c (at place p), into `made` or `chosen`, with its markup as
    // the block's item.
    bool read_block_item(c_xml_reader& sub, const c_child_desc& c, unsigned p,
                         std::vector<std::unique_ptr<c_binding>>& made, std::vector<c_choice>& chosen,
                         c_alternate_block& block, enimb_error& e)
    {
        sub.program_line = static_cast<int>(200 + p);
        const c_carrying_scope place(sub, c.carried);
        const c_binding* item = nullptr;
        item_form form;
        form.qname = c.qname;
        if (c.kind == child_kind::list || c.kind == child_kind::single) {
            std::unique_ptr<c_binding> object(c.create());
            made.push_back(std::move(object));
            e = unmarshal_object(sub, *made.back(), sub.current_name());
            item = made.back().get();
        } else if (c.kind == child_kind::group || c.kind == child_kind::group_list) {
            // The element is one group's, read as the group reads it.
            std::unique_ptr<c_binding> object(c.create());
            made.push_back(std::move(object));
            sequence_reader group(sub, c.group(), *made.back(), sub.innermost_element_offset(), true);
            if (!group.read_one(e)) {
                if (!e) e = e_undefined;
                return false;
            }
            item = made.back().get();
            form.group = true;
        } else {
            const unsigned i = matching_alternative(m_desc, c, sub.name_record());
            chosen.emplace_back(c.choice_count);
            c_binding* object = chosen.back().select(i, c.choices[i].create);
            form.qname = c.choices[i].qname;
            e = form.qname ? unmarshal_object(sub, *object, sub.current_name())
                           : unmarshal_any(sub, static_cast<c_any_element*>(object)->info, nullptr);
            item = object;
        }
        if (e) return false;
        block.items.emplace_back();
        if (!item_markup(*item, form, block.items.back(), nullptr, true)) {
            e = e_undefined;
            return false;
        }
        return true;
    }

    // The items read from a block into their position, each marked with it,
    // in one step.
    void adopt_block_items(const c_child_desc& c, std::shared_ptr<c_alternate_block> made_block,
                           std::vector<std::unique_ptr<c_binding>>& made, std::vector<c_choice>& chosen)
    {
        const std::shared_ptr<const c_alternate_block> shared = std::move(made_block);
        auto mark = [&](c_binding& item, std::size_t j) {
            c_kept& k = item.kept_content();
            k.block = shared;
            k.block_item = j;
        };
        void* m = c.member(&m_object);
        for (std::size_t j = 0; j < made.size(); ++j) mark(*made[j], j);
        for (std::size_t j = 0; j < chosen.size(); ++j) mark(*chosen[j].object(), j);
        switch (c.kind) {
        case child_kind::list:
        case child_kind::group_list: {
            auto* list = static_cast<c_child_list*>(m);
            list->make_room(made.size());
            for (auto& item : made) list->adopt_object(std::move(item));
            break;
        }
        case child_kind::single:
        case child_kind::group: static_cast<c_child_holder*>(m)->reset(made.front().release()); break;
        case child_kind::choice: *static_cast<c_choice*>(m) = std::move(chosen.front()); break;
        default: {
            auto* list = static_cast<std::vector<c_choice>*>(m);
            const std::size_t need = list->size() + chosen.size();
            if (need > list->capacity()) list->reserve(std::max(need, list->size() + list->size() / 2 + 8));
            for (auto& item : chosen) list->push_back(std::move(item));
        }
        }
    }

    // Reads a group's members in place, by the group's reader.
    bool read_group(sequence_reader& inner, enimb_error& error)
    {
        if (!inner.run(error)) return false;
        if (!inner.consumed) {
            // Cannot happen with a group that took the element; never loop.
            if (int answer = offer(e_bad_end_of_element, m_reader.element_name_at(m_element), 400)) {
                error = static_cast<enimb_error>(answer);
                return false;
            }
        }
        return true;
    }

public:
    // Reads the element on which the reader stands, which a position of
    // this group takes, as the group's content and no more (the reader is
    // then on its end): an element of a block's branch read as one group.
    bool read_one(enimb_error& error)
    {
        error = e_no_error;
        const unsigned q = position_taking(m_reader.name_record());
        if (q == m_desc.child_count) return false;
        return take_element(m_reader, q, true, error);
    }

private:
    // Reads the element on which `r` stands (the class's reader, or a
    // block's) into position c (at place p) of the object, a position of
    // any kind but a group; the reader is then on its end. A single child
    // that an element before read is read again (read_again); the item of a
    // choice, an element kept whole and a simple value that an element of
    // its name before gave are replaced by the later's.
    bool read_element(c_xml_reader& r, const c_child_desc& c, unsigned p, enimb_error& error)
    {
        const std::string& name = r.current_name();
        void* m = c.member(&m_object);
        r.program_line = static_cast<int>(200 + p);
        const c_carrying_scope place(r, c.carried);
        switch (c.kind) {
        case child_kind::single: {
            auto* holder = static_cast<c_child_holder*>(m);
            if (c_binding* child = holder->peek_object(); child && read_before(p)) error = read_again(r, *child);
            else error = unmarshal_object(r, *holder->get_object(c.create), name);
            break;
        }
        case child_kind::list:
            error = unmarshal_object(r, *static_cast<c_child_list*>(m)->append_object(c.create), name);
            break;
        case child_kind::simple:
            error = r.unmarshal_element_value(*c.spec, m, nullptr);
            keep_spelling(r, c.qname);
            break;
        case child_kind::simple_list: {
            void* item = c.spec->append_element(m);
            if (!item) return false;  // not a spec of element values
            error = r.unmarshal_element_value(*c.spec, item, nullptr);
            keep_spelling(r, c.qname, c.spec->element_count(m) - 1);
            break;
        }
        case child_kind::choice:
        case child_kind::choice_list: {
            unsigned i = matching_alternative(m_desc, c, r.name_record());
            c_choice* choice = static_cast<c_choice*>(m);
            if (c.kind == child_kind::choice_list) {
                auto* v = static_cast<std::vector<c_choice>*>(m);
                v->emplace_back(c.choice_count);
                choice = &v->back();
            } else if (m_again && !m_more) {
                choice->release();
            }
            c_binding* chosen = choice->select(i, c.choices[i].create);
            if (c.choices[i].qname) error = unmarshal_object(r, *chosen, name);
            else error = unmarshal_any(r, static_cast<c_any_element*>(chosen)->info, nullptr);
            break;
        }
        case child_kind::any: error = unmarshal_any(r, *static_cast<c_any_info*>(m), nullptr); break;
        case child_kind::any_list: error = unmarshal_any(r, *static_cast<c_any_list*>(m)->append(), nullptr); break;
        case child_kind::group:
        case child_kind::group_list: return false;  // (read_item reads groups)
        }
        return error == e_no_error;
    }

    // A simple child's value spelled otherwise than it is written is kept
    // as read, by its place.
    void keep_spelling(c_xml_reader& r, const char* qname, std::size_t item = static_cast<std::size_t>(-1))
    {
        if (r.value_spelled()) m_object.kept_content().keep_spelled(c_kept::spelled_key(qname, item), r.value_text());
        else if (m_object.kept() && !m_object.kept()->spelled.empty())
            m_object.kept_content().forget_spelled(c_kept::spelled_key(qname, item));
    }

    bool next_event(unsigned p, enimb_error& error)
    {
        enimb_error e;
        m_reader.scan_content_event(e, m_reader.current_name());
        if (e)
            if (int answer = offer(e, m_reader.element_name_at(m_element), static_cast<int>(400 + p))) {
                error = static_cast<enimb_error>(answer);
                return false;
            }
        return true;
    }

    c_xml_reader& m_reader;
    const c_class_desc& m_desc;
    c_binding& m_object;
    std::size_t m_element;
    bool m_group;
    bool m_again;             // the object is read again (read_again)
    bool m_more;              // a group read again within the element it stands in
    unsigned m_p = 0;         // the position being read
    std::size_t m_count = 0;  // items at m_p, those that blocks stand for too
    std::size_t m_bound = 0;  // objects at m_p
    unsigned m_start = 0;     // the first position this reader reads
    std::uint64_t m_read = 0;  // the positions read into, by bit
    std::uint64_t m_met = 0;   // the positions that hold their least number of items, by bit
    member_reader m_member = nullptr;  // the reader of a hook's own member's items
    void* m_context = nullptr;
};

class descriptor_helper : public c_unmarshal_helper {
public:
    // `again`: the object holds what an element of its name read before
    // put there (read_again), which an empty element leaves as it is.
    descriptor_helper(c_xml_reader& reader, const c_class_desc& desc, c_binding& object, bool again)
        : c_unmarshal_helper(reader), m_desc(desc), m_object(object), m_again(again)
    {
        set_may_be_empty(again || may_be_empty(desc, reader.carrying()));
        // The namespace declarations of this start tag are kept and written
        // back here (those that are in force there already are not written
        // twice). The document element keeps them all, with its prefix.
        const auto& scopes = reader.getter().m_scopes;
        bool document = scopes.size() == 1;
        if (document) {
            c_kept& k = object.kept_content();
            k.declarations.clear();
            k.document_declarations = true;
            const std::string& name = reader.current_name();
            std::string::size_type colon = name.find(':');
            k.element_prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
        }
        if (!scopes.empty())
            for (const auto& decl : scopes.back().decls) {
                std::string uri = decl.id == ns_none || decl.id == ns_undeclared
                                      ? std::string()
                                      : reader.getter().namespace_uri(decl.id);
                object.kept_content().declarations.emplace_back(decl.prefix, uri);
            }
    }

    bool unmarshal_attribute(enimb_error& error) override
    {
        const c_name_record& r = m_reader->name_record();
        unsigned ns = r.has_prefix ? r.ns_id : ns_none;
        for (unsigned i = 0; i < m_desc.attribute_count; ++i) {
            const c_attribute_desc& a = m_desc.attributes[i];
            if (a.ns == ns && r.local == a.local) {
                m_reader->program_line = static_cast<int>(100 + i);
                void* holder = a.member(&m_object);
                error = m_reader->unmarshal_attribute_value(*a.spec, holder);
                // (A carried text that is none of its type's values, or a
                // value spelled otherwise than it is written: a number's
                // read with spaces its type takes away, a string's escapes.)
                if (!error && ((a.spec->keeps_text_aside() && a.spec->text_aside(holder)) || m_reader->value_aside()))
                    m_object.kept_content().keep_carried(a.qname, m_reader->value_text());
                else if (!error && m_reader->value_spelled())
                    m_object.kept_content().keep_spelled(a.qname, m_reader->value_text());
                return true;
            }
        }
        return false;
    }

    // A required attribute that the engine acts on must be given; one it
    // only carries (design.md 34, 38), or any of an element at a place the
    // engine does not act on, may be left out, and is then read as not
    // given and written back so. So may one the engine acts on whose
    // absence the peers read as its default (a font's size without its
    // value), which the load's warning counts. A missing one is named with
    // its element: item "@name", the element as the document writes it.
    enimb_error check_required_attributes() override
    {
        if (m_reader->carrying()) return e_no_error;
        for (unsigned i = 0; i < m_desc.attribute_count; ++i) {
            const c_attribute_desc& a = m_desc.attributes[i];
            if (!a.required || a.carried) continue;
            // (A text kept aside, none of its type's values, was given.)
            void* holder = a.member(&m_object);
            const c_kept* kept = m_object.kept();
            if (!a.spec->is_set(holder) && !(a.spec->text_aside(holder) && kept && kept->carried_text(a.qname))) {
                if (a.absent_warned) {
                    m_reader->note_absent_value(a.qname, element_name());
                    continue;
                }
                const std::string item = std::string("@") + a.qname;
                enimb_error c = m_reader->capture_error(e_required_attribute_missing, item, m_desc.source, 2);
                m_reader->name_value_element(element_name());
                return static_cast<enimb_error>(m_reader->on_error(c, item, m_desc.source, 2));
            }
        }
        return e_no_error;
    }

    // The text is kept as read where it is spelled otherwise than its value
    // is written, and where it has white space at an end that its class
    // writes xml:space="preserve" for and the element did not mark so: it
    // goes back without the mark while it is as read (design.md 38).
    bool unmarshal_text(enimb_error& error) override
    {
        m_reader->program_line = 3;
        error = m_reader->unmarshal_content_value(*m_desc.text_spec, m_desc.text(&m_object));
        if (error) return false;
        const std::string& text = m_reader->value_text();
        void* value = m_desc.text(&m_object);
        if (m_reader->value_spelled() ||
            (unmarked_space(m_desc, m_object) && m_desc.text_spec->has_edge_white_space(value)))
            m_object.kept_content().keep_spelled(std::string(), text);
        else if (m_object.kept() && !m_object.kept()->spelled.empty())
            m_object.kept_content().forget_spelled(std::string());
        return true;
    }

    bool unmarshal_child_elements(enimb_error& error) override
    {
        if (m_desc.hooks && m_desc.hooks->read_children) return m_desc.hooks->read_children(*m_reader, m_object, error);
        sequence_reader walk(*m_reader, m_desc, m_object, m_name_offset, false, m_again);
        return walk.run(error);
    }

protected:
    // Attributes no row of the class describes (those of later editions and
    // of other namespaces) are kept and written back: they never fail a part.
    c_any_list* kept_attribute_list(unsigned) override { return &m_object.kept_content().attributes; }

private:
    const c_class_desc& m_desc;
    c_binding& m_object;
    bool m_again;
};

// Writes the block of markup compatibility that items n to n + count - 1
// of position p stand for, in their place, then the elements kept before
// its items after the first (there are none while the list is as read);
// `n` is then the place of its last item.
void write_block(c_xml_writer& w, const c_alternate_block& block, const c_kept* kept, unsigned position,
                 std::size_t& n, std::size_t count)
{
    w.marshal_any_element(block.info);
    for (std::size_t j = 1; j < count; ++j) write_kept_elements(w, kept, position, n + j, false);
    n += count - 1;
}

// A simple-typed child element under its name as resolved where it stands.
// A simple child (item `item` of a list of them), its value as the
// document spelled it while it is the value read (kept by the object that
// holds it, `kept`).
void write_simple_child(c_xml_writer& w, const char* qname, const c_ns_entry* table, const c_value_spec_base& spec,
                        const void* holder, const c_kept* kept, std::size_t item = static_cast<std::size_t>(-1))
{
    if (!spec.is_set(holder)) return;
    const std::string* as_read = nullptr;
    if (kept && !kept->spelled.empty())
        if (const std::string* t = kept->spelled_text(c_kept::spelled_key(qname, item)); t && spec.reads_as(holder, *t))
            as_read = t;
    c_writer_element_scope frame(w);
    std::vector<std::pair<std::string, std::string>> declare;
    std::string name = w.resolve_name(qname, table, false, declare);
    w.start_element(name.c_str());
    for (const auto& d : declare) w.write_declaration(d.first, d.second);
    w.marshal_simple_content(name.c_str(), spec, holder, as_read);
    w.end_element(name.c_str());
}

enimb_error write_position(c_xml_writer& w, const c_child_desc& c, c_binding* object, const c_kept* kept, unsigned p,
                           const c_ns_entry* table)
{
    void* m = c.member(object);
    std::size_t n = 0;
    auto before = [&](std::size_t i) { write_kept_elements(w, kept, p, i, false); };
    switch (c.kind) {
    case child_kind::single:
        before(0);
        if (c_binding* child = static_cast<c_child_holder*>(m)->peek_object()) {
            // (A child read from a block, as read, is written as the block.)
            const c_alternate_block* found = nullptr;
            if (block_items(w, 1, found, [&](std::size_t, item_form& form) {
                    form.qname = c.qname;
                    return static_cast<const c_binding*>(child);
                }))
                w.marshal_any_element(found->info);
            else if (enimb_error e = marshal_object(w, *child, c.qname))
                return e;
        }
        n = 1;
        break;
    case child_kind::list: {
        auto* list = static_cast<c_child_list*>(m);
        for (n = 0; n < list->size(); ++n) {
            before(n);
            const c_alternate_block* found = nullptr;
            const std::size_t block = block_items(w, list->size() - n, found, [&](std::size_t j, item_form& form) {
                form.qname = c.qname;
                return static_cast<const c_binding*>(list->object_at(n + j));
            });
            if (block) {
                write_block(w, *found, kept, p, n, block);
                continue;
            }
            if (enimb_error e = marshal_object(w, *list->object_at(n), c.qname)) return e;
        }
        break;
    }
    case child_kind::simple:
        before(0);
        write_simple_child(w, c.qname, table, *c.spec, m, kept);
        n = 1;
        break;
    case child_kind::simple_list:
        for (n = 0; n < c.spec->element_count(m); ++n) {
            before(n);
            write_simple_child(w, c.qname, table, *c.spec, c.spec->element_at(m, n), kept, n);
        }
        break;
    case child_kind::choice:
    case child_kind::choice_list: {
        const c_choice* items = static_cast<c_choice*>(m);
        std::size_t count = 1;
        if (c.kind == child_kind::choice_list) {
            auto* v = static_cast<std::vector<c_choice>*>(m);
            items = v->data();
            count = v->size();
        }
        for (n = 0; n < count; ++n) {
            before(n);
            const c_alternate_block* found = nullptr;
            const std::size_t block = block_items(w, count - n, found, [&](std::size_t j, item_form& form) {
                const c_choice& ch = items[n + j];
                form.qname = ch.which() < c.choice_count ? c.choices[ch.which()].qname : nullptr;
                return ch.none() || ch.which() >= c.choice_count ? nullptr : static_cast<const c_binding*>(ch.object());
            });
            if (block) {
                write_block(w, *found, kept, p, n, block);
                continue;
            }
            const c_choice& ch = items[n];
            if (ch.none() || !ch.object() || ch.which() >= c.choice_count) {
                if (c.none_writes_nothing || (c.kind == child_kind::choice && c.min == 0) || c.carried)
                    continue;  // an absent optional or carried choice
                if (int answer = w.handle_error(e_inappropriate_choice, c.qname, "", 500))
                    return static_cast<enimb_error>(answer);
                continue;
            }
            const c_choice_alternative& a = c.choices[ch.which()];
            if (!a.qname) w.marshal_any_element(static_cast<const c_any_element*>(ch.object())->info);
            else if (enimb_error e = marshal_object(w, *ch.object(), a.qname)) return e;
        }
        break;
    }
    case child_kind::any:
        before(0);
        w.marshal_any_element(*static_cast<c_any_info*>(m));
        n = 1;
        break;
    case child_kind::any_list: {
        auto* list = static_cast<c_any_list*>(m);
        for (n = 0; n < list->size(); ++n) {
            before(n);
            w.marshal_any_element((*list)[n]);
        }
        break;
    }
    case child_kind::group:
        before(0);
        if (c_binding* group = static_cast<c_child_holder*>(m)->peek_object()) {
            // (A group read from a block, as read, is written as the block.)
            const c_alternate_block* found = nullptr;
            if (block_items(w, 1, found, [&](std::size_t, item_form& form) {
                    form.group = true;
                    return static_cast<const c_binding*>(group);
                }))
                w.marshal_any_element(found->info);
            else if (enimb_error e = write_children(w, group->descriptor(), group, group->kept()))
                return e;
        }
        n = 1;
        break;
    case child_kind::group_list: {
        auto* list = static_cast<c_child_list*>(m);
        for (n = 0; n < list->size(); ++n) {
            before(n);
            const c_alternate_block* found = nullptr;
            const std::size_t block = block_items(w, list->size() - n, found, [&](std::size_t j, item_form& form) {
                form.group = true;
                return static_cast<const c_binding*>(list->object_at(n + j));
            });
            if (block) {
                write_block(w, *found, kept, p, n, block);
                continue;
            }
            c_binding* group = list->object_at(n);
            if (enimb_error e = write_children(w, group->descriptor(), group, group->kept())) return e;
        }
        break;
    }
    }
    write_kept_elements(w, kept, p, n, true);
    return e_no_error;
}

// The children of an element, or of a group in place, in schema order with
// the kept elements where they stood.
enimb_error write_children(c_xml_writer& w, const c_class_desc& d, c_binding* self, const c_kept* kept)
{
    for (unsigned p = 0; p < d.child_count; ++p)
        if (enimb_error e = write_position(w, d.children[p], self, kept, p, d.namespaces)) return e;
    write_kept_elements(w, kept, d.child_count, 0, true);
    return e_no_error;
}

}  // namespace

void write_kept_elements(c_xml_writer& w, const c_kept* kept, unsigned position, std::size_t index, bool at_or_after)
{
    if (!kept) return;
    for (const auto& k : kept->elements)
        if (k.position == position && (k.index == index || (at_or_after && k.index > index))) w.marshal_any_element(k.info);
}

const char* const markup_compatibility_uri = "http://schemas.openxmlformats.org/markup-compatibility/2006";

bool is_alternate_content(c_xml_reader& reader)
{
    const c_name_record& r = reader.name_record();
    return reader.is_element_token() && is_block(r);
}

bool class_takes(const c_class_desc& d, const c_name_record& r)
{
    for (unsigned i = 0; i < d.child_count; ++i)
        if (position_matches(d, d.children[i], r)) return true;
    return false;
}

enimb_error keep_element(c_xml_reader& reader, c_binding& object, unsigned position, std::size_t index)
{
    c_kept& kept = object.kept_content();
    kept.elements.emplace_back();
    c_kept_element& k = kept.elements.back();
    k.position = position;
    k.index = index;
    return unmarshal_any(reader, k.info, nullptr);
}

bool c_branch_walk::enter(enimb_error& error)
{
    const int t = m_reader.finish_start_tag();
    if (t == tok_start_tag_end) {
        m_frames.push_back(choosing);
        return true;
    }
    if (t != tok_element_end) error = e_not_well_formed;
    return false;
}

bool c_branch_walk::taken(int& end)
{
    c_xml_reader& r = m_reader;
    const c_name_record& rec = r.name_record();
    const bool mc = rec.ns_id == ns_mc;
    const bool fallback = mc && rec.local == "Fallback";
    const bool choice = mc && rec.local == "Choice";
    // The prefixes a Choice requires, each of a namespace the reader knows
    // (a Choice that requires none is no branch a reader takes).
    bool any = false, all = true;
    std::string name, value;
    while ((end = r.next_attribute(name)) == tok_name) {
        const c_name_record& a = r.name_record();
        const bool requires = !a.has_prefix && a.local == "Requires";
        if (!r.get_attribute_text(value, ws_collapse)) all = false;
        if (!requires || !choice) continue;
        for (std::size_t k = 0; k < value.size();) {
            const std::size_t space = value.find(' ', k);
            const std::string prefix = value.substr(k, space == std::string::npos ? std::string::npos : space - k);
            k = space == std::string::npos ? value.size() : space + 1;
            any = true;
            const unsigned id = r.getter().lookup_prefix(prefix);
            bool known = false;
            if (id != ns_undeclared && id != ns_none && m_known)
                for (const c_ns_entry* row = m_known; row->uri; ++row)
                    if (r.getter().namespace_uri(id) == row->uri) known = true;
            if (!known) all = false;
        }
    }
    if (m_every) return choice || fallback;
    return fallback || (choice && any && all);
}

bool c_branch_walk::next(enimb_error& error)
{
    error = e_no_error;
    c_xml_reader& r = m_reader;
    if (!m_started) {
        m_started = true;
        if (!enter(error)) return false;
    }
    while (!m_frames.empty()) {
        r.scan_content_event(error, r.current_name());
        if (error) return false;
        unsigned char& top = m_frames.back();
        if (r.token() == tok_element_end) {
            if (top == in_branch) {
                // The end of a branch; the block's other branches are passed
                // (every one is taken in turn by a walk of them all).
                top = m_every ? choosing : after_branch;
                continue;
            }
            // The end of a block: the walk is back in the branch around it.
            m_frames.pop_back();
            continue;
        }
        if (!r.is_element_token()) {
            error = e_not_well_formed;
            return false;
        }
        if (top == in_branch) {
            if (!is_alternate_content(r)) return true;
            if (!enter(error) && error) return false;
            continue;
        }
        // A branch of the block (or an element a block does not hold, passed).
        if (top == choosing) {
            int end = tok_start_tag_end;
            const bool take = taken(end);
            if (end != tok_start_tag_end && end != tok_element_end) {
                error = e_not_well_formed;
                return false;
            }
            if (take) {
                if (end == tok_start_tag_end) top = in_branch;
                else top = m_every ? choosing : after_branch;  // an empty branch
                continue;
            }
            if (end == tok_element_end) continue;
        }
        if (!r.skip_element()) {
            error = e_not_well_formed;
            return false;
        }
    }
    return false;
}

std::string kept_markup_document(const c_any_info& block)
{
    // The element inside an element of its own that declares what was in
    // force where it stood.
    std::string doc = "<b";
    for (const auto& d : block.declarations) {
        doc += d.first.empty() ? std::string(" xmlns=\"") : " xmlns:" + d.first + "=\"";
        for (char ch : d.second) {
            if (ch == '&') doc += "&amp;";
            else if (ch == '"') doc += "&quot;";
            else if (ch == '<') doc += "&lt;";
            else doc += ch;
        }
        doc += '"';
    }
    doc += '>';
    doc += block.text;
    doc += "</b>";
    return doc;
}

c_block_reader::c_block_reader(const c_any_info& block, c_xml_reader& outer, const c_ns_entry* known, bool every)
    : m_outer(outer),
      m_doc(kept_markup_document(block)),
      m_sub(m_doc.data(), m_doc.size(), nullptr, outer.getter().limits()),
      m_walk(m_sub, known, every)
{
    m_sub.set_ns_map(known);
    m_sub.program_file = outer.program_file;
    m_sub.set_hook_context(outer.hook_context());
    m_sub.set_carrying(outer.carrying());
    // Into the wrapper, then onto the block's start tag.
    enimb_error e = e_no_error;
    m_ready = m_sub.scan_content_event(e, m_sub.current_name()) == tok_name &&
              m_sub.finish_start_tag() == tok_start_tag_end &&
              m_sub.scan_content_event(e, m_sub.current_name()) == tok_name && is_alternate_content(m_sub);
}

// The values the block's items read as not given count for the outer
// reader's document (taken over without memory: no destructor throws).
c_block_reader::~c_block_reader() { m_outer.add_unread_values(m_sub.take_unread_values()); }

bool c_block_reader::next(enimb_error& error)
{
    error = e_no_error;
    if (!m_ready) {
        error = e_not_well_formed;
        return false;
    }
    return m_walk.next(error);
}

enimb_error c_block_reader::report_to_outer(enimb_error code)
{
    const c_error_record& record = m_sub.error_record();
    m_outer.capture_error(code, record.item, record.program_file, record.program_line);
    if (!record.value_element.empty()) m_outer.name_value_element(record.value_element);
    return code;
}

void for_each_kept_markup(const c_binding& root, const std::function<void(const c_any_info&)>& visit)
{
    std::vector<const c_binding*> objects{&root};
    std::set<const c_alternate_block*> blocks;  // the blocks seen
    auto choice = [&](const c_child_desc& c, const c_choice& ch) {
        if (ch.none() || !ch.object() || ch.which() >= c.choice_count) return;
        if (c.choices[ch.which()].qname) objects.push_back(ch.object());
        else visit(static_cast<const c_any_element*>(ch.object())->info);
    };
    while (!objects.empty()) {
        const c_binding& object = *objects.back();
        objects.pop_back();
        if (const c_kept* kept = object.kept()) {
            for (const c_kept_element& k : kept->elements) visit(k.info);
            if (const c_alternate_block* block = kept->block.get())
                if (blocks.insert(block).second) visit(block->info);
        }
        const c_class_desc& d = object.descriptor();
        c_binding* self = const_cast<c_binding*>(&object);
        for (unsigned p = 0; p < d.child_count; ++p) {
            const c_child_desc& c = d.children[p];
            void* m = c.member(self);
            switch (c.kind) {
            case child_kind::single:
            case child_kind::group:
                if (const c_binding* child = static_cast<c_child_holder*>(m)->peek_object()) objects.push_back(child);
                break;
            case child_kind::list:
            case child_kind::group_list: {
                const auto* list = static_cast<c_child_list*>(m);
                for (std::size_t i = 0; i < list->size(); ++i) objects.push_back(list->object_at(i));
                break;
            }
            case child_kind::choice: choice(c, *static_cast<c_choice*>(m)); break;
            case child_kind::choice_list:
                for (const c_choice& ch : *static_cast<std::vector<c_choice>*>(m)) choice(c, ch);
                break;
            case child_kind::any:
                if (static_cast<c_any_info*>(m)->present) visit(*static_cast<c_any_info*>(m));
                break;
            case child_kind::any_list: {
                const auto* list = static_cast<c_any_list*>(m);
                for (std::size_t i = 0; i < list->size(); ++i) visit((*list)[i]);
                break;
            }
            case child_kind::simple:
            case child_kind::simple_list: break;
            }
        }
    }
}

bool read_children_in_order(c_xml_reader& reader, c_binding& object, enimb_error& error, unsigned position,
                            std::size_t items, member_reader member, void* context)
{
    sequence_reader walk(reader, object.descriptor(), object, reader.innermost_element_offset(), false);
    walk.start_at(position, items);
    walk.read_members(member, context);
    return walk.run(error);
}

enimb_error write_children_in_order(c_xml_writer& writer, const c_binding& object)
{
    c_binding* self = const_cast<c_binding*>(&object);
    return write_children(writer, object.descriptor(), self, object.kept());
}

enimb_error unmarshal_object(c_xml_reader& reader, c_binding& object, const std::string& name)
{
    return read_object(reader, object, name, false);
}

namespace {

enimb_error read_object(c_xml_reader& reader, c_binding& object, const std::string& name, bool again)
{
    const c_class_desc& d = object.descriptor();
    if (&name != &reader.current_name()) reader.current_name() = name;
    if (!again) release_carried_children(d, object, reader.carrying());
    descriptor_helper helper(reader, d, object, again);
    // A class of attributes only is read like one whose every child is
    // optional: elements that later editions put in it (blocks of markup
    // compatibility, elements of its own namespace) are kept and written
    // back.
    if (d.content == content_kind::simple) return helper.unmarshal_simple_content(d.source, 1);
    return helper.unmarshal_complex_content(d.source, 1);
}

}  // namespace

enimb_error marshal_object(c_xml_writer& w, const c_binding& object, const char* name)
{
    const c_class_desc& d = object.descriptor();
    c_binding* self = const_cast<c_binding*>(&object);
    const c_kept* kept = object.kept();
    c_writer_element_scope frame(w);
    w.set_ns_map(d.namespaces);
    // The declarations of this start tag: on the document element those read
    // with it, or the binding file's own table; elsewhere those kept that are
    // not in force already.
    std::vector<std::pair<std::string, std::string>> declare;
    auto add = [&](const std::string& prefix, const std::string& uri) {
        const std::string* in_force = w.declared_uri(prefix);
        if (in_force ? *in_force == uri : (prefix.empty() && uri.empty())) return;
        declare.emplace_back(prefix, uri);
        w.push_declaration(prefix, uri);
    };
    bool as_read = kept && kept->document_declarations;
    if (!w.declarations_written()) {
        w.set_declarations_written();
        if (!as_read && w.ns_map())
            for (const c_ns_entry* row = w.ns_map(); row->uri; ++row) {
                declare.emplace_back(row->prefix ? row->prefix : "", row->uri);
                w.push_declaration(declare.back().first, declare.back().second);
            }
    }
    if (kept)
        for (const auto& decl : kept->declarations) add(decl.first, decl.second);
    if (as_read) {
        // The document's own prefix of its element's namespace comes first.
        std::string::size_type colon = std::string(name).find(':');
        std::string table_prefix = colon == std::string::npos ? std::string() : std::string(name, colon);
        const c_ns_entry* table = d.namespaces ? d.namespaces : w.ns_map();
        if (table)
            for (const c_ns_entry* row = table; row->uri; ++row)
                if (table_prefix == (row->prefix ? row->prefix : "")) w.prefer_prefix(row->uri, kept->element_prefix);
    }
    const std::string element = w.resolve_name(name, d.namespaces, false, declare);
    w.start_element(element.c_str());
    for (const auto& decl : declare) w.write_declaration(decl.first, decl.second);
    // The element's text as read, while it holds the value read: written
    // as it was spelled, with the white space markup it had.
    const std::string* text_as_read = nullptr;
    if (d.content == content_kind::simple && kept && !kept->spelled.empty())
        if (const std::string* t = kept->spelled_text(std::string()); t && d.text_spec->reads_as(d.text(self), *t))
            text_as_read = t;
    for (unsigned i = 0; i < d.attribute_count; ++i) {
        const c_attribute_desc& a = d.attributes[i];
        void* holder = a.member(self);
        if ((d.flags & cls_preserve_space) && a.ns == ns_xml && !a.spec->is_set(holder) && d.text_spec &&
            !text_as_read && d.text_spec->has_edge_white_space(d.text(self))) {
            w.write_attribute_separator();
            w.stream() << a.qname << "=\"preserve\"";
            continue;
        }
        // A carried text kept aside goes where its attribute stands.
        // So does a value's text spelled otherwise than it is written (a
        // number's with spaces, a string's escapes), while the holder
        // holds the value it reads as. And a text for which the engine gave
        // the holder a value of its own, while the holder holds that value.
        const std::string* aside = a.spec->text_aside(holder) && kept ? kept->carried_text(a.qname) : nullptr;
        const std::string* spelled = kept && !kept->spelled.empty() ? kept->spelled_text(a.qname) : nullptr;
        if (spelled && a.spec->reads_as(holder, *spelled)) aside = spelled;
        if (!aside && kept && !kept->standing.empty() && a.spec->is_set(holder)) {
            std::ostringstream value;
            a.spec->write_value(value, holder);
            aside = kept->standing_for(a.qname, value.str());
        }
        if (a.ns == ns_none || !a.spec->is_set(holder)) {
            if (aside) w.marshal_attribute_text(a.qname, *aside);
            else w.marshal_attribute(a.qname, *a.spec, holder);
            continue;
        }
        std::vector<std::pair<std::string, std::string>> more;
        const std::string qn = w.resolve_name(a.qname, d.namespaces, true, more);
        for (const auto& decl : more) w.write_declaration(decl.first, decl.second);
        if (aside) w.marshal_attribute_text(qn.c_str(), *aside);
        else w.marshal_attribute(qn.c_str(), *a.spec, holder);
    }
    if (kept) w.marshal_any_attributes(kept->attributes);
    if (d.hooks && d.hooks->write_children) {
        if (enimb_error e = d.hooks->write_children(w, object)) return e;
    } else if (d.content == content_kind::simple) {
        w.marshal_simple_content(d.type_name, *d.text_spec, d.text(self), text_as_read);
    } else {
        if (enimb_error e = write_children(w, d, self, kept)) return e;
    }
    w.end_element(element.c_str());
    return e_no_error;
}

enimb_error unmarshal_any(c_xml_reader& reader, c_any_info& record, const c_token_entry* table)
{
    std::string ns;
    reader.get_element_namespace(ns);
    std::string name = reader.current_name();
    if (!reader.get_element_xml(name, reader.value_text(), ws_preserve))
        if (int answer = reader.handle_error(e_unable_to_read_element)) return static_cast<enimb_error>(answer);
    record.present = true;
    record.ns = ns == " " ? std::string() : ns;
    record.name = name;
    record.text = reader.value_text();
    record.declarations.clear();
    reader.collect_declarations(record);
    if (!table) return e_no_error;
    enimb_error e;
    reader.get_element_event(table, e, reader.current_name());
    return e;
}

enimb_error unmarshal_document(c_xml_reader& reader, c_binding& root, unsigned ns, const char* local)
{
    const c_class_desc& d = root.descriptor();
    reader.set_ns_map(d.namespaces);
    reader.program_file = d.source;
    enimb_error e;
    reader.scan_element_event(e, reader.current_name());
    if (e)
        if (int answer = reader.handle_error(e)) return static_cast<enimb_error>(answer);
    if (reader.token() != tok_name || !name_is(reader.name_record(), ns, local))
        if (int answer = reader.handle_error(e_element_not_found)) return static_cast<enimb_error>(answer);
    if (enimb_error root_error = unmarshal_object(reader, root, reader.current_name())) return root_error;
    // Nothing but comments and white space follows the document element
    // (when it was read without an error the handler let pass).
    std::string after;
    if (reader.error_record().code == e_no_error && reader.scan_element_event(e, after) != tok_end_of_document)
        if (int answer = reader.handle_error(e_not_well_formed)) return static_cast<enimb_error>(answer);
    return e_no_error;
}

enimb_error marshal_document(const c_binding& root, const char* name, std::string& out, c_error_record* error,
                             attribute_layout layout)
{
    std::string written;
    enimb_error e;
    {
        c_string_output text(written);
        const bool one_line = layout == attribute_layout::inline_;
        c_xml_writer w(text, 1, nullptr, nullptr, one_line ? " " : nullptr, one_line ? "" : nullptr);
        e = marshal_object(w, root, name);
        text.flush();
        if (!e && w.failed()) e = w.capture_error(e_undefined, name, root.descriptor().source, 0);
        if (error) *error = w.error_record();
    }
    if (!e) out.swap(written);
    return e;
}

}  // namespace nimb
