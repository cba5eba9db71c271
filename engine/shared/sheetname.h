// Small text functions over sheet names, used where formulas name sheets,
// shared by both engines.
#pragma once

#include "platform/text.h"

namespace celvo {

// Whether two texts name the same sheet: letter case is ignored through
// Unicode's simple case folding, each character folded alone to one
// character ("ΣΊΣΥΦΟΣ" and "Σίσυφος", whose final sigma folds as the
// capital does; "ДАННЫЕ" and "данные"; letters outside the Basic
// Multilingual Plane). A character that folds only to several stays itself,
// so that "Straße" and "STRASSE", "İx" and "i̇x", "ﬁ" and "FI" are two
// names: a book may hold both, as the applications hold them, and neither
// is ever taken for the other. Both engines match every sheet name with it
// (a formula's sheet, a taken name, a rename, a defined name's sheet, a
// deleted sheet in the parts a book carries), and the names of tables
// alike, and sheetNameKey (sheet_name_index.h) gives keys that agree with
// it. It needs no memory and reads each text once.
bool sameSheetName(u16view a, u16view b) noexcept;

// Replaces every occurrence of `from`, scanning left to right and going on
// after each inserted replacement; true when anything was replaced. An empty
// text or an empty `from` gives false at once.
bool replaceAll(u16string& text, const u16string& from, const u16string& to);

// Splits at the first character of text that is one of separators: false
// (outputs untouched) when there is none.
bool splitString(const u16string& text, const u16string& separators, u16string& before, u16string& after);

// The text between two `mark`s, each `mark` inside it doubled: how
// formulas write a string constant ('"') and a quoted sheet name ('\'').
u16string enclosedIn(u16view text, char16_t mark);
// The same, appended to `out`.
void enclosedIn(u16string& out, u16view text, char16_t mark);

// A name with a space is enclosed in apostrophes, its own apostrophes
// doubled; any other name comes back unchanged.
u16string quoteSheetName(const u16string& name);

// Removes enclosing apostrophes (a text longer than 2 characters that starts
// and ends with one), then turns every doubled apostrophe into one.
u16string unquoteSheetName(const u16string& text);

// A sheet name cut to the 31 units a sheet name may have (never inside a
// surrogate pair); *cut tells whether anything was cut.
u16string cutSheetName(u16view name, bool* cut);

// The message of an operation that cut a sheet's name. An operation that
// cuts one makes room for it in the book's message before it changes
// anything, so that a sheet added or renamed never answers "out of memory"
// for want of its warning.
inline constexpr char kSheetNameCutWarning[] = "warning: sheet's name is cut to 31 characters";

// Throws xlerror when the formats forbid the name: it is empty ("sheet name
// can't be empty"), holds one of [ ] : * ? / \ ("sheet name can't contain
// [ ] : * ? / \"), or begins or ends with an apostrophe ("sheet name can't
// begin or end with an apostrophe"), or is History in any case, which the
// applications keep for themselves ("sheet name History is reserved").
void checkSheetName(u16view name);

}  // namespace celvo
