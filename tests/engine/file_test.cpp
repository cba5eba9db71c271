#include "celvo/xlerror.h"
#include "platform/file.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "test_support.h"

using namespace celvo;

namespace {
std::string tempDir()
{
    char tmpl[] = "/tmp/celvo-file-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    return d ? d : "/tmp";
}
std::string slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(File, ReadWholeFileRefusesDirectoriesAndMissingFiles)
{
    std::string dir = tempDir();
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(readWholeFile(dir, out));
    EXPECT_FALSE(readWholeFile(dir + "/none", out));
    std::ofstream(dir + "/a", std::ios::binary) << "hello";
    ASSERT_TRUE(readWholeFile(dir + "/a", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    EXPECT_THROW(readWholeFile(dir + "/a", out, 3), xlerror);
}

namespace {
struct stat statOf(const std::string& path, bool follow = true);
}  // namespace

TEST(File, AtomicWriteReplacesOnlyOnSuccess)
{
    std::string dir = tempDir();
    std::string target = dir + "/book.xls";
    ASSERT_TRUE(atomicWriteFile(target, "first", 5));
    EXPECT_EQ(slurp(target), "first");
    ASSERT_TRUE(atomicWriteFile(target, "second", 6));
    EXPECT_EQ(slurp(target), "second");

    // A target that is a directory, or a folder that does not exist, fails
    // and leaves everything as it was.
    std::string err;
    EXPECT_FALSE(atomicWriteFile(dir, "x", 1, &err));
    EXPECT_EQ(err, "can't open file for writing");
    EXPECT_FALSE(atomicWriteFile(dir + "/no/such/book.xls", "x", 1));
    EXPECT_EQ(slurp(target), "second");

    // A file written bit by bit takes the target's place only when it is
    // committed, with the target's permission bits; one given up leaves
    // nothing beside the target.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        AtomicFile file;
        ASSERT_TRUE(file.open(target));
        EXPECT_TRUE(file.write("given ", 6));
        EXPECT_TRUE(file.write("up", 2));
    }
    EXPECT_EQ(slurp(target), "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    {
        AtomicFile file;
        ASSERT_TRUE(file.open(target));
        EXPECT_GE(file.descriptor(), 0);
        EXPECT_TRUE(file.write("third ", 6));
        EXPECT_TRUE(file.write("time", 4));
        EXPECT_EQ(slurp(target), "second");
        EXPECT_TRUE(file.commit(&err));
        EXPECT_EQ(file.descriptor(), -1);
        EXPECT_FALSE(file.commit(&err));
        EXPECT_EQ(err, "can't write file");
    }
    EXPECT_EQ(slurp(target), "third time");
    EXPECT_EQ(statOf(target).st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    AtomicFile refused;
    EXPECT_FALSE(refused.open(dir, &err));
    EXPECT_EQ(err, "can't open file for writing");
    std::filesystem::remove_all(dir);
}

namespace {

struct stat statOf(const std::string& path, bool follow)
{
    struct stat st {};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Runs f in a child process with the rights of "nobody" when the tests run
// as root (root may write any file, so refusals are seen only below it).
// Returns f's result.
template <class F>
bool asUnprivileged(F f)
{
    if (::geteuid() != 0) return f();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(f() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not drop its rights";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

}  // namespace

// What FileExists and DirectoryExists answer for each kind of path. A path
// reaches them as the Lua layer passes it: its bytes read as UTF-8 into
// UTF-16 and back. A path that cannot be looked at (a folder on the way
// that may not be searched, links that loop, a name too long) is neither a
// file nor a folder, and a symbolic link answers for what it names.
TEST(File, ExistenceTruthTable)
{
    const std::string dir = tempDir();
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // searchable by "nobody" below
    const std::string file = dir + "/f \xF0\x9F\x98\x80.txt";
    std::ofstream(file) << "x";
    const std::string sub = dir + "/sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("f \xF0\x9F\x98\x80.txt", (dir + "/filelink").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), (dir + "/abslink").c_str()), 0);
    ASSERT_EQ(::symlink("filelink", (dir + "/chain").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (dir + "/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);
    // Names that are not UTF-8, and a decoy that holds U+FFFD where the
    // other has a stray byte: a conversion that replaced the byte would
    // find the decoy.
    std::ofstream(dir + "/out\x9b.xls") << "x";
    ASSERT_EQ(::mkdir((dir + "/\xff\xfe").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("\xff\xfe", (dir + "/link\xc0\xaf").c_str()), 0);
    std::ofstream(dir + "/caf\xEF\xBF\xBD") << "x";
    // A folder that nobody but root may read or search.
    const std::string locked = dir + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    std::ofstream(locked + "/inner") << "x";
    ASSERT_EQ(::mkdir((locked + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string longName(300, 'n');

    // Root is not held back by permissions: a case marked asNobody runs in a
    // child with the rights of "nobody" when the tests run as root, and the
    // same path asked by the process itself shows what root sees.
    const bool root = ::geteuid() == 0;
    struct Case { const char* what; std::string path; bool file, dir, asNobody; };
    const Case cases[] = {
        {"a file", file, true, false, false},
        {"a folder", dir, false, true, false},
        {"a folder with a slash after it", sub + "/", false, true, false},
        {"nothing", dir + "/missing", false, false, false},
        {"a path below a file", file + "/below-a-file", false, false, false},
        {"a file with a slash after it", file + "/", false, false, false},
        {"a FIFO", dir + "/fifo", true, false, false},
        {"a device", "/dev/null", true, false, false},
        {"a link to a file", dir + "/filelink", true, false, false},
        {"an absolute link to a file", dir + "/abslink", true, false, false},
        {"a link to a link to a file", dir + "/chain", true, false, false},
        {"a link to a folder", dir + "/dirlink", false, true, false},
        {"a link to a folder, with a slash", dir + "/dirlink/", false, true, false},
        {"a dangling link", dir + "/dangling", false, false, false},
        {"a path below a dangling link", dir + "/dangling/x", false, false, false},
        {"a link to itself", dir + "/loop", false, false, false},
        {"a path below a link to itself", dir + "/loop/x", false, false, false},
        {"a name too long", dir + "/" + longName, false, false, false},
        {"the empty path", "", false, false, false},
        {"a file named with a stray byte", dir + "/out\x9b.xls", true, false, false},
        {"a folder named with bytes that are never UTF-8", dir + "/\xff\xfe", false, true, false},
        {"a link named with an overlong form", dir + "/link\xc0\xaf", false, true, false},
        {"a missing name whose stray byte would read as U+FFFD", dir + "/caf\xff", false, false, false},
        {"a missing name that is not UTF-8", dir + "/none\xed\xa0\x80", false, false, false},
        {"the folder that may not be read", locked, false, true, false},
        {"the folder that may not be read, as nobody", locked, false, true, true},
        {"a file in the folder that may not be read, as nobody", locked + "/inner", false, false, true},
        {"a folder in the folder that may not be read, as nobody", locked + "/folder", false, false, true},
        {"a file in the folder that may not be read, as this process", locked + "/inner", root, false, false},
        {"a folder in the folder that may not be read, as this process", locked + "/folder", false, root, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.path);
        const std::string native = pathToNative(pathFromNative(c.path));
        ASSERT_EQ(native, c.path);
        if (c.asNobody) {
            EXPECT_EQ(asUnprivileged([&] { return fileExists(native); }), c.file);
            EXPECT_EQ(asUnprivileged([&] { return directoryExists(native); }), c.dir);
        } else {
            EXPECT_EQ(fileExists(native), c.file);
            EXPECT_EQ(directoryExists(native), c.dir);
        }
    }
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    std::filesystem::remove_all(dir);
}

TEST(File, SavingRespectsWhatIsAtThePath)
{
    const std::string dir = tempDir();
    ::chmod(dir.c_str(), 0777);
    std::string err;

    // A symbolic link (absolute, relative, or a chain) is followed: the file
    // it names gets the new content and the link stays a link.
    ::mkdir((dir + "/real").c_str(), 0777);
    std::ofstream(dir + "/real/book.xls") << "old";
    ASSERT_EQ(::symlink((dir + "/real/book.xls").c_str(), (dir + "/abs.xls").c_str()), 0);
    ASSERT_EQ(::symlink("real/book.xls", (dir + "/rel.xls").c_str()), 0);
    ASSERT_EQ(::symlink("rel.xls", (dir + "/chain.xls").c_str()), 0);
    for (const char* link : {"/abs.xls", "/rel.xls", "/chain.xls"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(atomicWriteFile(dir + link, "new", 3, &err)) << err;
        EXPECT_TRUE(S_ISLNK(statOf(dir + link, false).st_mode));
        EXPECT_EQ(slurp(dir + "/real/book.xls"), "new");
        std::ofstream(dir + "/real/book.xls") << "old";
    }
    // A link to a file that does not exist yet makes that file.
    ASSERT_EQ(::symlink("real/later.xls", (dir + "/dangling.xls").c_str()), 0);
    ASSERT_TRUE(atomicWriteFile(dir + "/dangling.xls", "made", 4, &err)) << err;
    EXPECT_EQ(slurp(dir + "/real/later.xls"), "made");
    EXPECT_TRUE(S_ISLNK(statOf(dir + "/dangling.xls", false).st_mode));
    // Links that loop are refused.
    ASSERT_EQ(::symlink("loop2.xls", (dir + "/loop1.xls").c_str()), 0);
    ASSERT_EQ(::symlink("loop1.xls", (dir + "/loop2.xls").c_str()), 0);
    EXPECT_FALSE(atomicWriteFile(dir + "/loop1.xls", "x", 1, &err));
    EXPECT_EQ(err, "can't open file for writing");

    // What is not a regular file is refused and left as it was: a FIFO, a
    // device (also through a link), a folder. The device is a node of the
    // scratch folder (made when the tests may make one), never one of the
    // system's, so that a fault here cannot replace it.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0666), 0);
    std::vector<std::string> refused = {dir + "/fifo", dir + "/real"};
    if (::mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        ASSERT_EQ(::symlink("null", (dir + "/null.xls").c_str()), 0);
        refused.push_back(dir + "/null");
        refused.push_back(dir + "/null.xls");
    }
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        const struct stat before = statOf(path);
        err.clear();
        EXPECT_FALSE(atomicWriteFile(path, "x", 1, &err));
        EXPECT_EQ(err, "can't open file for writing");
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }

    // A new file takes the usual mode under the process umask, which stays
    // as it was (other threads may be making files meanwhile), and leaves no
    // temporary file beside it.
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        const mode_t before = ::umask(mask);
        const std::string path = dir + "/new" + std::to_string(mask) + ".xls";
        EXPECT_TRUE(atomicWriteFile(path, "new", 3, &err)) << err;
        EXPECT_EQ(::umask(before), mask);
        EXPECT_EQ(statOf(path).st_mode & 07777, 0666u & ~mask) << mask;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind(".new", 0), 0u) << entry.path();

    // The new file keeps the permission bits of the one it replaces.
    std::ofstream(dir + "/private.xls") << "old";
    ::chmod((dir + "/private.xls").c_str(), 0640);
    ASSERT_TRUE(atomicWriteFile(dir + "/private.xls", "new", 3, &err)) << err;
    EXPECT_EQ(statOf(dir + "/private.xls").st_mode & 07777, 0640u);

    // A file that a plain write would be refused is refused and kept.
    std::ofstream(dir + "/readonly.xls") << "old";
    ::chmod((dir + "/readonly.xls").c_str(), 0444);
    EXPECT_FALSE(asUnprivileged([&] { return atomicWriteFile(dir + "/readonly.xls", "new", 3); }));
    EXPECT_EQ(slurp(dir + "/readonly.xls"), "old");
    // ...while one it may write is replaced.
    std::ofstream(dir + "/open.xls") << "old";
    ::chmod((dir + "/open.xls").c_str(), 0666);
    EXPECT_TRUE(asUnprivileged([&] { return atomicWriteFile(dir + "/open.xls", "new", 3); }));
    EXPECT_EQ(slurp(dir + "/open.xls"), "new");

    // A file with several names: the saved name gets a new file, the other
    // name keeps the old content.
    std::ofstream(dir + "/first.xls") << "old";
    ASSERT_EQ(::link((dir + "/first.xls").c_str(), (dir + "/second.xls").c_str()), 0);
    ASSERT_TRUE(atomicWriteFile(dir + "/first.xls", "new", 3, &err)) << err;
    EXPECT_EQ(slurp(dir + "/first.xls"), "new");
    EXPECT_EQ(slurp(dir + "/second.xls"), "old");
}

TEST(File, TheNewFileIsTheOwnersAloneUntilItTakesItsFinalMode)
{
    // While a save is under way the new file beside the target may be read
    // by its owner only, whatever the target's mode; at commit it takes the
    // target's permission bits, or the usual mode of a new file under the
    // umask (read without being changed). The set-user-ID and set-group-ID
    // bits are kept too: a change of owner or group, even to the same ones,
    // clears the set-user-ID bit, and the set-group-ID bit of a file its
    // group may run (as a setgid file of a shared group folder may be), so
    // the bits must be given after the owner.
    struct Case {
        int targetMode;  // -1: no file at the target yet
        mode_t umask;
        mode_t final;
    };
    const Case cases[] = {
        {0600, 022, 0600},   {0640, 022, 0640},   {0644, 0, 0644},     {0666, 0, 0666}, {0750, 077, 0750},
        {02640, 022, 02640}, {02750, 022, 02750}, {04755, 022, 04755}, {-1, 022, 0644}, {-1, 0, 0666},
        {-1, 077, 0600},     {-1, 002, 0664},
    };
    const std::string dir = tempDir();
    int n = 0;
    for (const Case& c : cases) {
        const std::string target = dir + "/book" + std::to_string(n++) + ".xlsx";
        SCOPED_TRACE(target + " mode " + std::to_string(c.targetMode) + " umask " + std::to_string(c.umask));
        if (c.targetMode >= 0) {
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.targetMode)), 0);
            // The system drops a set-group-ID bit it does not let the
            // process give: the target must really have it.
            ASSERT_EQ(statOf(target).st_mode & 07777, static_cast<mode_t>(c.targetMode));
        }
        const mode_t before = ::umask(c.umask);
        AtomicFile file;
        const bool opened = file.open(target);
        struct stat during {};
        const bool seen = opened && ::fstat(file.descriptor(), &during) == 0;
        const bool written = opened && file.write("new", 3);
        const bool committed = written && file.commit();
        EXPECT_EQ(::umask(before), c.umask);
        ASSERT_TRUE(committed);
        ASSERT_TRUE(seen);
        EXPECT_EQ(during.st_mode & 07777, 0600u & ~c.umask);
        EXPECT_EQ(during.st_uid, ::geteuid());
        EXPECT_EQ(slurp(target), "new");
        EXPECT_EQ(statOf(target).st_mode & 07777, c.final);
    }
    std::filesystem::remove_all(dir);
}

TEST(File, TheNewFileKeepsTheTargetsOwnerAndGroup)
{
    const std::string dir = tempDir();
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    std::string err;
    auto save = [&](const std::string& target) { return atomicWriteFile(target, "new", 3, &err); };

    if (::geteuid() == 0) {
        // Root saving the private book of another user gives it back to
        // that user and group, still private, instead of taking it over.
        const std::string theirs = dir + "/theirs.xlsx";
        std::ofstream(theirs) << "old";
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
        ASSERT_TRUE(save(theirs)) << err;
        const struct stat st = statOf(theirs);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(slurp(theirs), "new");

        // A process that may not give the owner or the group (another user
        // writing a book of root's that all may write) keeps them its own,
        // and the save succeeds.
        const std::string shared = dir + "/shared.xlsx";
        std::ofstream(shared) << "old";
        ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
        EXPECT_TRUE(asUnprivileged([&] { return save(shared); }));
        const struct stat after = statOf(shared);
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(slurp(shared), "new");
    }

    // A book of another of the user's groups keeps that group.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    gid_t other = ::getegid();
    for (gid_t g : groups)
        if (g != ::getegid()) other = g;
    if (::geteuid() == 0) other = 65534;
    if (other != ::getegid()) {
        const std::string grouped = dir + "/grouped.xlsx";
        std::ofstream(grouped) << "old";
        ASSERT_EQ(::chown(grouped.c_str(), static_cast<uid_t>(-1), other), 0);
        ASSERT_EQ(::chmod(grouped.c_str(), 0640), 0);
        ASSERT_TRUE(save(grouped)) << err;
        const struct stat st = statOf(grouped);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_gid, other);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    } else {
        std::printf("the user belongs to one group: a book of another group is not tried\n");
    }
    std::filesystem::remove_all(dir);
}

namespace {

std::string times(const std::string& piece, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

TEST(File, TheNewFileIsNamedWithinTheLongestNameTheFolderAllows)
{
    // The new file is "." + stem + "." + 16 hex digits: the stem is the
    // target's name while the whole fits, and otherwise as much of it as
    // fits, cut between whole UTF-8 sequences (bytes that are not UTF-8 one
    // by one).
    const std::string a = "a", two = "\xD0\x96", three = "\xE2\x82\xAC", four = "\xF0\x9F\x98\x80";
    struct Case {
        const char* what;
        std::string name;
        std::size_t longest;
        std::string stem;
    };
    const Case cases[] = {
        {"a short name", "book.xls", 255, "book.xls"},
        {"ASCII that just fits", times(a, 237), 255, times(a, 237)},
        {"ASCII one byte over", times(a, 238), 255, times(a, 237)},
        {"ASCII of 255 bytes", times(a, 255), 255, times(a, 237)},
        {"two-byte characters that just fit", a + times(two, 118), 255, a + times(two, 118)},
        {"two-byte characters, the room ending inside one", times(two, 119), 255, times(two, 118)},
        {"two-byte characters of 254 bytes", times(two, 127), 255, times(two, 118)},
        {"two-byte characters after one byte, 255 bytes", a + times(two, 127), 255, a + times(two, 118)},
        {"three-byte characters that fill the room", times(three, 85), 255, times(three, 79)},
        {"three-byte characters, the room ending after one byte of one", a + times(three, 84), 255,
         a + times(three, 78)},
        {"three-byte characters, the room ending after two bytes of one", "ab" + times(three, 84), 255,
         "ab" + times(three, 78)},
        {"four-byte characters", times(four, 63), 255, times(four, 59)},
        {"bytes that are never UTF-8", times("\xFF", 255), 255, times("\xFF", 237)},
        {"lone continuation bytes across the cut", times(a, 236) + times("\x80", 19), 255, times(a, 236) + "\x80"},
        {"a sequence cut short, at the cut", times(a, 236) + "\xC3" + times(a, 18), 255, times(a, 236) + "\xC3"},
        {"a whole sequence across the cut, in a name that is not UTF-8", times(a, 236) + two + times("\xFF", 17),
         255, times(a, 236)},
        {"a folder of shorter names, just fitting", "book.xls", 26, "book.xls"},
        {"a folder of shorter names, one over", "book.xls", 25, "book.xl"},
        {"a folder whose names hold only the dots and digits", "book.xls", 18, ""},
        {"a folder whose names hold less", "book.xls", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(newFileStem(c.name, c.longest), c.stem);
    }

    // Real targets of the longest names, and about the length from which
    // the name is cut, are written through a new file whose name fits:
    // the folder then holds the target alone.
    const std::string dir = tempDir();
    const std::vector<std::string> names = {
        times(a, 236), times(a, 237), times(a, 238), times(a, 255), times(two, 118), times(two, 119),
        times(two, 127), a + times(two, 127), times(four, 63), times("\xFF", 255),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes: " + name);
        const std::string target = dir + "/" + name;
        AtomicFile file;
        std::string err;
        ASSERT_TRUE(file.open(target, &err)) << err;
        char link[4096];
        const ssize_t n =
            ::readlink(("/proc/self/fd/" + std::to_string(file.descriptor())).c_str(), link, sizeof link);
        ASSERT_GT(n, 0);
        const std::string made = std::filesystem::path(std::string(link, static_cast<std::size_t>(n))).filename();
        EXPECT_LE(made.size(), 255u);
        EXPECT_EQ(made, "." + newFileStem(name, 255) + made.substr(made.size() - 17));
        EXPECT_EQ(made[made.size() - 17], '.');
        EXPECT_EQ(made.find_first_not_of("0123456789abcdef", made.size() - 16), std::string::npos);
        EXPECT_TRUE(file.write(name.data(), name.size()));
        EXPECT_TRUE(file.commit(&err)) << err;
        EXPECT_EQ(slurp(target), name);
        std::vector<std::string> listed;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) listed.push_back(entry.path().filename());
        EXPECT_EQ(listed, std::vector<std::string>{name});
        std::filesystem::remove(target);
    }
    std::filesystem::remove_all(dir);
}

TEST(File, BookFilesAreCheckedBeforeTheyAreRead)
{
    const std::string dir = tempDir();
    const std::string signature("\xD0\xCF\x11\xE0", 4);
    BookFileRules rules;
    rules.signatures = {signature};
    rules.wrongSignature = "not a book";
    rules.maxSize = 1ull << 30;

    // A sparse file of 1 GB: refused on its first bytes, nothing else read.
    const std::string sparse = dir + "/sparse.bin";
    std::ofstream(sparse).close();
    ASSERT_EQ(::truncate(sparse.c_str(), 1000000000), 0);
    // The same with the right first bytes, over the limit: refused by its size.
    const std::string big = dir + "/big.bin";
    std::ofstream(big, std::ios::binary) << signature;
    ASSERT_EQ(::truncate(big.c_str(), (1ll << 30) + 1), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0666), 0);
    std::ofstream(dir + "/short.bin", std::ios::binary) << "\xD0\xCF";
    std::ofstream(dir + "/good.bin", std::ios::binary) << signature << "rest";

    struct Case {
        std::string path;
        const char* message;  // null: read
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "can't open file for reading"},
        {"/dev/urandom", "can't open file for reading"},
        {dir + "/fifo", "can't open file for reading"},
        {dir, "can't open file for reading"},
        {dir + "/missing", "can't open file for reading"},
        {sparse, "not a book"},
        {big, "file is too large"},
        {dir + "/short.bin", "not a book"},
        {dir + "/good.bin", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            const BulkBytes bytes = readBookFile(c.path, rules);
            EXPECT_EQ(c.message, nullptr);
            EXPECT_EQ(std::string(bytes.data(), bytes.data() + bytes.size()), signature + "rest");
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), c.message ? c.message : "(read)");
        }
    }
}

TEST(File, FilesWrittenInPiecesAndReadWholeKeepEveryByte)
{
    // Sizes about the point from which the reader maps its pages ahead, and
    // one of several huge pages; each written from three runs (one empty).
    const std::string dir = tempDir();
    const std::size_t sizes[] = {0, 7, 65535, 65536, 65537, (3u << 20) + 11};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131) ^ (i >> 9));
        const std::size_t cut = size / 3;
        const ByteRun runs[] = {{content.data(), cut}, {nullptr, 0}, {content.data() + cut, size - cut}};
        const std::string path = dir + "/pieces.bin";
        std::string err;
        ASSERT_TRUE(atomicWriteFile(path, runs, 3, &err)) << err;
        EXPECT_EQ(slurp(path), content);
        const BulkBytes bytes = readBookFile(path, BookFileRules());
        EXPECT_TRUE(std::string(bytes.data(), bytes.data() + bytes.size()) == content);
        std::vector<std::uint8_t> whole;
        ASSERT_TRUE(readWholeFile(path, whole));
        EXPECT_TRUE(std::string(whole.begin(), whole.end()) == content);
    }
    // Into a folder that does not exist: refused, as a single run is.
    const ByteRun run{"x", 1};
    std::string err;
    EXPECT_FALSE(atomicWriteFile(dir + "/no/such/file.bin", &run, 1, &err));
    EXPECT_EQ(err, "can't open file for writing");
}

TEST(File, PathsThatAreNotUtf8KeepTheirBytes)
{
    // Each path's bytes come back unchanged through UTF-16.
    const std::vector<std::string> paths = {
        "out\x9b.xls",          // a lone continuation byte
        "\xff\xfe",             // bytes that never occur in UTF-8
        "cut\xc3",              // a sequence cut short
        "\xc0\xaf",             // an overlong form
        "\xed\xa0\x80",         // a surrogate written as UTF-8
        "\xf4\x90\x80\x80",     // past U+10FFFF
        "caf\xc3\xa9 \xf0\x9f\x98\x80.xls",  // valid UTF-8
    };
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        EXPECT_EQ(pathToNative(pathFromNative(p)), p);
    }
    // Valid UTF-8 reads as its text.
    EXPECT_EQ(pathFromNative("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(pathFromNative("a\x9b"), u16string(u"a\xDC9B"));

    // A file under such a name is found and written under that very name.
    const std::string dir = tempDir();
    const std::string name = dir + "/out\x9b.xls";
    ASSERT_TRUE(atomicWriteFile(pathToNative(pathFromNative(name)), "x", 1));
    EXPECT_EQ(slurp(name), "x");
    EXPECT_TRUE(fileExists(pathToNative(pathFromNative(name))));

    // No path holds a NUL byte or a surrogate that stands for no byte.
    for (const u16string& bad : {u16string(u"a\0b", 3), pathFromNative(std::string("a\0b", 3)), u16string(u"a\xD800"),
                                 u16string(u"a\xDC41")}) {
        EXPECT_THROW(pathToNative(bad), xlerror);
    }
}
