// Colour arithmetic of the .xlsx engine: colours as 0xRRGGBB in hue,
// saturation and lightness (the space the tints of a stylesheet and the
// luminance changes of a theme work in), linear light to the sRGB that
// cells show, and the preset colours that a theme may name.
#pragma once

#include <string_view>

namespace celvo {

// A colour in hue, saturation and lightness, each from 0 to 1 (a hue of 1
// is a full turn).
struct HslColor {
    double h = 0;
    double s = 0;
    double l = 0;
};
HslColor hslOf(int rgb) noexcept;
// The colour of those three, each first brought into 0 to 1 (the hue turns
// round), each channel rounded to the nearest of its 256 steps.
int rgbOf(HslColor hsl) noexcept;

// The sRGB step (0 to 255) of a share of linear light (0 to 1; beyond it the
// nearest end), through the transfer function of sRGB.
int srgbStepOfLinear(double linear) noexcept;

// The colour a preset name of DrawingML stands for (the names of the first
// edition, "dkSlateBlue"; those of later editions, "darkSlateBlue",
// "lightGrey", stand for the same colours); -1 for any other text. Names
// compare exactly, as the schema's enumeration does.
int presetColor(std::string_view name) noexcept;

}  // namespace celvo
