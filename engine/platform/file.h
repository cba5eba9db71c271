// File access on UTF-16 paths (converted to native bytes at the system boundary).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bulk.h"
#include "platform/text.h"

namespace celvo {

// Paths cross the engine as UTF-16 and reach the system as bytes. A path
// whose bytes are not valid UTF-8 still names its file: each byte that is
// not part of a well-formed UTF-8 sequence (and a NUL byte) travels as the
// lone surrogate U+DC00 + byte, which pathToNative turns back into that
// byte. Valid UTF-8 converts as text does.
u16string pathFromNative(std::string_view bytes);
// Throws xlerror("invalid path") for a path that holds a NUL byte or a lone
// surrogate that no native byte stands behind.
std::string pathToNative(u16view path);

// True when the path names a regular file (or anything that is not a
// directory) / a directory. A path that cannot be looked at gives false;
// running out of memory throws std::bad_alloc, never a false answer.
bool fileExists(const std::string& nativePath);
bool directoryExists(const std::string& nativePath);

// Reads a whole regular file. Returns false when it cannot be opened for
// reading or is not a regular file; throws xlerror("file is too large") past
// maxSize bytes, before reading.
bool readWholeFile(const std::string& nativePath, std::vector<std::uint8_t>& out,
                   std::uint64_t maxSize = 0xFFFFFFFFull);

// The largest book file that Load reads (a book over 1 GiB is refused before
// anything is read).
constexpr std::uint64_t kMaxBookFileSize = 1ull << 30;

// What a book file must be before Load reads it.
struct BookFileRules {
    // The file starts with one of these (none: any start).
    std::vector<std::string_view> signatures;
    // The message for a file that starts otherwise.
    const char* wrongSignature = "invalid file format";
    // What names a file that starts otherwise, from its first bytes (at
    // most headForOther of them): a message that says what the file is, or
    // empty to refuse it with wrongSignature. None: wrongSignature alone.
    std::string (*nameOther)(const std::uint8_t* head, std::size_t size) = nullptr;
    std::size_t headForOther = 0;
    std::uint64_t maxSize = kMaxBookFileSize;
};

// Reads a book file, checking before it reads: a path that cannot be opened
// or is not a regular file (a directory, a device, a FIFO) gives "can't open
// file for reading"; a file over rules.maxSize "file is too large"; a file
// whose first bytes match no signature the message rules.nameOther gives
// from its first bytes, or rules.wrongSignature. Only then is
// the rest read, never more than the size the file had when it was opened,
// straight into a buffer of the system's (its pages mapped at once, huge
// pages for a large file) that a reader may keep and change. Failures are
// thrown as xlerror.
BulkBytes readBookFile(const std::string& nativePath, const BookFileRules& rules);

// Writes the bytes to a temporary file in the target's folder and renames it
// over the target only when everything was written and flushed: a failed
// write leaves the previous file as it was. A symbolic link is followed and
// the file it names is replaced (the link stays a link). A target that exists
// and is not a regular file, or that the process may not write, is refused
// and left alone. The new file is readable and writable by its owner only
// while it is written; just before the rename it takes the permission bits,
// owner and group of the file it replaces (those a process may give: see
// AtomicFile::commit), or the usual mode of a new file under the process
// umask. Returns false on failure with "can't open file for writing" (the
// target is refused or no file can be made beside it) or "can't write file"
// in *error when error is not null.
bool atomicWriteFile(const std::string& nativePath, const void* data, std::size_t size,
                     std::string* error = nullptr);

// A run of bytes: one piece of a file written from several.
struct ByteRun {
    const void* data = nullptr;
    std::size_t size = 0;
};
// The same for a file made of `count` runs, written one after the other
// (so a file assembled from pieces needs no copy of them in one buffer).
bool atomicWriteFile(const std::string& nativePath, const ByteRun* runs, std::size_t count,
                     std::string* error = nullptr);

// The new file beside a target is named "." + stem + "." + 16 hex digits,
// the stem being the target's name, or as much of it as leaves the whole
// name within the longest one the folder allows: a target whose name is
// already near that length is still saved. The stem is cut between whole
// UTF-8 sequences (a byte that belongs to none, in a name that is not
// UTF-8, counts alone), and is empty when even the dots and digits do not
// fit.
constexpr std::size_t kNewFileNameExtra = 18;
std::string newFileStem(std::string_view name, std::size_t longestName);

// The same for a file written bit by bit: open makes the new file beside the
// target, readable and writable by its owner only (or refuses the target, as
// atomicWriteFile does), the caller writes it through descriptor(), and
// commit puts it in the target's place with its final mode and owner. A new
// file that is not committed is removed when the object goes.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False with "can't open file for writing" in *error.
    bool open(const std::string& nativePath, std::string* error = nullptr);
    // The new file, open for reading and writing; -1 when none is open.
    int descriptor() const noexcept { return fd_; }
    // Writes all the bytes at the file's position; false when they could not be.
    bool write(const void* data, std::size_t size) noexcept;
    // Flushes the new file to the disk, gives it its final mode and owner
    // and renames it over the target; false with "can't write file" in
    // *error (the new file is then removed). Replacing a file, the new one
    // takes its permission bits, owner and group; a process that may not
    // give the owner (only root may) gives the group when it belongs to it,
    // and otherwise keeps its own, with no error. A new file takes the mode
    // 0666 under the process umask.
    bool commit(std::string* error = nullptr);
    // Removes the new file (nothing when none is open).
    void discard() noexcept;

private:
    void giveFinalModeAndOwner() noexcept;

    int fd_ = -1;
    std::string tmpPath_, target_, dir_;
    bool exists_ = false;
    unsigned mode_ = 0;  // the target's permission bits, owner and group
    unsigned owner_ = 0;
    unsigned group_ = 0;
};

}  // namespace celvo
