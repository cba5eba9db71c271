// The new file of a package written to disk, as the archive writes it: a
// failure to write it is "can't write file", as atomicWriteFile says, and a
// write that would take any byte past 4 GiB is refused.
#pragma once

#include <cstdint>

#include "ZipFile.h"

namespace celvo {

class ZipTargetFile final : public CZipFile {
public:
    std::uint64_t GetPosition() const override;
    std::uint64_t Seek(std::int64_t offset, int origin) override;
    std::uint64_t GetLength() const override;
    bool SetLength(std::uint64_t length) override;
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    // Throws the archive's "too large" message, writing nothing, when the
    // bytes would reach past the 32-bit offsets of the archive.
    void Write(const void* buffer, std::uint32_t count) override;
    void Flush() override;
    void Close() override;

private:
    static constexpr std::uint64_t kSendEvery = 512 * 1024;
    static constexpr std::uint64_t kPiece = 8 * 1024 * 1024;
    std::uint64_t m_unsent = 0;
    std::uint64_t m_position = 0;  // where the next byte goes
};

}  // namespace celvo
