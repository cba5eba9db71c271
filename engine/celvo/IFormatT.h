// A cell format of a book (IBookT), as the .xls engine (FormatImplT,
// xls/format.h, the fields of an XF record) and the .xlsx engine
// (XMLFormatImplT, xlsx/format.h, a cellXfs entry of the styles part) implement
// it. Formats are made and found through their book, which owns them
// (IBookT::addFormat, format); a sheet's cells name them.
//
// The slot order is the ABI, shared by both engines: the operations stand in
// slot order, the numbers in the right margin count them (0 to 49), and a new
// operation goes after the last. Change no signature.
//
// Rules common to every operation, which the comments below do not repeat:
// - The getters and setters of the format's properties cannot fail and leave
//   the book's message as it was. Only font, setFont, setNumFormat and
//   setRotation speak through it, as their comments say.
// - A value is a code of the format's records. A .xls format keeps it in its
//   bit field of the XF record, cut to the field's bits (3 for an alignment,
//   2 for the diagonals, 4 for the indent and a border style, 6 for the fill
//   pattern, 7 for a colour): 9 as a horizontal alignment reads back 1. A
//   .xlsx format ignores a code it has no name for, except a border style,
//   which then becomes 0 (none).
// - Alignment: horizontal 0 general, 1 left, 2 center, 3 right, 4 fill,
//   5 justify, 6 centred across the selection, 7 distributed; vertical 0 top,
//   1 center, 2 bottom, 3 justify, 4 distributed.
// - Border styles: 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 5 thick,
//   6 double, 7 hair, 8 medium dashed, 9 dash-dot, 10 medium dash-dot,
//   11 dash-dot-dot, 12 medium dash-dot-dot, 13 slanted dash-dot.
// - Fill patterns: 0 none, 1 solid, 2 to 18 the shaded and hatched patterns
//   (2 medium gray, 3 dark gray, 4 light gray, 5 dark horizontal, ..., 17 gray
//   12.5%, 18 gray 6.25%).
// - Colours are palette indexes (8 to 63 the palette's entries, 64 the system's
//   foreground, 65 its background), or 0xRRGGBB values in a .xlsx book in RGB
//   mode (IBookT::setRgbMode). A .xlsx getter answers -1 for a colour it cannot
//   give (none set, or a colour of the file that the mode cannot express, such
//   as a theme colour), and a setter given -1 does nothing; a .xls setter keeps
//   any value cut to 7 bits.
// - On .xlsx these operations run outside the book's guard: a setter that needs
//   memory may throw std::bad_alloc (setNumFormat fails with "out of memory"
//   instead), and a colour getter meeting a colour of the file that does not
//   read may throw celvo::xlerror.
#pragma once

namespace celvo {

class IFontT;

class IFormatT {
public:
    // The format's font, a font of the book. .xls sets "ok", or answers null
    // with "incorrect font" for a font index that names none; .xlsx answers
    // null for a format without a font (or with one the book does not have)
    // and leaves the message as it was.
    virtual IFontT* font() = 0;                                                               // 0
    // Gives the format a font, which must be a font of the same book; false
    // otherwise, with "specified font not found" on .xls (.xlsx sets no
    // message). .xls sets "ok" on success, .xlsx leaves the message.
    virtual bool setFont(IFontT* font) = 0;
    // The number format id, 0 (General) in a new format: a built-in one from
    // 0 to 163 (14 a date, ...), or a custom one from 164 on
    // (IBookT::addCustomNumFormat). The setter sets "ok", or keeps the id
    // with "number format id is out of range" (outside 0-65535) or "custom
    // number format not found" (from 164 on, one the book does not hold).
    // (Lua: GetFormatNumFormat, SetFormatNumFormat)
    virtual int numFormat() = 0;
    virtual void setNumFormat(int numFormat) = 0;
    // The horizontal alignment code, 0 (general) in a new format.
    virtual int horizontalAlignment() = 0;
    virtual void setHorizontalAlignment(int align) = 0;                                       // 5
    // The vertical alignment code, 2 (bottom) in a new format.
    virtual int verticalAlignment() = 0;
    virtual void setVerticalAlignment(int align) = 0;
    // Whether text wraps within the cell; false in a new format.
    virtual bool wrapText() = 0;
    virtual void setWrapText(bool wrap) = 0;
    // The text rotation, 0 in a new format: 0 to 90 degrees up, 91 to 180 for
    // 1 to 90 degrees down, 255 for letters stacked downwards. .xls refuses
    // another value: false with "rotation must be in range 0-180 or 255",
    // "ok" otherwise. .xlsx keeps any value as given, answers true and
    // leaves the message.
    virtual int rotation() = 0;                                                               // 10
    virtual bool setRotation(int rotation) = 0;
    // The indent level, 0 in a new format: .xls keeps 0 to 15 (20 reads back
    // 4), .xlsx any number as given.
    virtual int indent() = 0;
    virtual void setIndent(int indent) = 0;
    // Whether text shrinks to fit the cell; false in a new format.
    virtual bool shrinkToFit() = 0;
    virtual void setShrinkToFit(bool shrink) = 0;                                             // 15
    // These set the style, or the colour, of the four borders (left, right,
    // top, bottom) at once, as the four setters below would; there is no
    // getter.
    virtual void setBorder(int style) = 0;
    virtual void setBorderColor(int color) = 0;
    // The style of each of the four borders, 0 (none) in a new format.
    virtual int borderLeft() = 0;
    virtual void setBorderLeft(int style) = 0;
    virtual int borderRight() = 0;                                                            // 20
    virtual void setBorderRight(int style) = 0;
    virtual int borderTop() = 0;
    virtual void setBorderTop(int style) = 0;
    virtual int borderBottom() = 0;
    virtual void setBorderBottom(int style) = 0;                                              // 25
    // The colour of each of the four borders. A new .xls format answers 64
    // for the left, right and bottom border and 0 for the top one; a new
    // .xlsx format -1 (none).
    virtual int borderLeftColor() = 0;
    virtual void setBorderLeftColor(int color) = 0;
    virtual int borderRightColor() = 0;
    virtual void setBorderRightColor(int color) = 0;
    virtual int borderTopColor() = 0;                                                         // 30
    virtual void setBorderTopColor(int color) = 0;
    virtual int borderBottomColor() = 0;
    virtual void setBorderBottomColor(int color) = 0;
    // Which diagonal borders the cell has, 0 in a new format: 0 none, 1 down
    // (top left to bottom right), 2 up, 3 both. .xlsx ignores a value outside
    // 0 to 3.
    virtual int borderDiagonal() = 0;
    virtual void setBorderDiagonal(int border) = 0;                                           // 35
    // The style and the colour of the diagonal borders, as those of the four
    // borders (the colour of a new .xls format is 0).
    virtual int borderDiagonalStyle() = 0;
    virtual void setBorderDiagonalStyle(int style) = 0;
    virtual int borderDiagonalColor() = 0;
    virtual void setBorderDiagonalColor(int color) = 0;
    // The fill pattern, 0 (none) in a new format; a solid fill shows the
    // foreground colour. .xls keeps 0 to 63, of which 19 on name no pattern.
    virtual int fillPattern() = 0;                                                            // 40
    virtual void setFillPattern(int pattern) = 0;
    // The fill's foreground and background colours, 64 and 65 in a new format
    // (-1 on .xlsx in RGB mode, where a fill gives none until they are set).
    virtual int patternForegroundColor() = 0;
    virtual void setPatternForegroundColor(int color) = 0;
    virtual int patternBackgroundColor() = 0;
    virtual void setPatternBackgroundColor(int color) = 0;                                    // 45
    // Whether the cell is locked when its sheet is protected; true in a new
    // format.
    virtual bool locked() = 0;
    virtual void setLocked(bool locked) = 0;
    // Whether the cell's formula is hidden when its sheet is protected; false
    // in a new format.
    virtual bool hidden() = 0;
    virtual void setHidden(bool hidden) = 0;                                                  // 49

protected:
    ~IFormatT() = default;  // formats are owned and destroyed by their book
};

}  // namespace celvo
