// Reading a worksheet substream into the sheet and writing it back.
//
// One table names every record the sheet models: its id, how the reader
// takes it into the sheet and, in the writer's order, how the writer puts
// it back; a record of one 16-bit word is a row alone (wordRow), whose word
// the sheet holds in the slot of its row (SheetWords). The reader finds a
// record's row by its id; the writer goes down the table. Every other record
// is kept, in file order, with the place of the writer's order that the
// modelled records after it take; the writer puts each kept record just
// before that place, so that a substream in the usual order is written back
// in its order.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>

#include "xls/bof_eof.h"
#include "xls/book.h"
#include "xls/cell_census.h"
#include "shared/cellref.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

KeptRecord keptOf(RecordCursor& rec)
{
    KeptRecord r;
    r.id = rec.id();
    r.data = rec.rest();
    return r;
}

void writeRaw(BiffOutput& out, const RawRecord& r) { out.writeRecord(r.id, r.data); }

// Links the cell at the end of its list into the grid; a cell off the grid
// leaves the list again and fails the read.
template <class List>
void placeLastCell(CellGrid& grid, List& list, CellKind kind)
{
    const auto& cell = list.back();
    try {
        if (cell.row >= kMaxCellRows) throw xlerror("row must be in range 0-65535");
        if (cell.col >= kMaxCellCols) throw xlerror("col must be in range 0-255");
        grid.slot(cell.row, cell.col) = makeSlot(kind, list.size() - 1);
    } catch (...) {
        list.pop_back();
        throw;
    }
}

}  // namespace

// ---- the records the sheet models -----------------------------------------------

// The sheet's drawing as the reader meets its records. A drawing that does
// not read (its OfficeArt data, or the objects, texts, charts or selection
// of its run) is neither kept nor a reason to refuse the sheet's cells: it
// is dropped whole, with everything that hangs on its shapes (its objects,
// texts and charts, the comments' NOTE records, and the records of its run
// that other records kept apart from it), and the load warns of it. So is
// every drawing of a book whose drawing group did not read.
struct DrawingReading {
    // Where the drawing's first record stands; 0 before one is met.
    std::size_t at = 0;
    bool dropped = false;
    // Why, for the load's warning; empty where the drawing group took it.
    std::string why;
    // The places in the kept records of the drawing's objects, texts and
    // selection (and their CONTINUE records) that a record the drawing's
    // reader does not take kept apart from its run.
    std::vector<std::size_t> strays;
    // The OBJ and TXO records of its runs that read, from where it stopped
    // reading (MsoDrawing::passRun): with those it read before, the
    // comments that the sheet keeps are found among them.
    std::vector<std::unique_ptr<ObjBase>> objects;
    // For each of the strays, the drawing's object that it followed (the
    // last object read when it was met); null when none was.
    std::vector<const ObjBase*> strayAfter;
};

// A custom view's block as the reader goes through it (see openView).
struct ViewReading {
    // Whether the reader is inside a block.
    bool in = false;
    // Whether the block's USERSVIEWEND follows before another view begins
    // or the substream ends; a block without one is left open.
    bool closes = false;
};

// What a record's reader has besides the record in hand: the stream, from
// which a record that opens a run (a formula and its STRING, a page-setup
// block, a drawing and its objects) takes the records of the run, where
// the record in hand stands, and the drawing and custom view it is in.
struct SheetReading {
    BiffInput& in;
    bool biff5;
    std::size_t at = 0;
    DrawingReading drawing;
    ViewReading view;
};

namespace {

// The records that open and close a custom view's block of settings.
constexpr std::uint16_t kViewBeginId = 0x01AA;
constexpr std::uint16_t kViewEndId = 0x01AB;
// The records of a view's own settings that the sheet keeps without reading
// them: its print size, its header and footer, and its filter.
constexpr std::uint16_t kPrintSizeId = 0x0033;
constexpr std::uint16_t kHeaderFooterId = 0x089C;
constexpr std::uint16_t kAutoFilterInfoId = 0x009D;
constexpr std::uint16_t kAutoFilterId = 0x009E;
constexpr std::uint16_t kAutoFilter12Id = 0x087E;
constexpr std::uint16_t kContinueFrt12Id = 0x0875;

// The records of a drawing's run that a sheet keeps apart from the run
// when another record stands between: OBJ, TXO and MSODRAWINGSELECTION.
bool isDrawingObjectRecord(std::uint16_t id) noexcept
{
    return id == Obj::kId || id == TextObject::kId || id == MsoDrawing::kSelectionId;
}

}  // namespace

// What the writers share: the stream, and where INDEX stands, whose
// DEFCOLWIDTH position is patched in once it is known.
struct SheetWriting {
    BiffOutput& out;
    std::size_t indexAt = 0;
};

// A row of the table below: a record id, how it is read, and, on the first
// row of each place of the writer's order, the writer of that place; the
// rows below it marked kWithAbove are records of the same place, which that
// writer puts. The row of a one-word record gives its rule instead: its
// word is read into the row's slot and written at the row's place.
struct SheetRecordRow {
    // Takes the record in hand (and the records of the run it opens) into
    // the sheet.
    using Read = void (*)(SheetImplT&, SheetReading&, RecordCursor&);
    // Writes every record of one place of the writer's order.
    using Write = void (*)(const SheetImplT&, SheetWriting&);
    // The mark of a row whose records the writer of a row above puts.
    struct WithAbove {};

    constexpr SheetRecordRow(std::uint16_t id, Read read, Write write)
        : id(id), read(read), write(write), opensPlace(true)
    {
    }
    constexpr SheetRecordRow(std::uint16_t id, Read read, WithAbove)
        : id(id), read(read), write(nullptr), opensPlace(false)
    {
    }
    constexpr explicit SheetRecordRow(const WordRule& word)
        : id(word.id), read(nullptr), write(nullptr), opensPlace(true), word(word)
    {
    }

    std::uint16_t id;
    Read read;
    Write write;
    // Whether the row has a writer of its own. It is kept beside the
    // pointer because the index of the table is built at compile time, where
    // a function's address may not be compared with null under every set of
    // compiler options (the sanitizers' among them).
    bool opensPlace;
    // The rule of a one-word record; a row without a name is not a word row.
    WordRule word{};

    constexpr bool holdsWord() const noexcept { return word.name != nullptr; }
};

// The row of a one-word record (word_record.h): its id, its name, its
// value in a new sheet and the lengths its reader takes.
constexpr SheetRecordRow wordRow(std::uint16_t id, const char* name, std::uint16_t initial, WordLength length)
{
    return SheetRecordRow(WordRule{id, name, initial, length});
}

// The table of the records a worksheet models (a friend of the sheet, whose
// members its rows name).
struct SheetRecordTable {
    using Read = SheetRecordRow::Read;
    using Write = SheetRecordRow::Write;
    using Entry = SheetRecordRow;
    static constexpr SheetRecordRow::WithAbove kWithAbove{};

    // A record the sheet holds one of.
    template <auto Member>
    static void readOne(SheetImplT& s, SheetReading&, RecordCursor& rec)
    {
        (s.*Member).read(rec);
    }
    // A record the sheet holds every one of, in file order.
    template <auto List>
    static void readEach(SheetImplT& s, SheetReading&, RecordCursor& rec)
    {
        (s.*List).emplace_back().read(rec);
    }
    // A plain cell record, then the plain cell records that follow it
    // straight from the stream's bytes.
    template <class Cell, auto List, CellKind CellKindOf>
    static void readPlainCell(SheetImplT& s, SheetReading& r, RecordCursor& rec)
    {
        s.readCellRecord<Cell>(rec, s.*List, CellKindOf);
        s.readPlainCells(r.in);
    }
    // A text cell. A run list cut to the runs that read whole is noted for
    // the load's warning.
    static void readLabel(SheetImplT& s, SheetReading& r, RecordCursor& rec)
    {
        Label cell(s.book_->pool());
        cell.biff5 = r.biff5;
        cell.rich = rec.id() == Label::kRichId;
        cell.read(rec);
        if (cell.runsCut) s.book_->noteRunsCut(s.name_, cell.row, cell.col);
        s.addCell(s.labelCells_, std::move(cell), CellKind::Label);
    }
    static void readFormula(SheetImplT& s, SheetReading& r, RecordCursor& rec)
    {
        FormulaBlock block;
        block.biff5 = r.biff5;
        block.read(r.in, rec);
        // A 16-bit row is always on the sheet; the column needs the check.
        const std::uint16_t row = block.row(), col = block.col();
        if (col >= kMaxCellCols) throw xlerror("col must be in range 0-255");
        s.formulaCells_.push_back(std::move(block));
        s.cells_.slot(row, col) = makeSlot(CellKind::Formula, s.formulaCells_.size() - 1);
    }
    static void readMulRk(SheetImplT& s, SheetReading&, RecordCursor& rec)
    {
        MulRk run;
        run.read(rec);
        for (const RK& cell : run.cells()) s.addCell(s.rkCells_, cell, CellKind::RK);
    }
    static void readMulBlank(SheetImplT& s, SheetReading&, RecordCursor& rec)
    {
        MulBlank run;
        run.read(rec);
        for (const Blank& cell : run.cells()) s.addCell(s.blankCells_, cell, CellKind::Blank);
    }
    static void readColumns(SheetImplT& s, SheetReading&, RecordCursor& rec)
    {
        ColInfo info;
        info.read(rec);
        for (ColInfo& one : info.expand()) s.colInfos_.push_back(one);
    }
    static void readNote(SheetImplT& s, SheetReading& r, RecordCursor& rec)
    {
        Note note(s.book_->pool());
        note.biff5 = r.biff5;
        note.read(rec);
        s.notes_.push_back(std::move(note));
    }
    static void readPageSetup(SheetImplT& s, SheetReading& r, RecordCursor& rec) { s.pageSetup_.read(r.in, rec); }
    static void readProtection(SheetImplT& s, SheetReading& r, RecordCursor& rec) { s.protection_.read(r.in, rec); }
    // The drawing's records from the one in hand. Once the drawing does not
    // read, the records of its run, and of every run met after it, are
    // passed over but for the OBJ and TXO records that read, which the
    // comments kept take; the sheet drops what it read of the drawing at
    // its end. A record of the run that runs past the end of the stream
    // still refuses the book, named by the drawing's record in hand, as any
    // such record does.
    static void readDrawing(SheetImplT& s, SheetReading& r, RecordCursor& rec)
    {
        rec.setName("MsoDrawing");
        DrawingReading& drawing = r.drawing;
        if (drawing.at == 0) drawing.at = r.at;
        if (!drawing.dropped) {
            try {
                s.drawing_.read(rec, r.in);
                return;
            } catch (const BookRefusal&) {
                throw;
            } catch (const xlerror& failure) {
                drawing.dropped = true;
                drawing.why = failure.what();
            }
        }
        rec.skip(rec.remaining());
        MsoDrawing::passRun(r.in, &drawing.objects);
    }

    // A record or block the sheet always writes.
    template <auto Member>
    static void writeOne(const SheetImplT& s, SheetWriting& w)
    {
        (s.*Member).write(w.out);
    }
    // A record written only when the sheet has one (read from the file, or
    // set).
    template <auto Member>
    static void writePresent(const SheetImplT& s, SheetWriting& w)
    {
        if ((s.*Member).present) (s.*Member).write(w.out);
    }
    // A record written only when it holds more than a reader assumes
    // without it.
    template <auto Member>
    static void writeNeeded(const SheetImplT& s, SheetWriting& w)
    {
        if ((s.*Member).needsWriting()) (s.*Member).write(w.out);
    }
    template <auto List>
    static void writeEach(const SheetImplT& s, SheetWriting& w)
    {
        for (const auto& r : s.*List) r.write(w.out);
    }
    // A sheet read with UNCALCED keeps it. So that applications that trust
    // the results formulas cached compute them, every sheet of a book whose
    // cells changed since it was read gets one: its results may be out of
    // date.
    static void writeUncalced(const SheetImplT& s, SheetWriting& w)
    {
        if (s.uncalced_.present) s.uncalced_.write(w.out);
        else if (s.book_ && s.book_->resultsStale()) Uncalced().write(w.out);
    }
    static void writeIndex(const SheetImplT& s, SheetWriting& w)
    {
        // The rows of the cell table; this writer makes no row blocks, so
        // the index names no DBCELL record. The DEFCOLWIDTH position is
        // patched in once it is known.
        Index index = s.index_;
        index.firstRow = s.dimensions_.firstRow;
        index.rowBound = s.dimensions_.rowBound;
        index.dbCellPos.clear();
        w.indexAt = w.out.writePosition();
        index.write(w.out);
    }
    static void writeDefColWidth(const SheetImplT& s, SheetWriting& w)
    {
        // INDEX points at DEFCOLWIDTH, or where it would stand when the
        // sheet has none.
        const std::size_t at = w.out.writePosition();
        if (at > 0xFFFFFFFFu) throw xlerror("workbook is too large");
        w.out.patch32(w.indexAt + 4 + 12, static_cast<std::uint32_t>(at));
        writePresent<&SheetImplT::defColWidth_>(s, w);
    }
    static void writeColumns(const SheetImplT& s, SheetWriting& w)
    {
        for (const ColInfo& c : collapseColumns(s.colInfos_)) c.write(w.out);
    }
    // The rows in order, then every cell in the grid's order.
    static void writeCells(const SheetImplT& s, SheetWriting& w)
    {
        std::vector<Row> rows = s.rows_;
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.row < b.row; });
        for (const Row& r : rows) r.write(w.out);
        BiffOutput& out = w.out;
        s.cells_.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t slot) {
            const std::size_t i = slotPosition(slot);
            switch (slotKind(slot)) {
            case CellKind::RK: s.rkCells_.at(i).write(out); break;
            case CellKind::Number: s.numberCells_.at(i).write(out); break;
            case CellKind::LabelSst: s.labelSstCells_.at(i).write(out); break;
            case CellKind::Blank: s.blankCells_.at(i).write(out); break;
            case CellKind::BoolErr: s.boolErrCells_.at(i).write(out); break;
            case CellKind::Formula: s.formulaCells_.at(i).write(out); break;
            case CellKind::Label: s.labelCells_.at(i).write(out); break;
            case CellKind::None: break;
            }
        });
    }
    static void writeMergeCells(const SheetImplT& s, SheetWriting& w)
    {
        for (const MergeCells& m : s.mergeCells_)
            if (!m.ranges.empty()) m.write(w.out);
    }

    using S = SheetImplT;
    // The records, in the writer's order. A record that is not here is kept
    // as it was read. The margins and PLS records are read only in the run
    // of page-setup records that HEADER, FOOTER, HCENTER, VCENTER or SETUP
    // begins (PageSetup::isBlockRecord names the whole run); one that begins
    // a run itself is kept where it stood.
    static constexpr Entry kEntries[] = {
        {Uncalced::kId, readOne<&S::uncalced_>, writeUncalced},
        {Index::kId, readOne<&S::index_>, writeIndex},
        wordRow(0x000D, "CalcMode", 1, WordLength::kWord),
        wordRow(0x000C, "CalcCount", 100, WordLength::kWord),
        wordRow(CalcRefMode::kId, "CalcRefMode", 1, WordLength::kWord),
        wordRow(0x0011, "CalcIter", 0, WordLength::kWord),
        {CalcDelta::kId, readOne<&S::delta_>, writeOne<&S::delta_>},
        wordRow(0x005F, "CalcSaveRecalc", 1, WordLength::kWord),
        wordRow(PrintRowCol::kId, "PrintRowCol", 0, WordLength::kWord),
        wordRow(PrintGrid::kId, "PrintGrid", 0, WordLength::kWord),
        wordRow(0x0082, "GridSet", 1, WordLength::kWord),
        {Guts::kId, readOne<&S::guts_>, writeOne<&S::guts_>},
        {DefaultRowHeight::kId, readOne<&S::defaultRowHeight_>, writePresent<&S::defaultRowHeight_>},
        wordRow(WsBool::kId, "WsBool", 0x04C1, WordLength::kWord),
        {HorizontalPageBreaks::kId, readOne<&S::horizontalBreaks_>, writeNeeded<&S::horizontalBreaks_>},
        {VerticalPageBreaks::kId, readOne<&S::verticalBreaks_>, writeNeeded<&S::verticalBreaks_>},
        // The page-setup block.
        {Header::kId, readPageSetup, writeOne<&S::pageSetup_>},
        {Footer::kId, readPageSetup, kWithAbove},
        {HCenter::kId, readPageSetup, kWithAbove},
        {VCenter::kId, readPageSetup, kWithAbove},
        {Setup::kId, readPageSetup, kWithAbove},
        // The protection block.
        {Protect::kId, readProtection, writeOne<&S::protection_>},
        {ScenProtect::kId, readProtection, kWithAbove},
        {ObjProtect::kId, readProtection, kWithAbove},
        {Password::kId, readProtection, kWithAbove},
        {DefColWidth::kId, readOne<&S::defColWidth_>, writeDefColWidth},
        {ColInfo::kId, readColumns, writeColumns},
        {Dimensions::kId, readOne<&S::dimensions_>, writeOne<&S::dimensions_>},
        // The cell table: rows and cells, written as rows, then cells in the
        // grid's order; DBCELL records are read and not written.
        {Row::kId, readEach<&S::rows_>, writeCells},
        {Blank::kId, readPlainCell<Blank, &S::blankCells_, CellKind::Blank>, kWithAbove},
        {Number::kId, readPlainCell<Number, &S::numberCells_, CellKind::Number>, kWithAbove},
        {Label::kId, readLabel, kWithAbove},
        {Label::kRichId, readLabel, kWithAbove},
        {BoolErr::kId, readPlainCell<BoolErr, &S::boolErrCells_, CellKind::BoolErr>, kWithAbove},
        {RK::kId, readPlainCell<RK, &S::rkCells_, CellKind::RK>, kWithAbove},
        {LabelSst::kId, readPlainCell<LabelSst, &S::labelSstCells_, CellKind::LabelSst>, kWithAbove},
        {Formula::kId, readFormula, kWithAbove},
        {Formula::kOldId, readFormula, kWithAbove},
        {MulRk::kId, readMulRk, kWithAbove},
        {MulBlank::kId, readMulBlank, kWithAbove},
        {DBCell::kId, readEach<&S::dbCells_>, kWithAbove},
        {MsoDrawing::kId, readDrawing, writeOne<&S::drawing_>},
        {Note::kId, readNote, writeEach<&S::notes_>},
        {Window2::kId, readOne<&S::window2_>, writeOne<&S::window2_>},
        {Scl::kId, readOne<&S::scl_>, writeNeeded<&S::scl_>},
        {Pane::kId, readOne<&S::pane_>, writePresent<&S::pane_>},
        {Selection::kId, readEach<&S::selections_>, writeEach<&S::selections_>},
        {MergeCells::kId, readEach<&S::mergeCells_>, writeMergeCells},
        {PhoneticInfo::kId, readOne<&S::phonetic_>, writeOne<&S::phonetic_>},
    };
};

namespace {

constexpr std::size_t kEntryCount = std::size(SheetRecordTable::kEntries);

// The table by record id, built once when the library is compiled: for
// each id its row (from 1; 0 for a record the sheet keeps), and for each
// row its place in the writer's order (from 0, one for each row that has a
// writer). For each word row its slot of SheetWords, and for each slot its
// row's rule.
struct SheetRecordIndex {
    std::uint8_t rowOf[0x10000] = {};
    std::uint8_t placeOf[kEntryCount] = {};
    std::uint8_t slotOf[kEntryCount] = {};
    WordRule words[kEntryCount] = {};
    std::size_t wordCount = 0;
};

constexpr SheetRecordIndex makeSheetRecordIndex()
{
    // A row past 254, a place at the mark of the end, an id named twice or a
    // first row without a writer stops the build here.
    static_assert(kEntryCount < 0xFF, "a row of the table must fit its byte");
    SheetRecordIndex index;
    std::size_t place = 0;
    for (std::size_t row = 0; row < kEntryCount; ++row) {
        const SheetRecordTable::Entry& entry = SheetRecordTable::kEntries[row];
        if (entry.opensPlace) ++place;
        if (place == 0) throw "the first row of the table opens the first place";
        if (place >= KeptRecord::kAtEnd) throw "too many places";
        if (entry.id == Eof::kId || entry.id == Bof::kId) throw "BOF and EOF frame the substream";
        if (index.rowOf[entry.id] != 0) throw "a record id named twice";
        index.rowOf[entry.id] = static_cast<std::uint8_t>(row + 1);
        index.placeOf[row] = static_cast<std::uint8_t>(place - 1);
        if (!entry.holdsWord()) continue;
        index.slotOf[row] = static_cast<std::uint8_t>(index.wordCount);
        index.words[index.wordCount++] = entry.word;
    }
    return index;
}

constexpr SheetRecordIndex kSheetRecordIndex = makeSheetRecordIndex();
static_assert(kSheetRecordIndex.wordCount <= std::tuple_size<decltype(SheetWords::value)>::value,
              "SheetWords holds a slot for each word row of the table");

}  // namespace

WordRules sheetWordRules() noexcept { return {kSheetRecordIndex.words, kSheetRecordIndex.wordCount}; }

SheetWords::SheetWords() noexcept : value{}
{
    for (std::size_t slot = 0; slot < kSheetRecordIndex.wordCount; ++slot)
        value[slot] = kSheetRecordIndex.words[slot].initial;
}

std::size_t SheetImplT::wordSlot(std::uint16_t id) noexcept
{
    const std::uint8_t row = kSheetRecordIndex.rowOf[id];
    assert(row != 0 && SheetRecordTable::kEntries[row - 1].holdsWord());
    return kSheetRecordIndex.slotOf[row - 1];
}

namespace {

// Whether the record is one of a custom view's own settings, which its
// block holds wherever it stands there: the view's selection, page breaks
// and page setup (the CONTINUE records of its printer settings among them),
// print size, header and footer, and filter.
bool viewOwns(std::uint16_t id) noexcept
{
    switch (id) {
    case Selection::kId:
    case HorizontalPageBreaks::kId:
    case VerticalPageBreaks::kId:
    case kContinueId:
    case kPrintSizeId:
    case kHeaderFooterId:
    case kAutoFilterInfoId:
    case kAutoFilterId:
    case kAutoFilter12Id:
    case kContinueFrt12Id: return true;
    default: return PageSetup::isBlockRecord(id);
    }
}

// Whether a custom view's block holds the record: its USERSVIEWEND and the
// view's own settings, and in a block that its USERSVIEWEND closes, every
// other record the sheet does not read for itself, as it stands there. A
// block left open holds no record of another kind: the sheet's own records
// after it (its conditional formats, links, ...) stay the sheet's.
bool viewHolds(std::uint16_t id, bool closes) noexcept
{
    if (id == kViewEndId || viewOwns(id)) return true;
    return closes && kSheetRecordIndex.rowOf[id] == 0;
}

// Whether a USERSVIEWEND stands among the records from `at` before another
// view begins, a substream's BOF or EOF, or a record that runs past the end
// of the stream: whether the view whose block runs from there is closed.
bool viewCloses(ByteSpan stream, std::size_t at) noexcept
{
    while (stream.size() - at >= 4) {
        const std::uint16_t id = getU16(stream.data() + at);
        const std::size_t length = getU16(stream.data() + at + 2);
        if (id == kViewEndId) return true;
        if (id == kViewBeginId || id == Bof::kId || id == Eof::kId || length > stream.size() - at - 4) return false;
        at += 4 + length;
    }
    return false;
}

// The place of the writer's order a view's block goes back before at the
// latest: the format puts the views after the window's records and before
// the merged ranges.
constexpr std::uint8_t kViewPlace = kSheetRecordIndex.placeOf[kSheetRecordIndex.rowOf[MergeCells::kId] - 1];

}  // namespace

// ---- reading ------------------------------------------------------------------

void SheetImplT::reserveCells(const CellCensus& census)
{
    rkCells_.reserve(rkCells_.size() + census.rk);
    numberCells_.reserve(numberCells_.size() + census.number);
    labelSstCells_.reserve(labelSstCells_.size() + census.labelSst);
    blankCells_.reserve(blankCells_.size() + census.blank);
    boolErrCells_.reserve(boolErrCells_.size() + census.boolErr);
    labelCells_.reserve(labelCells_.size() + census.label);
    formulaCells_.reserve(formulaCells_.size() + census.formula);
    rows_.reserve(rows_.size() + census.rows);
    dbCells_.reserve(dbCells_.size() + census.rowBlocks);
    cells_.reserveRows(census.rowBound);
}

template <class Rec>
void SheetImplT::readCellRecord(RecordCursor& rec, BulkVector<Rec>& list, CellKind kind)
{
    // Read in place at the end of the list.
    list.emplace_back();
    try {
        list.back().read(rec);
    } catch (...) {
        list.pop_back();
        throw;
    }
    placeLastCell(cells_, list, kind);
}

template <class Rec>
bool SheetImplT::takePlainCell(const std::uint8_t* data, BulkVector<Rec>& list, CellKind kind)
{
    Rec cell;
    cell.readData(data);
    if (cell.col >= kMaxCellCols) return false;  // left to the record loop, which refuses it
    // The slot word and the grid's room first: what throws leaves the list
    // as it was.
    const std::uint32_t word = makeSlot(kind, list.size());
    std::uint32_t& slot = cells_.slot(cell.row, cell.col);
    list.push_back(cell);
    slot = word;
    return true;
}

void SheetImplT::readPlainCells(BiffInput& in)
{
    // Straight from the stream's bytes, as long as the records are plain
    // cells of the length their reader takes; the first other record is
    // left to the record loop, which reads or refuses it as usual. (Only
    // the commonest cells take this way; every cell record, these too, has
    // its row in the table above.)
    const std::uint8_t* const data = in.bytes().data();
    const std::size_t size = in.bytes().size();
    std::size_t pos = in.position();
    while (size - pos >= 4) {
        const std::uint8_t* p = data + pos;
        const std::uint16_t id = getU16(p);
        const std::size_t length = getU16(p + 2);
        if (length > size - pos - 4) break;
        bool taken = false;
        switch (id) {
        case RK::kId: taken = length == RK::kLength && takePlainCell(p + 4, rkCells_, CellKind::RK); break;
        case LabelSst::kId:
            taken = length == LabelSst::kLength && takePlainCell(p + 4, labelSstCells_, CellKind::LabelSst);
            break;
        case Number::kId: taken = length == Number::kLength && takePlainCell(p + 4, numberCells_, CellKind::Number); break;
        case Blank::kId: taken = length == Blank::kLength && takePlainCell(p + 4, blankCells_, CellKind::Blank); break;
        case BoolErr::kId:
            taken = length == BoolErr::kLength && takePlainCell(p + 4, boolErrCells_, CellKind::BoolErr);
            break;
        default: break;
        }
        if (!taken) break;
        pos += 4 + length;
    }
    in.seek(pos);
}

void SheetImplT::checkCellIndexes()
{
    // A cell whose XF index names no XF record shows the default cell
    // format, as the applications show it: left as it came, it would take
    // the first format the book adds at that index. (A book of fewer XF
    // records than the default one's index falls back on the first.)
    const std::size_t formats = book_ ? book_->formats().size() : 0;
    if (formats > 0) {
        const std::uint16_t fallback = formats > kDefaultXf ? kDefaultXf : 0;
        auto mend = [&](std::uint16_t& xf) {
            if (xf >= formats) xf = fallback;
        };
        for (auto& c : rkCells_) mend(c.xf);
        for (auto& c : numberCells_) mend(c.xf);
        for (auto& c : labelSstCells_) mend(c.xf);
        for (auto& c : blankCells_) mend(c.xf);
        for (auto& c : boolErrCells_) mend(c.xf);
        for (auto& c : formulaCells_) mend(c.formula.xf);
        for (auto& c : labelCells_) mend(c.xf);
    }

    // An index past the table reads nothing, and once the table grows on a
    // save the cell would show a text it never held. Every string cell of
    // the substream is in the list, whichever way it was read.
    const std::size_t strings = book_ ? book_->sst().size() : 0;
    for (const LabelSst& cell : labelSstCells_) {
        if (cell.sstIndex < strings) continue;
        throw xlerror("shared string index " + std::to_string(cell.sstIndex) + " is past the table of " +
                      std::to_string(strings) + " strings (record LabelSst at " + cellPlace(cell.row, cell.col) +
                      " of sheet \"" + utf16ToUtf8(name_) + "\")");
    }
}

template <class List, class Rec>
void SheetImplT::addCell(List& list, Rec rec, CellKind kind)
{
    list.push_back(std::move(rec));
    placeLastCell(cells_, list, kind);
}

void SheetImplT::read(BiffInput& in)
{
    const bool biff5 = book_ && book_->biffVersion() <= 0x0500;
    dimensions_.biff5 = biff5;
    window2_.biff5 = biff5;
    index_.biff5 = biff5;
    horizontalBreaks_.biff5 = biff5;
    verticalBreaks_.biff5 = biff5;
    // Only the DEFCOLWIDTH and DEFAULTROWHEIGHT records of the file are
    // written back.
    defColWidth_.present = false;
    defaultRowHeight_.present = false;
    reserveCells(countCellRecords(in.bytes(), in.position()));
    SheetReading reading{in, biff5, 0, {}, {}};
    // A book whose drawing group did not read holds no drawing.
    reading.drawing.dropped = book_ && book_->drawingGroupDropped();
    // The sheet's name, for the refusal of a record.
    const u16view sheetName = name_;

    bool bofSeen = false, eofSeen = false;
    // The places of the modelled records in the order read (a run of one
    // place that no kept record splits once), and for each kept record how
    // many of them came before it.
    std::vector<std::uint8_t> placesRead;
    std::vector<std::size_t> keptAt;
    const std::size_t firstKept = rawRecords_.size();
    // Records read after the substream's BOF.
    std::size_t recordsAfterBof = 0;
    // Whether the record before was a drawing's record kept apart from its
    // run (or passed over with a drawing dropped): a CONTINUE after it
    // carries it on.
    bool afterDrawingRecord = false;
    // The records read that held bytes past their fields, for the load's
    // warning.
    auto noteDropped = [&] {
        if (book_) book_->noteBytesDropped(in, name_);
    };
    while (!in.eof()) {
        noteDropped();
        // A record of id 0 (the old DIMENSIONS some writers still put in a
        // worksheet) is kept like any record the sheet does not model.
        const std::size_t at = in.position();
        RecordCursor rec = nextRecord(in, &sheetName);
        const std::uint16_t id = rec.id();
        if (id == Eof::kId) {
            eofSeen = true;
            break;
        }
        if (bofSeen) ++recordsAfterBof;
        reading.at = at;
        const bool continuesDrawingRecord = id == kContinueId && afterDrawingRecord;
        afterDrawingRecord = false;
        // A record that refuses the book is named with its cell or offset.
        try {
            if (reading.view.in) {
                // Inside a custom view's block: the view's own records stay
                // in it. A record the sheet reads for itself is the sheet's,
                // read below, and the block goes on past it to its
                // USERSVIEWEND; a block left open ends before it.
                if (viewHolds(id, reading.view.closes)) {
                    rawRecords_.push_back(keptOf(rec));
                    keptAt.push_back(placesRead.size());
                    if (id == kViewEndId) closeView(reading, keptAt, placesRead);
                    continue;
                }
                if (!reading.view.closes) closeView(reading, keptAt, placesRead);
            }
            if (id == Bof::kId) {
                rec.setName("Bof");
                if (bofSeen && biff5 && bof_.type == Bof::kWorksheet) {
                    // A BIFF5 worksheet holds the substreams of its pivot
                    // tables (and charts) among its records: each is carried
                    // whole, its BOF to its EOF, with the records the sheet
                    // keeps.
                    keepSubstream(in, rec, keptAt, placesRead.size());
                    continue;
                }
                if (bofSeen) {
                    // Gnumeric opens a chart sheet with a second chart BOF
                    // right after the first and closes both with one EOF.
                    // That BOF is kept with the chart's records and written
                    // back in its place; a BOF anywhere else in a sheet's own
                    // records is refused.
                    if (bof_.type != Bof::kChart || recordsAfterBof != 1)
                        throw xlerror("read error: unexpected BOF record");
                    KeptRecord inner = keptOf(rec);
                    if (inner.data.size() < 4 || getU16(inner.data.data() + 2) != Bof::kChart)
                        throw xlerror("read error: unexpected BOF record");
                    rawRecords_.push_back(std::move(inner));
                    continue;
                }
                bof_.read(rec);
                rec.dropRest();
                bofSeen = true;
                continue;
            }
            if (bof_.type != Bof::kWorksheet) {
                // The drawing of a chart sheet (or another sheet the engine
                // carries) goes with a drawing group that did not read.
                if (reading.drawing.dropped &&
                    (id == MsoDrawing::kId || isDrawingObjectRecord(id) || continuesDrawingRecord)) {
                    afterDrawingRecord = true;
                    continue;
                }
                rawRecords_.push_back(keptOf(rec));
                continue;
            }
            if (id == kViewBeginId) {
                openView(reading, rec, keptAt, placesRead);
                continue;
            }
            const std::uint8_t row = kSheetRecordIndex.rowOf[id];
            if (row == 0) {
                rawRecords_.push_back(keptOf(rec));
                keptAt.push_back(placesRead.size());
                if (reading.drawing.at != 0 && (isDrawingObjectRecord(id) || continuesDrawingRecord)) {
                    reading.drawing.strays.push_back(rawRecords_.size() - 1);
                    const ObjBase* last = nullptr;
                    for (const DrawingBlock& b : drawing_.blocks())
                        if (!b.objects.empty()) last = b.objects.back().get();
                    reading.drawing.strayAfter.push_back(last);
                    afterDrawingRecord = true;
                }
                continue;
            }
            const SheetRecordTable::Entry& entry = SheetRecordTable::kEntries[row - 1];
            if (entry.holdsWord())
                readWord(entry.word, words_.value[kSheetRecordIndex.slotOf[row - 1]], rec);
            else
                entry.read(*this, reading, rec);
            // Every record is read as far as its fields go: bytes past them
            // are passed over, and the load warns of them.
            rec.dropRest();
            // One that stood inside a view's block is written in its own
            // place, and says nothing of where the records around it go.
            if (reading.view.in) continue;
            const std::uint8_t place = kSheetRecordIndex.placeOf[row - 1];
            const bool afterKept = !keptAt.empty() && keptAt.back() == placesRead.size();
            if (placesRead.empty() || placesRead.back() != place || afterKept) placesRead.push_back(place);
        } catch (const BookRefusal&) {
            throw;
        } catch (const RecordAtFault& failure) {
            // A record of a block that the block's first record took.
            refuseRecordAt(failure, failure.name(), in.bytes(), failure.offset(), &sheetName);
        } catch (const xlerror& failure) {
            refuseRecordAt(failure, rec.name(), in.bytes(), at, &sheetName);
        }
    }
    noteDropped();
    // A view's block still open at the substream's end ends there.
    if (reading.view.in) closeView(reading, keptAt, placesRead);
    // A stream cut inside the sheet would otherwise load as a shorter sheet.
    if (!eofSeen)
        throw xlerror("read error: the workbook stream ends inside sheet \"" + utf16ToUtf8(name_) +
                      "\" (no EOF record)");
    // A drawing whose records claim more than the substream held does not
    // read either.
    if (!reading.drawing.dropped) {
        try {
            drawing_.finishRead();
        } catch (const xlerror& failure) {
            reading.drawing.dropped = true;
            reading.drawing.why = failure.what();
        }
    }
    if (reading.drawing.dropped && reading.drawing.at != 0) {
        dropDrawing(reading, keptAt, firstKept);
    } else {
        // A drawing read to what its records hold, named by its first
        // record.
        if (book_ && drawing_.lengthsRead().count > 0)
            book_->noteDrawingLengths(recordPlace("MsoDrawing", in.bytes(), reading.drawing.at, &sheetName),
                                      drawing_.lengthsRead().first);
        // Records read for the fields they hold, which the copy writes
        // whole, named by the drawing's first record.
        if (book_ && drawing_.repairsRead().count > 0)
            book_->noteDrawingRepairs(recordPlace("MsoDrawing", in.bytes(), reading.drawing.at, &sheetName),
                                      drawing_.repairsRead().firstText());
        // Anchors cut short take a box the peers show, from their objects.
        if (drawing_.repairsRead().count > 0 && bof_.type == Bof::kWorksheet) completeCutAnchors();
        if (!reading.drawing.strays.empty()) restoreStrays(reading, keptAt, firstKept);
        // Shapes that did not read went with their objects, but for their
        // comments, named by the record in which the first begins.
        const std::vector<DroppedShape>& shapes = drawing_.shapesDropped();
        if (!shapes.empty()) {
            if (book_)
                book_->noteShapesDropped(recordPlace("MsoDrawing", in.bytes(), shapes.front().at, &sheetName),
                                         shapes.front().why, shapes.size());
            std::vector<const ObjBase*> objects;
            for (const auto& o : drawing_.objectsDropped()) objects.push_back(o.get());
            keepComments(objects, false);
            drawing_.objectsDropped().clear();
        }
    }
    // A kept record goes back before the earliest place that the modelled
    // records after it take. In a substream in the writer's order that is
    // the next one's place; in another order it still keeps the kept
    // records in their order.
    std::vector<std::uint8_t> earliestFrom(placesRead.size() + 1, KeptRecord::kAtEnd);
    for (std::size_t i = placesRead.size(); i-- > 0;) earliestFrom[i] = std::min(placesRead[i], earliestFrom[i + 1]);
    for (std::size_t k = 0; k < keptAt.size(); ++k) rawRecords_[firstKept + k].before = earliestFrom[keptAt[k]];
    checkCellIndexes();
    usedRangeDirty_ = true;
}

void SheetImplT::dropDrawing(SheetReading& reading, std::vector<std::size_t>& keptAt, std::size_t firstKept)
{
    DrawingReading& drawing = reading.drawing;
    if (book_ && !drawing.why.empty()) {
        // The drawing id and shape count that the drawing's first record
        // states: its container's header, then the FDG record, whose
        // instance is the drawing id and whose data begins with the count.
        unsigned drawingId = 0;
        std::uint32_t shapes = 0;
        const ByteSpan stream = reading.in.bytes();
        const std::uint8_t* p = stream.data() + drawing.at;
        if (getU16(p + 2) >= 24) {
            const std::uint8_t* data = p + 4;
            if (getU16(data + 2) == 0xF002 && getU16(data + 10) == 0xF008 && getU32(data + 12) == 8) {
                drawingId = getU16(data + 8) >> 4;
                shapes = getU32(data + 16);
            }
        }
        const u16view sheetName = name_;
        book_->noteDrawingDropped(recordPlace("MsoDrawing", stream, drawing.at, &sheetName), drawing.why, drawingId,
                                  shapes);
    }
    // The NOTE records of a BIFF8 sheet are the comments whose shapes and
    // texts the drawing held (a BIFF5 sheet's stand alone). A comment whose
    // OBJ (of the NOTE's object id) and TXO (the record after it) read, in
    // the runs of the drawing read before it stopped or after, is kept, as
    // xlrd and Gnumeric read it from those records: it is given a box of its
    // own once the book's sheets are read (restoreKeptComments). The NOTE
    // records of the others go.
    if (!reading.biff5) {
        std::vector<const ObjBase*> objects = drawing_.objects();
        for (const auto& o : drawing_.objectsDropped()) objects.push_back(o.get());
        for (const auto& o : drawing.objects) objects.push_back(o.get());
        keepComments(objects, true);
    }
    drawing_ = MsoDrawing();
    drawing.objects.clear();
    dropStrays(reading, keptAt, firstKept);
}

void SheetImplT::restoreStrays(SheetReading& reading, std::vector<std::size_t>& keptAt, std::size_t firstKept)
{
    DrawingReading& drawing = reading.drawing;
    std::vector<std::size_t> restored;
    std::vector<const ObjBase*> after;
    for (std::size_t k = 0; k < drawing.strays.size();) {
        // A run of strays that followed the same object, read as objects.
        std::size_t end = k;
        ByteWriter bytes;
        while (end < drawing.strays.size() && drawing.strayAfter[end] == drawing.strayAfter[k]) {
            const KeptRecord& r = rawRecords_[drawing.strays[end]];
            if (r.id == MsoDrawing::kSelectionId) break;
            bytes.u16(r.id);
            bytes.u16(static_cast<std::uint16_t>(r.data.size()));
            bytes.bytes(r.data);
            ++end;
        }
        std::vector<std::unique_ptr<ObjBase>> objects;
        DrawingBlock* block = nullptr;
        for (DrawingBlock& b : drawing_.blocks())
            for (const auto& o : b.objects)
                if (o.get() == drawing.strayAfter[k]) block = &b;
        try {
            BiffInput in(std::move(bytes.buffer()));
            while (!in.eof()) {
                const std::uint16_t id = in.peekRecordId();
                std::unique_ptr<ObjBase> obj;
                if (id == Obj::kId)
                    obj = std::make_unique<Obj>();
                else if (id == TextObject::kId)
                    obj = std::make_unique<TextObject>();
                else
                    obj = std::make_unique<ContinueRec>();
                RecordCursor rec = in.next();
                obj->read(rec, in);
                objects.push_back(std::move(obj));
            }
        } catch (const xlerror&) {
            block = nullptr;
        }
        if (block) {
            auto at = std::find_if(block->objects.begin(), block->objects.end(),
                                   [&](const auto& o) { return o.get() == drawing.strayAfter[k]; });
            block->objects.insert(at + 1, std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
            for (std::size_t i = k; i < end; ++i) restored.push_back(drawing.strays[i]);
        }
        k = std::max(end, k + 1);
    }
    drawing.strays = std::move(restored);
    dropStrays(reading, keptAt, firstKept);
}

void SheetImplT::dropStrays(SheetReading& reading, std::vector<std::size_t>& keptAt, std::size_t firstKept)
{
    const DrawingReading& drawing = reading.drawing;
    // The drawing's records kept apart from its run, in one pass.
    std::size_t to = firstKept, nextStray = 0;
    for (std::size_t from = firstKept; from < rawRecords_.size(); ++from) {
        if (nextStray < drawing.strays.size() && drawing.strays[nextStray] == from) {
            ++nextStray;
            continue;
        }
        if (to != from) {
            rawRecords_[to] = std::move(rawRecords_[from]);
            keptAt[to - firstKept] = keptAt[from - firstKept];
        }
        ++to;
    }
    rawRecords_.erase(rawRecords_.begin() + static_cast<std::ptrdiff_t>(to), rawRecords_.end());
    keptAt.resize(to - firstKept);
}

void SheetImplT::keepComments(const std::vector<const ObjBase*>& objects, bool everyNote)
{
    std::map<std::uint16_t, std::size_t> commentObjects;
    std::set<std::uint16_t> named;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto* obj = dynamic_cast<const Obj*>(objects[i]);
        if (!obj) continue;
        named.insert(obj->id);
        if (obj->ot == Obj::kComment && i + 1 < objects.size() && dynamic_cast<const TextObject*>(objects[i + 1]))
            commentObjects.emplace(obj->id, i);
    }
    std::vector<KeptComment> kept;
    std::vector<Note> notes;
    for (Note& note : notes_) {
        auto it = commentObjects.find(note.objId);
        if (it == commentObjects.end()) {
            if (!everyNote && named.count(note.objId) == 0) notes.push_back(std::move(note));
            continue;
        }
        KeptComment comment{note.row, note.col, *static_cast<const Obj*>(objects[it->second]),
                            *static_cast<const TextObject*>(objects[it->second + 1])};
        // Each object keeps one comment.
        commentObjects.erase(it);
        kept.push_back(std::move(comment));
        notes.push_back(std::move(note));
    }
    notes_.swap(notes);
    for (KeptComment& comment : kept) keptComments_.push_back(std::move(comment));
    noteIndexBuilt_ = false;
}

void SheetImplT::keepSubstream(BiffInput& in, RecordCursor& bof, std::vector<std::size_t>& keptAt, std::size_t place)
{
    // The records up to the EOF that closes this BOF, inner substreams and
    // their EOFs among them.
    std::size_t depth = 1;
    rawRecords_.push_back(keptOf(bof));
    keptAt.push_back(place);
    while (depth > 0) {
        if (in.eof()) throw xlerror("read error: the workbook stream ends inside the substream this BOF opens");
        RecordCursor rec = in.next();
        if (rec.id() == Bof::kId) ++depth;
        if (rec.id() == Eof::kId) --depth;
        rawRecords_.push_back(keptOf(rec));
        keptAt.push_back(place);
    }
}

void SheetImplT::openView(SheetReading& reading, RecordCursor& begin, std::vector<std::size_t>& keptAt,
                          const std::vector<std::uint8_t>& placesRead)
{
    // A view's records are its own, never the sheet's: its selection, page
    // breaks and page setup stay in its block, which the sheet keeps whole
    // and writes back as read. Every record of the block is kept at the
    // place the reader has reached at its USERSVIEWBEGIN: no record read
    // inside it counts as a place (see read), so the block stays one.
    reading.view.in = true;
    reading.view.closes = viewCloses(reading.in.bytes(), reading.in.position());
    rawRecords_.push_back(keptOf(begin));
    keptAt.push_back(placesRead.size());
}

void SheetImplT::closeView(SheetReading& reading, std::vector<std::size_t>& keptAt,
                           std::vector<std::uint8_t>& placesRead)
{
    // A block left open is closed, with the USERSVIEWEND Excel writes: an
    // open block makes a reader take everything after it for the view's.
    if (!reading.view.closes) {
        KeptRecord end;
        end.id = kViewEndId;
        end.data = {0x01, 0x00};
        rawRecords_.push_back(std::move(end));
        keptAt.push_back(placesRead.size());
    }
    reading.view.in = false;
    // The block stands before the merged ranges, as the format puts it, or
    // before the earlier place of a record that followed it.
    placesRead.push_back(kViewPlace);
}

// ---- writing ------------------------------------------------------------------

std::size_t SheetImplT::streamSizeHint() const noexcept
{
    // A few kilobytes of settings; every record with its four-byte header.
    std::size_t bytes = 4096 + rows_.size() * 20 + colInfos_.size() * 16 + mergeCells_.size() * 16;
    bytes += rkCells_.size() * (4 + RK::kLength) + numberCells_.size() * (4 + Number::kLength) +
             labelSstCells_.size() * (4 + LabelSst::kLength) + blankCells_.size() * (4 + Blank::kLength) +
             boolErrCells_.size() * (4 + BoolErr::kLength);
    // Texts and formulas at a plain size: longer ones make the stream grow
    // past the hint, which costs a step of the buffer and no more.
    bytes += labelCells_.size() * 32 + formulaCells_.size() * 48 + notes_.size() * 32;
    for (const RawRecord& r : rawRecords_) bytes += 4 + r.data.size();
    return bytes;
}

void SheetImplT::write(BiffOutput& out)
{
    bof_.write(out);
    if (bof_.type != Bof::kWorksheet) {
        for (const RawRecord& r : rawRecords_) writeRaw(out, r);
        out.writeRecordHeader(Eof::kId, 0);
        return;
    }
    recomputeUsedRange();

    // The places in the table's order, each kept record just before the
    // place it names; the kept records that name the end after the last.
    SheetWriting writing{out};
    std::size_t nextKept = 0;
    std::uint8_t place = 0;
    for (std::size_t row = 0; row < kEntryCount; ++row) {
        const SheetRecordTable::Entry& entry = SheetRecordTable::kEntries[row];
        if (!entry.opensPlace) continue;
        while (nextKept < rawRecords_.size() && rawRecords_[nextKept].before <= place)
            writeRaw(out, rawRecords_[nextKept++]);
        if (entry.holdsWord())
            writeWord(entry.word, words_.value[kSheetRecordIndex.slotOf[row]], out);
        else
            entry.write(*this, writing);
        ++place;
    }
    while (nextKept < rawRecords_.size()) writeRaw(out, rawRecords_[nextKept++]);
    out.writeRecordHeader(Eof::kId, 0);
}

}  // namespace celvo
