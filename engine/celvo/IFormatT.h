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
// - A value is a code of the format's records. A .xls format keeps each in its
//   bit field, a value too wide for it cut to the field's bits; a .xlsx format
//   ignores a code it has no name for (a border style takes none).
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
//   give (a border without one, a colour the mode cannot express), and a setter
//   given -1 does nothing.
// - On .xlsx these operations run outside the book's guard: a setter that needs
//   memory may throw std::bad_alloc, and a colour getter meeting a colour of
//   the file that does not read may throw celvo::xlerror.
#pragma once

namespace celvo {

class IFontT;

class IFormatT {
public:
    // The format's font, a font of the book. .xls sets "ok", or answers null
    // with "incorrect font" for a font index that names none; .xlsx answers
    // null for a format without a font (or with one the book does not have) and
    // leaves the message as it was.
    virtual IFontT* font() = 0;                                                               // 0
    // Gives the format a font, which must be a font of the same book; false
    // otherwise, with "specified font not found" on .xls (.xlsx sets no
    // message). .xls sets "ok" on success, .xlsx leaves the message.
    virtual bool setFont(IFontT* font) = 0;
    // The number format id: a built-in one (0 General, 14 a date, ...) or a
    // custom one (IBookT::addCustomNumFormat). (Lua: GetFormatNumFormat)
    virtual int numFormat() = 0;
    // Sets the number format id: "ok", or the format kept with "number format
    // id is out of range" (outside 0-65535) or "custom number format not found"
    // (a custom id the book does not hold). (Lua: SetFormatNumFormat)
    virtual void setNumFormat(int numFormat) = 0;
    // The horizontal alignment code (0 general in a new format).
    virtual int horizontalAlignment() = 0;
    // Sets the horizontal alignment code.
    virtual void setHorizontalAlignment(int align) = 0;                                       // 5
    // The vertical alignment code (2 bottom in a new format).
    virtual int verticalAlignment() = 0;
    // Sets the vertical alignment code.
    virtual void setVerticalAlignment(int align) = 0;
    // Whether text wraps within the cell.
    virtual bool wrapText() = 0;
    // Makes text wrap within the cell, or not.
    virtual void setWrapText(bool wrap) = 0;
    // The text rotation: 0 to 90 degrees up, 91 to 180 for 1 to 90 degrees
    // down, 255 for letters stacked downwards.
    virtual int rotation() = 0;                                                               // 10
    // Sets the text rotation. .xls refuses a value other than 0-180 and 255:
    // false with "rotation must be in range 0-180 or 255", "ok" otherwise;
    // .xlsx takes any value, answers true and leaves the message.
    virtual bool setRotation(int rotation) = 0;
    // The indent level (.xls keeps 0 to 15).
    virtual int indent() = 0;
    // Sets the indent level.
    virtual void setIndent(int indent) = 0;
    // Whether text shrinks to fit the cell.
    virtual bool shrinkToFit() = 0;
    // Makes text shrink to fit the cell, or not.
    virtual void setShrinkToFit(bool shrink) = 0;                                             // 15
    // Sets the style of the four borders (left, right, top, bottom) at once;
    // there is no getter.
    virtual void setBorder(int style) = 0;
    // Sets the colour of the four borders at once; there is no getter.
    virtual void setBorderColor(int color) = 0;
    // The left border's style.
    virtual int borderLeft() = 0;
    // Sets the left border's style.
    virtual void setBorderLeft(int style) = 0;
    // The right border's style.
    virtual int borderRight() = 0;                                                            // 20
    // Sets the right border's style.
    virtual void setBorderRight(int style) = 0;
    // The top border's style.
    virtual int borderTop() = 0;
    // Sets the top border's style.
    virtual void setBorderTop(int style) = 0;
    // The bottom border's style.
    virtual int borderBottom() = 0;
    // Sets the bottom border's style.
    virtual void setBorderBottom(int style) = 0;                                              // 25
    // The left border's colour.
    virtual int borderLeftColor() = 0;
    // Sets the left border's colour.
    virtual void setBorderLeftColor(int color) = 0;
    // The right border's colour.
    virtual int borderRightColor() = 0;
    // Sets the right border's colour.
    virtual void setBorderRightColor(int color) = 0;
    // The top border's colour.
    virtual int borderTopColor() = 0;                                                         // 30
    // Sets the top border's colour.
    virtual void setBorderTopColor(int color) = 0;
    // The bottom border's colour.
    virtual int borderBottomColor() = 0;
    // Sets the bottom border's colour.
    virtual void setBorderBottomColor(int color) = 0;
    // Which diagonal borders the cell has: 0 none, 1 down (top left to bottom
    // right), 2 up, 3 both.
    virtual int borderDiagonal() = 0;
    // Sets the diagonal borders (0 to 3; .xlsx ignores other values).
    virtual void setBorderDiagonal(int border) = 0;                                           // 35
    // The style of the diagonal borders.
    virtual int borderDiagonalStyle() = 0;
    // Sets the style of the diagonal borders.
    virtual void setBorderDiagonalStyle(int style) = 0;
    // The colour of the diagonal borders.
    virtual int borderDiagonalColor() = 0;
    // Sets the colour of the diagonal borders.
    virtual void setBorderDiagonalColor(int color) = 0;
    // The fill pattern (0 none in a new format).
    virtual int fillPattern() = 0;                                                            // 40
    // Sets the fill pattern; a solid fill shows the foreground colour.
    virtual void setFillPattern(int pattern) = 0;
    // The fill's foreground colour (64 in a new format; -1 on .xlsx in RGB
    // mode).
    virtual int patternForegroundColor() = 0;
    // Sets the fill's foreground colour.
    virtual void setPatternForegroundColor(int color) = 0;
    // The fill's background colour (65 in a new format; -1 on .xlsx in RGB
    // mode).
    virtual int patternBackgroundColor() = 0;
    // Sets the fill's background colour.
    virtual void setPatternBackgroundColor(int color) = 0;                                    // 45
    // Whether the cell is locked when its sheet is protected (true in a new
    // format).
    virtual bool locked() = 0;
    // Locks the cell, or not, for when its sheet is protected.
    virtual void setLocked(bool locked) = 0;
    // Whether the cell's formula is hidden when its sheet is protected.
    virtual bool hidden() = 0;
    // Hides the cell's formula, or not, for when its sheet is protected.
    virtual void setHidden(bool hidden) = 0;                                                  // 49

protected:
    ~IFormatT() = default;  // formats are owned and destroyed by their book
};

}  // namespace celvo
