// Loading and saving a .xls book: the compound document around the
// workbook stream, from and to a file or memory.
#include "xls/book.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "xls/compound_document.h"
#include "nimb/reader.h"
#include "platform/file.h"
#include "shared/cellref.h"
#include "shared/unread_formats.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

// Every compound document starts with these bytes.
constexpr std::string_view kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// A ZIP archive starts with a local entry, or with the end of its directory
// when it holds nothing.
constexpr std::string_view kZipSignature("PK\x03\x04", 4);
constexpr std::string_view kEmptyZipSignature("PK\x05\x06", 4);

// A .xlsx workbook is named as one, whether read from a file or from memory,
// as a .xlsx book names a compound document. (Whether the package is a
// .xlsx workbook or a binary .xlsb one, which neither book reads, only its
// content types tell, and the .xlsx book reads them.)
void refusePackage(const BulkBytes& file)
{
    const std::string_view head(reinterpret_cast<const char*>(file.data()), std::min<std::size_t>(file.size(), 4));
    if (head == kZipSignature || head == kEmptyZipSignature)
        throw xlerror("the file is a ZIP package (a .xlsx workbook, for a book from CreateXMLBook, or a .xlsb one, "
                      "which is not read), not a compound document");
}

// A workbook of a format the engine does not read (an Excel 4.0 worksheet,
// an XML workbook of Excel 2003) is named, whether read from a file or from
// memory.
std::string nameOtherFormat(const std::uint8_t* head, std::size_t size)
{
    return unreadFormatMessage(head, size, nimb::document_element);
}

void refuseOtherFormats(const BulkBytes& file)
{
    const std::string_view head(reinterpret_cast<const char*>(file.data()), std::min<std::size_t>(file.size(), 8));
    if (head == kCompoundSignature) return;
    const std::string named = nameOtherFormat(file.data(), file.size());
    if (!named.empty()) throw xlerror(named);
}

}  // namespace

bool BookImplT::loadBytes(BulkBytes file)
{
    refusePackage(file);
    refuseOtherFormats(file);
    Xls xls;
    // The document may take the file's bytes over for its workbook stream.
    xls.read(std::move(file));
    strayDifatEntries_ = xls.strayDifatEntries();
    difatWarning_ = xls.difatWarning();
    // Some programs put the records of Excel 2.x to 4.0 into a compound
    // document: such a stream is named as the bare one is.
    const ByteSpan stream = xls.input().bytes();
    const std::string named = unreadFormatMessage(stream.data(), stream.size(), nullptr);
    if (!named.empty()) throw xlerror(named);
    readStream(xls.input());
    storedEntries_ = xls.stored();
    results_.read();
    return true;
}

void BookImplT::noteRunsCut(u16view sheetName, std::uint16_t row, std::uint16_t col)
{
    if (runsCut_++ > 0) return;
    runsCutAt_ = cellPlace(row, col) + " of sheet \"" + utf16ToUtf8(sheetName) + "\"";
}

void BookImplT::noteBytesDropped(BiffInput& in, u16view sheetName)
{
    const char* record = nullptr;
    const std::size_t n = in.takeDropped(record);
    if (n == 0) return;
    if (dropped_ == 0)
        droppedAt_ = std::string(record) + (sheetName.empty() ? std::string(" of the workbook globals")
                                                                : " of sheet \"" + utf16ToUtf8(sheetName) + "\"");
    dropped_ += n;
}

void BookImplT::noteDrawingDropped(std::string place, const std::string& why, unsigned drawingId, std::uint32_t shapes)
{
    droppedDrawings_.push_back({drawingId, shapes});
    if (drawingsDropped_++ > 0) return;
    drawingDroppedAt_ = std::move(place);
    drawingDroppedWhy_ = why;
}

void BookImplT::noteDrawingLengths(std::string place, const char* record)
{
    if (drawingLengths_++ > 0) return;
    drawingLengthsAt_ = std::move(place);
    drawingLengthsRecord_ = record;
}

void BookImplT::noteDrawingRepairs(std::string place, std::string record)
{
    if (drawingRepairs_++ > 0) return;
    drawingRepairsAt_ = std::move(place);
    drawingRepairsRecord_ = std::move(record);
}

void BookImplT::noteShapesDropped(std::string place, const std::string& why, std::size_t count)
{
    if (count == 0) return;
    if (shapesDropped_ == 0) {
        shapeDroppedAt_ = std::move(place);
        shapeDroppedWhy_ = why;
    }
    shapesDropped_ += count;
}

void BookImplT::dropDrawingGroup(const xlerror& failure, ByteSpan stream, std::size_t offset)
{
    std::string place = recordPlace("MsoDrawingGroup", stream, offset, nullptr);
    std::string why = failure.what();
    OfficeArtDggContainer none;
    // From here on nothing fails.
    globals_.drawingGroup = std::move(none);
    globals_.noDrawingGroup = true;
    drawingGroupDroppedAt_ = std::move(place);
    drawingGroupDroppedWhy_ = std::move(why);
    groupLengthsAt_.clear();
}

void BookImplT::releaseDroppedDrawings()
{
    // A drawing's share of the group is the clusters of shape ids that name
    // its drawing id and the shapes it counts among the group's totals.
    // Another sheet's drawing of the same id (a file that gave two drawings
    // one id) keeps the clusters.
    OfficeArtFDGGBlock* fdgg = globals_.drawingGroup.fdgg();
    if (!fdgg || fdgg->absent || droppedDrawings_.empty()) return;
    std::set<unsigned> kept;
    for (const auto& sheet : sheets_)
        if (!sheet->drawing().empty()) kept.insert(sheet->drawing().drawingId());
    for (const DroppedDrawing& dropped : droppedDrawings_) {
        if (dropped.drawingId == 0 || kept.count(dropped.drawingId)) continue;
        bool named = false;
        for (OfficeArtFDGGBlock::Cluster& c : fdgg->clusters) {
            if (c.dgid != dropped.drawingId) continue;
            c = OfficeArtFDGGBlock::Cluster();
            named = true;
        }
        if (!named) continue;
        if (fdgg->cdgSaved > 0) --fdgg->cdgSaved;
        fdgg->cspSaved -= std::min(fdgg->cspSaved, dropped.shapes);
    }
}

namespace {

// The ids of the records that hold a cell, or a run of cells: their data
// starts with the row and the column of the (first) cell.
bool isCellRecord(std::uint16_t id) noexcept
{
    switch (id) {
    case 0x0006: case 0x0406:          // FORMULA, and its older id
    case 0x00BD: case 0x00BE:          // MULRK, MULBLANK
    case 0x00D6: case 0x00FD:          // RSTRING, LABELSST
    case 0x0201: case 0x0203: case 0x0204: case 0x0205:  // BLANK, NUMBER, LABEL, BOOLERR
    case 0x027E:                       // RK
        return true;
    default: return false;
    }
}

// A number in hexadecimal digits after "0x", at least `digits` of them.
std::string hexText(std::size_t value, std::size_t digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0 || text.size() < digits);
    return "0x" + text;
}

}  // namespace

std::string cellPlace(std::uint32_t row, std::uint32_t col)
{
    char ref[kCellRefA1Max];
    const std::size_t n = formatCellRefA1(ref, row, col);
    if (n > 0) return "cell " + std::string(ref, n);
    return "row " + std::to_string(row) + ", column " + std::to_string(col);
}

std::string recordPlace(const char* name, ByteSpan stream, std::size_t offset, const u16view* sheet)
{
    const std::string where = sheet ? "sheet \"" + utf16ToUtf8(*sheet) + "\"" : std::string("the workbook globals");
    if (!name || offset > stream.size() || stream.size() - offset < 4)
        return "at offset " + hexText(offset, 1) + " of " + where;
    const std::uint8_t* p = stream.data() + offset;
    const std::uint16_t id = getU16(p);
    const std::size_t length = getU16(p + 2);
    // A record its reader gave no name is named by its id.
    const std::string record = std::string_view(name) == "record" ? hexText(id, 4) : std::string(name);
    std::string place = "record " + record + " at ";
    if (sheet && isCellRecord(id) && length >= 4 && stream.size() - offset >= 8) {
        place += cellPlace(getU16(p + 4), getU16(p + 6));
    } else {
        place += "offset " + hexText(offset, 1);
    }
    return place + " of " + where;
}

void refuseRecordAt(const xlerror& failure, const char* name, ByteSpan stream, std::size_t offset, const u16view* sheet)
{
    throw xlerror(std::string(failure.what()) + " (" + recordPlace(name, stream, offset, sheet) + ")");
}

std::string BookImplT::loadWarning() const
{
    std::string warning;
    auto part = [&warning] { warning += warning.empty() ? "warning: " : "; "; };
    if (strayDifatEntries_ > 0) {
        part();
        const bool many = strayDifatEntries_ > 1;
        warning += "the " + std::to_string(strayDifatEntries_) + (many ? " DIFAT entries" : " DIFAT entry") +
                   " past the header's count of FAT sectors " + (many ? "are" : "is") + " passed over";
    }
    if (!difatWarning_.empty()) {
        part();
        warning += difatWarning_;
    }
    if (runsCut_ > 0) {
        part();
        warning += "the formatting runs of " + runsCutAt_;
        if (runsCut_ > 1) warning += " and of " + std::to_string(runsCut_ - 1) + " more text cells";
        warning += " do not fit their record: the runs that do not read whole are dropped";
    }
    if (drawingGroupDropped()) {
        part();
        warning += "the drawing group that begins with " + drawingGroupDroppedAt_ + " does not read (" +
                   drawingGroupDroppedWhy_ +
                   "): it is dropped with every sheet's drawing and their objects, but for the comments whose texts read, "
                   "which are kept in boxes of their own";
    }
    if (!groupLengthsAt_.empty()) {
        part();
        warning += "the lengths of the drawing group that begins with " + groupLengthsAt_ +
                   " do not match its records (record " + groupLengthsRecord_ + "): it is read to what its records hold";
    }
    if (drawingLengths_ > 0) {
        part();
        const bool many = drawingLengths_ > 1;
        warning += "the lengths of the drawing that begins with " + drawingLengthsAt_;
        if (many) warning += " and of " + std::to_string(drawingLengths_ - 1) + " more drawings";
        warning += (many ? " do not match their records (record " : " do not match its records (record ") +
                   drawingLengthsRecord_ + (many ? "): they are read to what their records hold"
                                                 : "): it is read to what its records hold");
    }
    if (drawingRepairs_ > 0) {
        part();
        const bool many = drawingRepairs_ > 1;
        warning += "the drawing that begins with " + drawingRepairsAt_;
        if (many) warning += " and " + std::to_string(drawingRepairs_ - 1) + " more drawings";
        warning += std::string(many ? " hold" : " holds") + " records cut short or of a type their place does not take (" +
                   drawingRepairsRecord_ +
                   "): they are read for the fields they hold, the others as their places say, and written whole";
    }
    if (shapesDropped_ > 0) {
        part();
        const bool many = shapesDropped_ > 1;
        warning += "the shape that begins in " + shapeDroppedAt_;
        if (many) warning += " and " + std::to_string(shapesDropped_ - 1) + " more shapes";
        warning += (many ? " do not read (" : " does not read (") + shapeDroppedWhy_ +
                   (many ? "): they are dropped with their objects, but for the comments whose texts read, which are "
                           "kept in boxes of their own"
                         : "): it is dropped with its objects, but for a comment whose text reads, which is kept in a "
                           "box of its own");
    }
    if (drawingsDropped_ > 0) {
        part();
        const bool many = drawingsDropped_ > 1;
        warning += "the drawing that begins with " + drawingDroppedAt_;
        if (many) warning += " and " + std::to_string(drawingsDropped_ - 1) + " more drawings";
        warning += (many ? " do not read (" : " does not read (") + drawingDroppedWhy_ +
                   (many ? "): they are dropped with their objects" : "): it is dropped with its objects") +
                   ", but for the comments whose texts read, which are kept in boxes of their own";
    }
    if (dropped_ > 0) {
        part();
        warning += "the bytes past the fields of record " + droppedAt_;
        if (dropped_ > 1) warning += " and of " + std::to_string(dropped_ - 1) + " more records";
        warning += " are dropped";
    }
    return warning;
}

std::string BookImplT::loadAside(BulkBytes file)
{
    std::unique_ptr<BookImplT> fresh(new BookImplT(ForLoad{}));
    // What a load keeps of the book: its locale (which stays with the book:
    // the contents alone are swapped) and, unless the file brings one, its
    // palette.
    fresh->palette_ = palette_;
    fresh->paletteChanged_ = paletteChanged_;
    // The content read takes its blocks from the new book's arena, which
    // comes here with it; the old content goes with its own.
    ArenaScope scope(fresh->arena_);
    fresh->freeSheets();
    fresh->clear();
    fresh->loadBytes(std::move(file));
    std::string warning = fresh->loadWarning();
    swapContents(*fresh);
    return warning;
}

void BookImplT::swapContents(BookImplT& other) noexcept
{
    using std::swap;
    swap(storedEntries_, other.storedEntries_);
    arena_.swap(other.arena_);
    swap(pool_, other.pool_);
    swap(sheets_, other.sheets_);
    swap(detachedSheets_, other.detachedSheets_);
    swap(globals_, other.globals_);
    swap(sst_, other.sst_);
    drawingIds_.swapState(other.drawingIds_);
    swap(paletteChanged_, other.paletteChanged_);
    swap(palette_, other.palette_);
    swap(r1c1_, other.r1c1_);
    swap(results_, other.results_);
    // The objects that moved answer to the book that now holds them; the
    // indexes of sheet names and link entries, and what the book knows of
    // its visible sheets, are made again for what each book now holds.
    for (BookImplT* book : {this, &other}) {
        book->sheetsByName_.forget();
        book->xtiIndex_.forget();
        book->visible_ = VisibleSheets{0, false, false};
        book->sheetsMoved(0);
        for (auto& s : book->sheets_) s->rebind(*book);
        for (auto& s : book->detachedSheets_) s->rebind(*book);
        for (auto& f : book->globals_.formats) f->rebind(*book);
        for (auto& f : book->globals_.fonts) f->rebind(*book);
    }
}

XlsPieces BookImplT::savePieces()
{
    Xls xls;
    xls.create();
    xls.setStored(storedEntries_);
    BiffOutput& out = xls.output();
    // The stream is written into room whose pages are mapped at once.
    out.reserve(streamSizeHint());
    writeStream(out);
    return xls.writePieces();
}

bool BookImplT::load(const char16_t* filename)
{
    return guard(message_, false, [&] {
        if (!filename) throw xlerror("can't open file for reading");
        BookFileRules rules;
        rules.signatures = {kCompoundSignature, kZipSignature, kEmptyZipSignature};
        rules.nameOther = nameOtherFormat;
        rules.headForOther = kUnreadFormatHead;
        const std::string warning = loadAside(readBookFile(pathToNative(u16(filename)), rules));
        celvo::addWarning(message_, warning.c_str());
        return true;
    });
}

bool BookImplT::loadFromMemory(const char* data, unsigned size)
{
    return guard(message_, false, [&] {
        if (!data && size) throw xlerror("invalid file format");
        BulkBytes bytes;
        bytes.reserve(size, true);
        bytes.append(data, size);
        const std::string warning = loadAside(std::move(bytes));
        celvo::addWarning(message_, warning.c_str());
        return true;
    });
}

bool BookImplT::save(const char16_t* filename)
{
    return guard(message_, false, [&] {
        if (!filename) throw xlerror("can't open file for writing");
        const std::string path = pathToNative(u16(filename));
        const XlsPieces file = savePieces();
        // Written beside the target and renamed over it only when complete.
        const ByteRun runs[] = {{file.head.data(), file.head.size()},
                                {file.stream.data(), file.stream.size()},
                                {file.tail.data(), file.tail.size()}};
        std::string error;
        if (!atomicWriteFile(path, runs, 3, &error)) throw xlerror(error);
        return true;
    });
}

bool BookImplT::saveToMemory(const char** data, unsigned* size)
{
    return guard(message_, false, [&] {
        const XlsPieces pieces = savePieces();
        if (pieces.size() > 0xFFFFFFFFu) throw xlerror("workbook is too large");
        std::vector<std::uint8_t> file = pieces.joined();
        saveBuffer_ = std::move(file);
        if (data) *data = reinterpret_cast<const char*>(saveBuffer_.data());
        if (size) *size = static_cast<unsigned>(saveBuffer_.size());
        return true;
    });
}

}  // namespace celvo
