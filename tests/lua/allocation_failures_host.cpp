// A host whose memory runs out on demand: it runs a Lua test script in a
// state of its own, with the allocator of failing_alloc.cpp standing in for
// the process's, and gives the script a table `failalloc` to make the n-th
// allocation of the next calls fail:
//
//   failalloc.arm(n, every)   the n-th allocation from now on fails (and
//                             every one after it when `every` is true)
//   failalloc.disarm()        stops; answers the allocations counted and
//                             the allocations failed since the arm
//   failalloc.entries(dir)    the names in a folder (without "." and ".."),
//                             or nil and why it cannot be listed: a look
//                             the sweep makes after every save, which a
//                             child process running `ls` would make cost
//                             far more than the save itself
//   failalloc.forked(f)       runs f in a child process, a copy of this one
//                             as it stands, and answers how the child ended
//                             ("exit 0", "exit 1", "signal 11", ...) and the
//                             text f returned (or its error)
//
// A child made before the module's first call of some kind makes that call
// as the first of a process: whatever the module or its libraries make
// once, on the first need, is made there, under the failure the script
// arms. The child ends without running the process's exit handlers.
//
// The state's own memory is the host's and never fails: the script's
// tables and strings, and what the module pushes, are not counted.
//
//   allocation_failures_host <script> [arguments...]
#include <dirent.h>
#include <lua.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "failing_alloc.h"

namespace {

void* hostAlloc(void*, void* block, std::size_t, std::size_t size)
{
    failalloc_bypass_enter();
    void* result = nullptr;
    if (size == 0) std::free(block);
    else result = std::realloc(block, size);
    failalloc_bypass_leave();
    return result;
}

int arm(lua_State* L)
{
    const long at = static_cast<long>(luaL_checknumber(L, 1));
    const int every = lua_toboolean(L, 2);
    failalloc_arm(at, every);
    return 0;
}

int disarm(lua_State* L)
{
    const long counted = failalloc_disarm();
    lua_pushnumber(L, static_cast<lua_Number>(counted));
    lua_pushnumber(L, static_cast<lua_Number>(failalloc_failed()));
    return 2;
}

int entries(lua_State* L)
{
    const char* folder = luaL_checkstring(L, 1);
    // The listing's own memory is the host's: it never fails, and it is
    // not counted among the allocations of a call.
    failalloc_bypass_enter();
    DIR* d = opendir(folder);
    if (!d) {
        const int error = errno;
        failalloc_bypass_leave();
        lua_pushnil(L);
        lua_pushstring(L, std::strerror(error));
        return 2;
    }
    std::string names;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.append(e->d_name);
        names.push_back('\0');
    }
    closedir(d);
    failalloc_bypass_leave();
    lua_newtable(L);
    int i = 0;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        lua_pushlstring(L, names.data() + at, end - at);
        lua_rawseti(L, -2, ++i);
        at = end + 1;
    }
    return 1;
}

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

int forked(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    int fds[2];
    if (pipe(fds) != 0) return luaL_error(L, "no pipe: %s", std::strerror(errno));
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return luaL_error(L, "no fork: %s", std::strerror(errno));
    if (pid == 0) {
        close(fds[0]);
        lua_pushvalue(L, 1);
        const int status = lua_pcall(L, 0, 1, 0);
        std::size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        if (text) writeAll(fds[1], text, size);
        std::fflush(nullptr);
        _exit(status == 0 ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return luaL_error(L, "no wait: %s", std::strerror(errno));
    char how[32];
    if (WIFEXITED(status)) std::snprintf(how, sizeof how, "exit %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) std::snprintf(how, sizeof how, "signal %d", WTERMSIG(status));
    else std::snprintf(how, sizeof how, "status %d", status);
    lua_pushstring(L, how);
    lua_pushlstring(L, text.data(), text.size());
    return 2;
}

const luaL_Reg functions[] = {{"arm", arm}, {"disarm", disarm}, {"forked", forked}, {"entries", entries},
                              {nullptr, nullptr}};

int panic(lua_State* L)
{
    std::fprintf(stderr, "unprotected Lua error: %s\n", lua_tostring(L, -1));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <script> [arguments...]\n", argv[0]);
        return 2;
    }
    lua_State* L = lua_newstate(hostAlloc, nullptr);
    if (!L) return 2;
    lua_atpanic(L, panic);
    luaL_openlibs(L);
    luaL_register(L, "failalloc", functions);
    lua_pop(L, 1);
    // arg, as the stand-alone interpreter gives it.
    lua_newtable(L);
    lua_pushstring(L, argv[0]);
    lua_rawseti(L, -2, -1);
    for (int i = 1; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - 1);
    }
    lua_setglobal(L, "arg");
    int status = luaL_loadfile(L, argv[1]);
    // The script's arguments go on the stack as well as in `arg`: room for
    // them all first, since a sweep passes hundreds.
    if (status == 0 && !lua_checkstack(L, argc)) {
        std::fprintf(stderr, "too many arguments: %d\n", argc);
        lua_close(L);
        return 2;
    }
    if (status == 0) {
        for (int i = 2; i < argc; ++i) lua_pushstring(L, argv[i]);
        status = lua_pcall(L, argc - 2, 0, 0);
    }
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        std::fprintf(stderr, "the script failed: %s\n", message ? message : luaL_typename(L, -1));
        lua_close(L);
        return 1;
    }
    lua_close(L);
    return 0;
}
