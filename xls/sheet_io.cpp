// Reading a worksheet substream into the sheet and writing it back.
//
// The reader models the records the sheet operations need and keeps every
// other record, in file order, with the place of the writer's order that
// the modelled records after it take; the writer puts the modelled records
// in a fixed order and each kept record just before that place, so that a
// substream in the usual order is written back in its order.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "book.h"
#include "celvo/cellref.h"
#include "cell_census.h"
#include "sheet.h"

namespace celvo {

namespace {

constexpr std::uint16_t kEofId = 0x000A;

// The place of the writer's order that a modelled record (or the block it
// opens) takes.
SheetPlace placeOf(std::uint16_t id) noexcept
{
    switch (id) {
    case Uncalced::kId: return SheetPlace::Uncalced;
    case Index::kId: return SheetPlace::Index;
    case CalcMode::kId: return SheetPlace::CalcMode;
    case CalcCount::kId: return SheetPlace::CalcCount;
    case CalcRefMode::kId: return SheetPlace::RefMode;
    case CalcIter::kId: return SheetPlace::Iteration;
    case CalcDelta::kId: return SheetPlace::Delta;
    case CalcSaveRecalc::kId: return SheetPlace::SaveRecalc;
    case PrintRowCol::kId: return SheetPlace::PrintHeaders;
    case PrintGrid::kId: return SheetPlace::PrintGridlines;
    case GridSet::kId: return SheetPlace::GridSet;
    case Guts::kId: return SheetPlace::Guts;
    case DefaultRowHeight::kId: return SheetPlace::DefaultRowHeight;
    case WsBool::kId: return SheetPlace::WsBool;
    case HorizontalPageBreaks::kId: return SheetPlace::HorizontalBreaks;
    case VerticalPageBreaks::kId: return SheetPlace::VerticalBreaks;
    case DefColWidth::kId: return SheetPlace::DefColWidth;
    case ColInfo::kId: return SheetPlace::Columns;
    case Dimensions::kId: return SheetPlace::Dimensions;
    case Row::kId: case Blank::kId: case Number::kId: case Label::kId: case BoolErr::kId: case RK::kId:
    case Formula::kId: case MulRk::kId: case MulBlank::kId: case DBCell::kId: case LabelSst::kId:
        return SheetPlace::Cells;
    case MsoDrawing::kId: return SheetPlace::Drawing;
    case Note::kId: return SheetPlace::Notes;
    case Window2::kId: return SheetPlace::Window2;
    case Scl::kId: return SheetPlace::Scl;
    case Pane::kId: return SheetPlace::Pane;
    case Selection::kId: return SheetPlace::Selection;
    case MergeCells::kId: return SheetPlace::MergeCells;
    case PhoneticInfo::kId: return SheetPlace::Phonetic;
    default: break;
    }
    if (PageSetup::isBlockRecord(id)) return SheetPlace::PageSetup;
    if (SheetProtection::isBlockRecord(id)) return SheetPlace::Protection;
    return SheetPlace::End;
}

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

// ---- reading ------------------------------------------------------------------

void SheetImplT::reserveCells(const CellCensus& census)
{
    rkCells_.reserve(rkCells_.size() + census.rk);
    numberCells_.reserve(numberCells_.size() + census.number);
    labelSstCells_.reserve(labelSstCells_.size() + census.labelSst);
    blankCells_.reserve(blankCells_.size() + census.blank);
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
    // left to the record loop, which reads or refuses it as usual.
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
        char ref[kCellRefA1Max];
        const std::size_t n = formatCellRefA1(ref, cell.row, cell.col);
        throw xlerror("shared string index " + std::to_string(cell.sstIndex) + " is past the table of " +
                      std::to_string(strings) + " strings (cell " + std::string(ref, n) + " of sheet \"" +
                      utf16ToUtf8(name_) + "\" in the workbook stream)");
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
    // Only the DEFCOLWIDTH and DEFAULTROWHEIGHT records of the file are
    // written back.
    defColWidth_.present = false;
    defaultRowHeight_.present = false;
    reserveCells(countCellRecords(in.bytes(), in.position()));

    bool bofSeen = false, eofSeen = false;
    // The places of the modelled records in the order read (a run of one
    // place that no kept record splits once), and for each kept record how
    // many of them came before it.
    std::vector<SheetPlace> placesRead;
    std::vector<std::size_t> keptAt;
    const std::size_t firstKept = rawRecords_.size();
    while (!in.eof()) {
        // A record of id 0 (the old DIMENSIONS some writers still put in a
        // worksheet) is kept like any record the sheet does not model.
        RecordCursor rec = in.next();
        const std::uint16_t id = rec.id();
        if (id == kEofId) {
            eofSeen = true;
            break;
        }
        if (id == Bof::kId) {
            if (bofSeen) throw xlerror("read error: unexpected BOF record");
            bof_.read(rec);
            bofSeen = true;
            continue;
        }
        if (bof_.type != Bof::kWorksheet) {
            rawRecords_.push_back(keptOf(rec));
            continue;
        }
        bool kept = false;
        switch (id) {
        case Uncalced::kId:
            uncalced_.read(rec);
            uncalced_.present = true;
            break;
        case Dimensions::kId: dimensions_.read(rec); break;
        case Blank::kId:
            readCellRecord<Blank>(rec, blankCells_, CellKind::Blank);
            readPlainCells(in);
            break;
        case Number::kId:
            readCellRecord<Number>(rec, numberCells_, CellKind::Number);
            readPlainCells(in);
            break;
        case Label::kId: {
            Label cell(book_->pool());
            cell.biff5 = biff5;
            cell.read(rec);
            addCell(labelCells_, std::move(cell), CellKind::Label);
            break;
        }
        case BoolErr::kId:
            readCellRecord<BoolErr>(rec, boolErrCells_, CellKind::BoolErr);
            readPlainCells(in);
            break;
        case Row::kId: rows_.emplace_back().read(rec); break;
        case Index::kId: index_.read(rec); break;
        case DefaultRowHeight::kId: defaultRowHeight_.read(rec); break;
        case Window2::kId: window2_.read(rec); break;
        case RK::kId:
            readCellRecord<RK>(rec, rkCells_, CellKind::RK);
            readPlainCells(in);
            break;
        case Formula::kId: {
            FormulaBlock block;
            block.biff5 = biff5;
            block.read(in, rec);
            // A 16-bit row is always on the sheet; the column needs the check.
            const std::uint16_t row = block.row(), col = block.col();
            if (col >= kMaxCellCols) throw xlerror("col must be in range 0-255");
            formulaCells_.push_back(std::move(block));
            cells_.slot(row, col) = makeSlot(CellKind::Formula, formulaCells_.size() - 1);
            break;
        }
        case CalcCount::kId: calcCount_.read(rec); break;
        case CalcMode::kId: calcMode_.read(rec); break;
        case CalcRefMode::kId: refMode_.read(rec); break;
        case CalcDelta::kId: delta_.read(rec); break;
        case CalcIter::kId: iteration_.read(rec); break;
        case VerticalPageBreaks::kId: verticalBreaks_.read(rec); break;
        case HorizontalPageBreaks::kId: horizontalBreaks_.read(rec); break;
        case Note::kId: {
            Note note(book_->pool());
            note.biff5 = biff5;
            note.read(rec);
            notes_.push_back(std::move(note));
            break;
        }
        case Selection::kId: selections_.emplace_back().read(rec); break;
        case PrintRowCol::kId: printHeaders_.read(rec); break;
        case PrintGrid::kId: printGridlines_.read(rec); break;
        case Pane::kId: pane_.read(rec); break;
        case DefColWidth::kId: defColWidth_.read(rec); break;
        case CalcSaveRecalc::kId: saveRecalc_.read(rec); break;
        case ColInfo::kId: {
            ColInfo info;
            info.read(rec);
            for (ColInfo& one : info.expand()) colInfos_.push_back(one);
            break;
        }
        case Guts::kId: guts_.read(rec); break;
        case WsBool::kId: wsBool_.read(rec); break;
        case GridSet::kId: gridSet_.read(rec); break;
        case Scl::kId: scl_.read(rec); break;
        case MulRk::kId: {
            MulRk run;
            run.read(rec);
            for (const RK& cell : run.cells()) addCell(rkCells_, cell, CellKind::RK);
            break;
        }
        case MulBlank::kId: {
            MulBlank run;
            run.read(rec);
            for (const Blank& cell : run.cells()) addCell(blankCells_, cell, CellKind::Blank);
            break;
        }
        case DBCell::kId: dbCells_.emplace_back().read(rec); break;
        case MergeCells::kId: mergeCells_.emplace_back().read(rec); break;
        case MsoDrawing::kId: drawing_.read(rec, in); break;
        case PhoneticInfo::kId: phonetic_.read(rec); break;
        case LabelSst::kId:
            readCellRecord<LabelSst>(rec, labelSstCells_, CellKind::LabelSst);
            readPlainCells(in);
            break;
        default:
            if (PageSetup::isBlockRecord(id) && id != Margin::kLeftId && id != Margin::kRightId &&
                id != Margin::kTopId && id != Margin::kBottomId && id != Pls::kId)
                pageSetup_.read(in, rec);
            else if (SheetProtection::isBlockRecord(id))
                protection_.read(in, rec);
            else
                kept = true;
            break;
        }
        if (kept) {
            rawRecords_.push_back(keptOf(rec));
            keptAt.push_back(placesRead.size());
        } else {
            const SheetPlace place = placeOf(id);
            const bool afterKept = !keptAt.empty() && keptAt.back() == placesRead.size();
            if (placesRead.empty() || placesRead.back() != place || afterKept) placesRead.push_back(place);
        }
    }
    // A kept record goes back before the earliest place that the modelled
    // records after it take. In a substream in the writer's order that is
    // the next one's place; in another order it still keeps the kept
    // records in their order.
    std::vector<SheetPlace> earliestFrom(placesRead.size() + 1, SheetPlace::End);
    for (std::size_t i = placesRead.size(); i-- > 0;) earliestFrom[i] = std::min(placesRead[i], earliestFrom[i + 1]);
    for (std::size_t k = 0; k < keptAt.size(); ++k) rawRecords_[firstKept + k].before = earliestFrom[keptAt[k]];
    // A stream cut inside the sheet would otherwise load as a shorter sheet.
    if (!eofSeen) throw xlerror("read error: the workbook stream ends inside a sheet (no EOF record)");
    checkCellIndexes();
    // A drawing whose records claim more than the substream held fails here.
    drawing_.finishRead();
    usedRangeDirty_ = true;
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
        out.writeRecordHeader(kEofId, 0);
        return;
    }
    recomputeUsedRange();

    // The kept records in their order, each just before the place it
    // names.
    std::size_t nextKept = 0;
    const auto keptBefore = [&](SheetPlace place) {
        while (nextKept < rawRecords_.size() && rawRecords_[nextKept].before <= place)
            writeRaw(out, rawRecords_[nextKept++]);
    };

    keptBefore(SheetPlace::Uncalced);
    if (uncalced_.present) uncalced_.write(out);
    keptBefore(SheetPlace::Index);
    // INDEX: the rows of the cell table; this writer makes no row blocks, so
    // the index names no DBCELL record. The DEFCOLWIDTH position is patched
    // in once it is known.
    Index index = index_;
    index.firstRow = dimensions_.firstRow;
    index.rowBound = dimensions_.rowBound;
    index.dbCellPos.clear();
    const std::size_t indexAt = out.writePosition();
    index.write(out);

    // Each setting at its place; DEFAULTROWHEIGHT only when the sheet has
    // one.
    struct Setting {
        const BiffRecord* record;
        SheetPlace place;
        bool written;
    };
    const Setting settings[] = {
        {&calcMode_, SheetPlace::CalcMode, true},
        {&calcCount_, SheetPlace::CalcCount, true},
        {&refMode_, SheetPlace::RefMode, true},
        {&iteration_, SheetPlace::Iteration, true},
        {&delta_, SheetPlace::Delta, true},
        {&saveRecalc_, SheetPlace::SaveRecalc, true},
        {&printHeaders_, SheetPlace::PrintHeaders, true},
        {&printGridlines_, SheetPlace::PrintGridlines, true},
        {&gridSet_, SheetPlace::GridSet, true},
        {&guts_, SheetPlace::Guts, true},
        {&defaultRowHeight_, SheetPlace::DefaultRowHeight, defaultRowHeight_.present},
        {&wsBool_, SheetPlace::WsBool, true},
    };
    for (const Setting& s : settings) {
        keptBefore(s.place);
        if (s.written) s.record->write(out);
    }
    keptBefore(SheetPlace::HorizontalBreaks);
    if (horizontalBreaks_.needsWriting()) horizontalBreaks_.write(out);
    keptBefore(SheetPlace::VerticalBreaks);
    if (verticalBreaks_.needsWriting()) verticalBreaks_.write(out);
    keptBefore(SheetPlace::PageSetup);
    pageSetup_.write(out);
    keptBefore(SheetPlace::Protection);
    protection_.write(out);

    // INDEX points at DEFCOLWIDTH, or where it would stand when the sheet
    // has none.
    keptBefore(SheetPlace::DefColWidth);
    const std::size_t defColWidthAt = out.writePosition();
    if (defColWidthAt > 0xFFFFFFFFu) throw xlerror("workbook is too large");
    out.patch32(indexAt + 4 + 12, static_cast<std::uint32_t>(defColWidthAt));
    if (defColWidth_.present) defColWidth_.write(out);
    keptBefore(SheetPlace::Columns);
    for (const ColInfo& c : collapseColumns(colInfos_)) c.write(out);

    keptBefore(SheetPlace::Dimensions);
    dimensions_.write(out);
    keptBefore(SheetPlace::Cells);
    std::vector<Row> rows = rows_;
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.row < b.row; });
    for (const Row& r : rows) r.write(out);

    cells_.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t slot) {
        const std::size_t i = slotPosition(slot);
        switch (slotKind(slot)) {
        case CellKind::RK: rkCells_.at(i).write(out); break;
        case CellKind::Number: numberCells_.at(i).write(out); break;
        case CellKind::LabelSst: labelSstCells_.at(i).write(out); break;
        case CellKind::Blank: blankCells_.at(i).write(out); break;
        case CellKind::BoolErr: boolErrCells_.at(i).write(out); break;
        case CellKind::Formula: formulaCells_.at(i).write(out); break;
        case CellKind::Label: labelCells_.at(i).write(out); break;
        case CellKind::None: break;
        }
    });

    keptBefore(SheetPlace::Drawing);
    drawing_.write(out);
    keptBefore(SheetPlace::Notes);
    for (const Note& n : notes_) n.write(out);
    keptBefore(SheetPlace::Window2);
    window2_.write(out);
    keptBefore(SheetPlace::Scl);
    if (scl_.needsWriting()) scl_.write(out);
    keptBefore(SheetPlace::Pane);
    if (pane_.present) pane_.write(out);
    keptBefore(SheetPlace::Selection);
    for (const Selection& s : selections_) s.write(out);
    keptBefore(SheetPlace::MergeCells);
    for (const MergeCells& m : mergeCells_)
        if (!m.ranges.empty()) m.write(out);
    keptBefore(SheetPlace::Phonetic);
    phonetic_.write(out);
    keptBefore(SheetPlace::End);
    out.writeRecordHeader(kEofId, 0);
}

}  // namespace celvo
