// The merged ranges of a .xlsx worksheet (its mergeCells list) as the
// edits of cells change them.
#pragma once

#include <cstdint>

#include "ooxml/sml-sheet3.h"
#include "shared/gridedit.h"

namespace celvo {

// Every merged range moves with its cells: ranges below (right of) the
// edit move, a removal narrows the ranges it meets (those it covers go), an
// insertion inside a range cuts it in two (the part from the inserted rows
// on appended at the end of the list). A range left as a single cell goes.
// The list goes when it is left empty, and its count follows.
void moveMerges(sheet::c_worksheet& root, const GridEdit& edit);

}  // namespace celvo
