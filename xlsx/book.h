// The .xlsx workbook: at once the workbook part of its own package and the
// owner of the part map that holds every other part. The sheet list is the
// workbook document's <sheets>; each entry names its worksheet part through
// its r:id, the workbook relationships and the part map.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "celvo/IBookT.h"
#include "ooxml/sml-workbook.h"
#include "xlsx/package.h"
#include "xlsx/part.h"
#include "xlsx/part_styles.h"
#include "platform/locale.h"
#include "platform/ring.h"
#include "shared/cached_results.h"
#include "shared/sheet_name_index.h"

namespace sheet {
class c_CT_CellFormula;
}

namespace celvo {

class ZipReader;
class ZipWriter;

// Markup kept as read whose formulas a delete rewrites, in every branch
// of each block of markup compatibility: the new markup of a block kept
// whole (one whose chosen branch holds no item), and the new block that
// each item of a block stands in from then on (the same items, the
// same markup of each as read, the block's own markup rewritten), so
// that the block is written back rewritten while its items are as read
// and, as after any edit, its items as themselves once the delete
// changed one (sheet_references.cpp). Made first, then taken without
// needing memory.
struct KeptMarkupEdits {
    std::vector<std::pair<std::string*, std::string>> texts;
    std::vector<std::pair<nimb::c_kept*, std::shared_ptr<const nimb::c_alternate_block>>> blocks;
    void apply() noexcept;
};

class XMLBookImplT final : public XmlFile<workbook::c_workbook>, public IBookT, private ThemeSource {
public:
    XMLBookImplT();
    ~XMLBookImplT() override;
    XMLBookImplT(const XMLBookImplT&) = delete;
    XMLBookImplT& operator=(const XMLBookImplT&) = delete;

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

    // The workbook part's bytes: the document, with the entries of the
    // sheet list that name no part back in their places
    // (sheet_list_unlisted.cpp).
    void serialize(std::string& out) override;

    // ---- services for the sheets and the parts --------------------------

    std::string& message() noexcept { return message_; }
    Package& package() noexcept { return pkg_; }
    PartMap& parts() noexcept { return pkg_.parts; }
    ContentTypes& contentTypes() noexcept { return *pkg_.contentTypes; }
    Relationships& workbookRels() noexcept { return *pkg_.workbookRels; }
    // The workbook part's name ("/xl/workbook.xml") and folder ("/xl"); new
    // parts are named from that folder.
    const u16string& workbookPart() const noexcept { return pkg_.workbookPart; }
    const u16string& workbookDir() const noexcept { return pkg_.workbookDir; }
    SharedStrings* sharedStringsPart() noexcept { return pkg_.sharedStrings; }
    // The shared-strings part, made and related from the workbook when the
    // book has none.
    SharedStrings& sharedStrings();
    // What the package holds before a write that may make the shared-strings
    // part; dropNewSharedStrings takes away the part made since (with its
    // content type and relationship) when the write then fails, so that it
    // leaves the package as it was.
    struct PartsMark {
        std::size_t declared = 0;
        std::size_t related = 0;
        bool sharedStrings = false;
    };
    PartsMark partsMark() const noexcept;
    void dropNewSharedStrings(const PartsMark& mark) noexcept;
    // The cell format at a place of the book's list (null when there is
    // none; format 0 is made when missing) and the place of a format of this book (-1 for any other).
    IFormatT* formatAt(std::uint32_t index);
    int formatIndexOf(const IFormatT* format);
    // The text the book's styles hold for a number format id, a custom one
    // or one that redefines a built-in id; false when they hold none.
    bool numFormatText(int id, u16string& text) const;
    // The date system and the reference notation of the workbook.
    bool date1904() const;
    bool refR1C1Mode() const;
    // The workbook's calculation properties set manual calculation.
    bool manualCalculation() const;
    // The book's stylesheet: its styles part, or the one made aside for a
    // read (null while it has neither).
    Styles* stylesPart() noexcept { return pkg_.styles; }
    // The stylesheet for a read: a book without a styles part makes a new
    // book's stylesheet aside, which no save writes while it stays as made.
    Styles& readStyles();
    // The styles part for a change: the stylesheet made aside, or a new
    // one, becomes a part related from the workbook when the book has none.
    Styles& styles();
    // Makes the stylesheet made aside the book's styles part; one that
    // could not be added stays aside, the book as it was.
    void attachStyles();
    // The same for a stylesheet made aside that no longer is a new book's
    // (a format a read gave was changed); called as the book is saved.
    void attachChangedStyles();

    // The entries of the sheet list (null when out of range).
    int sheetEntryCount() const;
    workbook::c_CT_Sheet* sheetEntry(int index);
    // The worksheet at a place of the list (null when the entry names none),
    // without touching the message.
    XMLSheetImplT* sheetAt(int index) const;
    // The part name of the sheet at a place; throws "index is out of range".
    // The part an entry of a package's sheet list names (empty for none).
    u16string sheetPartName(int index);
    static u16string sheetPartName(const Package& pkg, const workbook::c_CT_Sheet& entry);
    // The sheet that stands for the chart, dialog or macro sheet at a place,
    // made on first sight; null when the entry names no part of those kinds.
    XMLSheetImplT* standInSheetAt(int index);
    // The relationships part of a part (null when it has none) and the one
    // made for it when missing.
    Relationships* relationshipsOf(u16view partName) const;
    Relationships& ensureRelationshipsOf(u16view partName);
    static Relationships* relationshipsOf(const Package& pkg, u16view partName);
    static Relationships& ensureRelationshipsOf(Package& pkg, u16view partName);
    // Adds a part under folder + "/" + stem + N + "." + extension (the folder
    // relative to the workbook's, N the first number free), declares its
    // content type and relates it from `source` with a relationship of the
    // type word; returns {part name, relationship Id}. A part that could
    // not be added stays the caller's, the package as it was.
    std::pair<u16string, u16string> addRelatedPart(u16view source, u16view relTypeWord, u16view folder,
                                                   u16view stem, u16view extension, u16view contentType,
                                                   std::unique_ptr<XFile>&& part);
    // Adds a part of the workbook's own (styles, shared strings) under its
    // usual name, the workbook's folder + "/" + stem + ".xml", or under the
    // next free numbered name when a part of that name is already there;
    // returns the part's name. A part that could not be added stays the
    // caller's, the package as it was.
    u16string addWorkbookPart(u16view stem, u16view contentType, std::unique_ptr<XFile>&& part);
    // True for a part the package or the book rests on: the content types,
    // a relationships part, the workbook, a worksheet, the shared strings,
    // the styles. Known by what the part object is, never by what a file
    // says of it; nothing a file says removes or copies such a part.
    bool isBookPart(const XFile* part) const;
    // The book's picture of an id, its size read first when it was not yet;
    // "pictureId is out of range".
    const PictureRecord& pictureRecord(int pictureId);
    // Whether an entry of the file's sheet list that the book leaves out
    // (its r:id is empty) has that name, in any letter case: no sheet of the
    // book may take it, so that a save never lists two sheets of one name.
    bool unlistedSheetNamed(u16view name) const;
    // A sheet of the book took another name: the index of the names is made
    // again when next wanted.
    void sheetRenamed() noexcept { sheetsByName_.forget(); }
    // Sheet states and the active sheet kept on a visible sheet.
    int visibleSheetCount();
    void ensureActiveSheetVisible();
    // The results the book's formulas carry from its file: every edit of
    // cells (a cell written through a sheet's cellForWrite, a clear, rows
    // or columns inserted or removed) and of the sheet list marks them
    // stale once it can no longer fail; a save of a stale book asks
    // applications to compute its formulas on load, and writes them
    // without results unless the book calculates by hand.
    void cellsChanged() noexcept { results_.cellsChanged(); }
    bool resultsStale() const noexcept { return results_.stale(); }
    // Whether a save writes the results the formulas cached. A book set to
    // manual calculation keeps them even once stale: an application in
    // that mode shows the stored results until its user asks it to
    // compute (some compute nothing on load whatever the workbook asks),
    // and a formula without a result would show as 0 until then.
    bool savesFormulaResults() const { return !results_.stale() || manualCalculation(); }
    // The head of the ring of the worksheets of the list whose cells may
    // hold formulas (XMLSheetImplT::FormulaSheetLink): every sheet of the
    // list that holds one is there, so that what follows a sheet deleted
    // is found without a walk of the sheets or of their cells. A sheet whose
    // last formula went may stay until a deletion passes it over.
    RingLink& formulaSheets() noexcept { return formulaSheets_; }
    // The head of the ring of the worksheets of the list that hold formulas
    // outside their cells (XMLSheetImplT::holdsReferringTexts), for the
    // same reason.
    RingLink& referringSheets() noexcept { return referringSheets_; }

private:
    // The colours of the theme part the workbook names (a failed
    // allocation throws).
    bool themeColors(std::array<int, 12>& colors) override;
    // Gives the new format of a draft of the styles the properties of
    // `from`, adding to the draft the font and number format it needs.
    void copyInto(Styles& st, Styles::Draft& draft, IFormatT& from);
    ISheetT* insertSheetImpl(int index, const char16_t* name, ISheetT* initSheet);
    void deleteSheetImpl(int index);
    // Whether a sheet other than the one at `index` is visible.
    bool otherVisibleSheet(int index);
    // The sheet at a place leaves the list of sheets: those after it take
    // the places before theirs, and the sheet that stands for it if it is a
    // chart sheet goes; needs no memory.
    void unbindSheet(int index) noexcept;
    // Makes the sheet at a place the active one. It needs no memory once
    // prepareActiveTab has made what it writes: the first view of the book
    // and, when given, of the sheet that becomes active. prepareActiveTab
    // makes all of that or, failing, nothing; what it made is taken away
    // again by dropPreparedActiveTab, without needing memory, when a later
    // step of the same edit fails.
    struct PreparedActiveTab {
        PreparedView book;
        XMLSheetImplT* sheet = nullptr;
        PreparedView sheetView;
    };
    void setActiveTab(int index);
    PreparedActiveTab prepareActiveTab(XMLSheetImplT* sheet);
    void dropPreparedActiveTab(const PreparedActiveTab& made) noexcept;
    // The first view of the book, made when it has none.
    workbook::c_CT_BookView& firstBookView();
    // The worksheet of each entry of the sheet list in tab order (null for
    // an entry that names none); refuses two entries that name one part.
    std::vector<XMLSheetImplT*> sheetList(const Package& pkg, const workbook::c_workbook& root);
    // Gives every worksheet of the map its place in the sheet list (-1 for
    // none) and takes the list of sheets in tab order; needs no memory.
    void bindSheets(Package& pkg, std::vector<XMLSheetImplT*>&& sheets) noexcept;
    void bindSheets(Package& pkg, const workbook::c_workbook& root);
    // A package read whose workbook view names an active tab past the last
    // sheet: the first visible sheet becomes the active one (sheet_list.cpp).
    static void activeTabInRange(Package& pkg, workbook::c_workbook& root);
    // The copy of a sheet's relationships and dependent parts for a new
    // sheet made from it, in a package and its workbook (the book's own, or
    // one being read). `made` takes the names of the parts it made (the
    // copies and their relationships parts), so that a later step of the
    // same edit that fails can take them away again; when the copy itself
    // fails it leaves nothing behind.
    void copyDependentParts(Package& pkg, const workbook::c_workbook& root, u16view fromPart, u16view toPart,
                            std::vector<u16string>& made) const;
    // A copy of a part of a package, of the part's own kind (a part still
    // as it was stored is copied so, unread); `name` the part's name.
    static std::unique_ptr<XFile> copyOfPart(const Package& pkg, const u16string& name);
    // Adds a copy of a part under the part's name with the first number
    // free in place of its own ("/xl/drawings/drawing1.xml" gives
    // "/xl/drawings/drawing2.xml" when that is free), declared as the part
    // is; returns the copy's name. A copy that could not be added leaves
    // the part map as it was (a declaration it added stays for the caller
    // to cut back).
    static u16string addCopyOfPart(Package& pkg, const u16string& name);
    // Gives every sheet of a package read a part of its own where entries
    // of its sheet list name one part (book_io.cpp).
    void giveEachSheetItsPart(Package& pkg, workbook::c_workbook& root) const;
    // The formulas of the other sheets after a sheet is deleted: references
    // to it become #REF!, 3-D ranges lose it. The new texts are made first
    // (formulasAfterDelete), then taken (applyFormulaEdits, which needs no
    // memory).
    // What a delete takes away from formulas: the sheet (between its
    // neighbours, for 3-D ranges that end on it) and the tables that go
    // with it (sheet_references.cpp).
    struct DeletedSheet {
        u16string name;
        u16string before;
        u16string after;
        std::vector<u16string> tables;
        // Rewrites a formula text so that it names neither; true when it
        // changed.
        bool rewrite(u16string& text) const;
        // Whether a text may name either, at a glance.
        bool mayName(u16view text) const;
    };
    DeletedSheet deletedSheet(int index);
    using FormulaEdits = std::vector<std::pair<::sheet::c_CT_CellFormula*, u16string>>;
    FormulaEdits formulasAfterDelete(int deleted, const DeletedSheet& gone);
    void applyFormulaEdits(FormulaEdits& edits) noexcept;
    // The formulas the other sheets hold outside their cells (validations,
    // conditional formats, hyperlinks' locations, the formulas of their
    // extensions, and those of the blocks their parts keep as read, their
    // cells' among them), made first, then taken without needing memory.
    struct ReferringEdits {
        std::vector<std::pair<nimb::c_simple<u16string>*, u16string>> values;
        std::vector<std::pair<std::string*, std::string>> markup;
        KeptMarkupEdits kept;
    };
    ReferringEdits referringTextsAfterDelete(int deleted, const DeletedSheet& gone);
    static void applyReferringEdits(ReferringEdits& edits) noexcept;
    // The parts the book carries as their bytes whose formulas name the
    // deleted sheet or its tables (charts, tables of the other sheets),
    // found through the index of carried formulas; `going` the parts that
    // leave with the sheet. Made first, then taken without needing memory.
    struct CarriedEdits {
        std::vector<std::pair<BinaryFile*, std::vector<std::uint8_t>>> parts;
        std::vector<std::pair<std::uint64_t, std::vector<u16string>>> names;
    };
    CarriedEdits carriedPartsAfterDelete(const DeletedSheet& gone, const std::vector<u16string>& going);
    void applyCarriedEdits(CarriedEdits& edits) noexcept;
    // Brings the index of carried formulas up to the part map: the parts
    // stored since it last looked are read (all of them, the first time and
    // after a load); a part that leaves with a deleted sheet is forgotten
    // (needs no memory).
    void syncCarriedFormulas();
    void indexCarriedPart(const XFile* part, std::uint64_t serial, const u16string& name);
    void forgetCarriedPart(const XFile* part) noexcept;
    // The parts a sheet depends on: what its relationships reach, and what
    // theirs reach in turn, never one the book rests on.
    std::vector<u16string> dependentParts(u16view sheetPart) const;
    // Of the parts a sheet that leaves (the part `leaving`) depended on,
    // those that nothing else in the package relates; the book's pictures
    // stay.
    std::vector<u16string> unrelatedParts(const std::vector<u16string>& candidates, u16view leaving);
    // Defined names after sheet `deleted` left (found first, then taken
    // without needing memory), or after `inserted` came in.
    struct NameEdits {
        std::vector<std::size_t> erased;      // places, from the last
        std::vector<std::size_t> renumbered;  // places of names of later sheets
        std::vector<std::pair<std::size_t, u16string>> texts;
        // The defined names in every branch of the workbook's blocks, as
        // those read: they lose their references to the sheet, a name of
        // its scope goes and one of a later sheet's follows that sheet.
        KeptMarkupEdits kept;
    };
    NameEdits namesAfterDelete(int deleted, const DeletedSheet& gone);
    void nameBlocksAfterDelete(int deleted, const DeletedSheet& gone, KeptMarkupEdits& edits);
    // The entries of the file's sheet list that the book leaves out: taken
    // out of a sheet list read, with the places the workbook numbers made
    // places of the book's sheets; whether a name's scope is one of them;
    // and their places kept beside the sheets they stand before as sheets
    // come and go (needs no memory). See sheet_list_unlisted.cpp.
    static void setUnlistedSheetsAside(Package& pkg, workbook::c_workbook& root);
    bool scopeOfUnlistedSheet(unsigned localSheetId) const noexcept;
    void unlistedAfterInsert(int inserted) noexcept;
    void unlistedAfterDelete(int deleted) noexcept;
    void applyNameEdits(NameEdits& edits) noexcept;
    void namesAfterInsert(int inserted);

    // Reading and writing the package (book_io.cpp). readPackage gives
    // the load's warning ("warning: ...", or nothing).
    std::string readPackage(ZipReader& reader, Package& into, workbook::c_workbook& root);
    void writePackage(ZipWriter& writer);
    void removeCalcChain();
    // The shared strings that no cell holds are dropped and the cells'
    // indexes renumbered, unless a part the engine does not read may name
    // items too.
    void tidySharedStrings();
    // Refuses a package with a string cell whose index names no item of
    // the shared-strings table, or a cell whose style names no cell format
    // of the styles, naming the cell and its part. In a book without shared
    // strings a string cell's value goes (it reads as an empty cell); in a
    // book without styles a cell's style goes. Gives the warning for those
    // cells (`withoutStrings` and `withoutStyles` say why the book has no
    // such part) and for the date cells whose values name no day of the
    // book's date system (`date1904`), which read as their texts: each
    // names the first of its cells and its part, and counts the others
    // (nothing when there are none).
    static std::string checkCellIndexes(const Package& pkg, bool date1904, const std::string& withoutStrings,
                                        const std::string& withoutStyles);
    // Refuses a package whose sheet list could not be saved soundly.
    void checkSheetList(const Package& pkg, const workbook::c_workbook& root);
    void loadPackage(ZipReader& reader);
    // The picture records of the image parts of a package read.
    static void collectPictures(Package& pkg);
    // Stores picture bytes as a new image part; "unknown picture format".
    int addPictureBytes(std::vector<std::uint8_t> bytes);

    // What a new sheet takes, found without a walk of the sheet list or of
    // the workbook's relationships (sheet_list.cpp): the index of the
    // sheets' names; the highest number that ends the part name of a
    // worksheet the workbook relates (sheet12.xml gives 12), as worked out
    // from the relationships of the stamp kept; a sheetId no sheet of the
    // list has, from the sheetIds of the list when they are known (worked
    // out on first need, then kept in step as sheets come and go).
    SheetNameIndex<workbook::c_CT_Sheet>& sheetsByName();
    unsigned highestWorksheetNumber();
    unsigned newSheetId();
    // A load replaced the package and the workbook: all of it is worked out
    // again when next wanted.
    void forgetSheetIndexes() noexcept;

    std::string message_;
    u16string textBuffer_;  // texts handed out until the next call
    Locale locale_;
    Package pkg_;
    CachedResults results_;
    SheetNameIndex<workbook::c_CT_Sheet> sheetsByName_;
    std::multiset<unsigned> worksheetNumbers_;
    const Relationships* numbersOf_ = nullptr;
    std::uint64_t numbersStamp_ = 0;
    std::multiset<unsigned> sheetIds_;
    bool sheetIdKnown_ = false;
    // Once the active sheet was set, the only sheet whose tab is selected is
    // `selectedTab_` (null when that sheet is none of the list's worksheets
    // or went): the next change of the active sheet takes its selection
    // alone. Until then (a package read, a sheet copied with its views) any
    // tab may be selected.
    XMLSheetImplT* selectedTab_ = nullptr;
    bool tabsSettled_ = false;
    std::vector<std::uint8_t> memoryBuffer_;  // handed out by the last saveToMemory
    RingLink formulaSheets_;
    RingLink referringSheets_;
    // The index of carried formulas: for each part carried as its bytes
    // whose formulas may name a sheet (a chart, a table), by the number the
    // part map gave it, its name and what its formulas name (sheet names
    // and, after "[", the words that may be table names, structured or
    // bare, as sheetNameKey gives them); and for each
    // such name the parts that name it. Built when a sheet is first deleted
    // (from every part of the map it describes), then brought up to date
    // only with the parts stored since, so that a delete reads only the
    // parts that name what it takes away. A name too many only costs a
    // look; a part is never left out.
    struct CarriedPart {
        u16string partName;
        std::vector<u16string> names;
    };
    std::unordered_map<std::uint64_t, CarriedPart> carriedParts_;
    std::map<u16string, std::set<std::uint64_t>> carriedNaming_;
    std::uint64_t carriedMap_ = 0;  // the identity of the part map described
    bool carriedWalk_ = true;       // the next look reads every part
};

}  // namespace celvo
