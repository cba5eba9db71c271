// Texts crossing between Lua and the engine, for the module's functions.
//
// Lua strings are UTF-8 and engine text is UTF-16: a text argument is
// widened before it goes to the engine, and a text result is copied out of
// the engine as UTF-8 before anything is pushed. Cell texts repeat, so the
// functions keep the Lua strings of the short ones they read lately and push
// a text read again from there instead of making its string anew.
//
// A Lua finalizer runs whenever Lua allocates, and every push of a string
// allocates: a finalizer may then release the book whose text is being
// pushed, write over it, or read another text through the module. So a
// text result is copied out of the engine before anything is pushed, into
// storage of the call's own: the frame of the function for the usual text
// (TextCopy), a block of Lua memory for a long one (pushLong, with the
// functions, which reads the text again through its handle when a
// finalizer called the engine while the block was made).
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "celvo/ISheetT.h"
#include "platform/text.h"

namespace celvo::lua {

// ---- text arguments ------------------------------------------------------

// A text argument that is not valid UTF-8 (a byte of another encoding, a
// surrogate or an overlong form encoded as UTF-8, a sequence cut short) is
// widened with U+FFFD in place of each invalid sequence, and the conversion
// says so by setting `replaced`: a call that succeeds then leaves this
// warning as the book's message (functions.cpp). Finding out costs nothing
// more than the conversion.
inline constexpr char kNotUtf8[] = "warning: text is not valid UTF-8, invalid bytes are replaced by U+FFFD";

// Every byte of a UTF-8 argument text as the engine's UTF-16, NUL bytes
// included (the string holds them, its terminator after them).
u16string wide(std::string_view utf8, bool& replaced);

// The longest cell text widened in the caller's own buffer.
inline constexpr std::size_t kShortCellText = 256;

// The `size` bytes of a cell text argument as the engine's UTF-16, NUL
// bytes included, terminated; its length in units into `length`. A short
// text, the usual case, is widened into `local` (kShortCellText + 1 units
// of the caller); a longer one into `held`, which the caller keeps until
// the engine has taken the text.
const char16_t* wideCellText(const char* utf8, std::size_t size, char16_t* local, u16string& held,
                             std::size_t& length, bool& replaced);

// ---- text results --------------------------------------------------------

// The longest text result copied into the frame of the function (Lua's
// own string buffers take twice as much of the C stack).
inline constexpr std::size_t kFrameText = 4096;

// FNV-1a over bytes, by which kept cell texts are found (see below).
inline constexpr std::uint32_t kHashBasis = 2166136261u;
inline std::uint32_t hashStep(std::uint32_t hash, unsigned byte) { return (hash ^ byte) * 16777619u; }

// A text result copied out of the engine: its UTF-8 bytes when they fit the
// frame, else the number of bytes it needs; `hash` is that of the first
// `hashed` bytes, when the copy was asked to hash them.
struct TextCopy {
    std::size_t size = 0;
    bool null = true;
    bool fits = true;
    std::uint32_t hash = kHashBasis;
    std::size_t hashed = 0;
    char bytes[kFrameText];
};

// An engine text: UTF-16, or the bytes of a message as the book keeps them.
// Most end at their terminator; a cell text comes with its length, as it
// may hold NUL units (SizedText).
struct SizedText {
    const char16_t* text;
    std::size_t length;
};
inline SizedText sized(const char16_t* text) noexcept { return {text, text ? u16(text).size() : 0}; }
inline SizedText sized(SizedText text) noexcept { return text; }
// A text that a sized operation of the engine answers, with its length in
// UTF-16 units.
inline SizedText sized(const char16_t* text, int length) noexcept
{
    return {text, text && length > 0 ? static_cast<std::size_t>(length) : 0};
}
struct SizedBytes {
    const char* text;
    std::size_t length;
};
inline SizedBytes sized(const char* text) noexcept { return {text, text ? std::strlen(text) : 0}; }
inline std::size_t utf8SizeOf(SizedText text) noexcept { return utf8Size(u16view(text.text, text.length)); }
inline std::size_t utf8SizeOf(SizedBytes text) noexcept { return text.length; }
inline void copyUtf8(SizedText text, char* out) noexcept { toUtf8(u16view(text.text, text.length), out); }
inline void copyUtf8(SizedBytes text, char* out) noexcept { std::memcpy(out, text.text, text.length); }

// Copies an engine text (null for none) into `out`, hashing up to
// `hashBytes` of its leading ASCII bytes on the way.
template <std::size_t hashBytes = 0, class Text>
void copyText(Text whole, TextCopy& out) noexcept
{
    const auto* const text = whole.text;
    const std::size_t length = whole.length;
    using Char = std::remove_const_t<std::remove_pointer_t<decltype(whole.text)>>;
    out.null = text == nullptr;
    if (!text) return;
    auto ascii = [text, length](std::size_t i) {
        return i < length && static_cast<std::make_unsigned_t<Char>>(text[i]) < 0x80;
    };
    // Plain ASCII, the usual case, unit by unit; the rest measured first.
    std::size_t n = 0;
    if constexpr (hashBytes > 0) {
        std::uint32_t hash = kHashBasis;
        while (n < hashBytes && ascii(n)) {
            out.bytes[n] = static_cast<char>(text[n]);
            hash = hashStep(hash, static_cast<unsigned>(text[n++]));
        }
        out.hash = hash;
        out.hashed = n;
    }
    while (n < kFrameText && ascii(n)) {
        out.bytes[n] = static_cast<char>(text[n]);
        ++n;
    }
    out.size = n;
    if (n == length) return;
    const Text rest{text + n, length - n};
    out.size = n + utf8SizeOf(rest);
    out.fits = out.size <= kFrameText;
    if (out.fits) copyUtf8(rest, out.bytes + n);
}

// Pushes a text copied into the frame.
struct PushText {
    static constexpr std::size_t hashBytes = 0;
    void operator()(lua_State* L, const TextCopy& text) const { lua_pushlstring(L, text.bytes, text.size); }
};

// ---- kept cell texts -----------------------------------------------------
//
// The module's functions share two upvalues for the cell texts they keep:
// a table that holds the Lua strings of short texts read lately, by their
// bytes and, for texts of a book's shared strings, by their place there;
// and the number of book releases and loads those were kept after, with
// the sizes of their slots. texts.cpp tells how a text is found, how the
// slots grow and when the kept texts go.

// The longest text that is kept.
inline constexpr std::size_t kCachedTextBytes = 48;

// Pushes those two upvalues, with no text kept yet, for the functions about
// to be registered; returns their number.
int pushKeptTextsUpvalues(lua_State* L);

// A book was released or loaded: every state lets its kept texts go.
void forgetKeptTexts(lua_State* L);

// Pushes a cell's text, copied into the frame with its leading bytes
// hashed, through the table of kept texts; a text read from its place in
// the book's shared strings (`place`, when not null, read under the stamp
// it holds) is kept by that place as well.
struct PushCellText {
    static constexpr std::size_t hashBytes = kCachedTextBytes;
    const SharedStringPlace* place = nullptr;
    void operator()(lua_State* L, const TextCopy& text) const;
};

// Pushes the kept string of the text at that place of a book's shared
// strings and answers true; false, with nothing pushed, when it is not
// kept.
bool pushKeptShared(lua_State* L, const SharedStringPlace& place);

}  // namespace celvo::lua
