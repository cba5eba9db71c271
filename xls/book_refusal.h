// The failure of a load that concerns the whole book rather than the record
// being read.
#pragma once

#include "celvo/xlerror.h"

namespace celvo {

// A refusal of the whole book rather than of one record (an encrypted book,
// a BIFF version that is not read, a code page the engine has no converter
// for, more cell formats than a book holds): the record loops pass it on
// without naming the record.
class BookRefusal : public xlerror {
public:
    using xlerror::xlerror;
};

}  // namespace celvo
