// Writing the worksheet part of a .xlsx sheet.
#include "ooxml/sheet_cells_io.h"
#include "shared/cellref.h"
#include "xlsx/book.h"
#include "xlsx/sheet.h"

namespace celvo {

void XMLSheetImplT::serialize(std::string& out) { writtenBytes(*this, out); }

void XMLSheetImplT::write(std::ostream& out)
{
    // The dimension tells readers where the cells are: it follows the used
    // range, whatever the part said when it was read.
    const UsedRange& u = usedRange();
    std::string ref;
    char cell[kCellRefA1Max];
    if (u.rowFirst == u.rowEnd || u.colFirst == u.colEnd) {
        ref = "A1";
    } else {
        ref.assign(cell, formatCellRefA1(cell, static_cast<std::uint32_t>(u.rowFirst), static_cast<std::uint32_t>(u.colFirst)));
        if (u.rowEnd - u.rowFirst > 1 || u.colEnd - u.colFirst > 1) {
            ref += ':';
            ref.append(cell, formatCellRefA1(cell, static_cast<std::uint32_t>(u.rowEnd - 1),
                                             static_cast<std::uint32_t>(u.colEnd - 1)));
        }
    }
    root_.get_dimension()->set_ref(widenAscii(ref));
    // Once a cell of a book read from a file has changed, the results its
    // formulas cached may be out of date: they are left out of the part,
    // and applications compute them (the workbook asks them to), unless
    // the book calculates by hand (book.h says why).
    sheet::c_sheet_writing writing;
    writing.formula_results = !book_ || book_->savesFormulaResults();
    writing.values_aside = !book_ || !book_->sharedStringsPart();
    writeCompact(root_, "worksheet", out, &writing);
}

}  // namespace celvo
