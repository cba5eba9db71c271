// A Lua finalizer armed to run inside one call of a module function, at the
// k-th allocation of that call where Lua may collect garbage.
//
// The finalizer belongs to a full userdata (a "proxy") that nothing refers
// to. The collector is set to finish a whole cycle at each step (a step
// multiplier of 0 means no limit) and to start one at every allocation that
// checks it (a pause of 0), so the first such allocation after arming
// finalizes the proxy. To fire at the k-th, the proxy's finalizer makes a
// new proxy k - 1 times instead of acting: each is finalized by the cycle
// of the next allocation. No allocation may come between arming and the
// call; pcall makes none before it enters the function. (It may collect
// once the function has returned: a finalizer runs inside the call only
// when the function it interrupts is the one called.)
#pragma once

#include <lua.hpp>

#include <string>

namespace celvo::test {

class ArmedFinalizer {
public:
    // Gives `L` the metatable of the proxies. The finalizer's action is the
    // function set by setAction, called in protected mode when it fires.
    explicit ArmedFinalizer(lua_State* L) : L_(L)
    {
        lua_newtable(L);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &collect, 1);
        lua_setfield(L, -2, "__gc");
        lua_setfield(L, LUA_REGISTRYINDEX, kMetatable);
    }
    ArmedFinalizer(const ArmedFinalizer&) = delete;
    ArmedFinalizer& operator=(const ArmedFinalizer&) = delete;

    // The function on top of the stack (popped) becomes the action.
    void setAction()
    {
        lua_setfield(L_, LUA_REGISTRYINDEX, kAction);
    }

    // Calls the function below its `nargs` arguments on the stack, as
    // lua_pcall does, with the finalizer armed to act at the call's k-th
    // collecting allocation (k >= 1), or unarmed for k = 0. The collector
    // is set back as it was after the call.
    int pcall(int nargs, int k)
    {
        fired = firedInside = false;
        actionError.clear();
        if (k <= 0) return lua_pcall(L_, nargs, LUA_MULTRET, 0);
        const int pause = lua_gc(L_, LUA_GCSETPAUSE, 0);
        const int stepmul = lua_gc(L_, LUA_GCSETSTEPMUL, 0);
        // A collection now leaves nothing else to finalize; with the pause
        // of 0 the next allocation starts a cycle.
        lua_gc(L_, LUA_GCCOLLECT, 0);
        remaining_ = k;
        called_ = lua_tocfunction(L_, -nargs - 1);
        makeProxy(L_);
        inside_ = true;
        const int status = lua_pcall(L_, nargs, LUA_MULTRET, 0);
        inside_ = false;
        lua_gc(L_, LUA_GCSETPAUSE, pause);
        lua_gc(L_, LUA_GCSETSTEPMUL, stepmul);
        return status;
    }

    bool fired = false;        // the action ran
    bool firedInside = false;  // ...inside the call
    std::string actionError;   // the error the action raised, if any

private:
    static constexpr const char* kMetatable = "celvo.test.proxy";
    static constexpr const char* kAction = "celvo.test.action";

    // A proxy that nothing refers to (its allocation may run a cycle first).
    static void makeProxy(lua_State* L)
    {
        lua_newuserdata(L, 1);
        lua_getfield(L, LUA_REGISTRYINDEX, kMetatable);
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }

    static int collect(lua_State* L)
    {
        auto* self = static_cast<ArmedFinalizer*>(lua_touserdata(L, lua_upvalueindex(1)));
        if (self->fired || self->remaining_ <= 0) return 0;
        if (--self->remaining_ > 0) {
            makeProxy(L);
            return 0;
        }
        self->fired = true;
        // The function below the finalizer is the one it interrupted.
        lua_Debug below;
        if (self->inside_ && lua_getstack(L, 1, &below) && lua_getinfo(L, "f", &below)) {
            self->firedInside = lua_tocfunction(L, -1) == self->called_;
            lua_pop(L, 1);
        }
        lua_getfield(L, LUA_REGISTRYINDEX, kAction);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return 0;
        }
        if (lua_pcall(L, 0, 0, 0) != 0) {
            const char* e = lua_tostring(L, -1);
            self->actionError = e ? e : "(not a string)";
            lua_pop(L, 1);
        }
        return 0;
    }

    lua_State* L_;
    lua_CFunction called_ = nullptr;
    int remaining_ = 0;
    bool inside_ = false;
};

}  // namespace celvo::test
