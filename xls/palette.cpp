/*
 * Keeps the workbook's custom colour palette, whose entries start from the default table.
 * allocColor reuses an entry of the same colour or overwrites the first slot it has not yet handed
 * out. nearestIndex and colorOf map between RGB and indices, and read and write move the entries
 * through the PALETTE record. Indices are offset by kFirstIndex; indices below it map to fixed
 * default colours. Only allocColor sets used_, so slots loaded by read can still be overwritten.
 */
#include "xls/palette.h"

#include <algorithm>

#include "celvo/xlerror.h"
#include "xls/globals_records.h"
#include "shared/palette.h"

namespace celvo {

namespace {
const auto& kDefaultRgb = kDefaultPaletteRgb;
static_assert(kPaletteEntries == Palette::kEntries);
}  // namespace

const std::array<PaletteEntry, Palette::kEntries>& Palette::defaults()
{
    // Built once on first use, splitting each 0xRRGGBB default into red, green and blue bytes.
    static const auto table = [] {
        std::array<PaletteEntry, kEntries> t{};
        for (std::size_t i = 0; i < kEntries; ++i)
            t[i] = PaletteEntry(static_cast<std::uint8_t>(kDefaultRgb[i] >> 16),
                                static_cast<std::uint8_t>(kDefaultRgb[i] >> 8),
                                static_cast<std::uint8_t>(kDefaultRgb[i]));
        return t;
    }();
    return table;
}

Palette::Palette() : entries_(defaults().begin(), defaults().end()) {}

int Palette::allocColor(int red, int green, int blue)
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const PaletteEntry& e = entries_[i];
        if (e.red == red && e.green == green && e.blue == blue) {
            // After reading more than kEntries entries, a match past kEntries returns its index
            // but is not marked used.
            if (i < kEntries) used_[i] = true;
            return kFirstIndex + static_cast<int>(i);
        }
    }
    // Only the first kEntries slots can be overwritten; once all are used, the call throws.
    const std::size_t slots = std::min(kEntries, entries_.size());
    for (std::size_t i = 0; i < slots; ++i) {
        if (!used_[i]) {
            entries_[i] = PaletteEntry(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                       static_cast<std::uint8_t>(blue));
            used_[i] = true;
            return kFirstIndex + static_cast<int>(i);
        }
    }
    throw xlerror("no free color index, limit is reached for xls format");
}

int Palette::nearestIndex(int rgb) const noexcept
{
    const int red = (rgb >> 16) & 255, green = (rgb >> 8) & 255, blue = rgb & 255;
    std::size_t best = 0;
    long long bestDistance = -1;
    for (std::size_t i = 0; i < entries_.size() && i < kEntries; ++i) {
        const PaletteEntry& e = entries_[i];
        const long long dr = e.red - red, dg = e.green - green, db = e.blue - blue;
        const long long distance = dr * dr + dg * dg + db * db;
        // Squared RGB distance, and the first of equally near entries wins; for example, pure
        // black picks the lowest black entry.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return kFirstIndex + static_cast<int>(best);
}

int Palette::colorOf(int index) const noexcept
{
    if (index >= 0 && index < kFirstIndex) return defaultPaletteColor(index);
    const long long pos = static_cast<long long>(index) - kFirstIndex;
    // Returns -1 for positions past kEntries or past the stored entries.
    if (pos < 0 || pos >= static_cast<long long>(kEntries) || pos >= static_cast<long long>(entries_.size()))
        return -1;
    const PaletteEntry& e = entries_[static_cast<std::size_t>(pos)];
    return (e.red << 16) | (e.green << 8) | e.blue;
}

void Palette::unpackColor(int index, int* red, int* green, int* blue) const
{
    const long long pos = static_cast<long long>(index) - kFirstIndex;
    // Unlike colorOf, this throws on a bad index and accepts positions past kEntries.
    if (pos < 0 || pos >= static_cast<long long>(entries_.size())) throw xlerror("invalid vector<T> subscript");
    const PaletteEntry& e = entries_[static_cast<std::size_t>(pos)];
    if (red) *red = e.red;
    if (green) *green = e.green;
    if (blue) *blue = e.blue;
}

void Palette::read(RecordCursor& in)
{
    in.setName("Palette");
    // The count is read as signed 16-bit, so 0x8000 and above count as no entries.
    const auto count = static_cast<std::int16_t>(in.u16());
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    // The record must hold the count word plus 4 bytes per entry.
    if (in.length() < 2 + 4 * n) in.fail();
    // With no entries, the current palette is kept.
    if (n == 0) return;
    std::vector<PaletteEntry> entries(n);
    for (auto& e : entries) {
        e.red = in.u8();
        e.green = in.u8();
        e.blue = in.u8();
        e.reserved = in.u8();
    }
    // A short palette is padded from the defaults; reading 10 entries keeps them and fills the
    // rest with the defaults at those positions.
    for (std::size_t i = entries.size(); i < kEntries; ++i) entries.push_back(defaults()[i]);
    entries_ = std::move(entries);
}

void Palette::write(BiffOutput& out) const
{
    ByteWriter body;
    body.u16(static_cast<std::uint16_t>(entries_.size()));
    for (const auto& e : entries_)
        body.u32(static_cast<std::uint32_t>(e.red) | (static_cast<std::uint32_t>(e.green) << 8) |
                 (static_cast<std::uint32_t>(e.blue) << 16) | (static_cast<std::uint32_t>(e.reserved) << 24));
    requireOneRecord(body);
    out.writeRecord(kId, body.buffer());
}

}  // namespace celvo
