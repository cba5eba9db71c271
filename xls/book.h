// The .xls workbook: the workbook-globals records, the lists of sheets,
// fonts, cell formats, number formats and styles, the shared strings and the
// palette; loaded from and saved as a BIFF8 workbook stream.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xls/bof_eof.h"
#include "xls/book_refusal.h"
#include "xls/book_links.h"
#include "celvo/IBookT.h"
#include "xls/drawing_ids.h"
#include "xls/font.h"
#include "xls/format.h"
#include "xls/globals_records.h"
#include "xls/officeart/officeart_group.h"
#include "xls/palette.h"
#include "platform/bulk.h"
#include "platform/locale.h"
#include "platform/mempool.h"
#include "shared/cached_results.h"
#include "shared/sheet_name_index.h"
#include "xls/sst.h"

namespace celvo {

class SheetImplT;
struct XlsPieces;
struct XlsStored;

// The words of the one-word records of the globals: a slot for each word
// row of the globals table (book_io.cpp), in the table's order, which the
// table checks when the code is built. A new value holds the words of a
// new book.
struct GlobalsWords {
    GlobalsWords() noexcept;
    std::array<std::uint16_t, 24> value;
};
// The rules of the word rows of the globals table, in its order: the rule
// of each slot.
WordRules globalsWordRules() noexcept;

// What the book holds of the records of its globals substream, in the
// order they are written (the words of the one-word records together, in
// the order of their rows). A load fills a new book's and swaps the whole
// with the book's own (BookImplT::swapContents), and a book about to load
// starts from a new value (BookImplT::clear): a record added here is
// cleared and swapped with the rest. The string table, bound to the book's
// pool, and the palette, which a load keeps unless the file brings one,
// stand apart.
struct BookGlobals {
    Bof bof;
    GlobalsWords words;
    Mms mms;
    WriteAccess writeAccess;
    RRTabId rrTabId;
    Window1 window1;
    std::vector<std::unique_ptr<FontImplT>> fonts;
    std::vector<NumFormat> numFormats;
    std::vector<std::unique_ptr<FormatImplT>> formats;
    std::vector<Style> styles;
    std::vector<BoundSheet8> boundSheets;
    Country country;
    std::vector<SupBook> supBooks;
    std::vector<Lbl> names;
    OfficeArtDggContainer drawingGroup;  // MSODRAWINGGROUP and its CONTINUE records
    bool noDrawingGroup = true;
    // Read and not written back.
    ExtSST extSst;
    RecalcId recalcId;
    BookExt bookExt;
    // The records of the globals the book reads no field of, in file order.
    std::vector<RawRecord> rawRecords;
};

class BookImplT final : public IBookT {
public:
    BookImplT();
    ~BookImplT();
    BookImplT(const BookImplT&) = delete;
    BookImplT& operator=(const BookImplT&) = delete;

    bool load(const char16_t* filename) override;
    bool save(const char16_t* filename) override;
    bool loadFromMemory(const char* data, unsigned size) override;
    bool saveToMemory(const char** data, unsigned* size) override;
    ISheetT* addSheet(const char16_t* name, ISheetT* initSheet) override;
    ISheetT* insertSheet(int index, const char16_t* name, ISheetT* initSheet) override;
    ISheetT* sheet(int index) override;
    bool deleteSheet(int index) override;
    int sheetCount() override;
    IFormatT* addFormat(IFormatT* initFormat) override;
    IFontT* addFont(IFontT* initFont) override;
    int addCustomNumFormat(const char16_t* customNumFormat) override;
    const char16_t* customNumFormat(int fmt) override;
    IFormatT* format(int index) override;
    int formatCount() override;
    IFontT* font(int index) override;
    int fontCount() override;
    double packedDate(int year, int month, int day, int hour, int min, int sec, int msec) override;
    bool unpackedDate(double value, int* year, int* month, int* day, int* hour, int* min, int* sec,
                      int* msec) override;
    int packColor(int red, int green, int blue) override;
    void unpackColor(int color, int* red, int* green, int* blue) override;
    int activeSheetNumber() override;
    void setActiveSheetNumber(int index) override;
    int pictureCount() override;
    int getPicture(int index, const char** data, unsigned* size) override;
    int addPicture(const char16_t* filename) override;
    int addPictureFromMemory(const char* data, unsigned size) override;
    const char16_t* defaultFont(int* fontSize) override;
    void setDefaultFont(const char16_t* fontName, int fontSize) override;
    bool refR1C1() override;
    void setRefR1C1(bool refR1C1) override;
    bool rgbMode() override;
    void setRgbMode(bool rgbMode) override;
    int biffVersion() override;
    bool setLocale(const char* locale) override;
    const char* errorMessage() override;
    void release() override;
    const char16_t* customNumFormatSized(int fmt, int* length) override;
    int addCustomNumFormatSized(const char16_t* customNumFormat, int length) override;
    bool reserveMessage(int size) override;
    void addWarning(const char* warning) override;

    // Cells keep the index of their format in 16 bits.
    static constexpr std::size_t kMaxCellFormats = 0xFFFF;
    // A formula names a sheet by a signed 16-bit index (the first and last
    // sheet of an EXTERNSHEET entry, where -1 and -2 stand for no sheet):
    // sheets 0 to 32767 can be named, and a book holds no more.
    static constexpr std::size_t kMaxSheets = 0x8000;

    // For the book's formats, fonts and sheets.
    std::string& message() noexcept { return message_; }
    MemPool& pool() noexcept { return *pool_; }
    // The arena of the small blocks of the book's content (the rows of its
    // sheets' cell grids): the calls on the book take them there.
    const OwnedArena& arena() const noexcept { return arena_; }
    std::vector<std::unique_ptr<FontImplT>>& fonts() noexcept { return globals_.fonts; }
    std::vector<std::unique_ptr<FormatImplT>>& formats() noexcept { return globals_.formats; }
    std::vector<NumFormat>& numFormats() noexcept { return globals_.numFormats; }
    // The FORMAT record that defines number format `id`: the last of those
    // of that index, as the applications take it where a book defines an
    // index twice; null when the book defines none.
    const NumFormat* numFormatOf(int id) const noexcept;
    std::vector<Style>& styles() noexcept { return globals_.styles; }
    std::vector<BoundSheet8>& boundSheets() noexcept { return globals_.boundSheets; }
    std::vector<Lbl>& names() noexcept { return globals_.names; }
    // The code page of the 8-bit texts of a book read from a BIFF5 file.
    std::uint16_t codePage() const noexcept;
    // The supporting-link blocks; book_links.h finds the book's own link in them.
    std::vector<SupBook>& supBooks() noexcept { return globals_.supBooks; }
    const std::vector<std::unique_ptr<SheetImplT>>& sheets() const noexcept { return sheets_; }
    std::vector<RawRecord>& rawRecords() noexcept { return globals_.rawRecords; }
    // The drawing group (pictures and shape bookkeeping); written only when
    // hasDrawingGroup() (a loaded group, or one a sheet or picture started).
    OfficeArtDggContainer& drawingGroup() noexcept { return globals_.drawingGroup; }
    bool hasDrawingGroup() const noexcept { return !globals_.noDrawingGroup; }
    void setHasDrawingGroup(bool on) noexcept { globals_.noDrawingGroup = !on; }
    // Raises the reference count of picture `pictureNumber` (counted from
    // 1); throws "pictureId is out of range".
    void addPictureRef(int pictureNumber);
    // Drawing, shape and object ids of new drawing objects.
    DrawingIds& drawingIds() noexcept { return drawingIds_; }
    const std::vector<std::unique_ptr<SheetImplT>>& sheetList() const noexcept { return sheets_; }
    SST& sst() noexcept { return *sst_; }
    Palette& palette() noexcept { return palette_; }
    Window1& window1() noexcept { return globals_.window1; }
    bool date1904() const noexcept;
    void setDate1904(bool on) noexcept;
    const Locale& locale() const noexcept { return locale_; }

    // The default cell formats, fonts and styles of a new book.
    void initDefaultStyles();
    // Position of a sheet of this book, -1 when it is not one (a deleted
    // sheet included).
    int sheetIndex(const ISheetT* sheet) const noexcept;
    // The first sheet of a name (letter case ignored), -1 when none has it.
    int sheetNamed(u16view name);
    // A sheet of the book took another name: the index of the names is made
    // again when next wanted.
    void sheetRenamed() noexcept { sheetsByName_.forget(); }
    // The EXTERNSHEET entries of the book's own link by their sheets
    // (book_links.h keeps it).
    InternalXtiIndex& internalXtiIndex() noexcept { return xtiIndex_; }
    // The sheets whose entry says they are visible.
    int visibleSheetCount();
    // Gives the sheet at `place` the state (SHEETSTATE_*), keeping the
    // count of visible sheets and WINDOW1's first visible tab.
    void setSheetState(std::size_t place, int state) noexcept;
    // The sheets named by the sheet part of a formula reference ("Name",
    // "'My Sheet'" or "First:Last", letter case ignored); both -1 and
    // "sheet is not found" thrown when a name matches no sheet.
    void findSheetRange(const u16string& sheetText, short* first, short* last);
    void fixActiveSheet();
    // Names and references of the sheets from `inserted` on move up by one.
    void shiftNamesForInsert(int inserted);
    // The results the book's formulas carry from its file: every edit of
    // cells (a cell written through a sheet's cellForWrite, a clear, rows
    // or columns inserted or removed) and of the sheet list marks them
    // stale once it can no longer fail; a save of a stale book marks each
    // worksheet as not calculated (UNCALCED), so that applications compute
    // its formulas.
    void cellsChanged() noexcept { results_.cellsChanged(); }
    bool resultsStale() const noexcept { return results_.stale(); }

    // A text cell of a sheet being read kept only the formatting runs that
    // read whole (sheet_records_text.h): the load warns of it, naming the
    // first such cell.
    void noteRunsCut(u16view sheetName, std::uint16_t row, std::uint16_t col);
    // The records read from `in` since the last call that held bytes past
    // the fields the engine reads, which are dropped (BiffInput::takeDropped):
    // the load warns once, naming the first (its record and where it stands:
    // a sheet's name, or none for the globals).
    void noteBytesDropped(BiffInput& in, u16view sheetName);
    // A drawing of a sheet being read did not read (its OfficeArt data, or
    // the objects, texts, charts or selection of its run), and the sheet
    // dropped it with everything that hangs on its shapes (SheetImplT::read):
    // the load warns of it, naming the first such drawing by `place`, the
    // record that begins it (recordPlace), and `why`, the failure. Once the
    // sheets are read, the drawing group gives back the drawing's share:
    // the shape-id clusters of `drawingId` and its `shapes` shapes, as the
    // drawing's first record states them (0 where it does not).
    void noteDrawingDropped(std::string place, const std::string& why, unsigned drawingId, std::uint32_t shapes);
    // A drawing of a sheet being read held records whose lengths did not
    // match what they hold, and it was read to what its records hold: the
    // load warns of it, naming the first such drawing by `place` and its
    // first such record by `record` (a class name).
    void noteDrawingLengths(std::string place, const char* record);
    // A drawing of a sheet being read held records read for the fields they
    // hold (MsoDrawing::repairsRead), which its copy writes whole: the load
    // warns of it, naming the first such drawing by `place` and its first
    // such record by `record` ("record OfficeArtFSP holds 4 of its 8
    // bytes").
    void noteDrawingRepairs(std::string place, std::string record);
    // Shapes of a sheet's drawing did not read and the drawing dropped them
    // with the objects that hang on them (MsoDrawing::shapesDropped): the
    // load warns of them, naming the first by `place`, the MSODRAWING
    // record in which it begins (recordPlace), and `why`, the failure;
    // `count` of them.
    void noteShapesDropped(std::string place, const std::string& why, std::size_t count);
    // Whether the load dropped the drawing group, which did not read: each
    // sheet's drawing then goes with it.
    bool drawingGroupDropped() const noexcept { return !drawingGroupDroppedAt_.empty(); }

    // The workbook stream, without the compound document around it: the
    // globals substream, then one substream per sheet.
    void readStream(BiffInput& in);
    void writeStream(BiffOutput& out);

private:
    friend struct GlobalsRecordTable;  // the table of the globals records read and written (book_io.cpp)

    // A book that a load is about to fill: without the default styles of a
    // new one, which the file's replace.
    struct ForLoad {};
    explicit BookImplT(ForLoad);

    // The drawing group did not read (`failure`, from its first record at
    // `offset`): the book holds none, and the load warns of it.
    void dropDrawingGroup(const xlerror& failure, ByteSpan stream, std::size_t offset);
    // The drawing group forgets the sheets' drawings that the load dropped
    // (noteDrawingDropped).
    void releaseDroppedDrawings();
    // The sheets' substreams, each where its entry's offset says.
    void readSheets(BiffInput& in);
    // The sheets at the offsets their entries give; false, with the reason
    // in `misplaced` and no sheet kept, when an offset names no sheet of its
    // own.
    bool readSheetsAtOffsets(BiffInput& in, std::string& misplaced);
    // The sheets in the order of their substreams in the stream.
    void readSheetsInOrder(BiffInput& in, const std::string& misplaced);
    // The name of the sheet of entry i in double quotes, for messages.
    std::string quotedSheetName(std::size_t i) const;
    void freeSheets();
    void clear();
    ISheetT* insertSheetImpl(int index, const char16_t* name, ISheetT* initSheet);
    // Deleting a sheet: what it changes is found first (which needs memory),
    // then taken in steps that need none (sheet_list.cpp).
    struct SheetDeletion;
    void deleteSheetImpl(int index);
    void planLinkAfterDelete(SheetDeletion& plan);
    void planNamesAfterDelete(SheetDeletion& plan);
    void commitNamesAfterDelete(SheetDeletion& plan) noexcept;
    // The sheets from place `from` on moved in the list: the places they
    // know are given out again when next wanted.
    void sheetsMoved(std::size_t from) noexcept;
    // The index of the sheets' names, made when it is not.
    SheetNameIndex<SheetImplT>& sheetsByName();
    int addPictureBytes(const std::uint8_t* data, std::size_t size);
    // The palette index that a colour of a copy's source takes in this
    // book, so that it shows the colour it shows in the source. A source
    // that answers RGB values (`rgbSource`, a .xlsx one) takes the nearest
    // entry of the palette, or `automatic` for -1 (a colour left
    // automatic). One whose values are indexes of its own book's palette
    // (`paletteSource`, a .xls one) keeps an index that shows the same
    // colour here, takes the nearest entry otherwise, and keeps an index
    // that names no entry (automatic, a colour of the system). Any other
    // source's value is kept as it is.
    int copiedColor(int value, int automatic, ColorModeSource* rgbSource, PaletteColorSource* paletteSource) const;
    // A new font of this book with the properties of `from`, not yet in the
    // list; takeFont puts it there once room for it was reserved.
    std::unique_ptr<FontImplT> copiedFont(IFontT& from);
    void takeFont(std::unique_ptr<FontImplT> font) noexcept;
    // The number format id that a copy of `from` takes in this book; when
    // the text needs a new custom format of this book, `made` holds it and
    // `isNew` is true, and the caller adds it to the list.
    int copiedNumFormat(IFormatT& from, NumFormat& made, bool& isNew);
    // The id of the custom number format of that text: one of the book's,
    // or a new one made in `made` with `isNew` true. Throws "string is too
    // long" and "maximum number of custom formats is exceeded".
    int customNumFormatFor(u16view text, NumFormat& made, bool& isNew);
    bool loadBytes(BulkBytes file);
    // Reads a whole file into a new book and, only when that succeeded,
    // takes its content: a failed load leaves this book as it was. Returns
    // the warning the load leaves, or an empty text.
    std::string loadAside(BulkBytes file);
    // The warning of what a load read into this book did not keep whole,
    // or an empty text.
    std::string loadWarning() const;
    // Exchanges everything a load replaces with another book's; the
    // message, the save buffer, the RGB mode and the locale stay.
    void swapContents(BookImplT& other) noexcept;
    // The saved document's bytes in pieces (compound_document.h).
    XlsPieces savePieces();
    // A little more than the workbook stream's size, as far as it is quick
    // to tell: the room the stream is written into.
    std::size_t streamSizeHint() const;

    std::string message_;
    // The small blocks of the content; it goes with the content a load
    // replaces, and gives its memory back when the book is released.
    OwnedArena arena_;
    // The loaded document's other streams and storages, written back on save.
    std::shared_ptr<const XlsStored> storedEntries_;
    // Texts of the records and strings. The pool and the string table live on
    // the heap, so that what points into them moves with a loaded content.
    std::unique_ptr<MemPool> pool_ = std::make_unique<MemPool>(arena_.get());
    u16string textBuffer_;  // texts handed out until the next call
    std::vector<std::unique_ptr<SheetImplT>> sheets_;
    std::vector<std::unique_ptr<SheetImplT>> detachedSheets_;  // deleted, kept for their handles
    BookGlobals globals_;
    std::unique_ptr<SST> sst_ = std::make_unique<SST>(*pool_);
    // The sheets by name, and the EXTERNSHEET entries of the book's own link
    // by their sheets: what finds a sheet or an entry without a walk.
    SheetNameIndex<SheetImplT> sheetsByName_;
    InternalXtiIndex xtiIndex_;
    // The sheets below this place know their places (SheetImplT::place).
    mutable std::size_t placesKnown_ = 0;
    // What the book knows of its visible sheets, kept as sheets are added,
    // deleted, hidden and shown, so that neither the check that a sheet is
    // not the last visible one nor WINDOW1's first visible tab needs a walk
    // of the list: how many there are, and whether the first visible tab is
    // the place of the first of them (it is once a walk made it so; a file
    // may say another). A load leaves both unknown: each is found by a walk
    // when next wanted.
    struct VisibleSheets {
        std::size_t count = 0;
        bool countKnown = true;
        bool firstKnown = false;
    };
    VisibleSheets visible_;
    // WINDOW1's first visible tab made the place of the first visible sheet
    // at `from` or after it (those before it are hidden); when there is
    // none, the tab stays, unless it names no sheet (then 0).
    void findFirstVisibleTab(std::size_t from) noexcept;
    // Whether what visible_ knows holds (a walk, for the asserts).
    bool visibleSheetsHold() const noexcept;
    DrawingIds drawingIds_{*this};
    std::vector<std::uint8_t> saveBuffer_;
    bool rgbMode_ = false;
    bool paletteChanged_ = false;
    Palette palette_;
    Locale locale_;
    bool r1c1_ = false;
    CachedResults results_;
    // Of a book a load is filling: the first text cell whose runs were cut
    // ("cell B2 of sheet \"Rich\""), and how many were.
    std::string runsCutAt_;
    std::size_t runsCut_ = 0;
    // The first record whose bytes past its fields were dropped ("CalcDelta
    // of sheet \"S\""), and how many were.
    std::string droppedAt_;
    std::size_t dropped_ = 0;
    // The entries of the compound document's DIFAT past the header's count
    // of FAT sectors that the load passed over (Xls::strayDifatEntries).
    std::size_t strayDifatEntries_ = 0;
    // Where the compound document's DIFAT chain was read otherwise than its
    // header's counts say, the load's warning of it (Xls::difatWarning).
    std::string difatWarning_;
    // The first sheet drawing the load dropped, its place and why, and how
    // many were; the drawing id and shape count of each.
    std::string drawingDroppedAt_, drawingDroppedWhy_;
    std::size_t drawingsDropped_ = 0;
    struct DroppedDrawing {
        unsigned drawingId;
        std::uint32_t shapes;
    };
    std::vector<DroppedDrawing> droppedDrawings_;
    // The place of the drawing group the load dropped and why; empty when
    // it read.
    std::string drawingGroupDroppedAt_, drawingGroupDroppedWhy_;
    // The first sheet drawing read to what its records hold, its first
    // record whose length did not match, and how many drawings were so;
    // the drawing group's place and record when it was so.
    std::string drawingLengthsAt_, drawingLengthsRecord_;
    std::size_t drawingLengths_ = 0;
    // The first sheet drawing that held records read for the fields they
    // hold, its first such record, and how many drawings did.
    std::string drawingRepairsAt_, drawingRepairsRecord_;
    std::size_t drawingRepairs_ = 0;
    // The first shape a sheet's drawing dropped, its place and why, and how
    // many were.
    std::string shapeDroppedAt_, shapeDroppedWhy_;
    std::size_t shapesDropped_ = 0;
    std::string groupLengthsAt_, groupLengthsRecord_;
};

// Refuses the load with the message of `failure` followed by the place of
// the record at `offset` of the workbook stream that gave it: its name and
// its offset, "(record Font at offset 0x2A of the workbook globals)" or
// "... of sheet "Data"", and for a cell's record its cell instead of the
// offset, "(record Label at cell B3 of sheet "Data")". `name` is the name
// its reader gave the record ("record" where none did: the record is named
// by its id), or null for a record whose header does not read (the offset
// alone). `sheet` is the sheet's name, or null for the globals.
[[noreturn]] void refuseRecordAt(const xlerror& failure, const char* name, ByteSpan stream, std::size_t offset,
                                 const u16view* sheet);
// The place of that record alone, as the refusal gives it between its
// parentheses: "record Font at offset 0x2A of the workbook globals".
std::string recordPlace(const char* name, ByteSpan stream, std::size_t offset, const u16view* sheet);
// A cell as the messages of a load name it: by its name, "cell B3", or,
// for a column past the last one a name can say, by its row and column as
// the module's functions count them, "row 2, column 16384". Every message
// that names a cell takes it from here.
std::string cellPlace(std::uint32_t row, std::uint32_t col);

// The next record of the stream, for the record loops: one whose data runs
// past the end of the stream refuses the load with its offset.
inline RecordCursor nextRecord(BiffInput& in, const u16view* sheet)
{
    const std::size_t at = in.position();
    try {
        return in.next();
    } catch (const xlerror& failure) {
        refuseRecordAt(failure, nullptr, in.bytes(), at, sheet);
    }
}

}  // namespace celvo
