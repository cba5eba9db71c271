// Texts crossing between Lua and the engine: the widening of text arguments
// and the cell texts the module's functions keep as Lua strings (see
// texts.h).

#include "texts.h"

#include <atomic>
#include <cstring>
#include <string_view>

namespace celvo::lua {

// ---- text arguments ------------------------------------------------------

u16string wide(std::string_view utf8, bool& replaced) { return utf8ToUtf16(utf8, replaced); }

const char16_t* wideCellText(const char* utf8, std::size_t size, char16_t* local, u16string& held,
                             std::size_t& length, bool& replaced)
{
    if (size <= kShortCellText) {
        // Plain ASCII unit by unit; from the first other byte on, converted.
        std::size_t n = 0;
        while (n < size && static_cast<unsigned char>(utf8[n]) < 0x80) {
            local[n] = static_cast<char16_t>(utf8[n]);
            ++n;
        }
        if (n < size) n += toUtf16(std::string_view(utf8 + n, size - n), local + n, &replaced);
        local[n] = u'\0';
        length = n;
        return local;
    }
    held = utf8ToUtf16(std::string_view(utf8, size), replaced);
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
// A text read from a book's shared strings is kept by its place there as
// well (the holder's second item, with the places of its slots in the
// third), so that a text read again from there is found without reading
// it: a shared-strings table of a book tells by its stamp that its entries
// keep their texts (ISheetT::sharedStringPlace), and the texts of one
// table are kept at a time, in slots chosen by the entry's index, each
// slot knowing whose text it holds. The slots grow as the kept texts do;
// a table's texts are kept once kReadsInARow of them were read with no
// other table's text between, so that reads going from book to book, or
// writes that change the table between reads, do not make new slots at
// every read.
//
// The kept texts go when a book is released or loaded: the state that
// releases or loads it drops its tables at once, and every state drops a
// table when it next keeps a text there after such an event in any state
// (a state that reads only texts it keeps holds texts still in use). The
// functions' second upvalue, a full userdata shared as the holder is,
// holds the number of such events the tables were made after, with the
// tables' slots and how many of them hold a text.

namespace {

constexpr std::uint32_t kTextSlots = 1 << 16;
// The slots of a new table of kept texts.
constexpr std::uint32_t kFirstTextSlots = 64;

// The holder's items: the texts kept by their bytes, those kept by their
// place in a book's shared strings, and the places of the latter's slots.
constexpr int kByBytes = 1, kByPlace = 2, kPlaces = 3;
// The texts of a book's shared strings read with no other table's between
// before the texts of that table are kept by their place.
constexpr std::uint32_t kReadsInARow = 32;

std::atomic<std::uint32_t> keptTextsGeneration{1};

// What the functions' second upvalue holds.
struct KeptTexts {
    // The releases and loads the table of texts kept by their bytes was
    // made after; its slots, a power of two, and how many hold a text.
    std::uint32_t generation;
    std::uint32_t slots;
    std::uint32_t kept;
    // The same of the texts kept by their place, with the stamp of the
    // shared strings they come from; `places` (the block of the holder's
    // third item) holds the index + 1 of the entry whose text each slot
    // holds, 0 for none. No slots (0) while none are made.
    std::uint32_t placeGeneration;
    std::uint32_t placeSlots;
    std::uint32_t placesKept;
    std::uint64_t table;
    std::uint32_t* places;
    // The table whose texts were read last while another's are kept, and
    // how many in a row.
    std::uint64_t nextTable;
    std::uint32_t nextReads;
};

// Drops the tables of kept texts of this state. An item that is there set
// to nil allocates nothing, so no finalizer runs here.
void dropKeptTexts(lua_State* L)
{
    if (auto* const state = static_cast<KeptTexts*>(lua_touserdata(L, lua_upvalueindex(2)))) {
        state->placeSlots = 0;
        state->placesKept = 0;
        state->places = nullptr;
    }
    const int holder = lua_upvalueindex(1);
    if (lua_type(L, holder) != LUA_TTABLE) return;
    for (const int item : {kByBytes, kByPlace, kPlaces}) {
        lua_rawgeti(L, holder, item);
        const bool kept = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!kept) continue;
        lua_pushnil(L);
        lua_rawseti(L, holder, item);
    }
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
    lua_rawgeti(L, lua_upvalueindex(1), kByBytes);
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
    lua_rawseti(L, lua_upvalueindex(1), kByBytes);
    lua_replace(L, cache);
}

// Puts `slots` slots for texts kept by their place in a table of that
// stamp in the holder, in place of those there, moving the texts these
// hold when `move`. Making them may run a finalizer that reads or lets the
// kept texts go: the slots are then put in place empty (as after that
// event), the texts they held being those of another moment.
void placeSlots(lua_State* L, KeptTexts& state, std::uint32_t slots, std::uint64_t table, bool move)
{
    const int holder = lua_upvalueindex(1);
    const std::uint32_t oldSlots = move ? state.placeSlots : 0;
    // The slots held stay on the stack while the new ones are made, so that
    // their block cannot go and another take its address.
    lua_rawgeti(L, holder, kByPlace);
    const int old = lua_gettop(L);
    lua_rawgeti(L, holder, kPlaces);
    const auto* const oldPlaces = static_cast<const std::uint32_t*>(lua_touserdata(L, -1));
    lua_createtable(L, static_cast<int>(slots), 0);
    const int grown = lua_gettop(L);
    auto* const places = static_cast<std::uint32_t*>(lua_newuserdata(L, slots * sizeof(std::uint32_t)));
    std::memset(places, 0, slots * sizeof(std::uint32_t));
    // From here on nothing allocates: setting an item of the array part
    // (or of the holder's) needs no memory.
    std::uint32_t kept = 0;
    if (oldSlots != 0 && oldPlaces && state.placeSlots == oldSlots && state.places == oldPlaces &&
        state.table == table && lua_type(L, old) == LUA_TTABLE) {
        for (std::uint32_t i = 0; i < oldSlots; ++i) {
            const std::uint32_t place = oldPlaces[i];
            if (place == 0) continue;
            // A larger table gives each kept text a slot of its own.
            const std::uint32_t to = (place - 1) & (slots - 1);
            places[to] = place;
            ++kept;
            lua_rawgeti(L, old, static_cast<int>(i) + 1);
            lua_rawseti(L, grown, static_cast<int>(to) + 1);
        }
    }
    lua_rawseti(L, holder, kPlaces);
    lua_rawseti(L, holder, kByPlace);
    lua_pop(L, 2);
    state.placeGeneration = keptTextsGeneration.load(std::memory_order_relaxed);
    state.placeSlots = slots;
    state.placesKept = kept;
    state.table = table;
    state.places = places;
}

// Keeps the string on the top of the stack, the text at `place` read under
// its stamp, by that place.
void keepShared(lua_State* L, const SharedStringPlace& place, std::size_t size)
{
    auto* const state = static_cast<KeptTexts*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (!state || size == 0 || size > kCachedTextBytes || place.index >= 0xFFFFFFFFu) return;
    const std::uint32_t generation = keptTextsGeneration.load(std::memory_order_relaxed);
    if (state->placeSlots == 0 || state->table != place.table || state->placeGeneration != generation) {
        if (state->nextTable != place.table) {
            state->nextTable = place.table;
            state->nextReads = 0;
        }
        if (++state->nextReads < kReadsInARow) return;
        placeSlots(L, *state, kFirstTextSlots, place.table, false);
    } else {
        state->nextReads = 0;
        if (state->placesKept * 2 >= state->placeSlots && state->placeSlots < kTextSlots)
            placeSlots(L, *state, state->placeSlots * 2, place.table, true);
    }
    const std::uint32_t slot = place.index & (state->placeSlots - 1);
    if (state->places[slot] == 0) ++state->placesKept;
    state->places[slot] = place.index + 1;
    lua_rawgeti(L, lua_upvalueindex(1), kByPlace);
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, static_cast<int>(slot) + 1);
    lua_pop(L, 1);
}

}  // namespace

int pushKeptTextsUpvalues(lua_State* L)
{
    // The holder, with room for its items (setting them then allocates
    // nothing), and the number of releases and loads its tables were made
    // after: none yet, so that the first text kept makes a table.
    lua_createtable(L, kPlaces, 0);
    *static_cast<KeptTexts*>(lua_newuserdata(L, sizeof(KeptTexts))) = KeptTexts{};
    return 2;
}

bool pushKeptShared(lua_State* L, const SharedStringPlace& place)
{
    auto* const state = static_cast<KeptTexts*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (!state || state->placeSlots == 0 || state->table != place.table) return false;
    const std::uint32_t slot = place.index & (state->placeSlots - 1);
    if (state->places[slot] != place.index + 1) return false;
    state->nextReads = 0;
    lua_rawgeti(L, lua_upvalueindex(1), kByPlace);
    lua_rawgeti(L, -1, static_cast<int>(slot) + 1);
    lua_remove(L, -2);
    if (lua_type(L, -1) == LUA_TSTRING) return true;
    lua_pop(L, 1);
    return false;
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
    lua_rawgeti(L, holder, kByBytes);
    int freeSlot = 0;
    if (lua_type(L, -1) == LUA_TTABLE && state->slots != 0 &&
        pushKept(L, lua_gettop(L), slotsOf(hash, state->slots), text.bytes, size, freeSlot)) {
        lua_remove(L, -2);
        if (place) keepShared(L, *place, size);
        return;
    }
    // Kept from now on. The table is made on the first text kept since
    // the last release or load.
    const std::uint32_t generation = keptTextsGeneration.load(std::memory_order_relaxed);
    if (state->generation != generation || state->slots == 0 || lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, static_cast<int>(kFirstTextSlots), 0);
        lua_pushvalue(L, -1);
        lua_rawseti(L, holder, kByBytes);
        state->generation = generation;
        state->slots = kFirstTextSlots;
        state->kept = 0;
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
    if (place) keepShared(L, *place, size);
}

}  // namespace celvo::lua
