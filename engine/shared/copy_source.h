// What a book asks of a format or a font that it copies from another book,
// of either file format, beyond the interface's getters.
#pragma once

#include "platform/text.h"

namespace celvo {

// A format that names the text of its number format, so that the copy
// registers the same text under an id of the copying book.
class NumFormatTextSource {
public:
    // Puts in `text` the text that the format's book defines for the
    // format's number format id, whatever the id (books of some programs
    // define ids below the custom range, or redefine built-in ones), and
    // answers true; false when the book defines none, a built-in format
    // that travels as its id. A failed allocation throws.
    virtual bool customNumFormatText(u16string& text) = 0;

protected:
    ~NumFormatTextSource() = default;
};

// A format or font whose colour getters answer palette indexes or packed RGB
// values as its book's colour mode says; a copy switches that mode for the
// time of the copy so that colours travel in the form the copy takes. A
// source without this interface always answers palette indexes.
class ColorModeSource {
public:
    // Sets the colour mode of the source's book; returns the mode before.
    virtual bool exchangeRgbMode(bool on) = 0;
    // While on (and the colour mode is RGB), the colour getters answer the
    // RGB value of every colour the source names, a theme colour through
    // its book's theme included, and -1 for a colour left automatic, not
    // named at all or whose theme entry cannot be told: what a book whose colours are palette indexes needs to
    // pick the nearest entry of its palette. Returns the setting before.
    virtual bool exchangeResolvedColors(bool on) = 0;

protected:
    ~ColorModeSource() = default;
};

// A format or font whose colour getters answer indexes of its book's
// palette (a .xls one), which tells the colour each index shows there, so
// that a copy keeps the colour the source shows whatever the palettes of
// the two books hold.
class PaletteColorSource {
public:
    // The colour that palette index `index` shows in the source's book, as
    // 0xRRGGBB; -1 for an index that names no entry (automatic, a colour of
    // the system).
    virtual int shownColor(int index) = 0;

protected:
    ~PaletteColorSource() = default;
};

// A font that tells its size as its book keeps it, where the size getter
// answers whole points: a copy keeps 8.25, 10.5 or 15.75 points as they are.
class FontSizeSource {
public:
    // The size in points with its fraction: the twips of a .xls font over
    // 20, the sz value of a .xlsx font.
    virtual double pointSize() = 0;

protected:
    ~FontSizeSource() = default;
};

// Switches a copy source's colour mode for the life of the object.
class ColorModeScope {
public:
    ColorModeScope(ColorModeSource* source, bool rgb) : source_(source)
    {
        if (source_) was_ = source_->exchangeRgbMode(rgb);
    }
    ~ColorModeScope()
    {
        if (source_) source_->exchangeRgbMode(was_);
    }
    ColorModeScope(const ColorModeScope&) = delete;
    ColorModeScope& operator=(const ColorModeScope&) = delete;

private:
    ColorModeSource* source_;
    bool was_ = false;
};

// Has a copy source answer resolved RGB colours for the life of the object.
class ResolvedColorScope {
public:
    explicit ResolvedColorScope(ColorModeSource* source) : mode_(source, true), source_(source)
    {
        if (source_) was_ = source_->exchangeResolvedColors(true);
    }
    ~ResolvedColorScope()
    {
        if (source_) source_->exchangeResolvedColors(was_);
    }
    ResolvedColorScope(const ResolvedColorScope&) = delete;
    ResolvedColorScope& operator=(const ResolvedColorScope&) = delete;

private:
    ColorModeScope mode_;
    ColorModeSource* source_;
    bool was_ = false;
};

}  // namespace celvo
