/*
 * Creates a .xls book and returns null instead of throwing if construction fails.
 */
#include "xls/book.h"
#include "celvo/factory.h"

namespace celvo {

IBookT* createXlsBook() noexcept
{
    try {
        return new BookImplT();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace celvo
