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
// The slots are the table's array part, which Lua indexes directly (a
// number key of its hash part costs a division and a walk of the table's
// chain), so the table holds as many slots as its array part. It starts
// small, so that the first read after a load costs what it reads and not
// the room of every slot, and doubles once half its slots hold a text,
// each kept text moving to its slots in the larger table: a doubling moves
// at most twice as many texts as were kept since the one before, so the
// moves cost a few steps per text kept.
//
// The kept texts go when a book is released or loaded: the state that
// releases or loads it drops its table at once, and every state drops its
// table when it next keeps a text after such an event in any state (a
// state that reads only texts it keeps holds texts still in use). The
// functions' second upvalue, a full userdata shared as the holder is,
// holds the number of such events the table was made after, with the
// table's slots and how many of them hold a text.

namespace {

constexpr std::uint32_t kTextSlots = 1 << 16;
// The slots of a new table of kept texts.
constexpr std::uint32_t kFirstTextSlots = 64;

std::atomic<std::uint32_t> keptTextsGeneration{1};

// What the functions' second upvalue holds.
struct KeptTexts {
    // The releases and loads the table was made after.
    std::uint32_t generation;
    // The slots of the table, a power of two, and how many hold a text.
    std::uint32_t slots;
    std::uint32_t kept;
};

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

// The two slots of a text of that hash in a table of `slots` slots.
TextSlots slotsOf(std::uint32_t hash, std::uint32_t slots)
{
    const std::uint32_t mask = slots - 1;
    return {{static_cast<int>(hash & mask) + 1, static_cast<int>((hash >> 16) & mask) + 1}};
}

// The hash of `size` more bytes, from the hash of those before them.
std::uint32_t hashOn(std::uint32_t hash, const char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) hash = hashStep(hash, static_cast<unsigned char>(bytes[i]));
    return hash;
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

// The slot a text takes among its two: a free one, else the one its last
// byte picks, so that two texts sharing a slot can both stay. `freeSlot`
// is a free one of the two, or 0.
int slotFor(const TextSlots& slots, int freeSlot, const char* text, std::size_t size)
{
    return freeSlot != 0 ? freeSlot : slots.slot[static_cast<unsigned char>(text[size - 1]) & 1];
}

// A slot of the two that holds nothing, or 0.
int freeSlotOf(lua_State* L, int cache, const TextSlots& slots)
{
    for (const int slot : slots.slot) {
        lua_rawgeti(L, cache, slot);
        const bool empty = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (empty) return slot;
    }
    return 0;
}

// Moves the texts of the table at `cache` into a new one of twice its
// slots, which takes its place in the holder and on the stack. Making the
// table may run a finalizer that lets the kept texts go: the new table is
// then left empty, as one made after that event.
void growKeptTexts(lua_State* L, int cache, KeptTexts& state)
{
    const std::uint32_t slots = state.slots * 2;
    const std::uint32_t generation = state.generation;
    lua_createtable(L, static_cast<int>(slots), 0);
    const int grown = lua_gettop(L);
    std::uint32_t kept = 0;
    lua_rawgeti(L, lua_upvalueindex(1), 1);
    const bool same = lua_rawequal(L, -1, cache) && state.generation == generation &&
                      generation == keptTextsGeneration.load(std::memory_order_relaxed);
    lua_pop(L, 1);
    if (same) {
        // Setting an item of the array part allocates nothing: no finalizer
        // runs while the texts move.
        for (std::uint32_t i = 1; i <= state.slots; ++i) {
            lua_rawgeti(L, cache, static_cast<int>(i));
            std::size_t size = 0;
            const char* text = lua_tolstring(L, -1, &size);
            if (!text) {
                lua_pop(L, 1);
                continue;
            }
            const TextSlots to = slotsOf(hashOn(kHashBasis, text, size), slots);
            const int freeSlot = freeSlotOf(L, grown, to);
            if (freeSlot != 0) ++kept;
            lua_rawseti(L, grown, slotFor(to, freeSlot, text, size));
        }
    }
    state.generation = keptTextsGeneration.load(std::memory_order_relaxed);
    state.slots = slots;
    state.kept = kept;
    lua_pushvalue(L, grown);
    lua_rawseti(L, lua_upvalueindex(1), 1);
    lua_replace(L, cache);
}

}  // namespace

int pushKeptTextsUpvalues(lua_State* L)
{
    // The holder, and the number of releases and loads its table was made
    // after: none yet, so that the first text kept makes the table.
    lua_newtable(L);
    *static_cast<KeptTexts*>(lua_newuserdata(L, sizeof(KeptTexts))) = KeptTexts{0, 0, 0};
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
    const std::uint32_t hash = hashOn(text.hash, text.bytes + text.hashed, size - text.hashed);
    auto* const state = static_cast<KeptTexts*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (!state) {
        lua_pushlstring(L, text.bytes, size);
        return;
    }
    const int holder = lua_upvalueindex(1);
    lua_rawgeti(L, holder, 1);
    int freeSlot = 0;
    if (lua_type(L, -1) == LUA_TTABLE && state->slots != 0 &&
        pushKept(L, lua_gettop(L), slotsOf(hash, state->slots), text.bytes, size, freeSlot)) {
        lua_remove(L, -2);
        return;
    }
    // Kept from now on. The table is made on the first text kept since
    // the last release or load.
    const std::uint32_t generation = keptTextsGeneration.load(std::memory_order_relaxed);
    if (state->generation != generation || state->slots == 0 || lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, static_cast<int>(kFirstTextSlots), 0);
        lua_pushvalue(L, -1);
        lua_rawseti(L, holder, 1);
        *state = KeptTexts{generation, kFirstTextSlots, 0};
        freeSlot = 0;
    }
    const int cache = lua_gettop(L);
    if (state->kept == 0) {
        freeSlot = freeSlotOf(L, cache, slotsOf(hash, state->slots));
    } else if (state->kept * 2 >= state->slots && state->slots < kTextSlots) {
        growKeptTexts(L, cache, *state);
        freeSlot = freeSlotOf(L, cache, slotsOf(hash, state->slots));
    }
    // The count may run ahead of the table when a finalizer that runs as
    // the string is made replaces the table: it only decides when the
    // table grows.
    if (freeSlot != 0) ++state->kept;
    const int slot = slotFor(slotsOf(hash, state->slots), freeSlot, text.bytes, size);
    lua_pushlstring(L, text.bytes, size);
    lua_pushvalue(L, -1);
    lua_rawseti(L, cache, slot);
    lua_remove(L, cache);
}

}  // namespace celvo::lua
