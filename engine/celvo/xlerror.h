// The engine's one exception type and the book-message guard used at every
// interface boundary.
#pragma once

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
