/* A host that runs each script in a Lua state of its own, as a server or a
 * job runner does: a thread of the host opens a state, loads the module
 * there, makes, saves, loads and releases a book of each format; once the
 * thread has ended, the host closes the state; over and over. Stock Lua 5.1
 * unloads the module when the state that loaded it closes (the system keeps
 * a module loaded only while a running thread still holds objects of its
 * thread-local storage), so whatever the module keeps past a state would be
 * paid again by the next one. The host checks that a closed state leaves
 * (almost) nothing behind: the growth of the process's resident and mapped
 * memory per state, measured over many states after a few have warmed up,
 * stays under 16 KiB.
 *
 *   states_host <folder for the scratch books> [states]
 *
 * The module is found on LUA_CPATH. Under the sanitizers the allocator keeps
 * freed memory aside (its quarantine), so the growth is shown but checked
 * only in the plain build (CELVO_SANITIZED unset). Exits 0 when every check
 * holds, 1 otherwise. */
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Makes, saves, loads and releases a book of each format. */
static const char* const kScript =
    "local folder = ...\n"
    "local m = require 'corvantis.ExcelLibrary_0.CelvoWrapper'\n"
    "for _, kind in ipairs({ { 'CreateBook', '.xls' }, { 'CreateXMLBook', '.xlsx' } }) do\n"
    "  local path = folder .. '/state' .. kind[2]\n"
    "  local book = m[kind[1]]()\n"
    "  local sheet = m.AddSheet(book, 'Data')\n"
    "  for r = 0, 199 do\n"
    "    m.WriteNumber(sheet, r, 0, r * 1.5)\n"
    "    m.WriteString(sheet, r, 1, 'text ' .. r)\n"
    "  end\n"
    "  assert(m.Save(book, path), m.GetErrorMessage(book))\n"
    "  m.BookRelease(book)\n"
    "  local again = m[kind[1]]()\n"
    "  assert(m.Load(again, path), m.GetErrorMessage(again))\n"
    "  local read = m.GetSheet(again, 0)\n"
    "  assert(m.ReadString(read, 199, 1) == 'text 199' and m.ReadNumber(read, 10, 0) == 15)\n"
    "  m.BookRelease(again)\n"
    "  os.remove(path)\n"
    "end\n";

/* A figure of /proc/self/status in KiB ("VmRSS", "VmSize"); -1 when absent. */
static long statusKb(const char* name)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = strlen(name);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, name, n) == 0 && line[n] == ':') {
            kb = strtol(line + n + 1, NULL, 10);
            break;
        }
    }
    fclose(f);
    return kb;
}

struct Run {
    const char* folder;
    lua_State* L;
    int failed;
};

/* The thread of one script: a new state, and the script run there. */
static void* runScript(void* arg)
{
    struct Run* run = (struct Run*)arg;
    lua_State* L = run->L = luaL_newstate();
    if (!L) {
        fprintf(stderr, "no Lua state\n");
        run->failed = 1;
        return NULL;
    }
    luaL_openlibs(L);
    run->failed = luaL_loadstring(L, kScript);
    if (!run->failed) {
        lua_pushstring(L, run->folder);
        run->failed = lua_pcall(L, 1, 0, 0);
    }
    if (run->failed) fprintf(stderr, "the script failed: %s\n", lua_tostring(L, -1));
    return NULL;
}

/* One state from its opening to its closing; 0 when the script ran. */
static int runState(const char* folder)
{
    struct Run run = {folder, NULL, 1};
    pthread_t thread;
    if (pthread_create(&thread, NULL, runScript, &run) != 0 || pthread_join(thread, NULL) != 0) {
        fprintf(stderr, "no thread for the script\n");
        return 1;
    }
    if (run.L) lua_close(run.L);
    return run.failed;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: states_host <folder> [states]\n");
        return 2;
    }
    const char* folder = argv[1];
    const int states = argc > 2 ? atoi(argv[2]) : 500;
    const int warmUp = 20;
    const int checked = getenv("CELVO_SANITIZED") == NULL;

    for (int i = 0; i < warmUp; ++i)
        if (runState(folder)) return 1;
    const long rss0 = statusKb("VmRSS"), size0 = statusKb("VmSize");
    for (int i = 0; i < states; ++i)
        if (runState(folder)) return 1;
    const long rss1 = statusKb("VmRSS"), size1 = statusKb("VmSize");
    if (rss0 < 0 || size0 < 0 || rss1 < 0 || size1 < 0) {
        fprintf(stderr, "no memory figures in /proc/self/status\n");
        return 1;
    }

    const double rssPerState = (double)(rss1 - rss0) / states;
    const double sizePerState = (double)(size1 - size0) / states;
    printf("%d states: resident %ld -> %ld KiB (%.2f KiB per state), mapped %ld -> %ld KiB (%.2f KiB per state)\n",
           states, rss0, rss1, rssPerState, size0, size1, sizePerState);
    if (!checked) {
        printf("growth not checked under the sanitizers\n");
        return 0;
    }
    int ok = 1;
    if (rssPerState >= 16) {
        printf("FAIL: each closed state leaves %.2f KiB of resident memory behind (at most 16)\n", rssPerState);
        ok = 0;
    }
    if (sizePerState >= 16) {
        printf("FAIL: each closed state leaves %.2f KiB of mapped memory behind (at most 16)\n", sizePerState);
        ok = 0;
    }
    return ok ? 0 : 1;
}
