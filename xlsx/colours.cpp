/*
 * Converts colours between packed 0xRRGGBB integers and hue, saturation and lightness fractions,
 * encodes a linear light level as an sRGB step from 0 to 255, and maps preset colour names to
 * packed values. The conversions are noexcept; out-of-range values are clamped and non-finite ones
 * become 0. Name lookup searches a sorted table of short names, then rewrites long prefixes and
 * grey into those short forms and searches once more, with -1 meaning no match.
 */
#include "xlsx/colours.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace celvo {

// Lightness is the mean of the largest and smallest channel, and hue comes out as a fraction of a
// turn. Example: 0xFF0000 gives l 0.5, s 1, h 0.
HslColor hslOf(int rgb) noexcept
{
    const double r = ((rgb >> 16) & 255) / 255.0, g = ((rgb >> 8) & 255) / 255.0, b = (rgb & 255) / 255.0;
    const double hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    HslColor c;
    c.l = (hi + lo) / 2;
    // For a grey the largest and smallest channels are equal, so h and s are left as HslColor sets
    // them.
    if (hi != lo) {
        const double d = hi - lo;
        c.s = c.l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        // Adding 6 keeps a red-led hue with more blue than green under a full turn instead of
        // negative: 0xFF00FF gives (0 - 1) + 6 = 5, then 5/6.
        if (hi == r) c.h = (g - b) / d + (g < b ? 6 : 0);
        else if (hi == g) c.h = (b - r) / d + 2;
        else c.h = (r - g) / d + 4;
        c.h /= 6;
    }
    return c;
}

int rgbOf(HslColor c) noexcept
{
    const auto unit = [](double v) { return std::isfinite(v) ? std::max(0.0, std::min(1.0, v)) : 0.0; };
    // Hue wraps into [0, 1), so 1.25 becomes 0.25 and -0.25 becomes 0.75.
    double h = std::isfinite(c.h) ? c.h - std::floor(c.h) : 0.0;
    const double s = unit(c.s), l = unit(c.l);
    auto channel = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double nr = l, ng = l, nb = l;
    // Zero saturation leaves every channel at l. Example: s 1, l 0.5 give q 1, p 0; at h 0, red
    // reads t 1/3 and gets q, green t 0 gets p, and blue t -1/3 wraps to 2/3 and gets p, giving
    // 0xFF0000.
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        nr = channel(p, q, h + 1.0 / 3);
        ng = channel(p, q, h);
        nb = channel(p, q, h - 1.0 / 3);
    }
    // Rounds half away from zero, so a channel of 0.5 gives 127.5 and then step 128.
    auto step = [&](double v) { return static_cast<int>(std::lround(unit(v) * 255)); };
    return (step(nr) << 16) | (step(ng) << 8) | step(nb);
}

int srgbStepOfLinear(double linear) noexcept
{
    const double v = std::isfinite(linear) ? std::max(0.0, std::min(1.0, linear)) : 0.0;
    // Linear below 0.0031308, a 1/2.4 power above; example: 0.5 encodes to about 0.7354, then step
    // 188.
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(std::max(0.0, std::min(1.0, encoded)) * 255));
}

namespace {

// One table row; every rgb is non-negative, so -1 can mean no match.
struct Preset {
    std::string_view name;
    int rgb;
};

// The preset colours of the first edition, in the order of their names'
// bytes.
constexpr Preset kPresets[] = {
    {"aliceBlue", 0xF0F8FF}, {"antiqueWhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedAlmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueViolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlyWood", 0xDEB887}, {"cadetBlue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerBlue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"deepPink", 0xFF1493}, {"deepSkyBlue", 0x00BFFF}, {"dimGray", 0x696969},
    {"dkBlue", 0x00008B}, {"dkCyan", 0x008B8B}, {"dkGoldenrod", 0xB8860B}, {"dkGray", 0xA9A9A9},
    {"dkGreen", 0x006400}, {"dkKhaki", 0xBDB76B}, {"dkMagenta", 0x8B008B}, {"dkOliveGreen", 0x556B2F},
    {"dkOrange", 0xFF8C00}, {"dkOrchid", 0x9932CC}, {"dkRed", 0x8B0000}, {"dkSalmon", 0xE9967A},
    {"dkSeaGreen", 0x8FBC8F}, {"dkSlateBlue", 0x483D8B}, {"dkSlateGray", 0x2F4F4F}, {"dkTurquoise", 0x00CED1},
    {"dkViolet", 0x9400D3}, {"dodgerBlue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralWhite", 0xFFFAF0},
    {"forestGreen", 0x228B22}, {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostWhite", 0xF8F8FF},
    {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"green", 0x008000},
    {"greenYellow", 0xADFF2F}, {"honeydew", 0xF0FFF0}, {"hotPink", 0xFF69B4}, {"indianRed", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderBlush", 0xFFF0F5}, {"lawnGreen", 0x7CFC00}, {"lemonChiffon", 0xFFFACD}, {"lime", 0x00FF00},
    {"limeGreen", 0x32CD32}, {"linen", 0xFAF0E6}, {"ltBlue", 0xADD8E6}, {"ltCoral", 0xF08080},
    {"ltCyan", 0xE0FFFF}, {"ltGoldenrodYellow", 0xFAFAD2}, {"ltGray", 0xD3D3D3}, {"ltGreen", 0x90EE90},
    {"ltPink", 0xFFB6C1}, {"ltSalmon", 0xFFA07A}, {"ltSeaGreen", 0x20B2AA}, {"ltSkyBlue", 0x87CEFA},
    {"ltSlateGray", 0x778899}, {"ltSteelBlue", 0xB0C4DE}, {"ltYellow", 0xFFFFE0}, {"magenta", 0xFF00FF},
    {"maroon", 0x800000}, {"medAquamarine", 0x66CDAA}, {"medBlue", 0x0000CD}, {"medOrchid", 0xBA55D3},
    {"medPurple", 0x9370DB}, {"medSeaGreen", 0x3CB371}, {"medSlateBlue", 0x7B68EE}, {"medSpringGreen", 0x00FA9A},
    {"medTurquoise", 0x48D1CC}, {"medVioletRed", 0xC71585}, {"midnightBlue", 0x191970}, {"mintCream", 0xF5FFFA},
    {"mistyRose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajoWhite", 0xFFDEAD}, {"navy", 0x000080},
    {"oldLace", 0xFDF5E6}, {"olive", 0x808000}, {"oliveDrab", 0x6B8E23}, {"orange", 0xFFA500},
    {"orangeRed", 0xFF4500}, {"orchid", 0xDA70D6}, {"paleGoldenrod", 0xEEE8AA}, {"paleGreen", 0x98FB98},
    {"paleTurquoise", 0xAFEEEE}, {"paleVioletRed", 0xDB7093}, {"papayaWhip", 0xFFEFD5}, {"peachPuff", 0xFFDAB9},
    {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderBlue", 0xB0E0E6}, {"purple", 0x800080},
    {"red", 0xFF0000}, {"rosyBrown", 0xBC8F8F}, {"royalBlue", 0x4169E1}, {"saddleBrown", 0x8B4513},
    {"salmon", 0xFA8072}, {"sandyBrown", 0xF4A460}, {"seaGreen", 0x2E8B57}, {"seaShell", 0xFFF5EE},
    {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyBlue", 0x87CEEB}, {"slateBlue", 0x6A5ACD},
    {"slateGray", 0x708090}, {"snow", 0xFFFAFA}, {"springGreen", 0x00FF7F}, {"steelBlue", 0x4682B4},
    {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whiteSmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
    {"yellowGreen", 0x9ACD32},
};

// Binary search by byte order, so kPresets must stay sorted or names can go unfound; only an
// exact, case-sensitive match returns a value.
int firstEditionPreset(std::string_view name) noexcept
{
    const auto* at = std::lower_bound(std::begin(kPresets), std::end(kPresets), name,
                                      [](const Preset& p, std::string_view n) { return p.name < n; });
    return at != std::end(kPresets) && at->name == name ? at->rgb : -1;
}

}  // namespace

int presetColor(std::string_view name) noexcept
{
    if (const int rgb = firstEditionPreset(name); rgb >= 0) return rgb;
    // The names of later editions, spelt out ("darkBlue", "lightGray",
    // "mediumBlue") or grey for gray, are those of the first in its short
    // forms.
    if (name.size() > 64) return -1;
    // Each output char stands for at least one input char, so n never passes name.size(), which
    // the bound above keeps under 80.
    char spelt[80];
    std::size_t n = 0;
    std::string_view rest = name;
    for (const auto& [longForm, shortForm] : {std::pair<std::string_view, std::string_view>{"dark", "dk"},
                                              {"light", "lt"}, {"medium", "med"}}) {
        // A prefix counts only before an upper-case letter, so "darkBlue" becomes "dkBlue" but
        // "darkness" stays whole; at most one prefix is rewritten.
        if (rest.size() > longForm.size() && rest.substr(0, longForm.size()) == longForm &&
            rest[longForm.size()] >= 'A' && rest[longForm.size()] <= 'Z') {
            for (const char c : shortForm) spelt[n++] = c;
            rest.remove_prefix(longForm.size());
            break;
        }
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // (grey and Grey, wherever they stand in the name.)
        if (rest.substr(i, 4) == "grey" || rest.substr(i, 4) == "Grey") {
            spelt[n++] = rest[i];
            spelt[n++] = 'r';
            spelt[n++] = 'a';
            spelt[n++] = 'y';
            // With the loop's ++i this skips all four letters: "lightGrey" becomes "ltGray", found
            // as 0xD3D3D3.
            i += 3;
            continue;
        }
        spelt[n++] = rest[i];
    }
    const std::string_view later(spelt, n);
    // An unchanged spelling already failed the first lookup, so it returns -1 without a second
    // search.
    return later == name ? -1 : firstEditionPreset(later);
}

}  // namespace celvo
