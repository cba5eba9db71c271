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

// Reads the children of one object in schema order: those of an element, or
// in place those of an element group (which has no element of its own and
// ends at the first element that none of its positions takes).
class sequence_reader {
public:
    // `element` is where the reader's name stack holds the name of the
    // element whose children are read (for the reports).
    sequence_reader(c_xml_reader& reader, const c_class_desc& desc, c_binding& object, std::size_t element, bool group)
        : m_reader(reader), m_desc(desc), m_object(object), m_element(element), m_group(group)
    {
        // (A group, read in place, is read whole by one reader; an element's
        // object is made ready where it is read, unmarshal_object.)
        if (group) release_carried_children(desc, object, reader.carrying());
    }

    // Reads until an element that no position takes (left current), or the
    // end of the parent; false with `error` set when reading stops.
    bool run(enimb_error& error)
    {
        c_xml_reader& r = m_reader;
        while (r.token() == tok_name || r.token() == tok_unknown_name || r.token() >= tok_first_binding) {
            const unsigned q = position_of(r.name_record());
            // In a group, an element none of its positions takes is left to
            // the element that holds the group.
            if (m_group && q == m_desc.child_count) break;
            if (!take_element(r, q, false, error)) return false;
            consumed = true;
        }
        if (!check_minimum(m_p, m_desc.child_count, m_count, error)) return false;
        // The positions that gather their elements are complete once one
        // was read anywhere.
        if (m_desc.flags & cls_gathers)
            for (unsigned p = m_start; p < m_desc.child_count; ++p)
                if (m_desc.children[p].gathers && !((m_gathered >> p) & 1) &&
                    least_items(m_desc.children[p], m_reader.carrying()) > 0 &&
                    !missing(p, error))
                    return false;
        return true;
    }

    bool consumed = false;  // an element was read

    // Reading goes on at a position where `items` items were read already.
    void start_at(unsigned position, std::size_t items)
    {
        m_p = position;
        m_start = position;
        m_count = items;
        m_bound = items;
    }

private:
    // Reads the element on which `r` stands as it is read where it stands
    // (`q` is the position that takes it, position_of): `r` is the class's
    // reader, which then goes on to the next event, or (`branch`) the reader
    // of a block's chosen branch, whose walk goes on from the element's end.
    // An element that a position gathers goes to it wherever it stands:
    // first or after others of its name, in its place or out of it, outside
    // any block or in a block's chosen branch. One that a position takes is
    // read into it; any other is kept where it stands (a block of markup
    // compatibility, which a branch's walk never gives, as its items).
    bool take_element(c_xml_reader& r, unsigned q, bool branch, enimb_error& error)
    {
        if (const unsigned g = gathering_position(r.name_record()); g < m_desc.child_count)
            return gather(g, r, error) && (branch || next_event(g, error));
        if (q == m_desc.child_count) {
            // An element no position takes is kept where it stands: one of
            // another namespace, of a later edition, or out of its place
            // (a real file never fails for it).
            const bool block = !branch && is_alternate_content(r);
            c_kept& kept = m_object.kept_content();
            const std::size_t at = kept.elements.size();
            if ((error = keep_element(r, m_object, m_p, m_bound))) return false;
            // A block of markup compatibility stands where the content
            // of its chosen branch belongs, as its items.
            if (block && !take_block(at, error)) return false;
            return branch || next_event(m_p, error);
        }
        if (!move_to(q, error)) return false;
        const c_child_desc& c = m_desc.children[m_p];
        if (!branch) {
            if (!read_child(c, m_p, error)) return false;
        } else if (c.kind == child_kind::group || c.kind == child_kind::group_list) {
            // (An element of a branch is one group's, read as the group
            // reads it.)
            void* m = c.member(&m_object);
            c_binding& group = c.kind == child_kind::group ? *static_cast<c_child_holder*>(m)->get_object(c.create)
                                                            : *static_cast<c_child_list*>(m)->append_object(c.create);
            const c_carrying_scope place(r, c.carried);
            sequence_reader one(r, c.group(), group, r.innermost_element_offset(), true);
            if (!one.read_one(error)) {
                if (!error) error = e_undefined;
                return false;
            }
        } else if (!read_element(r, c, m_p, error)) {
            return false;
        }
        ++m_count;
        ++m_bound;
        return true;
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

    // Goes on to position q (the positions passed are checked for their
    // least number of items).
    bool move_to(unsigned q, enimb_error& error)
    {
        if (q == m_p) return true;
        if (!check_minimum(m_p, q, m_count, error)) return false;
        m_p = q;
        m_count = 0;
        m_bound = 0;
        return true;
    }

    // Reports the mandatory positions from..to-1 that were read too few
    // times; `count` items were read at `from`, none at the others. What
    // counts is what the document held, not what the object held before
    // (a required child that its constructor creates is still missing).
    // (A position that gathers its elements is judged at the end, as one
    // may stand later, out of its place: here it is only noted as read.)
    bool check_minimum(unsigned from, unsigned to, std::size_t count, enimb_error& error)
    {
        for (unsigned p = from; p < to; ++p) {
            const c_child_desc& c = m_desc.children[p];
            const std::size_t have = p == from ? count : 0;
            if (c.gathers) {
                if (have > 0) m_gathered |= std::uint64_t(1) << p;
            } else if (have < least_items(c, m_reader.carrying()) && !missing(p, error)) {
                return false;
            }
        }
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

    // The position that gathers every element of this name (one past the
    // last position when none does).
    unsigned gathering_position(const c_name_record& rec) const
    {
        if (!(m_desc.flags & cls_gathers)) return m_desc.child_count;
        unsigned g = 0;
        while (g < m_desc.child_count &&
               !(m_desc.children[g].gathers && name_is(rec, m_desc.children[g].ns, m_desc.children[g].local)))
            ++g;
        return g;
    }

    // Reads the element on which `reader` stands (the class's reader, or a
    // block's) into the child of position g, which may have been read
    // already: its content goes after what the child holds (the child's
    // reader adds it so), and the declarations and attributes of its start
    // tag join those of the elements read before, a name given again once
    // (an attribute taking the later value, whatever prefix names its
    // namespace). The first element gathered that stands in its place, or
    // later than the positions read so far, is read there as any child is:
    // the positions before it are complete, and reading goes on after it.
    bool gather(unsigned g, c_xml_reader& reader, enimb_error& error)
    {
        if (!((m_gathered >> g) & 1) && g >= m_p) {
            if (!move_to(g, error)) return false;
            ++m_count;
            ++m_bound;
        }
        const c_child_desc& c = m_desc.children[g];
        const c_carrying_scope place(reader, c.carried);
        c_binding& child = *static_cast<c_child_holder*>(c.member(&m_object))->get_object(c.create);
        const c_kept* before = child.kept();
        const std::size_t declarations = before ? before->declarations.size() : 0;
        const std::size_t attributes = before ? before->attributes.size() : 0;
        reader.program_line = static_cast<int>(200 + g);
        if ((error = unmarshal_object(reader, child, reader.current_name()))) return false;
        m_gathered |= std::uint64_t(1) << g;
        if (declarations == 0 && attributes == 0) return true;
        c_kept& kept = child.kept_content();
        auto& d = kept.declarations;
        for (std::size_t i = d.size(); i-- > declarations;) {
            bool again = false;
            for (std::size_t j = 0; j < declarations && !again; ++j) again = d[j].first == d[i].first;
            if (again) d.erase(d.begin() + static_cast<std::ptrdiff_t>(i));
        }
        c_any_list& a = kept.attributes;
        for (std::size_t i = a.size(); i-- > attributes;)
            for (std::size_t j = 0; j < attributes; ++j)
                if (a[j].ns == a[i].ns && local_name(a[j].name) == local_name(a[i].name)) {
                    a[j].text = a[i].text;
                    a.erase(i);
                    break;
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

    // Whether a position takes one child only.
    static bool one_child(child_kind kind)
    {
        return kind == child_kind::single || kind == child_kind::choice || kind == child_kind::group;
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
    // is complete whatever branch a reader takes). A block whose chosen
    // branch holds an element that a position gathers is read as that
    // branch standing in its place (take_branch_in_place). False with
    // `error` set where an item does not read, as an item of the list that
    // does not read fails.
    bool take_block(std::size_t at, enimb_error& error)
    {
        if ((m_desc.flags & cls_gathers) && branch_gathers(m_object.kept_content().elements[at].info))
            return take_branch_in_place(at, error);
        c_kept& kept = m_object.kept_content();
        const c_any_info& info = kept.elements[at].info;
        unsigned s = m_desc.child_count;
        bool whole = false;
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
            if (!move_to(s, error)) return false;
            block->info = info;
            kept.elements.erase(kept.elements.begin() + static_cast<std::ptrdiff_t>(at));
            adopt_block_items(m_desc.children[s], std::move(block), made, chosen);
            m_count += items;
            m_bound += items;
            return true;
        }
        if (s == m_desc.child_count) {
            // Where a block stands whose chosen branch holds nothing.
            c_block_reader walk(info, m_reader, m_desc.namespaces, true);
            enimb_error e = e_no_error;
            while (s == m_desc.child_count && walk.next(e)) {
                s = position_of(walk.reader().name_record());
                if (!walk.reader().skip_element()) break;
            }
            elements = 1;
        }
        if (s < m_desc.child_count) {
            if (!move_to(s, error)) return false;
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

    // Whether the chosen branch of a block holds an element that a
    // position gathers, anywhere in it (in a block nested in it too).
    bool branch_gathers(const c_any_info& info)
    {
        c_block_reader walk(info, m_reader, m_desc.namespaces);
        enimb_error e = e_no_error;
        while (walk.next(e)) {
            if (gathering_position(walk.reader().name_record()) < m_desc.child_count) return true;
            if (!walk.reader().skip_element()) return false;
        }
        return false;
    }

    // The block just kept whole at `at`, whose chosen branch holds an
    // element that a position gathers: each element of that branch is read
    // as if it stood in the block's place, in its order, by the one step
    // that reads the class's elements (take_element), so that the elements
    // a position gathers are read into its child whether one was read
    // before or not, and however many the branch holds. A branch that
    // holds nothing but the child's first element stands for the child as
    // a block stands for its one item: it is written back as read while the
    // child writes as it was read. Otherwise the block gives way to what
    // its branch held: the child is written once, in its place, as the
    // elements of its name outside any block are (were the block written
    // as read too, its elements would be read twice, and stale after an
    // edit), and the branch's other elements where they are read or kept.
    bool take_branch_in_place(std::size_t at, enimb_error& error)
    {
        c_kept& kept = m_object.kept_content();
        c_any_info info = std::move(kept.elements[at].info);
        kept.elements.erase(kept.elements.begin() + static_cast<std::ptrdiff_t>(at));
        const unsigned none = m_desc.child_count;
        const std::uint64_t gathered_before = m_gathered;
        unsigned only = none;     // the position that gathered the branch's element
        std::size_t elements = 0;  // of the branch
        {
            c_block_reader walk(info, m_reader, m_desc.namespaces);
            enimb_error e = e_no_error;
            while (walk.next(e)) {
                c_xml_reader& sub = walk.reader();
                only = gathering_position(sub.name_record());
                ++elements;
                if (!take_element(sub, position_of(sub.name_record()), true, e)) {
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
        }
        if (elements == 1 && only < none && !((gathered_before >> only) & 1)) {
            const c_child_desc& c = m_desc.children[only];
            c_binding* child = static_cast<c_child_holder*>(c.member(&m_object))->peek_object();
            auto block = std::make_shared<c_alternate_block>();
            block->items.emplace_back();
            item_form form;
            form.qname = c.qname;
            if (child && item_markup(*child, form, block->items.back(), nullptr, true)) {
                block->info = std::move(info);
                c_kept& k = child->kept_content();
                k.block = std::move(block);
                k.block_item = 0;
            }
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

    bool read_group(const c_child_desc& c, c_binding& group, enimb_error& error)
    {
        const c_carrying_scope place(m_reader, c.carried);
        sequence_reader inner(m_reader, c.group(), group, m_element, true);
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

    bool read_child(const c_child_desc& c, unsigned p, enimb_error& error)
    {
        void* m = c.member(&m_object);
        switch (c.kind) {
        case child_kind::group:
            // The group's members are read in place; the reader then stands
            // on the element after them already.
            m_reader.program_line = static_cast<int>(200 + p);
            return read_group(c, *static_cast<c_child_holder*>(m)->get_object(c.create), error);
        case child_kind::group_list:
            m_reader.program_line = static_cast<int>(200 + p);
            return read_group(c, *static_cast<c_child_list*>(m)->append_object(c.create), error);
        default:
            if (!read_element(m_reader, c, p, error)) return false;
            return next_event(p, error);
        }
    }

public:
    // Reads the element on which the reader stands, which a position of
    // this group takes, as the group's content and no more (the reader is
    // then on its end): an element of a block's branch read as one group.
    bool read_one(enimb_error& error)
    {
        error = e_no_error;
        const unsigned q = position_of(m_reader.name_record());
        if (q == m_desc.child_count) return false;
        m_p = q;
        const c_child_desc& c = m_desc.children[q];
        void* m = c.member(&m_object);
        if (c.kind == child_kind::group || c.kind == child_kind::group_list) {
            c_binding& inner = c.kind == child_kind::group ? *static_cast<c_child_holder*>(m)->get_object(c.create)
                                                            : *static_cast<c_child_list*>(m)->append_object(c.create);
            const c_carrying_scope place(m_reader, c.carried);
            sequence_reader one(m_reader, c.group(), inner, m_element, true);
            return one.read_one(error);
        }
        return read_element(m_reader, c, q, error);
    }

private:
    // Reads the element on which `r` stands (the class's reader, or a
    // block's) into position c (at place p) of the object, a position of
    // any kind but a group; the reader is then on its end.
    bool read_element(c_xml_reader& r, const c_child_desc& c, unsigned p, enimb_error& error)
    {
        const std::string& name = r.current_name();
        void* m = c.member(&m_object);
        r.program_line = static_cast<int>(200 + p);
        const c_carrying_scope place(r, c.carried);
        switch (c.kind) {
        case child_kind::single:
            error = unmarshal_object(r, *static_cast<c_child_holder*>(m)->get_object(c.create), name);
            break;
        case child_kind::list:
            error = unmarshal_object(r, *static_cast<c_child_list*>(m)->append_object(c.create), name);
            break;
        case child_kind::simple: error = r.unmarshal_element_value(*c.spec, m, nullptr); break;
        case child_kind::simple_list: {
            void* item = c.spec->append_element(m);
            if (!item) return false;  // not a spec of element values
            error = r.unmarshal_element_value(*c.spec, item, nullptr);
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
            }
            c_binding* chosen = choice->select(i, c.choices[i].create);
            if (c.choices[i].qname) error = unmarshal_object(r, *chosen, name);
            else error = unmarshal_any(r, static_cast<c_any_element*>(chosen)->info, nullptr);
            break;
        }
        case child_kind::any: error = unmarshal_any(r, *static_cast<c_any_info*>(m), nullptr); break;
        case child_kind::any_list: error = unmarshal_any(r, *static_cast<c_any_list*>(m)->append(), nullptr); break;
        case child_kind::group:
        case child_kind::group_list: return false;  // (read_child reads groups)
        }
        return error == e_no_error;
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
    unsigned m_p = 0;         // the position being read
    std::size_t m_count = 0;  // items at m_p, those that blocks stand for too
    std::size_t m_bound = 0;  // objects read at m_p
    unsigned m_start = 0;     // the first position this reader reads
    std::uint64_t m_gathered = 0;  // the positions that gather, by bit, read
};

class descriptor_helper : public c_unmarshal_helper {
public:
    descriptor_helper(c_xml_reader& reader, const c_class_desc& desc, c_binding& object)
        : c_unmarshal_helper(reader), m_desc(desc), m_object(object)
    {
        set_may_be_empty(may_be_empty(desc, reader.carrying()));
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
                // number's read with spaces its type takes away.)
                if (!error && ((a.spec->keeps_text_aside() && a.spec->text_aside(holder)) || m_reader->value_aside()))
                    m_object.kept_content().keep_carried(a.qname, m_reader->value_text());
                else if (!error && m_reader->value_spaced())
                    m_object.kept_content().keep_spaced(a.qname, m_reader->value_text());
                return true;
            }
        }
        return false;
    }

    // A required attribute that the engine acts on must be given; one it
    // only carries (design.md 34, 38), or any of an element at a place the
    // engine does not act on, may be left out, and is then read as not
    // given and written back so. A missing one is named with its element:
    // item "@name", the element as the document writes it.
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
                const std::string item = std::string("@") + a.qname;
                enimb_error c = m_reader->capture_error(e_required_attribute_missing, item, m_desc.source, 2);
                m_reader->name_value_element(element_name());
                return static_cast<enimb_error>(m_reader->on_error(c, item, m_desc.source, 2));
            }
        }
        return e_no_error;
    }

    bool unmarshal_text(enimb_error& error) override
    {
        m_reader->program_line = 3;
        error = m_reader->unmarshal_content_value(*m_desc.text_spec, m_desc.text(&m_object));
        return error == e_no_error;
    }

    bool unmarshal_child_elements(enimb_error& error) override
    {
        if (m_desc.hooks && m_desc.hooks->read_children) return m_desc.hooks->read_children(*m_reader, m_object, error);
        sequence_reader walk(*m_reader, m_desc, m_object, m_name_offset, false);
        return walk.run(error);
    }

protected:
    // Attributes no row of the class describes (those of later editions and
    // of other namespaces) are kept and written back: they never fail a part.
    c_any_list* kept_attribute_list(unsigned) override { return &m_object.kept_content().attributes; }

private:
    const c_class_desc& m_desc;
    c_binding& m_object;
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
void write_simple_child(c_xml_writer& w, const char* qname, const c_ns_entry* table, const c_value_spec_base& spec,
                        const void* holder)
{
    if (!spec.is_set(holder)) return;
    c_writer_element_scope frame(w);
    std::vector<std::pair<std::string, std::string>> declare;
    std::string name = w.resolve_name(qname, table, false, declare);
    w.start_element(name.c_str());
    for (const auto& d : declare) w.write_declaration(d.first, d.second);
    w.marshal_simple_content(name.c_str(), spec, holder);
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
        write_simple_child(w, c.qname, table, *c.spec, m);
        n = 1;
        break;
    case child_kind::simple_list:
        for (n = 0; n < c.spec->element_count(m); ++n) {
            before(n);
            write_simple_child(w, c.qname, table, *c.spec, c.spec->element_at(m, n));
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
                            std::size_t items)
{
    sequence_reader walk(reader, object.descriptor(), object, reader.innermost_element_offset(), false);
    walk.start_at(position, items);
    return walk.run(error);
}

enimb_error write_children_in_order(c_xml_writer& writer, const c_binding& object)
{
    c_binding* self = const_cast<c_binding*>(&object);
    return write_children(writer, object.descriptor(), self, object.kept());
}

enimb_error unmarshal_object(c_xml_reader& reader, c_binding& object, const std::string& name)
{
    const c_class_desc& d = object.descriptor();
    if (&name != &reader.current_name()) reader.current_name() = name;
    release_carried_children(d, object, reader.carrying());
    descriptor_helper helper(reader, d, object);
    // A class of attributes only is read like one whose every child is
    // optional: elements that later editions put in it (blocks of markup
    // compatibility, elements of its own namespace) are kept and written
    // back.
    if (d.content == content_kind::simple) return helper.unmarshal_simple_content(d.source, 1);
    return helper.unmarshal_complex_content(d.source, 1);
}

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
    for (unsigned i = 0; i < d.attribute_count; ++i) {
        const c_attribute_desc& a = d.attributes[i];
        void* holder = a.member(self);
        if ((d.flags & cls_preserve_space) && a.ns == ns_xml && !a.spec->is_set(holder) && d.text_spec &&
            d.text_spec->has_edge_white_space(d.text(self))) {
            w.write_attribute_separator();
            w.stream() << a.qname << "=\"preserve\"";
            continue;
        }
        // A carried text kept aside goes where its attribute stands.
        // So does a number's text read with spaces, while the holder holds
        // the value it reads as.
        const std::string* aside = a.spec->text_aside(holder) && kept ? kept->carried_text(a.qname) : nullptr;
        const std::string* spaced = kept && a.spec->keeps_text_aside() ? kept->spaced_text(a.qname) : nullptr;
        if (spaced && a.spec->reads_as(holder, *spaced)) aside = spaced;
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
        w.marshal_simple_content(d.type_name, *d.text_spec, d.text(self));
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
