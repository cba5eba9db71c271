/*
 * Makes a new empty .xlsx book, returning null instead of throwing when its construction fails.
 */
#include "xlsx/book.h"
#include "celvo/factory.h"

namespace celvo {

IBookT* createXlsxBook() noexcept
{
    try {
        return new XMLBookImplT();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace celvo
