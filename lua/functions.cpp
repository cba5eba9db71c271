// The functions of the table "CelvoWrapper".
//
// Every function reads all its arguments first (a wrong one raises the Lua
// argument error), returns nothing when its first handle is 0, resolves its
// handles through the registry ("invalid handle" for an unknown, released or
// wrong-kind one), makes one engine call (ReadString asks first where the
// text lies) and pushes the results.
//
// Lua errors are longjmps through these C++ frames, so no object with a
// destructor is alive while a Lua function that can raise runs: engine calls
// and text conversions happen inside call(), which catches every exception
// and raises it as a Lua error only once the C++ objects of the call are gone.
// A Lua finalizer may run inside any call (see texts.h): no buffer is
// shared between calls, and results are copied out of the engine before
// anything is pushed. texts.h holds what carries texts between Lua's UTF-8
// and the engine's UTF-16, and the cell texts the functions keep.
//
// A text argument that is not valid UTF-8 goes to the engine with U+FFFD in
// place of its invalid bytes, and a call that succeeds says so in the book's
// message (see "texts not valid UTF-8" below). Paths are not converted: they
// name files by their bytes.

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "celvo/IBookT.h"
#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "celvo/xlerror.h"
#include "handles.h"
#include "platform/file.h"
#include "platform/text.h"
#include "texts.h"
#include "wrapper.h"

namespace celvo::lua {

namespace {

IBookT* makeXlsBook() { return createXlsBook(); }
IBookT* makeXlsxBook() { return createXlsxBook(); }

std::atomic<BookMaker> xlsMaker{&makeXlsBook};
std::atomic<BookMaker> xlsxMaker{&makeXlsxBook};

// ---- engine calls --------------------------------------------------------

// The longest text of a failure carried into its Lua error.
constexpr std::size_t kFailureText = 512;

void keepFailure(char* failure, const char* text) noexcept
{
    std::strncpy(failure, text ? text : "general failure", kFailureText - 1);
    failure[kFailureText - 1] = '\0';
}

// The engine calls this thread has made through call(). A long text result
// compares it before and after it makes its block of Lua memory: when it has
// not moved, no finalizer reached the engine meanwhile, and the text first
// read still stands where the engine gave it.
__thread std::uint64_t engineCalls = 0;

// Runs the body; an exception that escapes it becomes a Lua error carrying
// its text ("out of memory" when memory ran out), raised after the body's
// objects are destroyed. The text waits in this call's own frame: raising
// the error allocates, and a finalizer that runs then may call the module
// again.
template <class Body>
void call(lua_State* L, Body&& body)
{
    char failure[kFailureText];
    bool failed = false;
    ++engineCalls;
    try {
        body();
    } catch (const std::bad_alloc&) {
        keepFailure(failure, kOutOfMemory);
        failed = true;
    } catch (const std::exception& e) {
        keepFailure(failure, e.what());
        failed = true;
    } catch (...) {
        keepFailure(failure, "general failure");
        failed = true;
    }
    if (failed) luaL_error(L, "%s", failure);
}

// ---- text results --------------------------------------------------------
//
// Text results are copied out of the engine before anything is pushed
// (texts.h tells why): into the frame of the function, or for a long text
// into a block of Lua memory by pushLong.

// Pushes a text too long for the frame, `first` as the engine gave it in
// the call() that ended with engineCalls at `calls`, `size` bytes, and
// answers whether it pushed a text (nil otherwise). The block that takes it
// is Lua memory (a full userdata), so that nothing is lost when a push
// raises. Making it may run a finalizer; only when that finalizer called
// the engine is the text read again, by `read(gone)` through the handle of
// the object it comes from (`gone` when that no longer stands). Reading it
// again every time would make a long formula cost twice its printing.
template <class Text, class Read>
bool pushLong(lua_State* L, Text first, std::uint64_t calls, std::size_t size, Read read)
{
    for (;;) {
        char* const block = static_cast<char*>(lua_newuserdata(L, size));
        if (engineCalls != calls) {
            bool gone = false;
            std::size_t need = 0;
            call(L, [&] {
                first = sized(read(gone));
                if (!gone && first.text) need = utf8SizeOf(first);
            });
            calls = engineCalls;
            if (gone || !first.text) {
                lua_pop(L, 1);
                lua_pushnil(L);
                return false;
            }
            if (need > size) {
                // A finalizer made the text longer meanwhile.
                lua_pop(L, 1);
                size = need;
                continue;
            }
            size = need;
        }
        copyUtf8(first, block);
        lua_pushlstring(L, block, size);
        lua_remove(L, -2);
        return true;
    }
}

// The kind of handle of each object a text comes from.
constexpr Kind kindOf(IBookT*) { return Kind::book; }
constexpr Kind kindOf(ISheetT*) { return Kind::sheet; }

// Pushes the text `read(object)` gives (nil for none), the object being the
// one of `handle`, through `push` when it fits the frame; answers whether
// a text came back.
template <class Push = PushText, class T, class Read>
bool pushTextOf(lua_State* L, std::int32_t handle, T* object, Read read, const Push& push = Push())
{
    TextCopy text;
    decltype(sized(read(object))) whole{};
    call(L, [&] {
        whole = sized(read(object));
        copyText<Push::hashBytes>(whole, text);
    });
    if (text.null) {
        lua_pushnil(L);
        return false;
    }
    if (!text.fits) {
        return pushLong(L, whole, engineCalls, text.size, [&](bool& gone) {
            Target t;
            gone = !registry().find(handle, kindOf(object), t);
            return gone ? decltype(read(object)){} : read(static_cast<T*>(t.object));
        });
    }
    push(L, text);
    return true;
}

// ---- arguments -----------------------------------------------------------

// A whole-number argument (a handle, a row, a column, an index, an id, a
// date part) is a Lua number truncated toward zero, as C converts it; what
// is no number raises the argument error. The engine takes 32 bits: a
// number past them (an infinity too) reads as the end of the 32-bit range
// on its side, which lies off every sheet and past every list as the
// number does, so that each function answers as it answers for any place
// off the sheet ("row must be in range 0-65535", "index is out of range")
// and leaves the book as it was. NaN lies on no side and reads as the
// lowest. wrapper.h tells the values; argHandle, GetPackedDate and
// ClearCells ask where the number lay.
__attribute__((noinline)) WholeArgument argWholeOther(lua_State* L, int arg, lua_Number v)
{
    // lua_tonumber gives 0 for what is no number; luaL_checknumber then
    // raises the argument error.
    if (v == 0 && !lua_isnumber(L, arg)) v = luaL_checknumber(L, arg);
    return wholeArgument(v);
}

// Every cell call reads three, so the usual case, a number within 32 bits,
// takes one look.
inline WholeArgument argWhole(lua_State* L, int arg)
{
    const lua_Number v = lua_tonumber(L, arg);
    if (v > -2147483649.0 && v < 2147483648.0 && v != 0) return {static_cast<std::int32_t>(v), Lies::inside};
    return argWholeOther(L, arg, v);
}

// A row, column, index, id or other whole number.
inline std::int32_t argInt(lua_State* L, int arg) { return argWhole(L, arg).value; }

// Reads `count` whole numbers from argument `first` on into `out`; answers
// inside when each is a 32-bit whole number, else nowhere when one is NaN,
// else where the first one past 32 bits lies.
Lies argWholes(lua_State* L, int first, int count, std::int32_t* out)
{
    Lies lies = Lies::inside;
    for (int i = 0; i < count; ++i) {
        const WholeArgument w = argWhole(L, first + i);
        out[i] = w.value;
        if (w.lies == Lies::nowhere || lies == Lies::inside) lies = w.lies;
    }
    return lies;
}

// A handle: a number past 32 bits, or NaN, names none that was given out
// (handles are positive), and raises "invalid handle" when it is resolved
// as an unknown one does.
constexpr std::int32_t kNoHandle = INT32_MIN;
inline std::int32_t argHandle(lua_State* L, int arg)
{
    const WholeArgument w = argWhole(L, arg);
    return w.lies == Lies::inside ? w.value : kNoHandle;
}

double argNumber(lua_State* L, int arg)
{
    const lua_Number v = lua_tonumber(L, arg);
    return v == 0 && !lua_isnumber(L, arg) ? luaL_checknumber(L, arg) : v;
}
// A text argument with every byte of the Lua string, NUL bytes included: a
// sheet name, or a path, which pathFromNative carries to the system
// unchanged even where it is not UTF-8.
std::string_view argBytes(lua_State* L, int arg)
{
    std::size_t size = 0;
    const char* p = luaL_checklstring(L, arg, &size);
    return std::string_view(p, size);
}

__attribute__((noinline, cold)) void invalidHandle(lua_State* L, int arg) { luaL_argerror(L, arg, "invalid handle"); }

// Every call with a handle asks here, so the usual answer is inline.
inline Target resolve(lua_State* L, int arg, std::int32_t handle, Kind kind)
{
    Target t;
    if (!registry().find(handle, kind, t)) invalidHandle(L, arg);
    return t;
}

IBookT* bookAt(lua_State* L, int arg, std::int32_t handle, Target* target = nullptr)
{
    Target t = resolve(L, arg, handle, Kind::book);
    if (target) *target = t;
    return static_cast<IBookT*>(t.object);
}

ISheetT* sheetAt(lua_State* L, int arg, std::int32_t handle, Target* target = nullptr)
{
    Target t = resolve(L, arg, handle, Kind::sheet);
    if (target) *target = t;
    return static_cast<ISheetT*>(t.object);
}

IFormatT* formatAt(lua_State* L, int arg, std::int32_t handle)
{
    return static_cast<IFormatT*>(resolve(L, arg, handle, Kind::format).object);
}

// A format argument where 0 means "no format".
IFormatT* formatOrNull(lua_State* L, int arg, std::int32_t handle)
{
    return handle == 0 ? nullptr : formatAt(L, arg, handle);
}

// ---- texts not valid UTF-8 -------------------------------------------------
//
// A call whose text argument had bytes replaced by U+FFFD succeeds with the
// warning kNotUtf8 as the book's message, after the warning of the engine's
// own that the call may leave ("warning: sheet's name is cut to 31
// characters; text is not valid UTF-8, ..."); a call that fails leaves its
// failure. The engine sets the message of its operation, so the warning is
// added once the operation has succeeded, inside the same call() and before
// anything is pushed: no finalizer runs between them. Adding it must not
// fail once the operation is done, so the room for it is made before the
// operation, when a failure still leaves the book as it was.

// The room made in the message: the warning after the longest warning that
// an operation taking a text leaves of its own (a sheet's name cut, 45
// bytes), with room to spare.
constexpr int kWarningRoom = 256;

// Before the engine operation: true when the call may go on, which it may
// unless bytes were replaced and there is no memory for the warning; the
// book's message is then "out of memory", and the caller answers its
// failure without making the operation.
inline bool roomForWarning(IBookT* book, bool replaced)
{
    return !replaced || !book || book->reserveMessage(kWarningRoom);
}

// After an engine operation that succeeded.
inline void warnReplaced(IBookT* book, bool replaced)
{
    if (replaced && book) book->addWarning(kNotUtf8);
}

// The book of that handle, for a call on one of its sheets.
IBookT* bookOf(std::int32_t book) noexcept
{
    Target t;
    return registry().find(book, Kind::book, t) ? static_cast<IBookT*>(t.object) : nullptr;
}

// ---- results -------------------------------------------------------------

void pushInt(lua_State* L, std::int32_t v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }

int one(lua_State* L, bool v)
{
    lua_pushboolean(L, v ? 1 : 0);
    return 1;
}

int oneInt(lua_State* L, std::int32_t v)
{
    pushInt(L, v);
    return 1;
}

// The handle of an engine object (0 for null), made inside call().
template <class T>
std::int32_t handleOf(Kind kind, T* object, std::int32_t book)
{
    return object ? registry().handleOf(kind, object, book) : 0;
}

// The handle of an object that an engine call adds to a book, in room
// reserved before the call: the object never stays in the book without one.
template <class Add>
std::int32_t handleOfAdded(Kind kind, std::int32_t book, Add&& add)
{
    HandleRegistry::Room room = registry().reserve();
    auto* object = add();
    return object ? registry().handleOf(kind, object, book, room) : 0;
}

// ---- books ---------------------------------------------------------------

// A book that could not be made, or given its handle, for want of memory
// is 0: there is no book to hold the message. The room for the handle is
// taken first, so that a book once made always gets one.
int createBook(lua_State* L, BookMaker maker)
{
    std::int32_t handle = 0;
    call(L, [&] {
        bool reserved = true;
        HandleRegistry::Room room = [&reserved] {
            try {
                return registry().reserve();
            } catch (const std::bad_alloc&) {
                reserved = false;
                return HandleRegistry::Room();
            }
        }();
        if (!reserved) return;
        IBookT* book = maker ? maker() : nullptr;
        if (!book) return;
        try {
            handle = registry().handleOf(Kind::book, book, 0, room);
        } catch (...) {
            book->release();
            throw;
        }
    });
    return oneInt(L, handle);
}

int CreateBook(lua_State* L) { return createBook(L, xlsMaker.load()); }
int CreateXMLBook(lua_State* L) { return createBook(L, xlsxMaker.load()); }

int Load(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::string_view path = argBytes(L, 2);
    if (h == 0) return 0;
    Target t;
    IBookT* book = bookAt(L, 1, h, &t);
    bool ok = false;
    call(L, [&] {
        ok = book->load(pathFromNative(path).c_str());
        // A load replaces every sheet and format of the book: their handles
        // go. A failed load leaves the book, and its handles, as they were.
        if (ok) registry().dropContents(t.book);
    });
    if (ok) forgetKeptTexts(L);
    return one(L, ok);
}

int Save(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::string_view path = argBytes(L, 2);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    bool ok = false;
    call(L, [&] { ok = book->save(pathFromNative(path).c_str()); });
    return one(L, ok);
}

int BookRelease(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    if (h == 0) return 0;
    Target t;
    IBookT* book = bookAt(L, 1, h, &t);
    registry().dropBook(t.book);
    call(L, [&] { book->release(); });
    forgetKeptTexts(L);
    return 0;
}

int GetSheetCount(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    std::int32_t n = 0;
    call(L, [&] { n = book->sheetCount(); });
    return oneInt(L, n);
}

int GetErrorMessage(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    // The book's own bytes, unconverted.
    pushTextOf(L, h, book, [](IBookT* b) { return b->errorMessage(); });
    return 1;
}

// A sheet name argument as the engine's UTF-16. The engine takes a name up
// to its first NUL, and a NUL is a character no sheet name may hold: it
// goes to the engine as '?', another such character, so that the name is
// refused as any name with a forbidden character is, with the same message,
// instead of being cut short.
u16string sheetName(std::string_view utf8, bool& replaced)
{
    u16string name = utf8ToUtf16(utf8, replaced);
    std::replace(name.begin(), name.end(), u'\0', u'?');
    return name;
}

int AddSheet(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::string_view name = argBytes(L, 2);
    if (h == 0) return 0;
    Target t;
    IBookT* book = bookAt(L, 1, h, &t);
    std::int32_t sheet = 0;
    call(L, [&] {
        bool replaced = false;
        const u16string text = sheetName(name, replaced);
        if (!roomForWarning(book, replaced)) return;
        sheet = handleOfAdded(Kind::sheet, t.book, [&] { return book->addSheet(text.c_str(), nullptr); });
        if (sheet != 0) warnReplaced(book, replaced);
    });
    return oneInt(L, sheet);
}

int InsertSheet(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t index = argInt(L, 2);
    const std::string_view name = argBytes(L, 3);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    call(L, [&] {
        bool replaced = false;
        const u16string text = sheetName(name, replaced);
        if (!roomForWarning(book, replaced)) return;
        if (book->insertSheet(index, text.c_str(), nullptr)) warnReplaced(book, replaced);
    });
    return 0;
}

int DeleteSheet(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t index = argInt(L, 2);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    bool ok = false;
    call(L, [&] {
        // The sheet that goes, so that its handle goes with it.
        ISheetT* victim = book->sheet(index);
        ok = book->deleteSheet(index);
        if (ok && victim) registry().drop(Kind::sheet, victim);
    });
    return oneInt(L, ok ? 1 : 0);
}

int GetSheet(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t index = argInt(L, 2);
    if (h == 0) return 0;
    Target t;
    IBookT* book = bookAt(L, 1, h, &t);
    std::int32_t sheet = 0;
    call(L, [&] { sheet = handleOf(Kind::sheet, book->sheet(index), t.book); });
    return oneInt(L, sheet);
}

int GetActiveSheetNumber(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    std::int32_t n = 0;
    call(L, [&] { n = book->activeSheetNumber(); });
    return oneInt(L, n);
}

int SetActiveSheetNumber(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t index = argInt(L, 2);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    call(L, [&] { book->setActiveSheetNumber(index); });
    return 0;
}

int BookAddFormat(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t init = argHandle(L, 2);
    if (h == 0) return 0;
    Target t;
    IBookT* book = bookAt(L, 1, h, &t);
    IFormatT* initFormat = formatOrNull(L, 2, init);
    std::int32_t format = 0;
    call(L, [&] { format = handleOfAdded(Kind::format, t.book, [&] { return book->addFormat(initFormat); }); });
    return oneInt(L, format);
}

int BookGetCustomNumFormat(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t id = argInt(L, 2);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    // The text is read with its length: a NUL of a loaded book's text is kept.
    pushTextOf(L, h, book, [id](IBookT* b) {
        int length = 0;
        const char16_t* text = b->customNumFormatSized(id, &length);
        return sized(text, length);
    });
    return 1;
}

// The whole text, a NUL byte too, as the engine takes it with its length.
int BookAddCustomNumFormat(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::string_view text = argBytes(L, 2);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    std::int32_t id = 0;
    call(L, [&] {
        bool replaced = false;
        // No more units than bytes, which the conversion keeps far below
        // what an int holds.
        const u16string format = wide(text, replaced);
        if (!roomForWarning(book, replaced)) return;
        id = book->addCustomNumFormatSized(format.c_str(), static_cast<int>(format.size()));
        if (id != 0) warnReplaced(book, replaced);
    });
    return oneInt(L, id);
}

int GetPackedDate(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    std::int32_t part[7];
    // The parts carry over into each other, so one read as the end of the
    // 32-bit range would come to another date: a part past 32 bits (or NaN)
    // is refused as a date out of range, given to the book as a year before
    // every calendar so that it answers with its own message.
    if (argWholes(L, 2, 7, part) != Lies::inside) {
        const std::int32_t outOfRange[7] = {INT32_MIN, 1, 1, 0, 0, 0, 0};
        std::copy(outOfRange, outOfRange + 7, part);
    }
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    double serial = 0.0;
    call(L, [&] { serial = book->packedDate(part[0], part[1], part[2], part[3], part[4], part[5], part[6]); });
    lua_pushnumber(L, serial);
    return 1;
}

int GetUnpackedDate(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const double serial = argNumber(L, 2);
    if (h == 0) return 0;
    IBookT* book = bookAt(L, 1, h);
    int part[7] = {0, 0, 0, 0, 0, 0, 0};
    call(L, [&] {
        (void)book->unpackedDate(serial, &part[0], &part[1], &part[2], &part[3], &part[4], &part[5], &part[6]);
    });
    for (int v : part) pushInt(L, v);
    return 7;
}

// ---- sheets --------------------------------------------------------------

// Reads the handle, the row and the column; the caller reads its further
// arguments and then asks for the sheet.
struct CellArgs {
    std::int32_t handle, row, col;
};

inline __attribute__((always_inline)) CellArgs cellArgs(lua_State* L)
{
    CellArgs a;
    a.handle = argHandle(L, 1);
    a.row = argInt(L, 2);
    a.col = argInt(L, 3);
    return a;
}

int ReadString(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    // A text kept by its place in the book's shared strings is pushed
    // without reading it; one read from there is kept by its place (the
    // text is read right after its place, nothing running between).
    SharedStringPlace place;
    bool placed = false;
    call(L, [&] { placed = sheet->sharedStringPlace(a.row, a.col, &place); });
    if (placed && pushKeptShared(L, place)) {
        lua_pushboolean(L, 1);
        return 2;
    }
    PushCellText push;
    if (placed) push.place = &place;
    // The text is read with its length: a NUL of a cell text is kept.
    const bool found = pushTextOf<PushCellText>(L, a.handle, sheet, [&a](ISheetT* s) {
        int length = 0;
        const char16_t* text = s->readStringSized(a.row, a.col, nullptr, &length);
        return sized(text, length);
    }, push);
    lua_pushboolean(L, found ? 1 : 0);
    return 2;
}

// A (sheet, row, col, text) function writing the text with no format:
// `write(sheet, row, col, text, length)`.
template <class Write>
int writeText(lua_State* L, bool whole, Write write)
{
    const CellArgs a = cellArgs(L);
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, 4, &size);
    // A text that is not taken whole ends at its first NUL byte, as every
    // text argument does.
    if (!whole) size = strnlen(text, size);
    if (a.handle == 0) return 0;
    Target t;
    ISheetT* sheet = sheetAt(L, 1, a.handle, &t);
    bool ok = false;
    char16_t local[kShortCellText + 1];
    call(L, [&] {
        u16string held;
        std::size_t length = 0;
        bool replaced = false;
        const char16_t* wide = wideCellText(text, size, local, held, length, replaced);
        // The book only when it is told of replaced bytes (seldom).
        IBookT* const book = replaced ? bookOf(t.book) : nullptr;
        if (!roomForWarning(book, replaced)) return;
        ok = write(sheet, a.row, a.col, wide, length);
        if (ok) warnReplaced(book, replaced);
    });
    return one(L, ok);
}

// A cell text is written whole, a NUL byte too. A length past what an int
// holds is far past the longest text and is refused as too long.
int WriteString(lua_State* L)
{
    return writeText(L, true, [](ISheetT* s, int row, int col, const char16_t* text, std::size_t length) {
        const int units = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
        return s->writeStringSized(row, col, text, units, nullptr);
    });
}
int WriteFormula(lua_State* L)
{
    return writeText(L, false, [](ISheetT* s, int row, int col, const char16_t* text, std::size_t) {
        return s->writeFormula(row, col, text, nullptr);
    });
}

int ReadNumber(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    double value = 0.0;
    IFormatT* format = nullptr;
    call(L, [&] { value = sheet->readNumber(a.row, a.col, &format); });
    lua_pushnumber(L, value);
    lua_pushboolean(L, format != nullptr);
    return 2;
}

int WriteNumber(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    const double value = argNumber(L, 4);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    bool ok = false;
    call(L, [&] { ok = sheet->writeNumber(a.row, a.col, value, nullptr); });
    return one(L, ok);
}

int ReadFormula(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    // As ReadString: the whole text, a NUL of a string constant too, and
    // whether one came back.
    const bool found = pushTextOf(L, a.handle, sheet, [&a](ISheetT* s) {
        int length = 0;
        const char16_t* text = s->readFormulaSized(a.row, a.col, nullptr, &length);
        return sized(text, length);
    });
    lua_pushboolean(L, found ? 1 : 0);
    return 2;
}

int ReadBool(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    bool value = false;
    IFormatT* format = nullptr;
    call(L, [&] { value = sheet->readBool(a.row, a.col, &format); });
    pushInt(L, value ? 1 : 0);  // a number, not a boolean
    lua_pushboolean(L, format != nullptr);
    return 2;
}

int WriteBool(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    // A value other than 0 is true: one past 32 bits, and NaN, too.
    const std::int32_t value = argInt(L, 4);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    bool ok = false;
    call(L, [&] { ok = sheet->writeBool(a.row, a.col, value != 0, nullptr); });
    return one(L, ok);
}

int WriteBlank(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    const std::int32_t f = argHandle(L, 4);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    IFormatT* format = formatOrNull(L, 4, f);
    bool ok = false;
    call(L, [&] { ok = sheet->writeBlank(a.row, a.col, format); });
    return one(L, ok);
}

int ClearCells(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    // A bound past 32 bits lies off the sheet, on its side, as a bound of
    // the end of the 32-bit range does: the block keeps its cells on the
    // sheet and passes over the rest. A bound of NaN lies nowhere, and so
    // does the block: it is given as one off the sheet, which clears nothing.
    std::int32_t bound[4];
    if (argWholes(L, 2, 4, bound) == Lies::nowhere) std::fill(bound, bound + 4, INT32_MIN);
    const std::int32_t rowFirst = bound[0], rowLast = bound[1], colFirst = bound[2], colLast = bound[3];
    if (h == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, h);
    call(L, [&] { (void)sheet->clearCells(rowFirst, rowLast, colFirst, colLast); });
    return one(L, true);
}

// A (sheet) function with one result computed by `get(L, sheet, handle)`.
template <class Get>
int sheetQuery(lua_State* L, Get get)
{
    const std::int32_t h = argHandle(L, 1);
    if (h == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, h);
    return get(L, sheet, h);
}

int GetSheetName(lua_State* L)
{
    return sheetQuery(L, [](lua_State* S, ISheetT* sheet, std::int32_t handle) {
        // The whole name: one of a loaded book may hold a NUL.
        pushTextOf(S, handle, sheet, [](ISheetT* s) {
            int length = 0;
            const char16_t* text = s->nameSized(&length);
            return sized(text, length);
        });
        return 1;
    });
}

int GetSheetIsHidden(lua_State* L)
{
    return sheetQuery(L, [](lua_State* S, ISheetT* sheet, std::int32_t) {
        int state = 0;
        call(S, [&] { state = sheet->hidden(); });
        return one(S, state != 0);  // hidden and very hidden alike
    });
}

int GetSheetIsProtected(lua_State* L)
{
    return sheetQuery(L, [](lua_State* S, ISheetT* sheet, std::int32_t) {
        bool v = false;
        call(S, [&] { v = sheet->isProtected(); });
        return one(S, v);
    });
}

// A (sheet) function giving one number from an int operation of the sheet.
int sheetNumber(lua_State* L, int (ISheetT::*op)())
{
    return sheetQuery(L, [op](lua_State* S, ISheetT* sheet, std::int32_t) {
        std::int32_t v = 0;
        call(S, [&] { v = (sheet->*op)(); });
        return oneInt(S, v);
    });
}

int GetFirstRow(lua_State* L) { return sheetNumber(L, &ISheetT::firstRow); }
int GetLastRow(lua_State* L) { return sheetNumber(L, &ISheetT::lastRow); }
int GetFirstColumn(lua_State* L) { return sheetNumber(L, &ISheetT::firstColumn); }
int GetLastColumn(lua_State* L) { return sheetNumber(L, &ISheetT::lastColumn); }

// A (sheet, row, col) function with one result computed by
// `get(L, sheet, row, col)`.
template <class Get>
int cellQuery(lua_State* L, Get get)
{
    const CellArgs a = cellArgs(L);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    return get(L, sheet, a.row, a.col);
}

// A (sheet, row, col) function giving one boolean.
int cellFlag(lua_State* L, bool (ISheetT::*op)(int, int))
{
    return cellQuery(L, [op](lua_State* S, ISheetT* sheet, std::int32_t row, std::int32_t col) {
        bool v = false;
        call(S, [&] { v = (sheet->*op)(row, col); });
        return one(S, v);
    });
}

int GetCellIsDate(lua_State* L) { return cellFlag(L, &ISheetT::isDate); }
int GetCellIsFormula(lua_State* L) { return cellFlag(L, &ISheetT::isFormula); }

int GetCellType(lua_State* L)
{
    return cellQuery(L, [](lua_State* S, ISheetT* sheet, std::int32_t row, std::int32_t col) {
        std::int32_t type = 0;
        call(S, [&] { type = sheet->cellType(row, col); });
        return oneInt(S, type);
    });
}

// A (sheet, index) function giving one boolean.
int lineFlag(lua_State* L, bool (ISheetT::*op)(int))
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t index = argInt(L, 2);
    if (h == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, h);
    bool v = false;
    call(L, [&] { v = (sheet->*op)(index); });
    return one(L, v);
}

int GetRowIsHidden(lua_State* L) { return lineFlag(L, &ISheetT::isRowHidden); }
int GetColumnIsHidden(lua_State* L) { return lineFlag(L, &ISheetT::isColumnHidden); }

int GetCellFormat(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    if (a.handle == 0) return 0;
    Target t;
    ISheetT* sheet = sheetAt(L, 1, a.handle, &t);
    std::int32_t format = 0;
    call(L, [&] { format = handleOf(Kind::format, sheet->cellFormat(a.row, a.col), t.book); });
    return oneInt(L, format);
}

int SetCellFormat(lua_State* L)
{
    const CellArgs a = cellArgs(L);
    const std::int32_t f = argHandle(L, 4);
    if (a.handle == 0) return 0;
    ISheetT* sheet = sheetAt(L, 1, a.handle);
    if (f == 0) return 0;
    IFormatT* format = formatAt(L, 4, f);
    call(L, [&] { sheet->setCellFormat(a.row, a.col, format); });
    return 0;
}

// ---- formats -------------------------------------------------------------

int GetFormatNumFormat(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    if (h == 0) return 0;
    IFormatT* format = formatAt(L, 1, h);
    std::int32_t id = 0;
    call(L, [&] { id = format->numFormat(); });
    return oneInt(L, id);
}

int SetFormatNumFormat(lua_State* L)
{
    const std::int32_t h = argHandle(L, 1);
    const std::int32_t id = argInt(L, 2);
    if (h == 0) return 0;
    IFormatT* format = formatAt(L, 1, h);
    call(L, [&] { format->setNumFormat(id); });
    return 0;
}

// ---- file system ---------------------------------------------------------

// The path goes through UTF-16 as every engine path does, so that these
// tests agree with what Load and Save find; a path that no file can have is
// neither. Running out of memory raises "out of memory": there is no book
// to hold the message, and false would say that the path names nothing.
int pathTest(lua_State* L, bool (*test)(const std::string&))
{
    const std::string_view path = argBytes(L, 1);
    bool v = false;
    call(L, [&] {
        try {
            v = test(pathToNative(pathFromNative(path)));
        } catch (const xlerror&) {
            v = false;
        }
    });
    return one(L, v);
}

int DirectoryExists(lua_State* L) { return pathTest(L, &directoryExists); }
int FileExists(lua_State* L) { return pathTest(L, &fileExists); }

// The table the module registers. The tests take the list of functions from
// it (and their parameters from the README's row of each), so a new
// function is its body above, its row here, its row in the README and its
// test.
const luaL_Reg functions[] = {
    {"CreateBook", CreateBook},
    {"CreateXMLBook", CreateXMLBook},
    {"Load", Load},
    {"Save", Save},
    {"BookRelease", BookRelease},
    {"ReadString", ReadString},
    {"WriteString", WriteString},
    {"ReadNumber", ReadNumber},
    {"WriteNumber", WriteNumber},
    {"ReadFormula", ReadFormula},
    {"WriteFormula", WriteFormula},
    {"ReadBool", ReadBool},
    {"WriteBool", WriteBool},
    {"WriteBlank", WriteBlank},
    {"ClearCells", ClearCells},
    {"GetSheetCount", GetSheetCount},
    {"GetSheetName", GetSheetName},
    {"GetSheetIsHidden", GetSheetIsHidden},
    {"GetSheetIsProtected", GetSheetIsProtected},
    {"GetFirstRow", GetFirstRow},
    {"GetLastRow", GetLastRow},
    {"GetFirstColumn", GetFirstColumn},
    {"GetLastColumn", GetLastColumn},
    {"GetErrorMessage", GetErrorMessage},
    {"GetCellIsDate", GetCellIsDate},
    {"GetCellIsFormula", GetCellIsFormula},
    {"GetCellType", GetCellType},
    {"GetRowIsHidden", GetRowIsHidden},
    {"GetColumnIsHidden", GetColumnIsHidden},
    {"GetCellFormat", GetCellFormat},
    {"SetCellFormat", SetCellFormat},
    {"AddSheet", AddSheet},
    {"InsertSheet", InsertSheet},
    {"DeleteSheet", DeleteSheet},
    {"GetSheet", GetSheet},
    {"GetActiveSheetNumber", GetActiveSheetNumber},
    {"SetActiveSheetNumber", SetActiveSheetNumber},
    {"BookAddFormat", BookAddFormat},
    {"BookGetCustomNumFormat", BookGetCustomNumFormat},
    {"BookAddCustomNumFormat", BookAddCustomNumFormat},
    {"GetPackedDate", GetPackedDate},
    {"GetUnpackedDate", GetUnpackedDate},
    {"GetFormatNumFormat", GetFormatNumFormat},
    {"SetFormatNumFormat", SetFormatNumFormat},
    {"DirectoryExists", DirectoryExists},
    {"FileExists", FileExists},
    {nullptr, nullptr},
};

}  // namespace

int openLibrary(lua_State* L)
{
    // Every function shares the upvalues of the kept cell texts.
    const int upvalues = pushKeptTextsUpvalues(L);
    luaL_openlib(L, "CelvoWrapper", functions, upvalues);
    return 1;
}

BookMakers defaultBookMakers() noexcept { return {&makeXlsBook, &makeXlsxBook}; }

void setBookMakers(BookMakers makers) noexcept
{
    xlsMaker.store(makers.xls);
    xlsxMaker.store(makers.xlsx);
}

}  // namespace celvo::lua
