// A workbook, the engine's entry point: createXlsBook() makes a .xls book
// (BookImplT, xls/book.h) and createXlsxBook() a .xlsx one (XMLBookImplT,
// xlsx/book.h), both empty, with no sheet (factory.h). The Lua module reaches
// the engine through this interface and those of sheets, formats and fonts
// alone; "Lua: Name" below names the function of the module that calls an
// operation.
//
// The slot order is the ABI, shared by both engines: the operations stand in
// slot order, the numbers in the right margin count them (0 to 40), and a new
// operation goes after the last. Change no signature.
//
// Rules common to every operation, which the comments below do not repeat:
// - The book keeps one message, read with errorMessage(), that says how the
//   last operation on the book, its sheets or its formats went. An operation
//   that fails sets the reason and answers its failure value (false, null, or
//   the value its comment names); one that succeeds sets "ok", unless its
//   comment says it leaves the message as it was or sets a "warning: ..." text.
//   Running out of memory fails any operation with "out of memory" and leaves
//   the book as it was.
// - Indexes of sheets, formats, fonts and pictures count from 0, in the order
//   of the book's lists.
// - Text is NUL-terminated UTF-16; a null text argument reads as "" unless said
//   otherwise. File names are paths, converted to UTF-8 for the system. A text
//   or byte buffer answered belongs to the book and stays valid until the next
//   operation on the same book; null is the failure answer unless the comment
//   says otherwise. Out-arguments may be null: nothing is written there.
// - Sheets, formats and fonts belong to the book, which hands out pointers to
//   them: the caller never deletes one. They stay valid until release(), a load
//   that succeeds (which replaces them all) or, for a sheet, deleteSheet. A
//   format or font of another book, given as a model to copy, is only read
//   during the call.
// - Colours are palette indexes (8 to 63 for the 56 entries of the palette,
//   64 and 65 for the system's foreground and background), except in a .xlsx
//   book in RGB mode (setRgbMode), where they are 0xRRGGBB values.
#pragma once

namespace celvo {

class ISheetT;
class IFormatT;
class IFontT;

class IBookT {
public:
    // Replaces the whole content of the book with that of the file; a load that
    // fails leaves the book as it was. The file must be a regular file of at
    // most 1 GiB whose first bytes are those of the book's format; failures:
    // "can't open file for reading", "file is too large", "invalid file
    // format", and what is wrong with the content: on .xls "workbook is
    // encrypted", "code page <n> is not supported", "file format is not
    // supported (BIFF version ...)"; on .xlsx "the file is a compound document
    // (an encrypted workbook or a .xls file), not a package", "not a zip
    // package (no central directory)", or a text naming the part at fault. The
    // book keeps its locale, and a .xls book its palette unless the file brings
    // one. (Lua: Load)
    virtual bool load(const char16_t* filename) = 0;                                          // 0
    // Writes the book to the file: a new file beside the target, renamed over
    // it only once complete, so that a failed save leaves the previous file as
    // it was. Failures: "can't open file for writing" (a null name, a target
    // that is no regular file or may not be written), "can't write file", "a
    // workbook without sheets can't be saved", and on .xls "a BIFF5 workbook
    // can't be saved as BIFF8" and "workbook is too large". (Lua: Save)
    virtual bool save(const char16_t* filename) = 0;
    // As load, from size bytes at data, which are only read during the call.
    // Null data with a size other than 0 fails: "invalid file format".
    virtual bool loadFromMemory(const char* data, unsigned size) = 0;
    // As save, into a buffer of the book: *data and *size give it, and it stays
    // valid until the next save to memory, load or release. A file of 4 GiB or
    // more fails: "workbook is too large". .xls sets "ok"; .xlsx leaves the
    // message as it was when it succeeds.
    virtual bool saveToMemory(const char** data, unsigned* size) = 0;
    // The same as insertSheet(sheetCount(), name, initSheet). (Lua: AddSheet)
    virtual ISheetT* addSheet(const char16_t* name, ISheetT* initSheet) = 0;
    // Inserts a new, empty worksheet at index (0 to sheetCount()), or, when
    // initSheet is not null, a copy of that sheet, which must be a sheet of
    // this book ("initSheet belongs to another book"); answers the sheet. The
    // name is cut to 31 characters (the message is then "warning: sheet's name
    // is cut to 31 characters") and must be allowed and unique in any case:
    // failures "index is out of range", "sheet name can't be empty", "sheet
    // name can't contain [ ] : * ? / \", "sheet name can't begin or end with an
    // apostrophe", "sheet name History is reserved", "book already contains
    // such sheet name". The active sheet stays the same sheet; the first sheet
    // of a book becomes its active one. (Lua: InsertSheet)
    virtual ISheetT* insertSheet(int index, const char16_t* name, ISheetT* initSheet) = 0;    // 5
    // The sheet at index; null with "index is out of range" past the list.
    // A chart sheet has one too, which holds no cells (ISheetT). .xlsx: null
    // with "sheet not found" for an entry whose part is missing or is no
    // worksheet and no chart sheet (a dialog or macro sheet). (Lua: GetSheet)
    virtual ISheetT* sheet(int index) = 0;
    // Deletes the sheet at index, with the defined names scoped to it;
    // references to it in formulas and names become #REF! (a 3-D range keeps
    // the other sheets it spans). Failures: "index is out of range", "can't
    // remove the last sheet in workbook", "can't remove the last visible sheet
    // in workbook". The active sheet stays the same sheet, or the next visible
    // one takes the deleted one's place. The sheet's pointer must not be used
    // again: .xlsx destroys the sheet at once, .xls keeps the object until the
    // book goes. .xls keeps a name of the sheet that a formula uses, as a name
    // of the book. (Lua: DeleteSheet)
    virtual bool deleteSheet(int index) = 0;
    // The number of sheets. Never fails: "ok". (Lua: GetSheetCount)
    virtual int sheetCount() = 0;
    // Adds a cell format and answers it: a new format (the default font, number
    // format 0, no border or fill), or a copy of initFormat, which may belong
    // to any book of either kind: its font is copied too (.xlsx shares a font
    // of this book instead; .xls copies it every time), with its size as the
    // source keeps it, and its custom number format registered here by its
    // text. Its colours show what they show in the source: .xls takes the
    // nearest entries of its palette, .xlsx RGB values or, from a .xlsx book,
    // the colours as named there (a theme colour where this book's theme
    // gives its entry), tints kept; a theme colour whose entry the source's
    // theme gives in no form the engine can tell, or leaves out, is left
    // without a colour. Failure: "too many formats" past 65,535 formats on
    // .xls, 64,000 on .xlsx; the book as it was. (Lua: BookAddFormat)
    virtual IFormatT* addFormat(IFormatT* initFormat) = 0;
    // Adds a font and answers it: a new font (.xls: Arial, 10 points; .xlsx: no
    // properties of its own, the default font's size), or a copy of initFont,
    // of any book. Failures: .xls "string is too long" for a name past
    // 255 characters, .xlsx "fonts are not found" for a styles part without
    // fonts.
    virtual IFontT* addFont(IFontT* initFont) = 0;                                            // 10
    // Registers a custom number format by its text and answers its id; a text
    // the book holds already answers its id. Ids are given from 164 (.xls) or
    // 166 (.xlsx) up to 392. Failure 0: "string is too long" (.xls, past
    // 255 characters), "maximum number of custom formats is exceeded", "custom
    // number format is empty" (.xlsx, a null text; .xls takes it as ""). (Lua:
    // BookAddCustomNumFormat)
    virtual int addCustomNumFormat(const char16_t* customNumFormat) = 0;
    // The text of number format id fmt as the book holds it; null with "custom
    // number format not found" when it holds none. A text that holds a NUL
    // unit (a loaded book may have one) is whole only through
    // customNumFormatSized.
    virtual const char16_t* customNumFormat(int fmt) = 0;
    // The cell format at index; null with "index is out of range" past the
    // list.
    virtual IFormatT* format(int index) = 0;
    // The number of cell formats (a new .xls book has 21, the first 15 of them
    // style formats, and gives cells format 15). Never fails: "ok".
    virtual int formatCount() = 0;
    // The font at index; null with "index is out of range" past the list.
    virtual IFontT* font(int index) = 0;                                                      // 15
    // The number of fonts. Never fails: "ok".
    virtual int fontCount() = 0;
    // The serial date of a date and time in the book's date system (1900, or
    // 1904 when a file says so); msec counts tenths of a second. The parts are
    // not checked one by one (a month of 13 is the next January), but a
    // negative serial (before 1899-12-31, or 1904-01-01 in the 1904 system) or
    // one past 9999-12-31 fails: 0.0 with "date is out of range". (Lua:
    // GetPackedDate)
    virtual double packedDate(int year, int month, int day, int hour, int min, int sec, int msec) = 0;
    // The date and time of a serial, rounded to the nearest tenth of a second
    // (msec counts tenths); a serial below 1 gives year, month and day 0 in the
    // 1900 system. A serial that is not finite, is negative or lies past
    // 9999-12-31 fails: false with "serial date is out of range", nothing
    // written. (Lua: GetUnpackedDate)
    virtual bool unpackedDate(double value, int* year, int* month, int* day, int* hour, int* min,
                              int* sec, int* msec) = 0;
    // A colour from its red, green and blue parts (0 to 255). .xls answers a
    // palette index: the entry that has that colour, or else the first entry
    // packColor has not handed out yet, set to it; 0 with "no free color index,
    // limit is reached for xls format" when none is left. .xlsx answers
    // 0xRRGGBB and never fails: a value the format and font setters take as
    // that colour only in RGB mode.
    virtual int packColor(int red, int green, int blue) = 0;
    // The red, green and blue parts of a colour as packColor gives it. .xls
    // fails for an index that names no palette entry: "invalid vector<T>
    // subscript", nothing written. .xlsx splits 0xRRGGBB and never fails.
    virtual void unpackColor(int color, int* red, int* green, int* blue) = 0;                 // 20
    // The index of the active sheet, the one shown and selected when the file
    // is opened (0 when the book names none). Never fails; leaves the message
    // as it was. (Lua: GetActiveSheetNumber)
    virtual int activeSheetNumber() = 0;
    // Makes the sheet at index the active one (a hidden sheet too): the only
    // selected tab. Failure: "index is out of range". (Lua:
    // SetActiveSheetNumber)
    virtual void setActiveSheetNumber(int index) = 0;
    // The number of the book's pictures. Never fails: "ok".
    virtual int pictureCount() = 0;
    // The bytes of the picture at index (*data, *size, owned by the book) and
    // its type: 0 PNG, 1 JPEG, 2 WMF, 3 DIB, 4 EMF, 5 PICT, 6 TIFF. Failure
    // 255: "index is out of range", "unknown picture format", on .xls "picture
    // data is not stored in the book", on .xlsx "picture not found" or a text
    // naming an image part that does not inflate.
    virtual int getPicture(int index, const char** data, unsigned* size) = 0;
    // Adds the picture of a file to the book and answers its index, which a
    // sheet's setPicture takes. Failure -1: "can't open file", "file is too
    // large", "unknown picture format" (.xls takes PNG, JPEG, WMF, EMF, DIB,
    // PICT and TIFF; .xlsx PNG, JPEG, placeable WMF and BMP), "picture is too
    // big".
    virtual int addPicture(const char16_t* filename) = 0;                                     // 25
    // As addPicture, from size bytes at data, which are only read during the
    // call; null or empty data fails with "unknown picture format".
    virtual int addPictureFromMemory(const char* data, unsigned size) = 0;
    // The name of the default font (font 0), its size in points in *fontSize.
    // .xls answers null with "ok" for a font without a name; .xlsx answers ""
    // and size 0 when the book has no font.
    virtual const char16_t* defaultFont(int* fontSize) = 0;
    // Sets the name and size (in points) of the default font (font 0), which
    // column widths are measured in. .xls fails for a null name ("font name is
    // null") or one past 255 characters ("string is too long") and keeps the
    // size within 1 to 409 points; .xlsx fails with "fonts are not found" when
    // the styles part has no font.
    virtual void setDefaultFont(const char16_t* fontName, int fontSize) = 0;
    // Whether formula texts are read and written in R1C1 notation rather than
    // A1 (readFormula, writeFormula). Never fails: "ok".
    virtual bool refR1C1() = 0;
    // Sets the reference notation of formula texts, for every sheet, and saves
    // it with the book. Never fails: "ok".
    virtual void setRefR1C1(bool refR1C1) = 0;                                                // 30
    // Whether colours of formats and fonts are RGB values (see above); off in a
    // new book. Never fails: "ok".
    virtual bool rgbMode() = 0;
    // Sets the colour mode: on .xlsx, formats and fonts then read and take
    // 0xRRGGBB values; on .xls it is a flag only, colours stay palette indexes.
    // Never fails: "ok".
    virtual void setRgbMode(bool rgbMode) = 0;
    // The BIFF version of a .xls book: 0x0600 (BIFF8), or 0x0500 for a book
    // read from a BIFF5 file, which can be read but not saved. 0 for a .xlsx
    // book. Never fails; leaves the message as it was.
    virtual int biffVersion() = 0;
    // Selects the book's own character-type locale by name ("" or null: the
    // environment's), whose code page converts narrow text; the process locale
    // is never changed. Failure: "setlocale error" for a name the system does
    // not have, the locale kept.
    virtual bool setLocale(const char* locale) = 0;
    // The book's message: "ok", a "warning: ..." text or the reason of the last
    // failure, in UTF-8. Never null; valid until the next operation on the
    // book. Leaves the message as it was. (Lua: GetErrorMessage)
    virtual const char* errorMessage() = 0;                                                   // 35
    // Destroys the book with every sheet, format and font it owns; no pointer
    // to any of them may be used again. (Lua: BookRelease)
    virtual void release() = 0;                                                               // 36

    // ---- texts of a given length ----------------------------------------------

    // As customNumFormat, and the text's length in UTF-16 units into *length
    // (0 on failure): the text of a loaded book may hold NUL units. (Lua:
    // BookGetCustomNumFormat)
    virtual const char16_t* customNumFormatSized(int fmt, int* length) = 0;                   // 37
    // As addCustomNumFormat, the text being the `length` UTF-16 units at
    // customNumFormat, NUL units kept; a negative length measures the text up
    // to its terminator. (Lua: BookAddCustomNumFormat)
    virtual int addCustomNumFormatSized(const char16_t* customNumFormat, int length) = 0;

    // ---- warnings of the caller's own -----------------------------------------
    //
    // A caller that changes what it hands to an operation (the Lua module
    // replaces bytes of a text that are not UTF-8) says so in the book's
    // message, as the operation says what it changed itself.

    // Makes room in the book's message for a text of `size` bytes, so that
    // addWarning after the next operation needs no memory for a message that
    // long (an operation that sets its message keeps the room). Failure
    // false: "out of memory". Leaves the message as it was otherwise.
    virtual bool reserveMessage(int size) = 0;
    // Adds a "warning: ..." text of the caller's to the message of the
    // operation that just succeeded: "ok" becomes the warning; a warning that
    // operation left is followed by this one's text after "; "
    // ("warning: sheet's name is cut to 31 characters; text is ..."); a
    // failure stays as it is. Needs no memory within the room reserveMessage
    // made; past it, when memory runs out, the message stays as it was.
    virtual void addWarning(const char* warning) = 0;                                        // 40

protected:
    ~IBookT() = default;  // destroyed through release()
};

}  // namespace celvo
