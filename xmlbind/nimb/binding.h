// Binding objects described by tables, and the one generic reader and
// writer that serves every class from its table. A generated class holds
// typed members (holders) and a static descriptor that lists its
// attributes and child positions with accessors to those members; a
// hand-written special case is a hook in the descriptor.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimb/anyinfo.h"
#include "nimb/errors.h"
#include "nimb/helper.h"
#include "nimb/holders.h"
#include "nimb/reader.h"
#include "nimb/spec.h"
#include "nimb/writer.h"
#include "platform/bulk.h"

namespace nimb {

struct c_class_desc;
struct c_kept;
class c_binding;

// An element kept where it stood (one of another namespace, of a later
// edition, one its position cannot take again, or a block of markup
// compatibility): before
// item `index` of child position `position` (a position past the last one
// means after every child). A block stands at the position of the content
// of the branch a reader takes.
struct c_kept_element {
    c_any_info info;
    unsigned position = 0;
    std::size_t index = 0;
};

// The position of the elements kept among the items of a member that a
// class's hooks read and write themselves (the rows of the sheet data, the
// cells of a row): such an element stands before item `index` of that
// member, or after its last item for an index past it. The generic writer
// writes none of them; the hooks do, where they stood.
constexpr unsigned kept_member_position = ~0u;

// A block of markup compatibility (mc:AlternateContent) that stands in a
// list, or at a position of one child, for the items of the branch a
// reader takes (design.md 9, 37): those items are the position's own, read
// as it reads any item, so that every later item keeps the place readers
// give it. The block itself is kept as read, with the markup each of its
// items had when read: the items are written back as the block while each
// still writes as it was read, and each as itself once it has changed.
struct c_alternate_block {
    c_any_info info;
    std::vector<std::string> items;

    // Whether an item, by its kept content and its markup now, is item j of
    // this block as it was read.
    bool stands(const c_kept* kept, std::size_t j, const std::string& markup) const;
};

// What an object keeps of its element beyond its schema: unknown and
// foreign attributes, the namespace declarations of its start tag as read,
// and foreign child elements. The document element read from a file keeps
// all its declarations and the prefix of its name: they are written back in
// place of the binding file's own declarations, and every name of the
// document is written with the prefix bound where it stands. It also keeps
// the texts of its carried booleans that are none of a boolean's forms
// (c_carried<bool>), and of the number attributes the engine does not act
// on that are none of their type's values, by the attribute's name as the
// table writes it: each is written where its attribute stands, while the
// holder says so. And the texts of values read in a spelling that writing
// the value would not give back, by the place of the value (spelled_key):
// a number read with spaces its type takes away or a sign (" 4 ", "+4"),
// a string with escapes written otherwise ("_x000d_", "_x0031_"), an
// element's text with white space at an end and without the xml:space its
// class writes for it; each goes back as read while its value is the one
// it reads as, and the value as the writer writes it once it has changed
// (design.md 27, 38). And the texts of numbers that did not read that the
// engine gave a value of its own making where it places or groups by them
// (a row placed after the row before it, the formulas that give one index
// text sharing one number), with that value as written: each is written
// back as read while the holder holds that value. An item of a list read
// from a block of markup compatibility keeps the block (shared by its
// items) and its place there.
struct c_kept {
    struct standing_text {
        std::string qname;
        std::string text;   // as read
        std::string value;  // as the holder's value is written
    };
    c_any_list attributes;
    std::vector<std::pair<std::string, std::string>> declarations;
    std::vector<c_kept_element> elements;
    bool document_declarations = false;
    std::string element_prefix;
    std::vector<std::pair<std::string, std::string>> carried;
    std::vector<std::pair<std::string, std::string>> spelled;
    std::vector<standing_text> standing;
    std::shared_ptr<const c_alternate_block> block;
    std::size_t block_item = 0;

    // The text kept for an attribute, or null.
    const std::string* carried_text(const char* qname) const { return find(carried, qname); }
    void keep_carried(const char* qname, const std::string& text) { keep(carried, qname, text); }
    // The place of a value spelled as read: an attribute's name as the
    // table writes it; "" the element's own text; "<" and the name of a
    // simple child element, with "#" and its place among the items of a
    // list of them.
    static std::string spelled_key(const char* child, std::size_t item = static_cast<std::size_t>(-1))
    {
        std::string key = std::string("<") + child;
        if (item != static_cast<std::size_t>(-1)) key += "#" + std::to_string(item);
        return key;
    }
    static bool attribute_key(const std::string& key) { return !key.empty() && key[0] != '<'; }
    // The text spelled as read kept for a value's place, or null.
    const std::string* spelled_text(const std::string& key) const { return find(spelled, key); }
    void keep_spelled(const std::string& key, const std::string& text) { keep(spelled, key, text); }
    void forget_spelled(const std::string& key)
    {
        for (auto it = spelled.begin(); it != spelled.end(); ++it)
            if (it->first == key) {
                spelled.erase(it);
                return;
            }
    }
    // Takes the text kept for an attribute that did not read (false when
    // none is kept): the engine gives it a value of its own (keep_standing)
    // or drops it.
    bool take_carried(const char* qname, std::string& text)
    {
        for (auto it = carried.begin(); it != carried.end(); ++it)
            if (it->first == qname) {
                text = std::move(it->second);
                carried.erase(it);
                return true;
            }
        return false;
    }
    // The text that stands for an attribute's value as written, or null.
    const std::string* standing_for(const char* qname, const std::string& value) const
    {
        for (const standing_text& s : standing)
            if (s.qname == qname) return s.value == value ? &s.text : nullptr;
        return nullptr;
    }
    void keep_standing(const char* qname, std::string text, std::string value)
    {
        drop_standing(qname);
        standing.push_back(standing_text{qname, std::move(text), std::move(value)});
    }
    void drop_standing(const char* qname)
    {
        for (auto it = standing.begin(); it != standing.end(); ++it)
            if (it->qname == qname) {
                standing.erase(it);
                return;
            }
    }
    bool empty() const noexcept
    {
        return attributes.empty() && declarations.empty() && elements.empty() && carried.empty() && spelled.empty() &&
               standing.empty() && !block;
    }

private:
    using texts = std::vector<std::pair<std::string, std::string>>;
    static const std::string* find(const texts& list, std::string_view key)
    {
        for (const auto& c : list)
            if (c.first == key) return &c.second;
        return nullptr;
    }
    static void keep(texts& list, std::string_view key, const std::string& text)
    {
        for (auto& c : list)
            if (c.first == key) {
                c.second = text;
                return;
            }
        list.emplace_back(std::string(key), text);
    }
};

inline bool c_alternate_block::stands(const c_kept* kept, std::size_t j, const std::string& markup) const
{
    return kept && kept->block.get() == this && kept->block_item == j && j < items.size() && items[j] == markup;
}

// The block of markup compatibility whose first item an item is (by its
// kept content), or null.
inline const c_alternate_block* first_item_of_block(const c_kept* kept)
{
    return kept && kept->block && kept->block_item == 0 && !kept->block->items.empty() ? kept->block.get() : nullptr;
}

// Base of every binding class.
class c_binding {
public:
    c_binding() = default;
    c_binding(const c_binding& o) : m_kept(o.m_kept ? new c_kept(*o.m_kept) : nullptr) {}
    c_binding& operator=(const c_binding& o)
    {
        if (this != &o) m_kept.reset(o.m_kept ? new c_kept(*o.m_kept) : nullptr);
        return *this;
    }
    // Moves take the kept content along and never need memory, so that a
    // document read aside takes the place of the one held without a copy
    // and without a way to fail.
    c_binding(c_binding&&) noexcept = default;
    c_binding& operator=(c_binding&&) noexcept = default;
    virtual ~c_binding();
    virtual c_binding* clone() const = 0;
    virtual const c_class_desc& descriptor() const = 0;

    const c_kept* kept() const { return m_kept.get(); }
    c_kept& kept_content()
    {
        if (!m_kept) m_kept.reset(new c_kept());
        return *m_kept;
    }

private:
    std::unique_ptr<c_kept> m_kept;
};

// clone and descriptor for a class D with a static `desc()`.
template <class D>
class c_binding_t : public c_binding {
public:
    c_binding* clone() const override { return new D(static_cast<const D&>(*this)); }
    const c_class_desc& descriptor() const override { return D::desc(); }
};

// An owned single complex child, created on first use.
class c_child_holder {
public:
    c_child_holder() = default;
    c_child_holder(const c_child_holder& o) : m_p(o.m_p ? o.m_p->clone() : nullptr) {}
    c_child_holder(c_child_holder&&) noexcept = default;
    c_child_holder& operator=(const c_child_holder& o)
    {
        c_child_holder copy(o);
        std::swap(m_p, copy.m_p);
        return *this;
    }
    c_child_holder& operator=(c_child_holder&&) noexcept = default;

    c_binding* peek_object() const { return m_p.get(); }
    c_binding* get_object(c_binding* (*create)())
    {
        if (!m_p) m_p.reset(create());
        return m_p.get();
    }
    void reset(c_binding* p = nullptr) { m_p.reset(p); }

protected:
    std::unique_ptr<c_binding> m_p;
};

template <class T>
class ct_complex_optional : public c_child_holder {
public:
    T* get()
    {
        if (!m_p) m_p.reset(new T());
        return static_cast<T*>(m_p.get());
    }
    T* peek() const { return static_cast<T*>(m_p.get()); }
    bool has() const { return m_p != nullptr; }
    // Gives up the child (the holder is then empty); null when absent.
    T* release() { return static_cast<T*>(m_p.release()); }
};

// An owned list of complex children.
class c_child_list {
public:
    c_child_list() = default;
    c_child_list(const c_child_list& o)
    {
        m_items.reserve(o.m_items.size());
        for (const auto& p : o.m_items) m_items.emplace_back(p->clone());  // (room reserved: cannot throw)
    }
    c_child_list(c_child_list&&) noexcept = default;
    c_child_list& operator=(const c_child_list& o)
    {
        c_child_list copy(o);
        m_items.swap(copy.m_items);
        return *this;
    }
    c_child_list& operator=(c_child_list&&) noexcept = default;

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    c_binding* object_at(std::size_t i) const { return i < m_items.size() ? m_items[i].get() : nullptr; }
    c_binding* append_object(c_binding* (*create)())
    {
        std::unique_ptr<c_binding> made(create());
        m_items.push_back(std::move(made));
        return m_items.back().get();
    }
    // Removes item i; false when there is no such item.
    bool erase(std::size_t i)
    {
        if (i >= m_items.size()) return false;
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    // Removes every item from place `from` on that the predicate (called
    // with the item's object) takes, in one pass; returns how many went.
    template <class Pred>
    std::size_t erase_if(Pred pred, std::size_t from = 0)
    {
        const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_items.size()));
        const auto kept = std::remove_if(first, m_items.end(),
                                         [&](const std::unique_ptr<c_binding>& p) { return pred(p.get()); });
        const auto n = static_cast<std::size_t>(m_items.end() - kept);
        m_items.erase(kept, m_items.end());
        return n;
    }
    void clear() { m_items.clear(); }
    // Appends an item made aside; it cannot fail where make_room gave the
    // list room for it.
    c_binding* adopt_object(std::unique_ptr<c_binding> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    // Makes room for `more` items beyond those held, growing the list as
    // appends would (by half again or more), so that as many adopt calls
    // cannot fail and a run of them costs what the appends cost.
    void make_room(std::size_t more)
    {
        const std::size_t need = m_items.size() + more;
        if (need <= m_items.capacity()) return;
        m_items.reserve(std::max(need, m_items.size() + std::max<std::size_t>(8, m_items.size() / 2)));
    }

protected:
    // A list of many items (the items of a table of shared strings) holds
    // their pointers in a block of its own from the system, which goes back
    // with the list, not to the host's heap.
    std::vector<std::unique_ptr<c_binding>, celvo::BulkAllocator<std::unique_ptr<c_binding>>> m_items;
};

template <class T>
class ct_complex_multi : public c_child_list {
public:
    // Item i, after appending default items until the list holds i + 1.
    // (Each new item is owned before the list grows, so that a list that
    // cannot grow loses nothing.)
    T* get(std::size_t i)
    {
        while (m_items.size() <= i) append();
        return static_cast<T*>(m_items[i].get());
    }
    T* append()
    {
        std::unique_ptr<c_binding> made(new T());
        m_items.push_back(std::move(made));
        return static_cast<T*>(m_items.back().get());
    }
    // A new default item before item i (at the end for i past it).
    T* insert(std::size_t i)
    {
        if (i > m_items.size()) i = m_items.size();
        std::unique_ptr<c_binding> made(new T());
        auto it = m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(i), std::move(made));
        return static_cast<T*>(it->get());
    }
    T* at(std::size_t i) const { return static_cast<T*>(object_at(i)); }
    T* back() const { return m_items.empty() ? nullptr : static_cast<T*>(m_items.back().get()); }
    // Appends an item made aside; it cannot fail where make_room gave the
    // list room for it.
    T* adopt(std::unique_ptr<T> item)
    {
        T* p = item.get();
        m_items.push_back(std::unique_ptr<c_binding>(item.release()));
        return p;
    }
};

// The holders of a required position whose content the engine only carries
// (its line in the schema table does not say acted-on): the reader asks a
// document for no item of it, and a child that the constructor makes (so
// that a new object writes it) is given up where the document had none, so
// that the element is written back as it was read. They have no typed
// accessor, so that code of the engine that would act on such content does
// not compile: only the generic reader and writer see it, through the
// untyped base they share with every holder of their kind. As with a
// carried value (c_carried), the engine may give such content (set), which
// decides nothing on what the file said, and ask whether it is there.
template <class T>
class c_carried_child : public c_child_holder {
public:
    bool has() const { return m_p != nullptr; }
    // Makes the child when there is none (the constructor's part).
    void make()
    {
        if (!m_p) m_p.reset(new T());
    }
    // The child becomes a copy of the value given.
    void set(const T& value)
    {
        std::unique_ptr<c_binding> made(new T(value));
        m_p = std::move(made);
    }
};

template <class T>
class c_carried_children : public c_child_list {
};

// One child chosen among alternatives; the index equals the number of
// alternatives when none is chosen.
class c_choice {
public:
    explicit c_choice(unsigned alternatives = 0) : m_index(alternatives), m_none(alternatives) {}
    c_choice(const c_choice& o) : m_index(o.m_index), m_none(o.m_none), m_item(o.m_item ? o.m_item->clone() : nullptr) {}
    c_choice(c_choice&&) noexcept = default;
    c_choice& operator=(const c_choice& o)
    {
        c_choice copy(o);
        std::swap(m_index, copy.m_index);
        std::swap(m_none, copy.m_none);
        std::swap(m_item, copy.m_item);
        return *this;
    }
    c_choice& operator=(c_choice&&) noexcept = default;

    unsigned which() const { return m_index; }
    bool none() const { return m_index >= m_none; }
    c_binding* object() const { return m_item.get(); }
    // Selects alternative i, releasing another one; creates its object.
    c_binding* select(unsigned i, c_binding* (*create)())
    {
        // The new object is made before anything changes: a choice that
        // cannot make it stays as it was.
        if (m_index != i || !m_item) {
            std::unique_ptr<c_binding> made(create());
            m_item = std::move(made);
            m_index = i;
        }
        return m_item.get();
    }
    template <class T>
    T* select(unsigned i)
    {
        return static_cast<T*>(select(i, [] { return static_cast<c_binding*>(new T()); }));
    }
    void release()
    {
        m_item.reset();
        m_index = m_none;
    }

private:
    unsigned m_index;
    unsigned m_none;
    std::unique_ptr<c_binding> m_item;
};

// A required choice the engine only carries: what is chosen is seen by the
// generic reader and writer only.
class c_carried_choice : public c_choice {
public:
    using c_choice::c_choice;
    // Chooses alternative i, a copy of the value given.
    template <class T>
    void set(unsigned i, const T& value)
    {
        T copy(value);
        *select<T>(i) = std::move(copy);
    }

private:
    using c_choice::none;
    using c_choice::object;
    using c_choice::release;
    using c_choice::select;
    using c_choice::which;
};

// ---------------------------------------------------------------------------
// Descriptors

template <class T>
c_binding* create_object()
{
    return new T();
}


using member_fn = void* (*)(c_binding* object);

template <class T>
struct member_traits;
template <class C, class M>
struct member_traits<M C::*> {
    using cls = C;
};
// The accessor of a member for a descriptor: nimb::member<&c_CT_Sheet::name>.
template <auto P>
void* member(c_binding* object)
{
    using C = typename member_traits<decltype(P)>::cls;
    return &(static_cast<C*>(object)->*P);
}

struct c_attribute_desc {
    const char* qname;  // as written, such as "r:id"
    unsigned ns;        // namespace id (1: none)
    const char* local;
    bool required;
    const c_value_spec_base* spec;
    member_fn member;   // the holder of the value
    // A required attribute the engine only carries (its line does not say
    // acted-on): the reader does not ask a document for it, and an element
    // without it is written back so. Its holder is a c_optional_value, or a
    // c_carried for a value of a type with values or patterns, or a boolean.
    bool carried = false;
    // A required attribute the engine acts on whose absence the peers read
    // as its default (its line says absent=warn): an element without it is
    // read as it stands, the attribute not given, and the load's warning
    // counts it; it is written back so. Its holder is a c_optional_value.
    bool absent_warned = false;
};

// An alternative of a choice. A null name is the alternative that keeps any
// element of another namespace (a c_any_element), or with `every` any
// element that no other alternative names; an empty-element alternative
// holds a c_empty_element.
struct c_choice_alternative {
    const char* qname;
    unsigned ns;
    const char* local;
    c_binding* (*create)();
    bool every = false;
};

enum class child_kind {
    single,       // ct_complex_optional<T>
    list,         // ct_complex_multi<T>
    simple,       // c_simple<T> of a simple-typed element
    choice,       // c_choice
    choice_list,  // std::vector<c_choice>
    any,          // c_any_info: one kept element of another namespace
    any_list,     // c_any_list
    group,        // ct_complex_optional<G> of an element group, read in place
    group_list,   // ct_complex_multi<G>: repeated group or repeated compositor
    simple_list,  // std::vector<c_simple<T>> of a repeated simple-typed element
};

// The namespace of an any position that takes elements of every namespace
// (one whose namespace is 0 takes those of other namespaces than its class's).
constexpr unsigned ns_any_namespace = ~0u;

struct c_child_desc {
    const char* qname;
    unsigned ns;
    const char* local;
    child_kind kind;
    unsigned min;
    unsigned max;  // 0: unbounded
    member_fn member;
    c_binding* (*create)();                // single, list: a new default object
    const c_value_spec_base* spec;         // simple
    const c_choice_alternative* choices;   // choice, choice_list
    unsigned choice_count;
    const struct c_class_desc& (*group)();  // group, group_list: the group's descriptor
    // choice, choice_list: an item with nothing chosen writes nothing (else
    // it is error 7 on writing, but for an optional single choice).
    bool none_writes_nothing;
    // A required position whose content the engine only carries (its line
    // does not say acted-on; a wildcard always): the reader asks a document
    // for none of its items, an element without them is written back so.
    bool carried = false;
};

enum class content_kind { empty, simple, complex };

enum : unsigned {
    cls_may_be_empty = 1,          // an empty-element tag is accepted
    // (Every class keeps the attributes and elements its table does not
    // describe, of any namespace, where they stand: a real file never fails
    // for them. The two flags say that a table expects them.)
    cls_keep_unknown_attributes = 2,
    cls_keep_unknown_elements = 4,
    // xml:space="preserve" is written when the text starts or ends with white
    // space and the class's xml:space attribute is not set.
    cls_preserve_space = 8,
    // The order of the children is part of what they say (a rich text's
    // texts and runs): one that stands before the position the reading has
    // reached is kept where it stands, not read into its position.
    cls_keep_order = 16,
};

// Hand-written special cases of a class. Each may be null.
struct c_class_hooks {
    // Reads the children instead of the generic sequence reader.
    bool (*read_children)(c_xml_reader& reader, c_binding& object, enimb_error& error);
    // Writes the content instead of the generic writer.
    enimb_error (*write_children)(c_xml_writer& writer, const c_binding& object);
};

struct c_class_desc {
    const char* type_name;           // the schema's name of the type, "CT_Sheet"
    const char* source;              // "ooxml/sml-workbook"
    const c_ns_entry* namespaces;    // the binding file's namespace table
    content_kind content;
    const c_attribute_desc* attributes;
    unsigned attribute_count;
    const c_child_desc* children;
    unsigned child_count;
    const c_value_spec_base* text_spec;  // simple content
    member_fn text;
    c_binding* (*create)();
    unsigned flags;
    const c_class_hooks* hooks;
};

// The object of a choice alternative that keeps any element of another
// namespace whole.
class c_any_element : public c_binding_t<c_any_element> {
public:
    c_any_info info;
    static const c_class_desc& desc();
};

// The object of an empty-element alternative of a choice (such as a fill
// that is only named).
class c_empty_element : public c_binding_t<c_empty_element> {
public:
    static const c_class_desc& desc();
};

// The reader of the items of a hook's own member, which the class's
// positions do not list (the cells of a row): called with the reader on an
// element that no position takes (a block of markup compatibility among
// them), it reads it, and answers true with the reader on the next event;
// false where it does not take it (`error` clear) or where reading stops
// (`error` set).
using member_reader = bool (*)(c_xml_reader& reader, void* context, enimb_error& error);

// For the hooks that read or write some children by hand: the children that
// the class's descriptor lists, read from where the reader stands (the
// element being read is the innermost one) as the generic reader reads
// them, or written in schema order. A hook that has read `items` items of a
// list at `position` itself goes on from there, so that what follows them
// keeps its place after them. A hook whose member's items may stand among
// the class's other children gives their reader (`member`, with its
// `context`), which reads each wherever it stands.
bool read_children_in_order(c_xml_reader& reader, c_binding& object, enimb_error& error, unsigned position = 0,
                            std::size_t items = 0, member_reader member = nullptr, void* context = nullptr);
enimb_error write_children_in_order(c_xml_writer& writer, const c_binding& object);

// Reads the element on which the reader stands into the object.
enimb_error unmarshal_object(c_xml_reader& reader, c_binding& object, const std::string& name);
// Writes the object as an element of the given name.
enimb_error marshal_object(c_xml_writer& writer, const c_binding& object, const char* name);

// Reads a whole document whose element must be `local` in namespace `ns`
// of the root's table (error 16 otherwise).
enimb_error unmarshal_document(c_xml_reader& reader, c_binding& root, unsigned ns, const char* local);
// How a document's attributes are separated: each on a line of its own
// after the first, or all on the line of their element, one blank apart.
enum class attribute_layout { lines, inline_ };

// Writes a whole document in UTF-8 with the declaration; `out` is replaced
// only when writing succeeds.
enimb_error marshal_document(const c_binding& root, const char* name, std::string& out, c_error_record* error = nullptr,
                             attribute_layout layout = attribute_layout::lines);

// Keeps the element on which the reader stands (its start tag just read)
// as markup with the declarations in force; moves to the next event and
// tokenises it when a table is given.
enimb_error unmarshal_any(c_xml_reader& reader, c_any_info& record, const c_token_entry* table);

// ---------------------------------------------------------------------------
// The rules of element content (design.md 37). Every reader of the content
// of an element follows them: the generic reader of this runtime, and the
// readers that hooks write by hand for speed (the rows and cells of a
// sheet), which call the functions below for whatever is not their plain
// form:
// - character data, comments and processing instructions where only
//   elements stand are passed over (c_xml_reader::scan_content_event);
// - an element that a position of the class names is read into it
//   wherever it stands among the children, in its place or out of it, and
//   written in the schema's order; one given twice where one child stands
//   is read again into that child (its later attributes standing for the
//   earlier, its lists taking their items after the earlier's), but for a
//   second item of a choice, which is kept where it stands;
// - an element that no position of the class takes (one the format does
//   not define there, of another namespace or of a later edition, or one
//   its position cannot take again) is passed over whole, with its
//   children, and kept where it stands, to be written back there
//   (keep_element);
// - a block of markup compatibility (mc:AlternateContent) is the content of
//   its chosen branch: the first mc:Choice whose Requires names only
//   namespaces the reader knows (one without Requires is never taken), else
//   the mc:Fallback; a block inside a chosen branch is taken the same way,
//   at any depth (c_branch_walk, c_block_reader). The items a block stands
//   for are marked with it (c_kept::block), so that it is written back as
//   read while they are as read.

extern const char* const markup_compatibility_uri;

// Whether the element on which the reader stands is a block of markup
// compatibility.
bool is_alternate_content(c_xml_reader& reader);

// Whether a position of the class takes the element of this name (one it
// does not take is kept where it stands).
bool class_takes(const c_class_desc& d, const c_name_record& r);

// Keeps the element on which the reader stands (its start tag just read)
// whole in the object's kept content, before item `index` of `position`
// (kept_member_position for a member the hooks read); the reader is then
// on its end.
enimb_error keep_element(c_xml_reader& reader, c_binding& object, unsigned position, std::size_t index);

// Writes the elements kept before item `index` of `position` (with
// `at_or_after`, those kept before it and every later item too).
void write_kept_elements(c_xml_writer& w, const c_kept* kept, unsigned position, std::size_t index, bool at_or_after);

// A walk over the chosen branch of a block of markup compatibility, on the
// reader that stands on the block's start tag (its name read): each step
// gives the next element of that branch, those of blocks nested in it at
// any depth in their place. `known` lists the namespaces the reader knows
// (a binding file's table). With `every`, the walk takes every branch in
// turn, not the chosen one only (to find where a block stands whose chosen
// branch holds nothing).
class c_branch_walk {
public:
    c_branch_walk(c_xml_reader& reader, const c_ns_entry* known, bool every = false)
        : m_reader(reader), m_known(known), m_every(every)
    {
    }

    // True with the reader on the start tag of the next element (its name
    // read, its attributes not), which the caller reads whole or passes
    // (c_xml_reader::skip_element) before the next step; false at the end
    // of the block (the reader on its end), or where the markup does not
    // read (`error` set).
    bool next(enimb_error& error);

private:
    enum : unsigned char { choosing, in_branch, after_branch };
    // Goes into the block on whose start tag the reader stands; false for
    // an empty block, or on an error.
    bool enter(enimb_error& error);
    // Whether the branch on whose start tag the reader stands is taken; its
    // start tag is then read to its end (`end` is the token there).
    bool taken(int& end);

    c_xml_reader& m_reader;
    const c_ns_entry* m_known;
    bool m_every;
    bool m_started = false;
    std::vector<unsigned char> m_frames;  // the blocks open, outermost first
};

// The markup of an element kept whole (as unmarshal_any keeps it) as a
// document of its own: inside an element that declares the namespaces that
// were in force where it stood, so that a reader of its own reads its names
// as they were.
std::string kept_markup_document(const c_any_info& element);

// Calls `visit` with the markup of every element that the objects of a
// document keep whole, from `root` down (root included) through the
// positions their descriptors list (a store that hooks read and write, such
// as the cells of a sheet, is not walked): the elements kept
// where they stood (blocks kept whole among them), the blocks of markup
// compatibility their items were read from (each block once), and the
// elements that positions and alternatives of any element hold. What a part
// holds beyond the objects the engine reads is seen so: every branch of a
// block, not only the one taken. The walk keeps a list of its own rather
// than recursing.
void for_each_kept_markup(const c_binding& root, const std::function<void(const c_any_info&)>& visit);

// A reader of its own over the markup of a block kept whole (as
// unmarshal_any keeps it), with the declarations in force where the block
// stood, and the walk over its branch: the readers of a block's items read
// each element the walk gives with reader(). The outer reader lends it its
// limits and hook context, and takes back the error of an item that fails.
class c_block_reader {
public:
    c_block_reader(const c_any_info& block, c_xml_reader& outer, const c_ns_entry* known, bool every = false);
    ~c_block_reader();
    c_block_reader(const c_block_reader&) = delete;
    c_block_reader& operator=(const c_block_reader&) = delete;

    bool next(enimb_error& error);
    c_xml_reader& reader() { return m_sub; }
    // The error of an item read here, reported as the outer reader's.
    enimb_error report_to_outer(enimb_error code);

private:
    c_xml_reader& m_outer;
    std::string m_doc;
    c_xml_reader_memory m_sub;
    c_branch_walk m_walk;
    bool m_ready = false;
};

}  // namespace nimb
