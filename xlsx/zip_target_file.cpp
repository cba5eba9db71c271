#include "xlsx/zip_target_file.h"

#include <fcntl.h>

#include <algorithm>

#include "ZipException.h"
#include "celvo/xlerror.h"
#include "platform/text.h"

namespace celvo {

namespace {

template <class Body>
auto checked(Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const CZipException&) {
        throw xlerror("can't write file");
    }
}

}  // namespace

std::uint64_t ZipTargetFile::GetPosition() const
{
    return checked([&] { return CZipFile::GetPosition(); });
}

std::uint64_t ZipTargetFile::Seek(std::int64_t offset, int origin)
{
    m_position = checked([&] { return CZipFile::Seek(offset, origin); });
    return m_position;
}

std::uint64_t ZipTargetFile::GetLength() const
{
    return checked([&] { return CZipFile::GetLength(); });
}

bool ZipTargetFile::SetLength(std::uint64_t length)
{
    if (!CZipFile::SetLength(length)) throw xlerror("can't write file");
    return true;
}

std::uint32_t ZipTargetFile::Read(void* buffer, std::uint32_t count)
{
    const std::uint32_t n = checked([&] { return CZipFile::Read(buffer, count); });
    m_position += n;
    return n;
}

void ZipTargetFile::Write(const void* buffer, std::uint32_t count)
{
    // The archive keeps 32-bit offsets and sizes, as one held in memory
    // does: a package that would pass 4 GiB is refused, never written with
    // offsets wrapped round. (Headers are written again in place, so the
    // position counts, not the bytes written.)
    if (m_position + count > 0xFFFFFFFFu) throw xlerror("workbook is too large");
    // A large run (a part kept as it was stored) goes in pieces, so that the
    // disk takes the first while the rest are written.
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kPiece));
        checked([&] {
            CZipFile::Write(bytes, piece);
            return true;
        });
        m_position += piece;
        bytes += piece;
        count -= piece;
#ifdef __linux__
        // The disk takes what is written while the rest is made: the flush
        // when the file is complete then waits only for the end of it.
        m_unsent += piece;
        if (m_unsent >= kSendEvery) {
            (void)::sync_file_range(GetSystemHandle(), 0, 0, SYNC_FILE_RANGE_WRITE);
            m_unsent = 0;
        }
#endif
    }
}

void ZipTargetFile::Flush()
{
    checked([&] {
        CZipFile::Flush();
        return true;
    });
}

void ZipTargetFile::Close()
{
    checked([&] {
        CZipFile::Close();
        return true;
    });
}

}  // namespace celvo
