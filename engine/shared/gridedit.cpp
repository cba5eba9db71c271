/*
 * Maps row or column indexes through an insertion or removal of `count` lines at `first`. map
 * moves one index and returns -1 when it is lost, mapSpan moves a range in place, and splits and
 * removesAll tell whether the edit cuts a range or leaves nothing of it.
 */
#include "shared/gridedit.h"

#include <algorithm>

namespace celvo {

int GridEdit::map(int i) const noexcept
{
    if (insert) {
        if (i < first) return i;
        return i + count > limit() ? -1 : i + count;
    }
    if (i < first) return i;
    return i > last() ? i - count : -1;
}

bool GridEdit::mapSpan(int& a, int& b) const noexcept
{
    // A span from 0 to limit() covers the whole axis and stays as it is.
    if (a == 0 && b == limit()) return true;
    if (insert) {
        const int na = a >= first ? a + count : a;
        const int nb = b >= first ? b + count : b;
        if (na > limit()) return false;
        a = na;
        // The end is clamped so that a grown range stops at the edge of the sheet.
        b = std::min(nb, limit());
        return true;
    }
    if (a >= first && b <= last()) return false;
    // Endpoints inside the removed lines move inward: a start to first, an end to first - 1.
    const int na = a < first ? a : (a > last() ? a - count : first);
    const int nb = b > last() ? b - count : (b >= first ? first - 1 : b);
    a = na;
    b = nb;
    return true;
}

bool GridEdit::splits(int a, int b) const noexcept
{
    if (insert) return (a < first && first <= b) || (map(a) >= 0 && map(b) < 0);
    const bool meets = !(last() < a || first > b);
    return meets && !(first <= a && b <= last());
}

bool GridEdit::removesAll(int a, int b) const noexcept
{
    if (insert) return map(a) < 0;
    return first <= a && b <= last();
}

}  // namespace celvo
