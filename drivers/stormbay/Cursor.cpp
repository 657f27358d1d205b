#include "drivers/stormbay/Cursor.h"

#include <algorithm>

namespace qz::sby {

void SbyLeafHint::attach(SbyPage& leaf, std::optional<std::string> bound) {
    if (page != &leaf) {
        detach();
        page = &leaf;
        leaf.cursors.push_back(this);
    }
    upperBound = std::move(bound);
}

void SbyLeafHint::detach() {
    if (page) std::erase(page->cursors, this);
    page = nullptr;
    upperBound.reset();
}

void detachCursors(SbyPage& page) {
    const std::vector<SbyLeafHint*> hints = std::move(page.cursors);
    page.cursors.clear();
    for (SbyLeafHint* hint : hints) {
        hint->page = nullptr;
        hint->upperBound.reset();
    }
}

void shiftHints(SbyPage& leaf, size_t at, int shift) {
    for (SbyLeafHint* hint : leaf.cursors)
        if (hint->slot > at || (shift > 0 && hint->slot == at)) hint->slot += size_t(shift);
}

} // namespace qz::sby
