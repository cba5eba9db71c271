// Value specs: how the text of one simple type is read, checked, converted
// and written. A spec also carries the operations on the holder of a member
// of its type (the bridge between the reader or writer and the member).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "nimb/errors.h"
#include "nimb/holders.h"
#include "nimb/patterns.h"
#include "nimb/values.h"

namespace nimb {

class c_xml_reader;

using validate_fn = enimb_error (*)(c_xml_reader& reader, const std::string& text);

class c_value_spec_base {
public:
    c_value_spec_base(int whitespace_mode, const char* default_text, validate_fn validate_text,
                      bool empty_absent = false, bool double_forms = false)
        : whitespace(whitespace_mode), default_text(default_text ? default_text : ""), validate(validate_text),
          empty_is_absent(empty_absent), reads_double_forms(double_forms)
    {
    }
    virtual ~c_value_spec_base();
    c_value_spec_base(const c_value_spec_base&) = delete;
    c_value_spec_base& operator=(const c_value_spec_base&) = delete;

    // Operations on a holder of this spec's type.
    virtual bool is_set(const void* holder) const = 0;
    // Converts the text into the holder, marks it present and runs the
    // value check on the result.
    virtual enimb_error convert_and_store(c_xml_reader& reader, void* holder, const std::string& text) const = 0;
    virtual bool is_empty(const void* holder) const = 0;
    virtual void write_value(std::ostream& out, const void* holder) const = 0;
    // Makes the holder not given, holding its default (an attribute read
    // again, from an element given twice).
    virtual void clear(void* holder) const = 0;
    // Whether a text value starts or ends with XML white space.
    virtual bool has_edge_white_space(const void*) const { return false; }
    // Whether the holder's text is kept aside, by the object that owns it
    // (c_kept::carried): a carried boolean read as another text than a
    // boolean's, a value's holder that holds none (where a text that was
    // none of its type's values was kept).
    virtual bool text_aside(const void*) const { return false; }
    // Whether a text that is none of the type's values is kept aside by
    // the object that owns the holder rather than refused (a carried
    // boolean's, a number's the engine reads only when it is one); and
    // marks the holder so. (Any value read where the engine does not act
    // on what stands, c_xml_reader::carrying, is kept aside so.)
    virtual bool keeps_text_aside() const { return false; }
    virtual void keep_aside(void*) const {}
    // Whether a text kept aside so is one the engine would act on (a
    // colour of a font, a number of a cell format): the load's warning
    // names it where it stands at a place the engine acts on.
    virtual bool warns_when_aside() const { return false; }
    // Whether an attribute of this spec is a text the engine only carries
    // (a value of an enumeration or a pattern whose line does not say
    // acted-on): it is held as an XML parser reads it, without the
    // _xHHHH_ escapes of element text, and written back so that a parser
    // reads the same from the copy.
    virtual bool carries_text() const { return false; }
    // Whether the holder holds the value that a text kept as read reads as
    // (its spaces taken as the type takes them): the text then goes back
    // in place of the value (c_kept::spelled).
    virtual bool reads_as(const void*, const std::string&) const { return false; }
    // Whether the value a text reads as is written back in that text: not
    // so for a string value whose escapes the writer spells otherwise
    // (nimb::spelled_back), which is then kept as read (c_kept::spelled).
    virtual bool spelled_back(const std::string&) const { return true; }
    virtual enimb_error store_text_as_read(void*, const std::string&) const { return e_no_error; }
    // Repeated simple-typed elements, held as a vector of holders of this
    // spec's type: appends a holder and returns it; the count; holder i.
    // (None for the specs of list-valued attributes.)
    virtual void* append_element(void*) const { return nullptr; }
    virtual std::size_t element_count(const void*) const { return 0; }
    virtual const void* element_at(const void*, std::size_t) const { return nullptr; }

    const int whitespace;
    const std::string default_text;
    const validate_fn validate;
    // An attribute whose text is empty once its spaces are taken as the
    // type takes them is read as not given (a type whose table line says
    // empty=absent).
    const bool empty_is_absent;
    // An attribute of an integer type whose text is none of its type's
    // forms but a double of XML Schema whose value is one of its type's
    // values ("5.0", "5e0") reads as that value, its text kept as a number's
    // read with spaces is (a type whose table line says forms=double).
    const bool reads_double_forms;
};

namespace detail {
template <class T> bool value_is_empty(const T&) { return false; }
// (Strings of any allocator: a type may keep its texts elsewhere than the heap.)
template <class C, class Tr, class A>
bool value_is_empty(const std::basic_string<C, Tr, A>& v)
{
    return v.empty();
}
inline bool value_is_empty(const c_binary& v) { return v.empty(); }
inline bool value_is_empty(const c_empty&) { return true; }
// What a holder keeps of the text read beyond its value: a boolean, its
// form. And its writing: a boolean read as a word and holding the value
// read goes back as that word.
template <class T> void note_text_read(c_simple<T>&, const std::string&) {}
inline void note_text_read(c_simple<bool>& holder, const std::string& text)
{
    holder.present.read(holder.value, text == "true" || text == "false");
}
template <class T, class To>
void write_held(std::ostream& out, const c_simple<T>& holder, To to_string)
{
    if (to_string) to_string(out, &holder.value);
}
template <class To>
void write_held(std::ostream& out, const c_simple<bool>& holder, To to_string)
{
    if (holder.written_as_word()) out << (holder.value ? "true" : "false");
    else if (to_string) to_string(out, &holder.value);
}
template <class T> bool has_edge_space(const T&) { return false; }
template <class C, class Tr, class A>
bool has_edge_space(const std::basic_string<C, Tr, A>& v)
{
    auto space = [](C c) { return c == C(' ') || c == C('\t') || c == C('\n') || c == C('\r'); };
    return !v.empty() && (space(v.front()) || space(v.back()));
}
}  // namespace detail

// A text with its spaces taken as a type takes them (mode: preserve,
// replace or collapse).
std::string spaced_as(const std::string& text, int mode);

// The value spec of a simple type whose members are held in c_simple<T>,
// or, for a value the engine only carries, in c_carried<T>, or, for a
// required attribute the engine does not need, in c_optional_value<T> (H).
template <class T, class H = c_simple<T>>
class c_value_spec : public c_value_spec_base {
public:
    using check_fn = enimb_error (*)(c_xml_reader& reader, const T* value);
    using from_fn = void (*)(T* value, const std::string& text);
    using to_fn = std::ostream& (*)(std::ostream& out, const T* value);

    c_value_spec(int whitespace_mode, const char* default_text, validate_fn validate_text, check_fn check, from_fn from,
                 to_fn to, bool empty_absent = false, bool double_forms = false)
        : c_value_spec_base(whitespace_mode, default_text, validate_text, empty_absent, double_forms),
          value_check(check), from_string(from), to_string(to)
    {
    }

    bool is_set(const void* h) const override { return static_cast<const H*>(h)->present; }
    enimb_error convert_and_store(c_xml_reader& reader, void* h, const std::string& text) const override
    {
        auto* holder = static_cast<H*>(h);
        holder->present = true;
        if (from_string) from_string(&holder->value, text);
        if constexpr (std::is_same_v<H, c_simple<T>>) detail::note_text_read(*holder, text);
        return value_check ? value_check(reader, &holder->value) : e_no_error;
    }
    bool is_empty(const void* h) const override { return detail::value_is_empty(static_cast<const H*>(h)->value); }
    void clear(void* h) const override
    {
        auto* holder = static_cast<H*>(h);
        holder->clear_value();
        if (!default_text.empty() && from_string) from_string(&holder->value, default_text);
    }
    bool has_edge_white_space(const void* h) const override
    {
        return detail::has_edge_space(static_cast<const H*>(h)->value);
    }
    void write_value(std::ostream& out, const void* h) const override
    {
        const H& holder = *static_cast<const H*>(h);
        if constexpr (std::is_same_v<H, c_simple<T>>) detail::write_held(out, holder, to_string);
        else if constexpr (carried_text) {
            // An attribute goes back with character references alone (a
            // carriage return as &#13;, not _x000D_), element text with the
            // escapes it is read with.
            if (stream_in_attribute(out)) write_escaped_wstring(out, holder.value, true);
            else if (to_string) to_string(out, &holder.value);
        } else if (to_string) to_string(out, &holder.value);
    }
    bool carries_text() const override { return carried_text; }
    bool reads_as(const void* h, const std::string& text) const override
    {
        const H& holder = *static_cast<const H*>(h);
        if (!holder.present || !from_string) return false;
        T value{};
        std::string form = spaced_as(text, whitespace);
        std::string whole;
        if (reads_double_forms && whole_number_text(form, whole)) form = whole;
        from_string(&value, form);
        return value == holder.value;
    }
    // A text that is none of the type's values, kept aside: the holder
    // holds no value (its default where the type has one), and the text the
    // object keeps stands for it while it holds none.
    bool text_aside(const void* h) const override { return !static_cast<const H*>(h)->present; }
    void keep_aside(void* h) const override { this->clear(h); }
    enimb_error store_text_as_read(void* h, const std::string& text) const override
    {
        if constexpr (carried_text) {
            auto* holder = static_cast<H*>(h);
            holder->present = true;
            utf8_to_wstring(holder->value, text);
        }
        return e_no_error;
    }
    void* append_element(void* v) const override
    {
        auto* elements = static_cast<std::vector<H>*>(v);
        elements->emplace_back();
        return &elements->back();
    }
    std::size_t element_count(const void* v) const override { return static_cast<const std::vector<H>*>(v)->size(); }
    const void* element_at(const void* v, std::size_t i) const override
    {
        return &(*static_cast<const std::vector<H>*>(v))[i];
    }
    // Converts and checks an item of a list.
    enimb_error store_item(c_xml_reader& reader, T* value, const std::string& text) const
    {
        if (from_string) from_string(value, text);
        return value_check ? value_check(reader, value) : e_no_error;
    }

    const check_fn value_check;
    const from_fn from_string;
    const to_fn to_string;

private:
    static constexpr bool carried_text = std::is_same_v<H, c_carried<std::u16string>>;
};

// The value spec of a number or binary attribute whose line does not say
// acted-on: a text that is none of the type's values is no error. The
// holder then holds no value (the engine reads the attribute as absent)
// and the text, kept by the object that owns the holder, is written back
// as read while the holder holds no other value. The holder is c_simple<T>,
// or c_optional_value<T> for a required attribute the engine does not need
// (H).
template <class T, class H = c_simple<T>>
class c_aside_value_spec : public c_value_spec<T, H> {
public:
    using c_value_spec<T, H>::c_value_spec;

    bool keeps_text_aside() const override { return true; }
};

// The value spec of a string value (a text the reader decodes the format's
// _xHHHH_ escapes in): a text read in a spelling that writing its value
// would not give back (an escape in lower-case hex, of a printable
// character or a lone surrogate) is kept as read by the object that owns
// the holder, and written back while the holder holds the value it reads
// as, carried or acted on alike (design.md 27, 38).
template <class T, class H = c_simple<T>>
class c_text_value_spec : public c_value_spec<T, H> {
public:
    using c_value_spec<T, H>::c_value_spec;

    bool spelled_back(const std::string& text) const override { return nimb::spelled_back(text); }
};

// The value spec of a number or binary attribute that the engine acts on
// and that a file may leave out (a colour's RGB, a cell format's font): a
// text that is none of the type's values costs that value, not the book
// (design.md 38). It is read as not given, kept aside as above and written
// back as read, and where it stands at a place the engine acts on, the
// load's warning names it.
template <class T, class H = c_simple<T>>
class c_warned_aside_value_spec : public c_aside_value_spec<T, H> {
public:
    using c_aside_value_spec<T, H>::c_aside_value_spec;

    bool warns_when_aside() const override { return true; }
};

// The value spec of a boolean the engine only carries (c_carried<bool>), an
// attribute: its text is kept as read, whatever it is, and written back so.
// A text that is none of a boolean's four forms is kept aside by the
// generic reader in the object that owns the holder, and written from there
// (text_aside).
class c_carried_bool_spec : public c_value_spec_base {
public:
    // (Its spaces are kept too: " 1 " is another text than "1", kept aside
    // and written back as read.)
    explicit c_carried_bool_spec(const char* default_text) : c_value_spec_base(0, default_text, nullptr) {}

    bool is_set(const void* h) const override { return static_cast<const c_carried<bool>*>(h)->has(); }
    enimb_error convert_and_store(c_xml_reader&, void* h, const std::string& text) const override
    {
        static_cast<c_carried<bool>*>(h)->m_form = c_carried<bool>::form_of(text);
        return e_no_error;
    }
    bool is_empty(const void*) const override { return false; }
    void clear(void* h) const override { static_cast<c_carried<bool>*>(h)->clear_value(); }
    void write_value(std::ostream& out, const void* h) const override
    {
        out << c_carried<bool>::text_of(static_cast<const c_carried<bool>*>(h)->m_form);
    }
    bool text_aside(const void* h) const override
    {
        return static_cast<const c_carried<bool>*>(h)->m_form == c_carried<bool>::k_other;
    }
    bool keeps_text_aside() const override { return true; }
    void keep_aside(void* h) const override { static_cast<c_carried<bool>*>(h)->m_form = c_carried<bool>::k_other; }
};

// The value spec of a list-valued attribute: blank-separated items of one type,
// held in c_simple_list<T>.
template <class T>
class c_list_value_spec : public c_value_spec_base {
public:
    explicit c_list_value_spec(const c_value_spec<T>& item)
        : c_value_spec_base(ws_collapse_mode, "", nullptr), item_spec(item)
    {
    }
    bool is_set(const void* h) const override { return static_cast<const c_simple_list<T>*>(h)->present; }
    enimb_error convert_and_store(c_xml_reader& reader, void* h, const std::string& text) const override;
    bool is_empty(const void* h) const override { return static_cast<const c_simple_list<T>*>(h)->items.empty(); }
    void clear(void* h) const override
    {
        auto* holder = static_cast<c_simple_list<T>*>(h);
        holder->items.clear();
        holder->present = false;
    }
    void write_value(std::ostream& out, const void* h) const override
    {
        const auto& items = static_cast<const c_simple_list<T>*>(h)->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out.put(' ');
            if (item_spec.to_string) item_spec.to_string(out, &items[i]);
        }
    }

    // A list whose items are texts spelled otherwise than written (their
    // spaces collapsed as read) is kept as read while it holds the items
    // the text reads as.
    bool spelled_back(const std::string& text) const override { return item_spec.spelled_back(text); }
    bool reads_as(const void* h, const std::string& text) const override
    {
        const auto& items = static_cast<const c_simple_list<T>*>(h)->items;
        std::size_t n = 0;
        bool same = true;
        for_each_item(text, [&](const std::string& item) {
            T value{};
            if (item_spec.from_string) item_spec.from_string(&value, item);
            same = same && n < items.size() && value == items[n];
            ++n;
        });
        return same && n == items.size();
    }

    static constexpr int ws_collapse_mode = 2;
    const c_value_spec<T>& item_spec;

private:
    // Calls fn with each blank-separated item of a text.
    template <class Fn>
    static void for_each_item(const std::string& text, Fn&& fn)
    {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && blank(text[i])) ++i;
            const std::size_t start = i;
            while (i < text.size() && !blank(text[i])) ++i;
            if (i > start) fn(text.substr(start, i - start));
        }
    }
};

// Reports a failed check through the reader's hook, with the item being
// read; returns the hook's answer.
int report_value_error(c_xml_reader& reader, enimb_error code);

template <class T>
enimb_error c_list_value_spec<T>::convert_and_store(c_xml_reader& reader, void* h, const std::string& text) const
{
    auto* holder = static_cast<c_simple_list<T>*>(h);
    holder->present = true;
    enimb_error error = e_no_error;
    for_each_item(text, [&](const std::string& item) {
        if (error) return;
        if (item_spec.validate && (error = item_spec.validate(reader, item))) return;
        holder->items.emplace_back();
        error = item_spec.store_item(reader, &holder->items.back(), item);
    });
    return error;
}

// Shared lexical checks; each reports through the reader's hook and returns
// its non-zero answer, or 0 when the text passes or the hook forgives.
enimb_error validate_unsigned_int(c_xml_reader& reader, const std::string& text);
enimb_error validate_int(c_xml_reader& reader, const std::string& text);
enimb_error validate_hex_binary(c_xml_reader& reader, const std::string& text);
enimb_error validate_boolean_format(c_xml_reader& reader, const std::string& text);
enimb_error validate_double_format(c_xml_reader& reader, const std::string& text);
enimb_error validate_empty(c_xml_reader& reader, const std::string& text);

// Building blocks of the per-file checks.
enimb_error validate_range(c_xml_reader& reader, const std::string& text, const c_big_int& low, const c_big_int& high);
enimb_error check_binary_length(c_xml_reader& reader, const c_binary& value, std::size_t length);
// Between two lengths in bytes; a negative bound is not checked.
enimb_error check_binary_length(c_xml_reader& reader, const c_binary& value, long long min, long long max);
// Length facets of strings, counted in characters (a surrogate pair or a
// UTF-8 sequence is one); a negative bound is not checked.
enimb_error check_string_length(c_xml_reader& reader, const std::u16string& value, long long min, long long max);
enimb_error check_string_length(c_xml_reader& reader, const std::string& value, long long min, long long max);
// Bounds of doubles, checked on the text after its format: 36 above the
// maximum, 37 below the minimum. NaN is outside every bound.
struct c_double_bounds {
    bool has_min;
    double min;
    bool min_inclusive;
    bool has_max;
    double max;
    bool max_inclusive;
};
enimb_error validate_double_range(c_xml_reader& reader, const std::string& text, const c_double_bounds& bounds);
enimb_error validate_hex_binary_length_2(c_xml_reader& reader, const c_binary* value);
enimb_error validate_hex_binary_length_4(c_xml_reader& reader, const c_binary* value);
enimb_error check_enumeration(c_xml_reader& reader, std::u16string_view value, const char* const* values);

// Ready-made specs of the common types.
const c_value_spec<std::u16string>& spec_string();          // mode 0, no checks
const c_value_spec<std::u16string>& spec_any_uri();         // mode 2, no checks
const c_value_spec<unsigned>& spec_unsigned_int();
const c_value_spec<int>& spec_int();
const c_value_spec<bool>& spec_boolean();
const c_value_spec<double>& spec_double();
const c_value_spec<c_binary>& spec_hex_binary();
const c_value_spec<c_empty>& spec_empty();

}  // namespace nimb
