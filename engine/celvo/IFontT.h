// A font of a book (IBookT), as the .xls engine (FontImplT, xls/font.h, the
// fields of a FONT record) and the .xlsx engine (XMLFontImplT, xlsx/font.h, a
// font of the styles part) implement it. Fonts are made and found through their
// book, which owns them (IBookT::addFont, font); formats name them
// (IFormatT::setFont).
//
// The slot order is the ABI, shared by both engines: the operations stand in
// slot order, the numbers in the right margin count them (0 to 15), and a new
// operation goes after the last. Change no signature.
//
// Rules common to every operation, which the comments below do not repeat:
// - The getters and setters cannot fail and leave the book's message as it was;
//   only name and setName of a .xls font speak through it.
// - Colours are those of IFormatT: palette indexes, or 0xRRGGBB values in a
//   .xlsx book in RGB mode.
// - On .xlsx these operations run outside the book's guard: a setter that needs
//   memory may throw std::bad_alloc, and color() meeting a colour of the file
//   that does not read may throw celvo::xlerror.
#pragma once

namespace celvo {

class IFontT {
public:
    // The size in points (.xls: whole points; .xlsx: the default font's size
    // when the font gives none).
    virtual int size() = 0;                                                                   // 0
    // Sets the size in points; .xls keeps it within 1 to 409.
    virtual void setSize(int size) = 0;
    // Whether the font is italic.
    virtual bool italic() = 0;
    // Makes the font italic, or not.
    virtual void setItalic(bool italic) = 0;
    // Whether the font is struck out.
    virtual bool strikeOut() = 0;
    // Strikes the font out, or not.
    virtual void setStrikeOut(bool strikeOut) = 0;                                            // 5
    // The font's colour: on .xls 0x7FFF (automatic) in a new font; on .xlsx
    // 8 (0 in RGB mode) when the font gives none, -1 for one the mode cannot
    // express.
    virtual int color() = 0;
    // Sets the font's colour (.xlsx: -1 does nothing).
    virtual void setColor(int color) = 0;
    // Whether the font is bold (.xls: a weight of 700 or more).
    virtual bool bold() = 0;
    // Makes the font bold, or not (.xls: weight 700 or 400).
    virtual void setBold(bool bold) = 0;
    // The script: 0 normal, 1 superscript, 2 subscript.
    virtual int script() = 0;                                                                 // 10
    // Sets the script (.xlsx ignores a value other than 0 to 2).
    virtual void setScript(int script) = 0;
    // The underline: 0 none, 1 single, 2 double, 33 single accounting,
    // 34 double accounting.
    virtual int underline() = 0;
    // Sets the underline. .xls keeps 8 bits of any value. .xlsx removes it for
    // 0; a code it has no name for leaves an underlined font as it was and
    // gives any other a single underline.
    virtual void setUnderline(int underline) = 0;
    // The font's name ("Arial" in a new .xls font). .xls sets "ok" and may
    // answer null for a font read without a name; .xlsx answers "" for a font
    // without one.
    virtual const char16_t* name() = 0;
    // Sets the font's name. .xls refuses a null name ("font name is null") and
    // one past 255 characters ("string is too long"), answering false, and sets
    // "ok" otherwise; .xlsx takes any name (null as "") and answers true.
    virtual bool setName(const char16_t* name) = 0;                                           // 15

protected:
    ~IFontT() = default;  // fonts are owned and destroyed by their book
};

}  // namespace celvo
