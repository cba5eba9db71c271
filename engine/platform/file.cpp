#include "platform/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "celvo/xlerror.h"

namespace celvo {

namespace {

// The length of the well-formed UTF-8 sequence at p (end excluded), or 0.
std::size_t utf8SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& code) noexcept
{
    const unsigned char b = p[0];
    std::size_t n = 0;
    char32_t c = 0, min = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    code = c;
    return n;
}

constexpr char16_t kEscapedByte = 0xDC00;

}  // namespace

u16string pathFromNative(std::string_view bytes)
{
    u16string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p != end) {
        char32_t c = 0;
        const std::size_t n = *p == 0 ? 0 : utf8SequenceAt(p, end, c);
        if (n == 0) {
            out.push_back(static_cast<char16_t>(kEscapedByte + *p++));
            continue;
        }
        p += n;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string pathToNative(u16view path)
{
    std::string out;
    out.reserve(path.size());
    std::size_t from = 0;  // start of the text not yet converted
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c == 0) throw xlerror("invalid path");
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            throw xlerror("invalid path");
        }
        if (c < 0xDC00 || c > 0xDFFF) continue;
        // A lone low surrogate: an escaped byte that was not UTF-8.
        if (c < kEscapedByte + 0x80 || c > kEscapedByte + 0xFF) throw xlerror("invalid path");
        appendUtf8(out, path.substr(from, i - from));
        out.push_back(static_cast<char>(c - kEscapedByte));
        from = i + 1;
    }
    appendUtf8(out, path.substr(from));
    return out;
}

namespace {

enum class PathKind { none, folder, other };

// What a path names once its symbolic links are followed: a folder,
// something else (a file, a FIFO, a device), or nothing that can be looked
// at (no such path, a dangling or looping link, a folder on the way that may
// not be searched). The folder test is made only for a path that exists.
// Running out of memory (for the path's own copy of the bytes, or in the
// system as it looks) is no answer about the path: it throws
// std::bad_alloc, so that a file that is there is never taken for gone.
PathKind pathKind(const std::string& nativePath)
{
    const std::filesystem::path p(nativePath);
    std::error_code ec;
    const bool exists = std::filesystem::exists(p, ec);
    if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
    if (!exists || ec) return PathKind::none;
    const bool folder = std::filesystem::is_directory(p, ec);
    if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
    if (ec) return PathKind::none;
    return folder ? PathKind::folder : PathKind::other;
}

}  // namespace

bool fileExists(const std::string& nativePath)
{
    return pathKind(nativePath) == PathKind::other;
}

bool directoryExists(const std::string& nativePath)
{
    return pathKind(nativePath) == PathKind::folder;
}

namespace {

struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

}  // namespace

bool readWholeFile(const std::string& nativePath, std::vector<std::uint8_t>& out, std::uint64_t maxSize)
{
    BookFileRules rules;
    rules.maxSize = maxSize;
    try {
        const BulkBytes bytes = readBookFile(nativePath, rules);
        out.assign(bytes.data(), bytes.data() + bytes.size());
    } catch (const xlerror& e) {
        if (std::strcmp(e.what(), "file is too large") == 0) throw;
        return false;
    }
    return true;
}

BulkBytes readBookFile(const std::string& nativePath, const BookFileRules& rules)
{
    // Opened without waiting (a FIFO has no writer to wait for) and checked
    // before a byte is read.
    Fd f;
    f.fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f.fd < 0) throw xlerror("can't open file for reading");
    struct stat st;
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw xlerror("can't open file for reading");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > rules.maxSize || size > SIZE_MAX) throw xlerror("file is too large");

    // The bytes are read straight into the buffer, whose pages are mapped in
    // one step before the file is read into them (a page at a time they
    // would cost a fault each), and which is never filled twice.
    auto readUpTo = [&f](std::uint8_t* to, std::size_t got, std::size_t want) {
        while (got < want) {
            const ssize_t n = ::read(f.fd, to + got, want - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw xlerror("can't read file");
            }
            if (n == 0) break;  // the file got shorter while it was read
            got += static_cast<std::size_t>(n);
        }
        return got;
    };
    // The first bytes, and the room for the whole file only once they are
    // known to be a book's.
    std::size_t headSize = 0;
    for (std::string_view s : rules.signatures) headSize = std::max(headSize, s.size());
    std::vector<std::uint8_t> head(std::min<std::size_t>(headSize, static_cast<std::size_t>(size)));
    const std::size_t headGot = readUpTo(head.data(), 0, head.size());
    if (!rules.signatures.empty()) {
        bool known = false;
        for (std::string_view s : rules.signatures)
            known = known || (headGot >= s.size() && std::memcmp(head.data(), s.data(), s.size()) == 0);
        if (!known) {
            // A little more of the file, to name what it is.
            if (rules.nameOther) {
                std::vector<std::uint8_t> more(
                    static_cast<std::size_t>(std::min<std::uint64_t>(size, std::max(rules.headForOther, headGot))));
                std::copy(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(headGot), more.begin());
                const std::size_t got = headGot < head.size() ? headGot : readUpTo(more.data(), headGot, more.size());
                const std::string named = rules.nameOther(more.data(), got);
                if (!named.empty()) throw xlerror(named);
            }
            throw xlerror(rules.wrongSignature);
        }
    }
    BulkBytes out;
    out.reserve(static_cast<std::size_t>(size), true);
    if (headGot) std::memcpy(out.data(), head.data(), headGot);
    const std::size_t got = headGot < head.size() ? headGot : readUpTo(out.data(), headGot, static_cast<std::size_t>(size));
    out.extend(got);
    return out;
}

namespace {

// The file that a path names once its symbolic links are followed (the last
// one may name a file that does not exist yet). False when the links loop or
// cannot be read.
bool followLinks(std::string path, std::string& out)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;
            return true;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next[0] != '/') {
            // Relative to the folder that holds the link.
            const std::string::size_type slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = std::move(next);
    }
    return false;
}

// The longest name a file of the folder may have: the folder's own limit
// where the system tells it and it is no more than the usual 255 bytes,
// those 255 bytes otherwise.
std::size_t longestNameIn(const std::string& dir) noexcept
{
    constexpr std::size_t kUsual = 255;
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return limit > 0 && static_cast<unsigned long>(limit) < kUsual ? static_cast<std::size_t>(limit) : kUsual;
}

}  // namespace

std::string newFileStem(std::string_view name, std::size_t longestName)
{
    if (name.size() + kNewFileNameExtra <= longestName) return std::string(name);
    const std::size_t room = longestName > kNewFileNameExtra ? longestName - kNewFileNameExtra : 0;
    // Whole UTF-8 sequences are kept or left out together; a byte that
    // belongs to none (a name that is not UTF-8) stands alone.
    const auto* const start = reinterpret_cast<const unsigned char*>(name.data());
    const auto* const end = start + name.size();
    std::size_t kept = 0;
    while (kept < room) {
        char32_t code = 0;
        const std::size_t n = std::max<std::size_t>(utf8SequenceAt(start + kept, end, code), 1);
        if (kept + n > room) break;
        kept += n;
    }
    return std::string(name.substr(0, kept));
}

bool AtomicFile::open(const std::string& nativePath, std::string* error)
{
    discard();
    auto failWith = [&](const char* what) {
        if (error) *error = what;
        return false;
    };
    std::string target;
    if (nativePath.empty() || !followLinks(nativePath, target)) return failWith("can't open file for writing");
    // An existing target must be a regular file that a plain write could
    // change: a device, a FIFO, a folder or a read-only file stays as it is.
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
        return failWith("can't open file for writing");

    std::string::size_type slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    // The new file is named after the target, shortened where the name is
    // near the longest the folder allows.
    const std::string stem =
        newFileStem(slash == std::string::npos ? target : target.substr(slash + 1), longestNameIn(dir));
    // The new file is the owner's alone (0600) while it is written: a book
    // that others may not read is never readable by them on its way to the
    // disk. It takes its final mode and owner only at commit.
    std::string tmpPath;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const unsigned long long salt =
            (static_cast<unsigned long long>(::getpid()) << 32) ^
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<unsigned long long>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", salt);
        tmpPath = dir + "/." + stem + "." + suffix;
        fd = ::open(tmpPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failWith("can't open file for writing");
    fd_ = fd;
    tmpPath_ = std::move(tmpPath);
    target_ = std::move(target);
    dir_ = std::move(dir);
    exists_ = exists;
    mode_ = exists ? static_cast<unsigned>(old.st_mode & 07777) : 0;
    owner_ = exists ? static_cast<unsigned>(old.st_uid) : 0;
    group_ = exists ? static_cast<unsigned>(old.st_gid) : 0;
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::commit(std::string* error)
{
    if (fd_ < 0) {
        if (error) *error = "can't write file";
        return false;
    }
    bool ok = ::fsync(fd_) == 0;
    if (ok) giveFinalModeAndOwner();
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    if (ok && ::rename(tmpPath_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmpPath_.c_str());
        if (error) *error = "can't write file";
        return false;
    }
    // The rename itself reaches the disk with its folder.
    Fd folder;
    folder.fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0) (void)::fsync(folder.fd);
    return true;
}

namespace {

// The process's file mode creation mask, read without changing it (umask()
// sets it, and other threads may be making files meanwhile). Where the
// system does not show it, the usual 022.
mode_t currentUmask() noexcept
{
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Umask:", 6) != 0) continue;
            char* end = nullptr;
            const unsigned long value = std::strtoul(line + 6, &end, 8);
            if (end != line + 6 && value <= 0777) mask = static_cast<mode_t>(value);
            break;
        }
        std::fclose(status);
    }
    return mask;
}

}  // namespace

void AtomicFile::giveFinalModeAndOwner() noexcept
{
    if (!exists_) {
        // A new file: the mode of a file made the usual way.
        (void)::fchmod(fd_, 0666 & ~currentUmask());
        return;
    }
    // The owner and group of the file replaced, as an editor keeps them: a
    // process that may not give the owner may still give the group (one it
    // belongs to), and one that may give neither leaves the file its own.
    // The owner goes first, since a change of owner clears the set-user-ID
    // and set-group-ID bits that the mode then gives back.
    if (::fchown(fd_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0)
        (void)::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(group_));
    (void)::fchmod(fd_, static_cast<mode_t>(mode_));
}

void AtomicFile::discard() noexcept
{
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(tmpPath_.c_str());
}

bool atomicWriteFile(const std::string& nativePath, const void* data, std::size_t size, std::string* error)
{
    const ByteRun run{data, size};
    return atomicWriteFile(nativePath, &run, 1, error);
}

bool atomicWriteFile(const std::string& nativePath, const ByteRun* runs, std::size_t count, std::string* error)
{
    AtomicFile file;
    if (!file.open(nativePath, error)) return false;
    for (std::size_t k = 0; k < count; ++k)
        if (!file.write(runs[k].data, runs[k].size)) {
            file.discard();
            if (error) *error = "can't write file";
            return false;
        }
    return file.commit(error);
}

}  // namespace celvo
