// Texts crossing between Lua and the engine: the widening of text arguments
// and the cell texts the module's functions keep as Lua strings (see
// texts.h).

#include "texts.h"

#include <atomic>
#include <string_view>

namespace celvo::lua {

// ---- text arguments ------------------------------------------------------

u16string wide(const char* utf8) { return utf8ToUtf16(std::string_view(utf8)); }

const char16_t* wideCellText(const char* utf8, std::size_t size, char16_t* local, u16string& held,
                             std::size_t& length)
{
    if (size <= kShortCellText) {
        // Plain ASCII unit by unit; from the first other byte on, converted.
        std::size_t n = 0;
        while (n < size && static_cast<unsigned char>(utf8[n]) < 0x80) {
            local[n] = static_cast<char16_t>(utf8[n]);
            ++n;
        }
        if (n < size) n += toUtf16(std::string_view(utf8 + n, size - n), local + n);
        local[n] = u'\0';
        length = n;
        return local;
    }
    held = utf8ToUtf16(std::string_view(utf8, size));
    length = held.size();
    return held.c_str();
}

// ---- kept cell texts -----------------------------------------------------
//
// Cell texts repeat (a book shares them between cells), and making a Lua
// string anew costs more than anything else in a read. The module's
// functions share one table (their first upvalue, the "holder") whose
// first item keeps the Lua strings of short texts read lately in slots
// chosen by a hash of their UTF-8 bytes, each text in one of two slots; a
// text found in one of them with the same bytes is pushed from there. The
// bytes decide, so a slot can never give another text; at most kTextSlots
// strings of at most kCachedTextBytes bytes are kept.
//
// The kept texts go when a book is released or loaded: the state that
// releases or loads it drops its table at once, and every state drops its
// table when it next keeps a text after such an event in any state (a
// state that reads only texts it keeps holds texts still in use). The
// functions' second upvalue, a full userdata shared as the holder is, holds
// the number of such events the table was made after.

namespace {

constexpr int kTextSlots = 1 << 16;
// The room of a new table of kept texts.
constexpr int kFirstTextSlots = 8;

std::atomic<std::uint32_t> keptTextsGeneration{1};

// Drops the table of kept texts of this state. An item that is there set
// to nil allocates nothing, so no finalizer runs here.
void dropKeptTexts(lua_State* L)
{
    const int holder = lua_upvalueindex(1);
    if (lua_type(L, holder) != LUA_TTABLE) return;
    lua_rawgeti(L, holder, 1);
    const bool kept = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!kept) return;
    lua_pushnil(L);
    lua_rawseti(L, holder, 1);
}

struct TextSlots {
    int slot[2];
};

TextSlots slotsOf(std::uint32_t hash)
{
    return {{static_cast<int>(hash & (kTextSlots - 1)) + 1, static_cast<int>((hash >> 16) & (kTextSlots - 1)) + 1}};
}

// Pushes the kept string of one of the slots that holds `size` bytes equal
// to `text`; false, with nothing pushed, when neither holds one. `freeSlot`
// becomes a slot that holds nothing, or 0.
bool pushKept(lua_State* L, int cache, const TextSlots& slots, const char* text, std::size_t size, int& freeSlot)
{
    freeSlot = 0;
    for (const int slot : slots.slot) {
        lua_rawgeti(L, cache, slot);
        std::size_t keptSize = 0;
        // Null for an empty slot: only strings are put there.
        if (const char* kept = lua_tolstring(L, -1, &keptSize)) {
            if (keptSize == size && std::memcmp(kept, text, size) == 0) return true;
        } else if (freeSlot == 0) {
            freeSlot = slot;
        }
        lua_pop(L, 1);
    }
    return false;
}

// Pushes a text that pushKept did not find (`size` bytes, at least one) and
// keeps it: in a free slot of its two, else in the one its last byte picks,
// so that two texts sharing a slot can both stay.
void pushNew(lua_State* L, int cache, const TextSlots& slots, int freeSlot, const char* text, std::size_t size)
{
    const int slot = freeSlot != 0 ? freeSlot : slots.slot[static_cast<unsigned char>(text[size - 1]) & 1];
    lua_pushlstring(L, text, size);
    lua_pushvalue(L, -1);
    lua_rawseti(L, cache, slot);
}

}  // namespace

int pushKeptTextsUpvalues(lua_State* L)
{
    // The holder, and the number of releases and loads its table was made
    // after: none yet, so that the first text kept makes the table.
    lua_newtable(L);
    *static_cast<std::uint32_t*>(lua_newuserdata(L, sizeof(std::uint32_t))) = 0;
    return 2;
}

void forgetKeptTexts(lua_State* L)
{
    keptTextsGeneration.fetch_add(1, std::memory_order_relaxed);
    dropKeptTexts(L);
}

void PushCellText::operator()(lua_State* L, const TextCopy& text) const
{
    const std::size_t size = text.size;
    if (size == 0 || size > kCachedTextBytes) {
        lua_pushlstring(L, text.bytes, size);
        return;
    }
    std::uint32_t hash = text.hash;
    for (std::size_t i = text.hashed; i < size; ++i) hash = hashStep(hash, static_cast<unsigned char>(text.bytes[i]));
    const TextSlots slots = slotsOf(hash);
    const int holder = lua_upvalueindex(1);
    lua_rawgeti(L, holder, 1);
    int freeSlot = 0;
    if (lua_type(L, -1) == LUA_TTABLE && pushKept(L, lua_gettop(L), slots, text.bytes, size, freeSlot)) {
        lua_remove(L, -2);
        return;
    }
    // Kept from now on. The table is made on the first text kept since
    // the last release or load, small: it grows as texts are kept (Lua
    // doubles it), so that the first read after a load costs what it
    // reads and not the room of every slot.
    auto* const stamp = static_cast<std::uint32_t*>(lua_touserdata(L, lua_upvalueindex(2)));
    const std::uint32_t generation = keptTextsGeneration.load(std::memory_order_relaxed);
    if (!stamp) {
        lua_pop(L, 1);
        lua_pushlstring(L, text.bytes, size);
        return;
    }
    if (*stamp != generation || lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, kFirstTextSlots);
        lua_pushvalue(L, -1);
        lua_rawseti(L, holder, 1);
        *stamp = generation;
        freeSlot = 0;
    }
    const int cache = lua_gettop(L);
    pushNew(L, cache, slots, freeSlot, text.bytes, size);
    lua_remove(L, cache);
}

}  // namespace celvo::lua
