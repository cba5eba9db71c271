// Reading and writing the workbook stream of a .xls book: the globals
// substream record by record, then the sheet substreams.
//
// One table names every record of the globals that the book reads into its
// members (BookGlobals, book.h) or places itself: its id, how the reader
// takes it into the book and how the writer puts it back; a record of one
// 16-bit word is a row alone (wordRow), whose word the book holds in the
// slot of its row (GlobalsWords). A book about to load clears them all at
// once (BookImplT::clear). The reader finds a record's row by its id; the
// writer goes down the table, so the rows stand in the order of the globals
// of a BIFF8 file, which readers rely on (a new row goes where its record
// stands in that order). Every other record is kept, in file order, and written after
// the rows, just before the EOF record. BOF and EOF frame the substream and
// have no row.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "xls/bof_eof.h"
#include "xls/book.h"
#include "xls/book_formula.h"
#include "xls/book_links.h"
#include "xls/codepage.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

// "0x0400": a version word as the messages give it.
std::string versionText(std::uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(v));
    return text;
}

// The XF records from `from` to the end of the globals (their EOF record),
// counted for the message of a book that has too many.
std::size_t countXfRecords(ByteSpan bytes, std::size_t from)
{
    std::size_t count = 0;
    while (from <= bytes.size() && bytes.size() - from >= 4) {
        const std::uint16_t id = getU16(bytes.data() + from);
        if (id == Eof::kId) break;
        if (id == XF::kId) ++count;
        from += 4 + getU16(bytes.data() + from + 2);
    }
    return count;
}

// A BOF record at `at` that begins a sheet's substream: a worksheet (dialog
// sheets among them), a chart sheet, a macro sheet or a BIFF5 book's VBA
// module, never the globals or a workspace.
bool isSheetBof(ByteSpan bytes, std::size_t at)
{
    if (at > bytes.size() || bytes.size() - at < 8) return false;
    const std::uint8_t* p = bytes.data() + at;
    if (getU16(p) != Bof::kId || getU16(p + 2) < 4) return false;
    switch (getU16(p + 6)) {
    case Bof::kVbaModule: case Bof::kWorksheet: case Bof::kChart: case Bof::kMacroSheet: return true;
    default: return false;
    }
}

// The offset of the `n`th record (from 1) of id `id` among the records from
// `from` to `end` of `bytes`, which the reader has read whole; `from` where
// there is none.
std::size_t nthRecordOf(ByteSpan bytes, std::size_t from, std::size_t end, std::uint16_t id, std::size_t n)
{
    for (std::size_t seen = 0, at = from; at < end; at += 4 + getU16(bytes.data() + at + 2))
        if (getU16(bytes.data() + at) == id && ++seen == n) return at;
    return from;
}

}  // namespace

// ---- the records of the globals ---------------------------------------------------

// What a record's reader has besides the record in hand: the stream (from
// which a record that opens a run, a SUPBOOK block or the drawing group,
// takes the records of the run, and which learns a BIFF5 book's code page),
// whether the book is a BIFF5 one, as the BOF read last says, and the offset
// of the record a refusal names: the record in hand, or the record of its
// run that a reader finds at fault.
struct GlobalsReading {
    BiffInput& in;
    bool oldFormat;
    std::size_t at = 0;
};

// What the writers share: the stream, and where each sheet's BOUNDSHEET8
// entry stands, whose offset is patched in once the sheet's substream is
// written.
struct GlobalsWriting {
    BiffOutput& out;
    std::vector<std::size_t> sheetEntryAt;
};

// A row of the table below: a record id, how it is read and how it is
// written; or, for a record of one word, its rule.
struct GlobalsRecordRow {
    // Takes the record in hand (and the records of the run it opens) into
    // the book.
    using Read = void (*)(BookImplT&, GlobalsReading&, RecordCursor&);
    // Writes the records of the row's kind at the row's place of the
    // writer's order, or nothing for a record that is not written back.
    using Write = void (*)(BookImplT&, GlobalsWriting&);
    std::uint16_t id;
    Read read;
    Write write;
    // The rule of a one-word record, whose word the book holds in the row's
    // slot of GlobalsWords: the reader takes the word into the slot and then
    // runs the row's reader, where the row has one; the writer writes the
    // word. A row without a name is not a word row.
    WordRule word{};

    constexpr bool holdsWord() const noexcept { return word.name != nullptr; }
};

// The row of a one-word record (word_record.h): its id, its name, its
// value in a new book and the lengths its reader takes; `then` runs once
// its word is read.
constexpr GlobalsRecordRow wordRow(std::uint16_t id, const char* name, std::uint16_t initial, WordLength length,
                                   GlobalsRecordRow::Read then = nullptr)
{
    return {id, then, nullptr, WordRule{id, name, initial, length}};
}
constexpr GlobalsRecordRow wordRow(const WordRule& rule) { return {rule.id, nullptr, nullptr, rule}; }

// The table of the records of the globals (a friend of the book, whose
// members its rows name).
struct GlobalsRecordTable {
    using Entry = GlobalsRecordRow;

    // A record the book holds one of.
    template <auto Member>
    static void readOne(BookImplT& b, GlobalsReading&, RecordCursor& rec)
    {
        (b.globals_.*Member).read(rec);
    }
    // A record kept as it was read, among the book's kept records.
    static void keep(BookImplT& b, GlobalsReading&, RecordCursor& rec)
    {
        b.globals_.rawRecords.emplace_back().read(rec);
    }
    // A record with a text, whose characters go into the book's pool; the
    // book holds every one of them, in file order.
    template <class Rec, auto List>
    static void readText(BookImplT& b, GlobalsReading& r, RecordCursor& rec)
    {
        Rec text;
        text.pool = b.pool_.get();
        text.oldFormat = r.oldFormat;
        text.read(rec);
        (b.globals_.*List).push_back(std::move(text));
    }
    // A font or a cell format: an object of the book that knows its place
    // in its list.
    template <class Object, auto List>
    static void readObject(BookImplT& b, GlobalsReading&, RecordCursor& rec)
    {
        auto object = std::make_unique<Object>(b);
        object->read(rec, b.globals_.bof.version);
        object->place = (b.globals_.*List).size();
        (b.globals_.*List).push_back(std::move(object));
    }
    static void readXf(BookImplT& b, GlobalsReading& r, RecordCursor& rec)
    {
        const std::size_t held = b.globals_.formats.size();
        if (held >= BookImplT::kMaxCellFormats)
            throw BookRefusal("too many cell formats: the workbook has " +
                              std::to_string(held + 1 + countXfRecords(r.in.bytes(), r.in.position())) +
                              " XF records, a book holds at most " + std::to_string(BookImplT::kMaxCellFormats));
        readObject<FormatImplT, &BookGlobals::formats>(b, r, rec);
    }
    // The 8-bit texts of a BIFF5 book are in its code page.
    static void takeCodePage(BookImplT& b, GlobalsReading& r, RecordCursor&)
    {
        if (r.oldFormat) r.in.setCodePageText(std::make_shared<CodePageText>(b.codePage()));
    }
    static void readName(BookImplT& b, GlobalsReading& r, RecordCursor& rec)
    {
        if (r.oldFormat)  // the older layout of NAME is kept as it is
            keep(b, r, rec);
        else
            readText<Lbl, &BookGlobals::names>(b, r, rec);
    }
    static void readPalette(BookImplT& b, GlobalsReading&, RecordCursor& rec)
    {
        b.paletteChanged_ = true;
        b.palette_.read(rec);
    }
    static void readSupBook(BookImplT& b, GlobalsReading& r, RecordCursor& rec)
    {
        rec.setName("SupBook");
        const SupBook& block = b.globals_.supBooks.emplace_back();
        b.globals_.supBooks.back().read(rec, r.in);
        // A link whose texts run past its records could name no sheet of
        // its workbook: it is refused here, not when a formula is printed,
        // naming the block's SUPBOOK record at fault (the block's first, or
        // one of those after it).
        if (const std::size_t damaged = damagedLink(block)) {
            r.at = nthRecordOf(r.in.bytes(), r.at, r.in.position(), SupBook::kId, damaged);
            throw xlerror("a link to another workbook is cut short");
        }
        // An external name cut short in its name, which the formulas that
        // name it print, is refused as any record short of a field is,
        // named itself.
        if (const std::size_t cut = cutExternName(block)) {
            r.at = nthRecordOf(r.in.bytes(), r.at, r.in.position(), ExternName::kId, cut);
            rec.setName("ExternName");
            rec.fail();
        }
    }
    // The drawing group. One that does not read is dropped, with every
    // sheet's drawing (whose shapes name its pictures and take their ids
    // from its clusters), and the load warns of it; so are the records of
    // a group met after it. A record of it that runs past the end of the
    // stream (which only a CONTINUE or a record of the group can be) still
    // refuses the book where the records are passed over, as any such
    // record does.
    static void readDrawingGroup(BookImplT& b, GlobalsReading& r, RecordCursor& rec)
    {
        rec.setName("MsoDrawingGroup");
        if (!b.drawingGroupDropped()) {
            try {
                b.globals_.drawingGroup.readRecords(rec, r.in);
                b.globals_.noDrawingGroup = false;
                const OfficeArtLengths& lengths = b.globals_.drawingGroup.lengthsRead();
                if (lengths.count > 0 && b.groupLengthsAt_.empty()) {
                    b.groupLengthsAt_ = recordPlace("MsoDrawingGroup", r.in.bytes(), r.at, nullptr);
                    b.groupLengthsRecord_ = lengths.first;
                }
                return;
            } catch (const BookRefusal&) {
                throw;
            } catch (const xlerror& failure) {
                b.dropDrawingGroup(failure, r.in.bytes(), r.at);
            }
        }
        rec.skip(rec.remaining());
        while (r.in.peekRecordId() == kContinueId || r.in.peekRecordId() == OfficeArtDggContainer::kId) r.in.next();
    }
    static void readSst(BookImplT& b, GlobalsReading&, RecordCursor& rec) { b.sst_->read(rec); }
    // INTERFACEEND and EXCEL9FILE hold no fields: bytes some writers give
    // them are past their fields, and they are written back empty.
    static void readInterfaceEnd(BookImplT&, GlobalsReading&, RecordCursor& rec) { rec.setName("InterfaceEnd"); }
    static void readExcel9File(BookImplT&, GlobalsReading&, RecordCursor& rec) { rec.setName("Excel9File"); }
    [[noreturn]] static void readFilePass(BookImplT&, GlobalsReading&, RecordCursor&)
    {
        throw BookRefusal("workbook is encrypted");
    }

    template <auto Member>
    static void writeOne(BookImplT& b, GlobalsWriting& w)
    {
        (b.globals_.*Member).write(w.out);
    }
    // The records of a list, in its order (a list of fonts or cell formats
    // holds them by pointer).
    template <class Rec>
    static const Rec& recordOf(const Rec& r)
    {
        return r;
    }
    template <class Rec>
    static const Rec& recordOf(const std::unique_ptr<Rec>& r)
    {
        return *r;
    }
    template <auto List>
    static void writeEach(BookImplT& b, GlobalsWriting& w)
    {
        for (const auto& r : b.globals_.*List) recordOf(r).write(w.out);
    }
    // A record without data, always written.
    template <std::uint16_t Id>
    static void writeEmpty(BookImplT&, GlobalsWriting& w)
    {
        w.out.writeRecordHeader(Id, 0);
    }
    // The first kept record of an id, where the file had one.
    template <std::uint16_t Id>
    static void writeKept(BookImplT& b, GlobalsWriting& w)
    {
        auto found = std::find_if(b.globals_.rawRecords.begin(), b.globals_.rawRecords.end(),
                                  [](const RawRecord& r) { return r.id == Id; });
        if (found != b.globals_.rawRecords.end()) found->write(w.out);
    }
    static void writePalette(BookImplT& b, GlobalsWriting& w)
    {
        if (b.paletteChanged_) b.palette_.write(w.out);
    }
    // The sheets' entries under the sheets' names, each entry's place kept
    // for the offset of its sheet's substream.
    static void writeSheetEntries(BookImplT& b, GlobalsWriting& w)
    {
        for (std::size_t i = 0; i < b.globals_.boundSheets.size(); ++i) {
            b.globals_.boundSheets[i].sheetName.assign(b.sheets_[i]->nameText(), *b.pool_);
            w.sheetEntryAt.push_back(w.out.writePosition());
            b.globals_.boundSheets[i].write(w.out);
        }
    }
    // The supporting links, the book's own with the sheet count it has now.
    static void writeLinks(BookImplT& b, GlobalsWriting& w)
    {
        updateInternalSheetCount(b);
        writeEach<&BookGlobals::supBooks>(b, w);
    }
    static void writeDrawingGroup(BookImplT& b, GlobalsWriting& w)
    {
        if (!b.globals_.noDrawingGroup) b.globals_.drawingGroup.writeRecords(w.out);
    }
    static void writeSst(BookImplT& b, GlobalsWriting& w) { b.sst_->write(w.out); }
    static void notWritten(BookImplT&, GlobalsWriting&) {}


    using G = BookGlobals;
    // The records, in the writer's order: the order of the globals of a
    // BIFF8 file, which the applications that read the file expect (fonts,
    // number formats, cell formats that name both and styles that name the
    // cell formats; the sheets' entries before the links and the names that
    // refer to the sheets; the string table last). Rows of records that are
    // read and not written back stand at the end. A record that is not here
    // is kept as it was read and written after the rows.
    static constexpr Entry kEntries[] = {
        // INTERFACEHDR: the code page, or nothing.
        wordRow(0x00E1, "InterfaceHdr", 1200, WordLength::kEmptyOrWord),
        {Mms::kId, readOne<&G::mms>, writeOne<&G::mms>},
        {InterfaceEnd::kId, readInterfaceEnd, writeEmpty<InterfaceEnd::kId>},
        {WriteAccess::kId, readOne<&G::writeAccess>, writeOne<&G::writeAccess>},
        wordRow(CodePage::kId, "CodePage", 1200, WordLength::kWord, takeCodePage),
        wordRow(0x0161, "DSF", 0, WordLength::kWord),
        {RRTabId::kId, readOne<&G::rrTabId>, writeOne<&G::rrTabId>},
        // The VBA project (kept among the stored storages) is loaded only
        // where OBPROJ says the book has one; then OBNOMACROS and the book's
        // code name.
        {ObProj::kId, keep, writeKept<ObProj::kId>},
        {ObNoMacros::kId, keep, writeKept<ObNoMacros::kId>},
        {CodeName::kId, keep, writeKept<CodeName::kId>},
        wordRow(0x009C, "BuiltInFnGroupCount", 14, WordLength::kWord),
        // The protection of the workbook (globals_protect.h): its windows
        // (WINPROTECT), its structure, its password, and the protection of
        // a shared workbook's revision log (PROT4REV) and its password.
        wordRow(0x0019, "WinProtect", 0, WordLength::kWord),
        wordRow(kProtectRule),
        wordRow(kPasswordRule),
        wordRow(0x01AF, "Prot4Rev", 0, WordLength::kWord),
        wordRow(0x01BC, "Prot4RevPass", 0, WordLength::kWord),
        {Window1::kId, readOne<&G::window1>, writeOne<&G::window1>},
        wordRow(0x0040, "Backup", 0, WordLength::kWord),
        wordRow(0x008D, "HideObj", 0, WordLength::kWord),
        wordRow(Date1904::kId, "Date1904", 0, WordLength::kWord),
        wordRow(0x000E, "CalcPrecision", 1, WordLength::kWord),
        wordRow(0x01B7, "RefreshAll", 0, WordLength::kWord),
        wordRow(0x00DA, "BookBool", 0, WordLength::kWord),
        // The formats.
        {FontImplT::kId, readObject<FontImplT, &G::fonts>, writeEach<&G::fonts>},
        {NumFormat::kId, readText<NumFormat, &G::numFormats>, writeEach<&G::numFormats>},
        {XF::kId, readXf, writeEach<&G::formats>},
        {Style::kId, readText<Style, &G::styles>, writeEach<&G::styles>},
        // Written once the book's colours were changed or read.
        {Palette::kId, readPalette, writePalette},
        wordRow(0x0160, "UsesELFs", 0, WordLength::kWord),
        {BoundSheet8::kId, readText<BoundSheet8, &G::boundSheets>, writeSheetEntries},
        {Country::kId, readOne<&G::country>, writeOne<&G::country>},
        // The supporting links: a SUPBOOK record begins a block that takes
        // the records after it, the book's EXTERNSHEET among them. An
        // EXTERNSHEET outside every block is kept and not written: the book
        // writes its own in its block.
        {SupBook::kId, readSupBook, writeLinks},
        {ExternSheet::kId, keep, notWritten},
        // The defined names. A BIFF5 book's NAME records are kept as they
        // are (such a book is not written).
        {Lbl::kId, readName, writeEach<&G::names>},
        {OfficeArtDggContainer::kId, readDrawingGroup, writeDrawingGroup},
        {SST::kId, readSst, writeSst},
        // Read and not written back.
        {ExtSST::kId, readOne<&G::extSst>, notWritten},
        {RecalcId::kId, readOne<&G::recalcId>, notWritten},
        {BookExt::kId, readOne<&G::bookExt>, notWritten},
        {Excel9File::kId, readExcel9File, notWritten},
        // An encrypted book is refused.
        {FilePass::kId, readFilePass, notWritten},
    };
};

namespace {

constexpr std::size_t kEntryCount = std::size(GlobalsRecordTable::kEntries);

// The table by record id, built once when the library is compiled: for
// each id its row, from 1; 0 for a record the book keeps. For each word row
// its slot of GlobalsWords, and for each slot its row's rule.
struct GlobalsRecordIndex {
    std::uint8_t rowOf[0x10000] = {};
    std::uint8_t slotOf[kEntryCount] = {};
    WordRule words[kEntryCount] = {};
    std::size_t wordCount = 0;
};

constexpr GlobalsRecordIndex makeGlobalsRecordIndex()
{
    // A row past 254, a row for an id the reader takes itself, an id named
    // twice or a word row whose rule names another id stops the build here.
    static_assert(kEntryCount < 0xFF, "a row of the table must fit its byte");
    GlobalsRecordIndex index;
    for (std::size_t row = 0; row < kEntryCount; ++row) {
        const std::uint16_t id = GlobalsRecordTable::kEntries[row].id;
        if (id == 0 || id == Bof::kId || id == Eof::kId) throw "the reader takes ids 0, BOF and EOF itself";
        if (index.rowOf[id] != 0) throw "a record id named twice";
        index.rowOf[id] = static_cast<std::uint8_t>(row + 1);
        const GlobalsRecordRow& entry = GlobalsRecordTable::kEntries[row];
        if (!entry.holdsWord()) continue;
        if (entry.word.id != id) throw "a word row's rule names its id";
        index.slotOf[row] = static_cast<std::uint8_t>(index.wordCount);
        index.words[index.wordCount++] = entry.word;
    }
    return index;
}

constexpr GlobalsRecordIndex kGlobalsRecordIndex = makeGlobalsRecordIndex();
static_assert(kGlobalsRecordIndex.wordCount <= std::tuple_size<decltype(GlobalsWords::value)>::value,
              "GlobalsWords holds a slot for each word row of the table");

// The slot of the word of a one-word record of the table, found when the
// library is compiled; an id without a word row stops the build.
constexpr std::size_t wordSlot(std::uint16_t id)
{
    const std::uint8_t row = kGlobalsRecordIndex.rowOf[id];
    if (row == 0 || !GlobalsRecordTable::kEntries[row - 1].holdsWord()) throw "the record has no word row";
    return kGlobalsRecordIndex.slotOf[row - 1];
}

constexpr std::size_t kCodePageSlot = wordSlot(CodePage::kId);
constexpr std::size_t kDate1904Slot = wordSlot(Date1904::kId);

}  // namespace

WordRules globalsWordRules() noexcept { return {kGlobalsRecordIndex.words, kGlobalsRecordIndex.wordCount}; }

GlobalsWords::GlobalsWords() noexcept : value{}
{
    for (std::size_t slot = 0; slot < kGlobalsRecordIndex.wordCount; ++slot)
        value[slot] = kGlobalsRecordIndex.words[slot].initial;
}

std::uint16_t BookImplT::codePage() const noexcept { return globals_.words.value[kCodePageSlot]; }
bool BookImplT::date1904() const noexcept { return globals_.words.value[kDate1904Slot] != 0; }
void BookImplT::setDate1904(bool on) noexcept { globals_.words.value[kDate1904Slot] = on ? 1 : 0; }

void BookImplT::freeSheets()
{
    globals_.fonts.clear();
    globals_.formats.clear();
    sheets_.clear();
}

void BookImplT::clear()
{
    // Every record of the globals takes the value of a new book, and a
    // loaded file brings its own drawing group or none. The palette stays
    // as the book had it, unless the file brings its own.
    storedEntries_.reset();
    globals_ = BookGlobals();
    sst_->clear();
    drawingIds_.reset();
    xtiIndex_.forget();
    sheetsByName_.forget();
    visible_ = VisibleSheets{0, false, false};
}

void BookImplT::readStream(BiffInput& in)
{
    GlobalsReading reading{in, false};
    bool done = false;
    while (!in.eof()) {
        noteBytesDropped(in, u16view());
        reading.at = in.position();
        RecordCursor rec = nextRecord(in, nullptr);
        const std::uint16_t id = rec.id();
        // A record that refuses the book is named with its offset. Every
        // record is read as far as its fields go: bytes past them are
        // passed over (dropRest), and the load warns of them.
        try {
            if (id == Eof::kId) {
                done = true;
                break;
            }
            if (id == Bof::kId) {
                Bof bof;
                bof.read(rec);
                rec.dropRest();
                // The data book of a chart embedded in a BIFF5 book may give
                // the version 0x0580: its records are those of BIFF5.
                if (bof.version == 0x0580) bof.version = 0x0500;
                if (bof.version != 0x0500 && bof.version != 0x0600)
                    throw BookRefusal("file format is not supported (BIFF version " + versionText(bof.version) + ")");
                globals_.bof = bof;
                // The 8-bit texts of a BIFF5 book that names no code page are
                // Windows Latin 1 (1252), as the applications read them; a
                // CODEPAGE record that follows names another.
                if (bof.version == 0x0500) {
                    globals_.words.value[kCodePageSlot] = 1252;
                    in.setCodePageText(std::make_shared<CodePageText>(std::uint16_t{1252}));
                }
                continue;
            }
            reading.oldFormat = globals_.bof.version <= 0x0500;
            const std::uint8_t row = kGlobalsRecordIndex.rowOf[id];
            if (row == 0) {
                globals_.rawRecords.emplace_back().read(rec);
                continue;
            }
            const GlobalsRecordTable::Entry& entry = GlobalsRecordTable::kEntries[row - 1];
            if (entry.holdsWord())
                readWord(entry.word, globals_.words.value[kGlobalsRecordIndex.slotOf[row - 1]], rec);
            if (entry.read) entry.read(*this, reading, rec);
            rec.dropRest();
        } catch (const BookRefusal&) {
            throw;
        } catch (const xlerror& failure) {
            refuseRecordAt(failure, rec.name(), in.bytes(), reading.at, nullptr);
        }
    }
    noteBytesDropped(in, u16view());

    if (!done) throw xlerror("read error: the workbook stream ends inside the workbook globals (no EOF record)");
    // Every book the applications write has a sheet; globals that give none
    // have lost their sheet entries (a damaged record read them as
    // something else), and the sheets that follow would be dropped.
    if (globals_.boundSheets.empty()) throw xlerror("the workbook has no sheets");

    // A failure keeps no sheet and no entry.
    try {
        readSheets(in);
    } catch (...) {
        sheets_.clear();
        globals_.boundSheets.clear();
        throw;
    }
    releaseDroppedDrawings();
    // The comments that dropped drawings kept take their boxes, with ids
    // none of the drawings the book kept uses.
    for (auto& sheet : sheets_) sheet->restoreKeptComments();
    // The string table learns which entries the cells read use.
    for (auto& sheet : sheets_) sheet->countTexts();
    r1c1_ = false;
    // A window that names a tab past the last sheet makes the first visible
    // sheet the active one, as a .xlsx book read so does.
    if (globals_.window1.itabCur >= sheets_.size()) {
        globals_.window1.itabCur = 0;
        for (std::size_t i = 0; i < sheets_.size() && i < globals_.boundSheets.size(); ++i)
            if ((globals_.boundSheets[i].hsState & 3) == 0) {
                globals_.window1.itabCur = static_cast<std::uint16_t>(i);
                break;
            }
    }
    for (std::size_t i = 0; i < sheets_.size(); ++i) sheets_[i]->setSelected(i == globals_.window1.itabCur);
}

void BookImplT::readSheets(BiffInput& in)
{
    // Each entry's offset names the BOF record of a sheet of its own: a
    // record start after the globals' EOF (found by walking the record
    // headers from there), outside every other sheet's substream, and no
    // offset named twice. The substreams are read in the order of their
    // offsets, so that the walk goes over the stream once, and the sheets
    // are kept in the order of their entries. Where an offset names no such
    // start (a writer that did not patch them in), the substreams are taken
    // in stream order instead, the first for the first entry and so on, as
    // the applications read them.
    const std::size_t globalsEnd = in.position();
    // What the sheets read at the offsets noted for the load's warning is
    // noted again when they are read in order.
    const std::size_t runsCut = runsCut_, dropped = dropped_;
    const std::string runsCutAt = runsCutAt_, droppedAt = droppedAt_;
    std::string misplaced;
    if (readSheetsAtOffsets(in, misplaced)) return;
    runsCut_ = runsCut;
    dropped_ = dropped;
    runsCutAt_ = runsCutAt;
    droppedAt_ = droppedAt;
    drawingsDropped_ = 0;
    droppedDrawings_.clear();
    drawingLengths_ = 0;
    drawingRepairs_ = 0;
    shapesDropped_ = 0;
    const char* counted = nullptr;
    in.takeDropped(counted);
    in.seek(globalsEnd);
    readSheetsInOrder(in, misplaced);
}

bool BookImplT::readSheetsAtOffsets(BiffInput& in, std::string& misplaced)
{
    const ByteSpan bytes = in.bytes();
    std::vector<std::size_t> order(globals_.boundSheets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return globals_.boundSheets[a].lbPlyPos < globals_.boundSheets[b].lbPlyPos;
    });
    std::vector<std::unique_ptr<SheetImplT>> read(globals_.boundSheets.size());
    // Everything before `walked` is read; a record starts there.
    std::size_t walked = in.position();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        const std::size_t at = globals_.boundSheets[i].lbPlyPos;
        if (k > 0 && at == globals_.boundSheets[order[k - 1]].lbPlyPos) {
            misplaced = "two sheets name one substream (" + quotedSheetName(order[k - 1]) + " and " +
                        quotedSheetName(i) + " at offset " + std::to_string(at) + ")";
            return false;
        }
        // Up to the offset record by record: landing beside it, or an
        // offset already behind (in the globals or in the substream of the
        // sheet read last), names no start of a sheet.
        while (walked < at && bytes.size() - walked >= 4) {
            const std::size_t next = walked + 4 + getU16(bytes.data() + walked + 2);
            if (next > bytes.size()) break;
            walked = next;
        }
        if (walked != at || !isSheetBof(bytes, at)) {
            misplaced = "sheet offset " + std::to_string(at) + " is not the start of a sheet (sheet " +
                        quotedSheetName(i) + ")";
            return false;
        }
        auto sheet = std::make_unique<SheetImplT>(*this, globals_.boundSheets[i].sheetName.view());
        in.seek(at);
        sheet->readSubstream(in);
        walked = in.position();
        read[i] = std::move(sheet);
    }
    for (auto& sheet : read) sheets_.push_back(std::move(sheet));
    sheetsMoved(0);
    return true;
}

void BookImplT::readSheetsInOrder(BiffInput& in, const std::string& misplaced)
{
    // Each entry takes the next sheet substream after the one read last;
    // records between substreams are passed over. An entry for which the
    // stream holds no substream more refuses the book with the reason the
    // offsets gave.
    const ByteSpan bytes = in.bytes();
    std::vector<std::unique_ptr<SheetImplT>> read;
    read.reserve(globals_.boundSheets.size());
    std::size_t walked = in.position();
    for (std::size_t i = 0; i < globals_.boundSheets.size(); ++i) {
        while (bytes.size() - walked >= 4 && !isSheetBof(bytes, walked)) {
            const std::size_t next = walked + 4 + getU16(bytes.data() + walked + 2);
            if (next > bytes.size()) break;
            walked = next;
        }
        if (!isSheetBof(bytes, walked)) throw xlerror(misplaced);
        auto sheet = std::make_unique<SheetImplT>(*this, globals_.boundSheets[i].sheetName.view());
        in.seek(walked);
        sheet->readSubstream(in);
        walked = in.position();
        read.push_back(std::move(sheet));
    }
    for (auto& sheet : read) sheets_.push_back(std::move(sheet));
    sheetsMoved(0);
}

std::string BookImplT::quotedSheetName(std::size_t i) const
{
    return "\"" + utf16ToUtf8(globals_.boundSheets[i].sheetName.view()) + "\"";
}

std::size_t BookImplT::streamSizeHint() const
{
    // The globals' small records, the strings, the kept records and the
    // sheets.
    std::size_t bytes = 64 * 1024 + sst_->sizeHint();
    for (const RawRecord& r : globals_.rawRecords) bytes += 4 + r.data.size();
    for (const auto& sheet : sheets_) bytes += sheet->streamSizeHint();
    return bytes;
}

void BookImplT::writeStream(BiffOutput& out)
{
    if (globals_.bof.version != 0x0600) throw xlerror("a BIFF5 workbook can't be saved as BIFF8");
    // Readers refuse a workbook without a sheet.
    if (sheets_.empty()) throw xlerror("a workbook without sheets can't be saved");
    if (globals_.boundSheets.size() != sheets_.size())
        throw xlerror("the sheet list of the workbook does not match its sheets");
    // New drawing objects: the drawing group counts them.
    drawingIds_.updateDrawingGroup();
#ifndef NDEBUG
    // The string table counts every text cell of the book's sheets (and
    // may count more: an entry given out by the table itself, not a cell):
    // an entry never goes to a new text while a cell still shows it.
    std::size_t textUses = 0;
    for (const auto& sheet : sheets_) textUses += sheet->textUses();
    assert(textUses <= sst_->uses());
#endif

    // The rows of the table in its order, then the kept records, except
    // those of an id that has a row: its row writes them (OBPROJ,
    // OBNOMACROS, CODENAME) or they are not written back (a BIFF5 book's
    // NAME, an EXTERNSHEET outside a SUPBOOK block).
    globals_.bof.write(out);
    GlobalsWriting writing{out, {}};
    for (std::size_t row = 0; row < kEntryCount; ++row) {
        const GlobalsRecordTable::Entry& entry = GlobalsRecordTable::kEntries[row];
        if (entry.holdsWord())
            writeWord(entry.word, globals_.words.value[kGlobalsRecordIndex.slotOf[row]], out);
        else
            entry.write(*this, writing);
    }
    for (const RawRecord& r : globals_.rawRecords)
        if (kGlobalsRecordIndex.rowOf[r.id] == 0) r.write(out);
    out.writeRecordHeader(Eof::kId, 0);

    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const std::size_t offset = out.writePosition();
        if (offset > 0xFFFFFFFFu) throw xlerror("workbook is too large");
        out.patch32(writing.sheetEntryAt[i] + 4, static_cast<std::uint32_t>(offset));
        sheets_[i]->write(out);
    }
}

}  // namespace celvo
