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
//   that does not read may throw celvo::xlerror. setName of a .xls font may
//   throw std::bad_alloc too.
#pragma once

namespace celvo {

class IFontT {
public:
    // The size in whole points (a fraction cut off): 10 in a new .xls font;
    // on .xlsx the default font's size (11 in a new book) while the font
    // gives none. .xls keeps the size in twips (1/20 point) and a size set
    // within 1 to 409 points; .xlsx keeps any number as given.
    virtual int size() = 0;                                                                   // 0
    virtual void setSize(int size) = 0;
    // Whether the font is italic; false in a new font.
    virtual bool italic() = 0;
    virtual void setItalic(bool italic) = 0;
    // Whether the font is struck out; false in a new font.
    virtual bool strikeOut() = 0;
    virtual void setStrikeOut(bool strikeOut) = 0;                                            // 5
    // The font's colour. .xls: 0x7FFF (automatic) in a new font, a value set
    // cut to 16 bits. .xlsx: 8 (black; 0 in RGB mode) while the font gives
    // none, -1 for one the mode cannot express; setting -1 does nothing.
    virtual int color() = 0;
    virtual void setColor(int color) = 0;
    // Whether the font is bold; false in a new font. .xls reads a weight of
    // 700 or more as bold, and sets weight 700 or 400.
    virtual bool bold() = 0;
    virtual void setBold(bool bold) = 0;
    // The script, 0 in a new font: 0 normal, 1 superscript, 2 subscript.
    // .xls keeps any value cut to 16 bits; .xlsx ignores one outside 0 to 2.
    virtual int script() = 0;                                                                 // 10
    virtual void setScript(int script) = 0;
    // The underline, 0 in a new font: 0 none, 1 single, 2 double, 33 single
    // accounting, 34 double accounting. .xls keeps any value cut to 8 bits.
    // .xlsx removes the underline for 0; a code it has no name for leaves an
    // underlined font as it was and gives any other a single underline.
    virtual int underline() = 0;
    virtual void setUnderline(int underline) = 0;
    // The font's name: "Arial" in a new .xls font, "" in a new .xlsx one.
    // .xls: name sets "ok" and answers null for a font read without a name;
    // setName refuses a null name ("font name is null") and one past
    // 255 characters ("string is too long"), answering false, and sets "ok"
    // otherwise. .xlsx: name answers "" for a font without one; setName takes
    // any name (null as "") and answers true.
    virtual const char16_t* name() = 0;
    virtual bool setName(const char16_t* name) = 0;                                           // 15

protected:
    ~IFontT() = default;  // fonts are owned and destroyed by their book
};

}  // namespace celvo
