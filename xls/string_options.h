// The option byte that every BIFF8 string has before its characters, and
// the fields its bits add: what each reader of a string, in a record or in a
// formula's tokens, reads the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace celvo {

namespace strflag {
constexpr std::uint8_t kHighByte = 0x01;  // 16-bit characters
constexpr std::uint8_t kPhonetic = 0x04;  // phonetic block present
constexpr std::uint8_t kRichRuns = 0x08;  // formatting runs present
}  // namespace strflag

// The option byte of a BIFF8 string and the fields its bits add before the
// characters: a count of formatting runs (bit 3), 4 bytes each after the
// characters, and the size of a phonetic block (bit 2) after the runs.
// Every BIFF8 string is read so, wherever it stands, as the applications
// read it; outside the shared-string table the runs and the phonetic block
// mean nothing to the engine and are passed over.
struct StringOptions {
    std::uint8_t options = 0;
    std::uint16_t runs = 0;
    std::uint32_t phonetic = 0;

    // Reads the option byte and the fields its bits add from a reader of
    // u8(), u16() and u32().
    template <class Reader>
    void read(Reader& in)
    {
        options = in.u8();
        runs = options & strflag::kRichRuns ? in.u16() : 0;
        phonetic = options & strflag::kPhonetic ? in.u32() : 0;
    }
    bool wide() const noexcept { return (options & strflag::kHighByte) != 0; }
    std::size_t width() const noexcept { return wide() ? 2 : 1; }
    // The bytes of the fields before the characters, the option byte with them.
    std::size_t headSize() const noexcept
    {
        return 1 + (options & strflag::kRichRuns ? 2 : 0) + (options & strflag::kPhonetic ? 4 : 0);
    }
    // The bytes of the runs and the phonetic block after the characters.
    std::size_t tailSize() const noexcept { return 4 * std::size_t(runs) + phonetic; }
};

}  // namespace celvo
