// The engine's one exception type and the book-message guard used at every
// interface boundary.
#pragma once

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace celvo {

// Thrown anywhere inside the engine; caught only at interface boundaries.
class xlerror : public std::exception {
public:
    explicit xlerror(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The message of every failure to get memory, whatever ran out (the heap,
// mapped memory, a library's own allocation): short enough that a string
// holds it in place, so that setting it never needs memory itself.
constexpr const char* kOutOfMemory = "out of memory";

// Sets the message to "ok"; cheap when it already is (the usual case).
inline void setOk(std::string& message)
{
    if (message.size() != 2 || message[0] != 'o' || message[1] != 'k') message.assign("ok", 2);
}

// Sets a failure's message; when there is no memory left for its text, the
// message says so.
inline void setFailure(std::string& message, const char* text) noexcept
{
    try {
        message = text;
    } catch (...) {
        message.assign(kOutOfMemory);
    }
}

// Makes room in the message for a text of `size` bytes; when memory runs
// out, the message says so and the answer is false. Setting a text of the
// operations later keeps the room (an assignment never gives it back).
inline bool reserveMessage(std::string& message, int size) noexcept
{
    try {
        if (size > 0) message.reserve(static_cast<std::size_t>(size));
        return true;
    } catch (...) {
        message.assign(kOutOfMemory);
        return false;
    }
}

// Adds a "warning: ..." text to the message of an operation that succeeded:
// "ok" becomes the warning, a warning the operation left is followed by
// this one's text after "; ", a failure stays. Within the room the message
// has it needs no memory; past it, when memory runs out, the message stays
// as it was.
inline void addWarning(std::string& message, const char* warning) noexcept
{
    constexpr char kPrefix[] = "warning: ";
    constexpr std::size_t kPrefixSize = sizeof kPrefix - 1;
    if (!warning || !*warning) return;
    try {
        if (message.size() == 2 && message[0] == 'o' && message[1] == 'k') {
            message.assign(warning);
            return;
        }
        if (message.compare(0, kPrefixSize, kPrefix) != 0) return;
        const char* text = std::strncmp(warning, kPrefix, kPrefixSize) == 0 ? warning + kPrefixSize : warning;
        // The room first, which leaves the message as it was when it fails;
        // the text then goes in without memory of its own.
        message.reserve(message.size() + 2 + std::strlen(text));
        message.append("; ", 2).append(text);
    } catch (...) {
    }
}

// The book-message convention: the message becomes "ok", then the body runs;
// the body may leave a warning in the message instead. Any exception turns
// into its text in the message ("out of memory" when memory ran out,
// "general failure" for non-standard ones) and the operation yields its
// failure value.
template <class R, class Body>
R guard(std::string& message, R failValue, Body&& body) noexcept
{
    try {
        setOk(message);
        return body();
    } catch (const std::bad_alloc&) {
        message.assign(kOutOfMemory);
    } catch (const std::exception& e) {
        setFailure(message, e.what());
    } catch (...) {
        setFailure(message, "general failure");
    }
    return failValue;
}

template <class Body>
void guardVoid(std::string& message, Body&& body) noexcept
{
    try {
        setOk(message);
        body();
    } catch (const std::bad_alloc&) {
        message.assign(kOutOfMemory);
    } catch (const std::exception& e) {
        setFailure(message, e.what());
    } catch (...) {
        setFailure(message, "general failure");
    }
}

}  // namespace celvo
