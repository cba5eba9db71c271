// Value holders of simple-typed members and owned holders of complex
// children: optional (get-or-create), repeated (get-or-grow) and choices.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimb/anyinfo.h"
#include "nimb/values.h"

namespace nimb {

// A simple value with the flag that records whether it was given. A value
// whose flag is clear is not written.
template <class T>
struct c_simple {
    T value{};
    bool present = false;

    c_simple() = default;
    explicit c_simple(T default_value) : value(std::move(default_value)) {}
    bool has() const noexcept { return present; }
    const T& get() const { return value; }
    int set(T v)
    {
        value = std::move(v);
        present = true;
        return 0;
    }
    void clear_value(T default_value = T())
    {
        value = std::move(default_value);
        present = false;
    }
};

// Whether a boolean was given, and the form it was read in. A boolean read
// as "true" or "false" goes back in that form while it holds the value read
// (a file read and saved keeps what its producer wrote, which some readers
// depend on); a value set to another is written as 1 or 0, as the
// applications write it. It takes one byte, as the flag of the other
// holders does, and reads and assigns as that flag.
class c_bool_presence {
public:
    c_bool_presence() = default;
    c_bool_presence(bool given) noexcept : m_bits(given ? k_given : 0) {}
    // Given or not; a boolean no longer given forgets the form read.
    c_bool_presence& operator=(bool given) noexcept
    {
        m_bits = given ? static_cast<unsigned char>(m_bits | k_given) : 0;
        return *this;
    }
    operator bool() const noexcept { return (m_bits & k_given) != 0; }
    // The value was read, as a word ("true", "false") or as a digit.
    void read(bool value, bool word) noexcept
    {
        m_bits = static_cast<unsigned char>(k_given | (word ? k_word : 0) | (word && value ? k_word_true : 0));
    }
    // Whether the value goes back as a word: it is the one read as a word.
    bool word_for(bool value) const noexcept
    {
        return (m_bits & k_word) != 0 && ((m_bits & k_word_true) != 0) == value;
    }

private:
    enum : unsigned char { k_given = 1, k_word = 2, k_word_true = 4 };
    unsigned char m_bits = 0;
};

template <>
struct c_simple<bool> {
    bool value = false;
    c_bool_presence present;

    c_simple() = default;
    explicit c_simple(bool default_value) : value(default_value) {}
    bool has() const noexcept { return present; }
    const bool& get() const { return value; }
    int set(bool v)
    {
        value = v;
        present = true;
        return 0;
    }
    // The value as read from a file, and whether it was written as a word.
    void set_as_read(bool v, bool word) noexcept
    {
        value = v;
        present.read(v, word);
    }
    // Whether the value is written as a word: it is the one read so.
    bool written_as_word() const noexcept { return present && present.word_for(value); }
    void clear_value(bool default_value = false)
    {
        value = default_value;
        present = false;
    }
};

static_assert(sizeof(c_simple<bool>) == 2, "a boolean holder is two bytes: its form shares the byte of its flag");

// Reads the text of a boolean ("true", "false", "1" or "0") into the holder
// with its form; false, and the holder as it was, for any other text.
inline bool read_boolean(c_simple<bool>& holder, std::string_view text) noexcept
{
    if (text == "1" || text == "0") holder.set_as_read(text == "1", false);
    else if (text == "true" || text == "false") holder.set_as_read(text == "true", true);
    else return false;
    return true;
}

template <class T, class H>
class c_value_spec;
template <class T, class H>
class c_aside_value_spec;
class c_carried_bool_spec;
struct c_carried_storage;

// A value the engine only carries: kept as read and written back as read,
// even where it is none of its type's values (the line of its schema table
// does not say acted-on). It has no typed accessor: the engine may give it
// a value or take it away, which decides nothing on what the file said,
// but cannot read it, so that code that would decide something on a value
// its table does not mark acted-on does not compile. Only the value spec,
// through which the generic reader and writer read, copy and write it,
// sees the value. Whether a value is held is there to be asked (has) for
// what decides nothing on the file's value: which of two copies a merge
// keeps, whether a holder written by hand needs room for it. Code that
// decides what the book does on whether a value is given acts on it: its
// line says acted-on.
template <class T>
class c_carried {
public:
    c_carried() = default;
    bool has() const noexcept { return present; }
    // Gives the value, written as its type writes it.
    int set(T v)
    {
        value = std::move(v);
        present = true;
        return 0;
    }
    // Absent again.
    void clear_value()
    {
        value = T();
        present = false;
    }

private:
    template <class, class>
    friend class c_value_spec;
    friend struct c_carried_storage;

    T value{};
    bool present = false;
};

// A boolean the engine only carries keeps its text as read, a boolean's
// ("1", "0", "true", "false") or any other (a producer's "undefined"). The
// holder takes one byte, for the classes made by the many (the rows of a
// sheet): it holds which of the four forms was read, or that the text was
// another, which the object that owns the holder keeps with the content
// it keeps beyond its schema (c_kept::carried, by the attribute's name),
// and which its element writes back where the attribute stands. So a
// carried boolean is an attribute: the generator refuses one as element
// content.
template <>
class c_carried<bool> {
public:
    bool has() const noexcept { return m_form != k_absent; }
    // Gives the value: written as 1 or 0, as the applications write it, but
    // in the word read while that word is the value given.
    int set(bool v) noexcept
    {
        if (m_form != (v ? k_true : k_false)) m_form = v ? k_one : k_zero;
        return 0;
    }
    // Absent again.
    void clear_value() noexcept { m_form = k_absent; }

private:
    friend class c_carried_bool_spec;
    friend struct c_carried_storage;
    friend bool read_boolean(c_carried& holder, std::string_view text) noexcept;

    enum : unsigned char { k_absent, k_zero, k_one, k_false, k_true, k_other };
    // The form of a text: one of the four, or k_other.
    static unsigned char form_of(std::string_view text) noexcept
    {
        if (text == "0") return k_zero;
        if (text == "1") return k_one;
        if (text == "false") return k_false;
        if (text == "true") return k_true;
        return k_other;
    }
    // The text of one of the four forms.
    static const char* text_of(unsigned char form) noexcept
    {
        static const char* const texts[] = {"", "0", "1", "false", "true", ""};
        return texts[form < k_other ? form : 0];
    }

    unsigned char m_form = k_absent;
};

static_assert(sizeof(c_carried<bool>) == 1, "a carried boolean takes one byte");

// The boolean forms ("true", "false", "1", "0") into a carried holder, as
// the scanners of parts of many items read them; false, and the holder as
// it was, for any other text (which the reader then keeps).
inline bool read_boolean(c_carried<bool>& holder, std::string_view text) noexcept
{
    const unsigned char form = c_carried<bool>::form_of(text);
    if (form == c_carried<bool>::k_other) return false;
    holder.m_form = form;
    return true;
}

// What a carried holder keeps, for the holders written by hand that keep
// such a value in a form of their own (the packed cell of a worksheet keeps
// a boolean's form in bits of its own) and for the tests that look at what
// was read: it is theirs alone, never for code that decides anything on
// the value, which reads a value its table marks acted-on. (A test checks
// that no code of the engine names it.)
struct c_carried_storage {
    template <class T>
    static const T& value(const c_carried<T>& holder) noexcept
    {
        return holder.value;
    }
    // The form of a boolean: 0 absent, 1 "0", 2 "1", 3 "false", 4 "true",
    // 5 another text (which the holder's object keeps).
    static constexpr unsigned other_form = c_carried<bool>::k_other;
    static unsigned form(const c_carried<bool>& holder) noexcept { return holder.m_form; }
    static void set_form(c_carried<bool>& holder, unsigned form) noexcept
    {
        holder.m_form = static_cast<unsigned char>(form <= other_form ? form : 0);
    }
    // The text of the four forms ("" for the others).
    static const char* text(const c_carried<bool>& holder) noexcept { return c_carried<bool>::text_of(holder.m_form); }
};

// A required attribute that the engine does not need (its line in the
// schema table does not say acted-on): a file may leave it out, and the
// element is then read as it stands and written back so (design.md 34,
// 38). Where the engine reads such a value at all (a sheet's default row
// height, a page margin), it reads it only together with whether the file
// gave it: the holder has no plain value, so code that would read it as if
// it were always there does not compile, and a reader's default stands
// where the file states none. (A value of a type with values or patterns,
// or a boolean, is held as a c_carried instead, and not read at all.)
template <class T>
class c_optional_value {
public:
    c_optional_value() = default;
    bool has() const noexcept { return present; }
    // The value, or null where the file left it out.
    const T* find() const noexcept { return present ? &value : nullptr; }
    // The value, or the reader's default given where the file left it out.
    T value_or(T fallback) const { return present ? value : std::move(fallback); }
    // Gives the value.
    int set(T v)
    {
        value = std::move(v);
        present = true;
        return 0;
    }
    // Absent again.
    void clear_value()
    {
        value = T();
        present = false;
    }

private:
    template <class, class>
    friend class c_value_spec;
    template <class, class>
    friend class c_aside_value_spec;

    T value{};
    bool present = false;
};

template <class T> using ct_simple_pod_single = c_simple<T>;
template <class T> using ct_simple_pod_optional = c_simple<T>;
template <class T> using ct_simple_non_pod_single = c_simple<T>;
template <class T> using ct_simple_non_pod_optional = c_simple<T>;
using ct_empty_single = c_simple<c_empty>;

// A list-valued attribute (blank-separated items).
template <class T>
struct c_simple_list {
    std::vector<T> items;
    bool present = false;
};
template <class T> using ct_simple_non_pod_list_optional = c_simple_list<T>;
template <class T> using ct_simple_non_pod_list_single = c_simple_list<T>;

// Kept unknown records, deep-copied.
class c_any_list {
public:
    c_any_list() = default;
    c_any_list(const c_any_list& o)
    {
        m_items.reserve(o.m_items.size());
        for (const auto& p : o.m_items) m_items.push_back(std::make_unique<c_any_info>(*p));
    }
    c_any_list(c_any_list&&) noexcept = default;
    c_any_list& operator=(const c_any_list& o)
    {
        c_any_list copy(o);
        m_items.swap(copy.m_items);
        return *this;
    }
    c_any_list& operator=(c_any_list&&) noexcept = default;

    c_any_info* append()
    {
        auto made = std::make_unique<c_any_info>();
        m_items.push_back(std::move(made));
        return m_items.back().get();
    }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    c_any_info& operator[](std::size_t i) const { return *m_items[i]; }
    void erase(std::size_t i) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i)); }
    void clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<c_any_info>> m_items;
};

}  // namespace nimb
