// Reading and writing the rows and cells of a worksheet part: the bodies of
// the hooks of c_CT_Row (sml-sheet2) and c_CT_SheetData (sml-sheet3).
#pragma once

#include <cstdint>
#include <string_view>

#include "nimb/binding.h"

namespace sheet {

// Decimal digits only (one to ten) of a value that fits 32 bits.
bool read_unsigned(std::string_view text, std::uint32_t& value);

class c_CT_Row;
class c_CT_SheetData;

// What the engine tells the writer of a worksheet part, as the writer's hook
// context while it writes the part (none: the part is written whole).
struct c_sheet_writing {
    // Whether the results that formulas cached are written. Without them, a
    // cell that holds a formula is written without its value ("v", and an
    // inline string) and without the "t" that only says the type of that
    // value; so is every other cell of the block of an array formula, whose
    // values are the results of the formula its first cell holds. The cells
    // of a data table keep their values, its first cell too (it holds the
    // table's settings, no formula text): they are what the table shows. The
    // cells themselves are left as they are.
    bool formula_results = true;
    // Whether the values that cells keep aside as read are written
    // (c_CT_Cell::set_value_aside: the shared-string indexes of a book that
    // holds no shared strings). They go back as read while the book holds no
    // table of shared strings; once it holds one they would name its items,
    // and the cells are written without a value, as the engine reads them.
    bool values_aside = true;
};

// The cells of a row, from the child element on which the reader stands;
// then the rest of the row's content, as the row's descriptor says.
bool read_row_content(nimb::c_xml_reader& reader, c_CT_Row& row, nimb::enimb_error& error);
nimb::enimb_error write_row_content(nimb::c_xml_writer& writer, const c_CT_Row& row);

// The rows of the sheet data, sorted and merged when they came unsorted or
// twice; then the rest of its content.
bool read_sheet_rows(nimb::c_xml_reader& reader, c_CT_SheetData& data, nimb::enimb_error& error);
nimb::enimb_error write_sheet_rows(nimb::c_xml_writer& writer, const c_CT_SheetData& data);

}  // namespace sheet
