// A .xlsx package held in memory: the part map and the parts the book
// reaches directly. A load builds a new Package and takes it only when the
// whole package was read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ooxml/sml-workbook.h"
#include "xlsx/package_parts.h"
#include "platform/bulk.h"

namespace celvo {

class ContentTypes;
class Relationships;
class SharedStrings;
class Styles;
class XMLSheetImplT;

// A picture of the book: an image part, its kind and size in pixels as its
// bytes tell them (type kPictureError and 0 x 0 for an image of a kind the
// engine does not know).
struct PictureRecord {
    u16string partName;
    int type = 255;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // False while the size is still to be read from the whole image: a JPEG
    // whose frame lies past the first bytes read when the book was loaded.
    bool sized = true;
};

struct Package {
    // The small blocks of the parts (the rows and cells of the worksheets,
    // the shared strings): the calls on the book take them here, and they go
    // back to the system with the package (the content a load replaces, or
    // the released book's).
    OwnedArena arena;
    PartMap parts;
    // Parts of the map found through the workbook (null when there is none).
    ContentTypes* contentTypes = nullptr;
    Relationships* workbookRels = nullptr;
    SharedStrings* sharedStrings = nullptr;
    Styles* styles = nullptr;
    // The stylesheet of a book without a styles part, made aside when a
    // read needs a format (a new book's stylesheet): `styles` names it while
    // no part holds it. It becomes the book's part when a change needs it,
    // or on save once it differs from a new book's, so that a read never
    // adds a part to what a save writes.
    std::unique_ptr<XFile> looseStyles;
    // The values of the workbook part that its load read as not given
    // (the book is the workbook part of its package, read aside).
    nimb::c_unread_values workbookValues;
    // The workbook part's name ("/xl/workbook.xml") and folder ("/xl").
    u16string workbookPart;
    u16string workbookDir;
    // The worksheet of each entry of the workbook's sheet list, in tab order;
    // null for an entry that names no worksheet (a chart, dialog or macro
    // sheet, a missing part).
    std::vector<XMLSheetImplT*> sheets;
    // The sheets that stand for the chart, dialog and macro sheets of the
    // list, whose parts are kept as they were read: made when such a sheet
    // is first asked for (XMLBookImplT::sheet), each gone with its sheet.
    std::vector<std::unique_ptr<XFile>> standInSheets;
    // The book's pictures, numbered from 0: the image parts of a loaded
    // package in part-name order, then those added.
    std::vector<PictureRecord> pictures;
    // The entries of the workbook's sheet list whose r:id is empty (Excel
    // wrote one for a hidden macro sheet): they name no part, and the book
    // counts no sheet for them. Each is kept as read, out of the list, with
    // the place of the sheet of the list it stands before (the number of
    // sheets for one after the last), in the order of the file; the save
    // puts it back there (sheet_list_unlisted.cpp).
    struct UnlistedSheet {
        workbook::c_CT_Sheet entry;
        std::size_t before = 0;
    };
    std::vector<UnlistedSheet> unlistedSheets;

    void swap(Package& other) noexcept
    {
        arena.swap(other.arena);
        parts.swap(other.parts);
        std::swap(contentTypes, other.contentTypes);
        std::swap(workbookRels, other.workbookRels);
        std::swap(sharedStrings, other.sharedStrings);
        std::swap(styles, other.styles);
        looseStyles.swap(other.looseStyles);
        std::swap(workbookValues, other.workbookValues);
        workbookPart.swap(other.workbookPart);
        workbookDir.swap(other.workbookDir);
        sheets.swap(other.sheets);
        standInSheets.swap(other.standInSheets);
        pictures.swap(other.pictures);
        unlistedSheets.swap(other.unlistedSheets);
    }
};

}  // namespace celvo
