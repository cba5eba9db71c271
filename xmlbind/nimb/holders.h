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
    void clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<c_any_info>> m_items;
};

}  // namespace nimb
