// The formulas a book holds outside the cells of its sheets that name a
// sheet deleted: data validations, conditional formats, hyperlinks'
// locations and the formulas of the worksheets' extensions (the newer
// validations, conditional formats and sparklines), the formulas of the
// parts the book carries as their bytes (charts and tables), and those of
// every branch of the blocks of markup compatibility its parts keep as read
// (cells, defined names, validations, conditional formats, hyperlinks and
// extensions in the branches the engine does not take, which another reader
// may). Each reads #REF! where the reference stood, as a cell formula does;
// nothing else of what holds it changes.
#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "ooxml/sml-sheet3.h"
#include "shared/formulatext.h"
#include "shared/sheetname.h"
#include "shared/sheet_name_index.h"
#include "xlsx/book.h"
#include "xlsx/formula_markup.h"
#include "xlsx/package_types.h"
#include "xlsx/part_content_types.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_xml_facts.h"
#include "xlsx/sheet.h"

namespace celvo {

namespace {

// The namespaces of the formulas of extensions, charts and tables.
constexpr std::string_view kExcelMainNamespace = "http://schemas.microsoft.com/office/excel/2006/main";
constexpr std::string_view kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kChart2012Namespace = "http://schemas.microsoft.com/office/drawing/2012/chart";
constexpr std::string_view kChartExNamespace = "http://schemas.microsoft.com/office/drawing/2014/chartex";

// The formulas of a worksheet's extensions: xm:f, wherever it stands.
const std::vector<FormulaElementName>& extensionFormulas()
{
    static const std::vector<FormulaElementName> names{{kExcelMainNamespace, "f"}};
    return names;
}

// The formulas of the parts carried as their bytes: a chart's series,
// titles and labels (and the full ranges of filtered series), a table's
// calculated columns and totals.
const std::vector<FormulaElementName>& carriedFormulas()
{
    static const std::vector<FormulaElementName> names{
        {kChartNamespace, "f"},
        {kChart2012Namespace, "f"},
        {kChart2012Namespace, "sqref"},
        {kChartExNamespace, "f"},
        {kSpreadsheetNamespace, "calculatedColumnFormula"},
        {kSpreadsheetNamespace, "totalsRowFormula"},
    };
    return names;
}

bool isCarriedFormulaType(u16view type)
{
    return equalNoCase(type, packagetype::kChart) || equalNoCase(type, packagetype::kChartEx) ||
           equalNoCase(type, packagetype::kTable);
}

// The key of a table's name in the index, apart from those of sheets.
u16string tableKey(u16view table)
{
    u16string key(1, u'[');
    key += sheetNameKey(table);
    return key;
}

// The whole text of a carried part, read without unpacking it, so that a
// part whose formulas do not change is saved as it was stored.
std::string partText(const BinaryFile& part)
{
    PartByteSource source(part);
    std::string text;
    for (int c; (c = source.get()) >= 0;) text += static_cast<char>(c);
    return text;
}

// What the formulas of a carried part name: the sheets of this book's
// sheet prefixes and the words that may be tables' names (of structured
// references and bare), as index keys.
std::vector<u16string> namedInPart(std::string_view part)
{
    std::vector<u16string> named;
    std::string ignored;
    rewriteFormulaPart(
        part, carriedFormulas(),
        [&](u16string& text) {
            const std::vector<FormulaToken> tokens = tokenizeFormula(text);
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                const u16view t = u16view(text).substr(tokens[i].begin, tokens[i].end - tokens[i].begin);
                if (tokens[i].kind == FormulaToken::SheetPrefix) {
                    const SheetPrefixNames p = splitSheetPrefix(t);
                    if (!p.book.empty()) continue;
                    named.push_back(sheetNameKey(p.first));
                    if (!sameSheetName(p.first, p.last)) named.push_back(sheetNameKey(p.last));
                } else if (mayNameTable(tokens, text, i)) {
                    named.push_back(tableKey(t));
                }
            }
            return false;
        },
        ignored);
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    return named;
}

// The formulas a block of a worksheet may hold, in any of its branches:
// those of cells, of conditional formats, of data validations, of
// hyperlinks (their locations) and of the worksheet's extensions.
const std::vector<FormulaElementName>& sheetBlockFormulas()
{
    static const std::vector<FormulaElementName> names{
        {kSpreadsheetNamespace, "f"},
        {kSpreadsheetNamespace, "formula"},
        {kSpreadsheetNamespace, "formula1"},
        {kSpreadsheetNamespace, "formula2"},
        {kSpreadsheetNamespace, "hyperlink"},
        {kExcelMainNamespace, "f"},
    };
    return names;
}

// The defined names of the workbook's blocks.
const std::vector<FormulaElementName>& nameBlockFormulas()
{
    static const std::vector<FormulaElementName> names{{kSpreadsheetNamespace, "definedName"}};
    return names;
}

// Whether an element kept whole is a block of markup compatibility.
bool isBlock(const nimb::c_any_info& info)
{
    if (info.ns != nimb::markup_compatibility_uri) return false;
    const std::size_t colon = info.name.find(':');
    return std::string_view(info.name).substr(colon == std::string::npos ? 0 : colon + 1) == "AlternateContent";
}

// The content an object keeps beyond its schema, to change, or null.
nimb::c_kept* keptOf(nimb::c_binding& object) { return object.kept() ? &object.kept_content() : nullptr; }

// Finds the blocks of markup compatibility that the kept content of the
// objects it is shown holds (those kept whole among an object's children,
// and the one it stands in as an item) and rewrites the formulas of every
// branch of each, once however many items stand in it.
class KeptMarkupRewriter {
public:
    KeptMarkupRewriter(const std::vector<FormulaElementName>& names, std::function<bool(FormulaElement&)> visit,
                       KeptMarkupEdits& edits)
        : names_(names), visit_(std::move(visit)), edits_(edits)
    {
    }

    void look(nimb::c_kept* kept)
    {
        if (!kept) return;
        for (nimb::c_kept_element& e : kept->elements) {
            std::string text;
            if (isBlock(e.info) && rewrite(e.info, text)) edits_.texts.emplace_back(&e.info.text, std::move(text));
        }
        if (!kept->block) return;
        auto found = made_.find(kept->block.get());
        if (found == made_.end()) {
            // (A block whose formulas stay keeps standing for its items.)
            std::shared_ptr<const nimb::c_alternate_block> made;
            std::string text;
            if (rewrite(kept->block->info, text)) {
                auto block = std::make_shared<nimb::c_alternate_block>(*kept->block);
                block->info.text = std::move(text);
                made = std::move(block);
            }
            found = made_.emplace(kept->block.get(), std::move(made)).first;
        }
        if (found->second) edits_.blocks.emplace_back(kept, found->second);
    }

private:
    bool rewrite(const nimb::c_any_info& info, std::string& out)
    {
        return rewriteFormulaElements(info.text, info.declarations, names_, visit_, out);
    }

    const std::vector<FormulaElementName>& names_;
    std::function<bool(FormulaElement&)> visit_;
    KeptMarkupEdits& edits_;
    std::map<const nimb::c_alternate_block*, std::shared_ptr<const nimb::c_alternate_block>> made_;
};

// The blocks a worksheet keeps: those the worksheet keeps whole, the one
// around its sheet data and those kept among its rows, and, where its rows
// may keep any, those of its rows and cells (around them, among their
// children, around a cell's value or formula).
void lookAtSheetBlocks(KeptMarkupRewriter& blocks, sheet::c_worksheet& root)
{
    blocks.look(keptOf(root));
    sheet::c_CT_SheetData* data = root.sheetData.peek();
    if (!data) return;
    blocks.look(keptOf(*data));
    if (!data->rows.may_keep_markup()) return;
    for (sheet::c_CT_Row& row : data->rows) {
        blocks.look(keptOf(row));
        for (sheet::c_CT_Cell& cell : row.cells) {
            if (!cell.has_extra()) continue;
            blocks.look(cell.kept_to_change());
            blocks.look(cell.value_kept_to_change());
            if (cell.formula()) blocks.look(keptOf(*cell.get_f()));
        }
    }
}

// The sheet a defined name's scope (localSheetId) names, read as the
// engine reads an unsignedInt of XML Schema (white space around it, a
// "+" before it); false for any other text, which then stays as it is.
bool scopeOf(std::string_view text, unsigned& out)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > 0xFFFFFFFFu) return false;
    }
    out = static_cast<unsigned>(n);
    return true;
}

}  // namespace

void KeptMarkupEdits::apply() noexcept
{
    // (Taking a new text or block needs no memory.)
    for (auto& [text, markup] : texts) *text = std::move(markup);
    for (auto& [kept, block] : blocks) kept->block = std::move(block);
}

void XMLBookImplT::nameBlocksAfterDelete(int deleted, const DeletedSheet& gone, KeptMarkupEdits& edits)
{
    // A name of the deleted sheet's scope goes from every branch, and one
    // of a later sheet's follows it (one of an entry the book leaves out
    // keeps its scope), as the names the book read do.
    const auto deletedScope = static_cast<unsigned>(deleted);
    KeptMarkupRewriter blocks(nameBlockFormulas(), [&](FormulaElement& e) {
        bool changed = false;
        unsigned scope = 0;
        if (const std::string* text = e.attribute("localSheetId"); text && scopeOf(*text, scope)) {
            if (scope == deletedScope) {
                e.remove();
                return true;
            }
            if (scope > deletedScope && !scopeOfUnlistedSheet(scope)) {
                e.setAttribute("localSheetId", std::to_string(scope - 1));
                changed = true;
            }
        }
        if (!e.empty && gone.rewrite(e.text)) changed = true;
        return changed;
    }, edits);
    blocks.look(keptOf(root_));
    workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return;
    blocks.look(keptOf(*names));
    for (std::size_t i = 0; i < names->definedName.size(); ++i) blocks.look(keptOf(*names->definedName.at(i)));
}

bool XMLBookImplT::DeletedSheet::rewrite(u16string& text) const
{
    bool changed = removeSheetReferences(text, name, before, after);
    if (removeTableReferences(text, tables)) changed = true;
    return changed;
}

bool XMLBookImplT::DeletedSheet::mayName(u16view text) const
{
    // A reference to a sheet has its "!"; one to a table may be its bare
    // name, so that every text is read when tables go with the sheet.
    return !tables.empty() || text.find(u'!') != u16view::npos;
}

XMLBookImplT::DeletedSheet XMLBookImplT::deletedSheet(int index)
{
    DeletedSheet gone;
    gone.name = sheetEntry(index)->name.value;
    if (index > 0) gone.before = sheetEntry(index - 1)->name.value;
    if (index + 1 < sheetEntryCount()) gone.after = sheetEntry(index + 1)->name.value;
    // The tables of the sheet, whose parts go with it: formulas that name
    // them lose them.
    const u16string partName = sheetPartName(index);
    if (const Relationships* rels = partName.empty() ? nullptr : relationshipsOf(partName)) {
        for (const Relationships::Item* rel : rels->ofType(u"table")) {
            if (Relationships::isExternal(*rel)) continue;
            const auto* part = pkg_.parts.findAs<BinaryFile>(resolveTarget(partName, rel->Target.value));
            std::string table;
            if (part && tableDisplayName(*part, table)) gone.tables.push_back(utf8ToUtf16(table));
        }
    }
    return gone;
}

// ---- formulas outside the cells of the other sheets -----------------------------

XMLBookImplT::ReferringEdits XMLBookImplT::referringTextsAfterDelete(int deleted, const DeletedSheet& gone)
{
    ReferringEdits edits;
    const XMLSheetImplT* const going = sheetAt(deleted);
    auto value = [&](nimb::c_simple<u16string>& v) {
        if (!v.present || !gone.mayName(v.value)) return;
        u16string text = v.value;
        if (gone.rewrite(text)) edits.values.emplace_back(&v, std::move(text));
    };
    // A formula of a block's branch: the text of its element, or a
    // hyperlink's location, each rewritten as the engine's own are.
    auto formula = [&](FormulaElement& f) {
        if (f.name != "hyperlink") return !f.empty && gone.mayName(f.text) && gone.rewrite(f.text);
        const std::string* location = f.attribute("location");
        if (!location) return false;
        u16string text = utf8ToUtf16(*location);
        if (!gone.mayName(text) || !gone.rewrite(text)) return false;
        f.setAttribute("location", utf16ToUtf8(text));
        return true;
    };
    KeptMarkupRewriter blocks(sheetBlockFormulas(), formula, edits.kept);
    // Each object on the way to a formula of the sheet is looked at for the
    // blocks it keeps among its children and the one it stands in, whose
    // other branches may hold formulas of their own.
    auto object = [&](nimb::c_binding* o) {
        if (o) blocks.look(keptOf(*o));
    };
    auto extensions = [&](sheet::c_CT_ExtensionList* list) {
        object(list);
        sheet::c_EG_ExtensionList* group = list ? list->EG_ExtensionList.peek() : nullptr;
        object(group);
        if (!group) return;
        for (std::size_t i = 0; i < group->ext.size(); ++i) {
            nimb::c_any_info& any = group->ext.at(i)->any;
            if (!any.present) continue;
            std::string text;
            const bool changed = rewriteFormulaElements(
                any.text, any.declarations, extensionFormulas(),
                [&](u16string& f) { return gone.mayName(f) && gone.rewrite(f); }, text);
            if (changed) edits.markup.emplace_back(&any.text, std::move(text));
        }
    };
    // Only the sheets that hold such formulas are looked at, through their
    // ring, never through the sheet list.
    for (RingLink* link = referringSheets_.next(); link != &referringSheets_; link = link->next()) {
        XMLSheetImplT* s = static_cast<XMLSheetImplT::FormulaSheetLink*>(link)->sheet;
        if (s == going) continue;
        sheet::c_worksheet& root = s->root();
        if (s->keepsMarkup()) lookAtSheetBlocks(blocks, root);
        for (std::size_t i = 0; i < root.conditionalFormatting.size(); ++i) {
            sheet::c_CT_ConditionalFormatting* cf = root.conditionalFormatting.at(i);
            object(cf);
            for (std::size_t r = 0; r < cf->cfRule.size(); ++r) {
                object(cf->cfRule.at(r));
                for (nimb::c_simple<u16string>& f : cf->cfRule.at(r)->formula) value(f);
            }
        }
        if (sheet::c_CT_DataValidations* list = root.dataValidations.peek()) {
            object(list);
            for (std::size_t i = 0; i < list->dataValidation.size(); ++i) {
                sheet::c_CT_DataValidation* v = list->dataValidation.at(i);
                object(v);
                value(v->formula1);
                value(v->formula2);
            }
        }
        if (sheet::c_CT_Hyperlinks* list = root.hyperlinks.peek()) {
            object(list);
            for (std::size_t i = 0; i < list->hyperlink.size(); ++i) {
                object(list->hyperlink.at(i));
                value(list->hyperlink.at(i)->location);
            }
        }
        extensions(root.extLst.peek());
    }
    return edits;
}

void XMLBookImplT::applyReferringEdits(ReferringEdits& edits) noexcept
{
    // (Taking a new text needs no memory.)
    for (auto& [v, text] : edits.values) v->value = std::move(text);
    for (auto& [markup, text] : edits.markup) *markup = std::move(text);
    edits.kept.apply();
}

// ---- the parts carried as their bytes ------------------------------------------

void XMLBookImplT::indexCarriedPart(const XFile* part, std::uint64_t serial, const u16string& name)
{
    const auto* bytes = dynamic_cast<const BinaryFile*>(part);
    if (!bytes || carriedParts_.count(serial) || !isCarriedFormulaType(pkg_.contentTypes->contentType(name))) return;
    std::vector<u16string> named;
    try {
        named = namedInPart(partText(*bytes));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A part whose archive entry does not inflate has no formula a
        // delete could rewrite.
    }
    for (const u16string& key : named) carriedNaming_[key].insert(serial);
    carriedParts_[serial] = CarriedPart{name, std::move(named)};
}

void XMLBookImplT::forgetCarriedPart(const XFile* part) noexcept
{
    const auto it = carriedParts_.find(pkg_.parts.serialOf(part));
    if (it == carriedParts_.end()) return;
    for (const u16string& key : it->second.names) {
        const auto n = carriedNaming_.find(key);
        if (n == carriedNaming_.end()) continue;
        n->second.erase(it->first);
        if (n->second.empty()) carriedNaming_.erase(n);
    }
    carriedParts_.erase(it);
}

void XMLBookImplT::syncCarriedFormulas()
{
    PartMap::Stored stored;
    if (!pkg_.parts.takeStored(stored)) carriedWalk_ = true;
    // Another package was loaded: what was known is of parts gone.
    if (carriedMap_ != pkg_.parts.identity()) {
        carriedParts_.clear();
        carriedNaming_.clear();
        carriedMap_ = pkg_.parts.identity();
        carriedWalk_ = true;
    }
    try {
        if (carriedWalk_) {
            // Every part is looked at, and what is known of parts gone is
            // dropped.
            std::set<std::uint64_t> held;
            for (const auto& [name, part] : pkg_.parts) {
                const std::uint64_t serial = pkg_.parts.serialOf(part);
                held.insert(serial);
                indexCarriedPart(part, serial, name);
            }
            for (auto it = carriedParts_.begin(); it != carriedParts_.end();) {
                if (held.count(it->first)) {
                    ++it;
                    continue;
                }
                for (const u16string& key : it->second.names) {
                    const auto n = carriedNaming_.find(key);
                    if (n == carriedNaming_.end()) continue;
                    n->second.erase(it->first);
                    if (n->second.empty()) carriedNaming_.erase(n);
                }
                it = carriedParts_.erase(it);
            }
            carriedWalk_ = false;
        } else {
            // Only the parts stored since the last look that are still held.
            for (const auto& [serial, part] : stored)
                if (pkg_.parts.serialOf(part) == serial) indexCarriedPart(part, serial, pkg_.parts.nameOf(part));
        }
    } catch (...) {
        // The parts of the list taken may not all be known: the next look
        // reads them all.
        carriedWalk_ = true;
        throw;
    }
}

XMLBookImplT::CarriedEdits XMLBookImplT::carriedPartsAfterDelete(const DeletedSheet& gone,
                                                                 const std::vector<u16string>& going)
{
    syncCarriedFormulas();
    std::set<std::uint64_t> naming;
    auto collect = [&](const u16string& key) {
        const auto it = carriedNaming_.find(key);
        if (it != carriedNaming_.end()) naming.insert(it->second.begin(), it->second.end());
    };
    collect(sheetNameKey(gone.name));
    for (const u16string& table : gone.tables) collect(tableKey(table));
    CarriedEdits edits;
    for (std::uint64_t serial : naming) {
        const auto found = carriedParts_.find(serial);
        if (found == carriedParts_.end()) continue;
        const u16string& name = found->second.partName;
        auto* part = pkg_.parts.findAs<BinaryFile>(name);
        if (!part || pkg_.parts.serialOf(part) != serial) continue;
        bool leaving = false;
        for (const u16string& g : going)
            if (samePartName(g, name)) leaving = true;
        if (leaving) continue;
        std::string text;
        try {
            if (!rewriteFormulaPart(
                    partText(*part), carriedFormulas(),
                    [&](u16string& f) { return gone.mayName(f) && gone.rewrite(f); }, text))
                continue;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            continue;
        }
        // What the part names now (a 3-D range that ended on the sheet names
        // its neighbour): the index knows it before the part changes, and
        // keeps a name too many rather than one too few.
        std::vector<u16string> named = namedInPart(text);
        for (const u16string& key : named) carriedNaming_[key].insert(serial);
        edits.names.emplace_back(serial, std::move(named));
        edits.parts.emplace_back(part, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    return edits;
}

void XMLBookImplT::applyCarriedEdits(CarriedEdits& edits) noexcept
{
    for (auto& [part, bytes] : edits.parts) part->replaceBytes(std::move(bytes));
    for (auto& [serial, named] : edits.names) {
        const auto it = carriedParts_.find(serial);
        if (it != carriedParts_.end()) it->second.names.swap(named);
    }
}

}  // namespace celvo
