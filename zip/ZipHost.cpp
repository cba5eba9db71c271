/*
 * Implements the host layer on POSIX: each path arrives as UTF-16 and NativePath turns it into
 * UTF-8 before a system call, and each failing call records errno through fail() in a per-thread
 * slot that LastSystemError reads back. Text conversions go through ICU; DecodeBytes takes stored
 * names as UTF-8 when they validate strictly and otherwise as code page 437. Attributes map to the
 * MS-DOS bits 0x01 (read-only), 0x10 (directory) and 0x20 (file). Free space, temporary files,
 * renames and deletions are plain POSIX calls with the fallbacks described at each function.
 */
#include "ZipHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include "ZipException.h"

namespace ZipHost {

namespace {
// Thread-local so an error recorded on one thread is never read by another; it starts at 0 and
// changes only when a call fails or SetLastSystemError sets it.
thread_local int lastError = 0;

// Copies errno into lastError and returns false, so a failing call can end with return fail();
// callers that must return another value call it and ignore the result.
bool fail()
{
    lastError = errno;
    return false;
}

// Strict UTF-8 check (no overlongs, no surrogates, nothing past U+10FFFF).
bool isUtf8(const std::string& s)
{
    // Each lead byte fixes the sequence length and its payload bits; C0, C1 and F5 to FF can never
    // start a valid sequence, which rules out two-byte overlongs before any decoding.
    std::size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { ++i; continue; }
        int len;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the string fails, for example a lone E2 as the last
        // byte.
        if (n - i < static_cast<std::size_t>(len)) return false;
        for (int k = 1; k < len; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            // Every continuation byte must have the form 10xxxxxx.
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Worked cases: E0 80 80 decodes to 0 (below 0x800, overlong), ED A0 80 to 0xD800
        // (surrogate), F4 90 80 80 to 0x110000 (too large); all three return false.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// Returns false when the converter cannot be opened or the conversion fails, which lets
// DecodeBytes fall back to UTF-8 with replacement characters.
bool decodeCp437(const std::string& bytes, u16string& text)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("ibm-437", &err);
    // A name there was no memory to read is not a name of another form.
    if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(err)) return false;
    std::vector<char16_t> out;
    try {
        // Code page 437 maps each byte to one UTF-16 unit, so twice the byte count plus one is
        // ample room; if allocation throws, the converter is closed before rethrowing so it is not
        // leaked.
        out.resize(bytes.size() * 2 + 1);
    } catch (...) {
        ucnv_close(cnv);
        throw;
    }
    int32_t len = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                static_cast<int32_t>(bytes.size()), &err);
    ucnv_close(cnv);
    if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(err)) return false;
    // len is the number of units ICU produced.
    text.assign(out.data(), static_cast<std::size_t>(len));
    return true;
}
}  // namespace

int LastSystemError() noexcept { return lastError; }
void SetLastSystemError(int code) noexcept { lastError = code; }

u16string SystemErrorText(int code)
{
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not be buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return Utf8ToWide(text ? text : "");
}

std::string NativePath(u16view path) { return WideToUtf8(path); }

// Only the read-only bit 0x01 is applied: set, it clears every write bit; clear, it adds just the
// owner's write bit. Example: a 0664 file given 0x01 becomes 0444; given 0x20 it stays 0664.
bool SetAttributes(u16view path, std::uint32_t attributes)
{
    std::string p = NativePath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return fail();
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type bits, which
    // chmod does not take.
    mode_t mode = st.st_mode & 07777;
    if (attributes & 0x01) mode &= static_cast<mode_t>(~0222);
    else mode |= S_IWUSR;
    if (::chmod(p.c_str(), mode) != 0) return fail();
    return true;
}

// Reports 0x10 for a directory and 0x20 otherwise, adding 0x01 when the owner cannot write; other
// permission bits are not reflected.
bool GetAttributes(u16view path, std::uint32_t& attributes)
{
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) return fail();
    attributes = S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
    if (!(st.st_mode & S_IWUSR)) attributes |= 0x01;
    return true;
}

// On a failed stat or a negative time, time is set to the current clock and false is returned, so
// the caller gets a usable value on both paths.
bool GetModificationTime(u16view path, std::int64_t& time)
{
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) == 0 && st.st_mtime >= 0) {
        time = static_cast<std::int64_t>(st.st_mtime);
        return true;
    }
    if (errno) fail();
    time = static_cast<std::int64_t>(std::time(nullptr));
    return false;
}

// Only the modification time changes: UTIME_OMIT leaves the access time as it is, and flags 0
// follow symbolic links.
bool SetModificationTime(u16view path, std::int64_t time)
{
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(time);
    ts[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, NativePath(path).c_str(), ts, 0) != 0) return fail();
    return true;
}

// stat follows symbolic links, so a link to a directory reports -1 and a dangling link reports 0.
int PathKind(u16view path)
{
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) {
        fail();
        return 0;
    }
    return S_ISDIR(st.st_mode) ? -1 : 1;
}

// The code page is ignored: text always becomes UTF-8. Returns the byte count, 0 for empty text;
// conversion errors throw from WideToUtf8.
int EncodeWide(u16view text, std::string& bytes, unsigned)
{
    bytes.clear();
    if (text.empty()) return 0;
    bytes = WideToUtf8(text);
    return static_cast<int>(bytes.size());
}

u16string Utf8ToWide(std::string_view utf8)
{
    if (utf8.empty()) return u16string();
    // The cap keeps the size within the int32_t that ICU takes.
    if (utf8.size() > 0x7FFFFFF0u) throw std::length_error("text is too long");
    u16string text(utf8.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), static_cast<std::int32_t>(text.size()), &length, utf8.data(),
                         static_cast<std::int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) throw std::runtime_error("text conversion error");
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string WideToUtf8(u16view text)
{
    if (text.empty()) return std::string();
    // 0x1FFFFFF0 units times 3 still fits an int32_t, so the buffer size passed to ICU cannot
    // overflow.
    if (text.size() > 0x1FFFFFF0u) throw std::length_error("text is too long");
    std::string utf8(text.size() * 3, '\0');  // a unit never needs more than 3 bytes, a pair 4
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &length, text.data(),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) throw std::runtime_error("text conversion error");
    utf8.resize(static_cast<std::size_t>(length));
    return utf8;
}

// Each byte becomes the unit of the same value, so bytes above 0x7F become Latin-1 code points
// rather than being decoded.
u16string WidenAscii(std::string_view text)
{
    u16string wide;
    wide.reserve(text.size());
    for (unsigned char c : text) wide.push_back(static_cast<char16_t>(c));
    return wide;
}

// Text stops at the first NUL byte. Strict UTF-8 is decoded as such; anything else goes through
// code page 437 unless codePage is CodePageUtf8, and in that case or when that decoder fails,
// ICU's UTF-8 conversion replaces the bad bytes with U+FFFD. Example: the single byte 0x81 fails
// isUtf8 and, with code page 0, becomes one character of code page 437.
int DecodeBytes(const std::string& bytes, u16string& text, unsigned codePage)
{
    text.clear();
    if (bytes.empty()) return 0;
    std::string cut = bytes.substr(0, bytes.find('\0'));
    if (isUtf8(cut)) text = Utf8ToWide(cut);
    else if (codePage == CodePageUtf8 || !decodeCp437(cut, text)) text = Utf8ToWide(cut);
    // Returns the number of UTF-16 units.
    return static_cast<int>(text.size());
}

bool SetFileLength(int descriptor, std::uint64_t length)
{
    // ftruncate takes a signed off_t, so larger lengths are refused with EINVAL stored both in
    // errno and in the per-thread slot.
    if (length > static_cast<std::uint64_t>(INT64_MAX)) {
        lastError = EINVAL;
        errno = EINVAL;
        return false;
    }
    if (::ftruncate(descriptor, static_cast<off_t>(length)) != 0) return fail();
    return true;
}

// The share mode is ignored; open is retried when a signal interrupts it, O_CLOEXEC keeps the
// descriptor out of child processes, and 0666 is reduced by the process umask for new files.
// Returns -1 on failure.
int OpenDescriptor(u16view path, unsigned flags, unsigned)
{
    // Sharing modes have no equivalent here: POSIX files are not locked.
    int fd;
    do {
        fd = ::open(NativePath(path).c_str(), static_cast<int>(flags) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail();
    return fd;
}

bool CommitDescriptor(int descriptor)
{
    // EINVAL and EROFS mean the descriptor does not support syncing, so they count as success
    // rather than a failed commit.
    if (::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) return fail();
    return true;
}

int NativeHandle(int descriptor) { return descriptor; }

// Returns f_bavail times f_frsize, the bytes available to an unprivileged user; 0 when no ancestor
// can be queried.
std::uint64_t FreeSpaceOf(u16view path)
{
    std::string p = NativePath(path);
    struct statvfs vfs;
    // Walks toward the root: for a missing "out/new.zip" it tries "out", then "."; an absolute
    // path ends at "/".
    while (!p.empty() && ::statvfs(p.c_str(), &vfs) != 0) {
        // Ask the folder that holds a path that does not exist yet.
        auto slash = p.find_last_of('/');
        if (slash == std::string::npos) p = ".";
        else if (slash == 0) p = "/";
        else p.resize(slash);
        if (p == "." || p == "/") {
            // "." and "/" have no parent left to try, so a failure there ends the search.
            if (::statvfs(p.c_str(), &vfs) != 0) {
                fail();
                return 0;
            }
            break;
        }
    }
    if (p.empty()) return 0;
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

bool IsRemovableDrive(u16view) { return false; }

bool CurrentDirectory(u16string& directory)
{
    std::vector<char> buf(4096);
    // getcwd fails with ERANGE for a working directory longer than the 4096-byte buffer.
    if (!::getcwd(buf.data(), buf.size())) return fail();
    directory = Utf8ToWide(buf.data());
    return true;
}

// The hint folder is used when no space is needed or its volume has enough; otherwise TMPDIR (or
// /tmp when it is unset or empty), and failing that the working directory. mkstemp creates the
// file under a unique name and it is closed at once, so only the path is returned and the empty
// file stays on disk for the caller.
u16string MakeTempFile(u16view directoryHint, std::uint64_t needed)
{
    u16string dir;
    if (!directoryHint.empty() && (needed == 0 || FreeSpaceOf(directoryHint) >= needed)) {
        dir = u16string(directoryHint);
    } else {
        const char* t = std::getenv("TMPDIR");
        dir = Utf8ToWide(t && *t ? t : "/tmp");
        if (needed != 0 && FreeSpaceOf(dir) < needed) {
            if (!CurrentDirectory(dir) || FreeSpaceOf(dir) < needed) return u16string();
        }
    }
    std::string pattern = NativePath(dir);
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    // mkstemp replaces the trailing six X with unique characters; the seventh stays a literal part
    // of the name.
    pattern += "BLXXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        fail();
        return u16string();
    }
    ::close(fd);
    return Utf8ToWide(name.data());
}

bool DeletePath(u16view path, bool throwOnFailure)
{
    if (::unlink(NativePath(path).c_str()) == 0) return true;
    // errno is recorded before the exception is built, so the exception can report it.
    fail();
    if (throwOnFailure) CZipException::Throw(CZipException::notRemoved, u16string(path));
    return false;
}

bool MovePath(u16view oldPath, u16view newPath, bool throwOnFailure)
{
    // Moving never replaces an existing file.
    struct stat st;
    std::string to = NativePath(newPath);
    // lstat sees even a dangling symbolic link, so any existing entry at the target blocks the
    // move with EEXIST, where rename alone would replace it.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        fail();
    } else if (::rename(NativePath(oldPath).c_str(), to.c_str()) == 0) {
        return true;
    } else {
        fail();
    }
    if (throwOnFailure) CZipException::Throw(CZipException::notRenamed, u16string(oldPath));
    return false;
}

}  // namespace ZipHost
