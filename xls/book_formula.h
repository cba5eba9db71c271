// The book as the formula compiler and printer see it: its sheet names, the
// EXTERNSHEET entries of its own supporting link, the other workbooks and
// add-in functions that its other links name, its defined names and its
// reference mode.
#pragma once

#include "xls/formula/formula_context.h"
#include "xls/globals_records.h"

namespace celvo {

class BookImplT;

class BookFormulaContext final : public FormulaContext {
public:
    // biff5Tokens: the tokens to be printed were read from a BIFF5 file and
    // have the layouts of that version (a formula written since has not).
    explicit BookFormulaContext(BookImplT& book, bool biff5Tokens = false);

    bool refR1C1() const override { return r1c1_; }
    int sheetCount() const override;
    u16string sheetName(int index) const override;
    // Through the book's index of sheet names, without a walk of the list.
    void findSheetRange(u16view sheetText, int& first, int& last) const override;
    std::uint16_t externSheetIndex(int first, int last) override;
    bool externSheetRange(std::uint16_t index, int& first, int& last) const override;
    std::uint32_t definedNameIndex(u16view name) const override;
    bool definedNameText(std::uint32_t index, u16string& name) const override;
    bool externalSheetText(std::uint16_t index, u16string& text) const override;
    bool findExternalSheets(u16view sheetText, ExternalSheets& found) const override;
    std::uint16_t externalSheetIndex(const ExternalSheets& sheets) override;
    bool findExternalName(u16view bookText, u16view name, std::uint16_t& supBook,
                          std::uint16_t& number) const override;
    bool externalNameText(std::uint16_t index, std::uint16_t number, u16string& text) const override;
    bool biff5() const override { return biff5_; }
    u16string narrowText(const std::uint8_t* bytes, std::size_t size) const override;

private:
    bool biff5NameText(std::uint32_t index, u16string& name) const;

    BookImplT& book_;
    bool r1c1_;
    bool biff5_;
};

// The text of a defined name as formulas show it: a built-in name (stored as
// one control character) by its English name, such as Print_Area.
u16string definedNameDisplayText(const Lbl& name);
// The position (from 1) among the SUPBOOK records of a supporting-link block
// of the first whose path or sheet names run past its record and the
// CONTINUE records after it; 0 when each reads whole.
std::size_t damagedLink(const SupBook& block);
// The position (from 1) among the EXTERNNAME records of a supporting-link
// block of the first, under a link to another workbook, an add-in or a DDE
// or OLE source, whose name (which the formulas that name it print) runs
// past its record; 0 when each reads whole. (Those under the book's own
// link are never printed.)
std::size_t cutExternName(const SupBook& block);

}  // namespace celvo
