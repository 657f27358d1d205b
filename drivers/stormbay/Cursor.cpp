/*
 * Keeps the link between cursor and leaf page two-sided: page names the leaf, and the leaf's list
 * names the cursor.
 */
#include "drivers/stormbay/Cursor.h"

#include <algorithm>

namespace qz::sby {

void SbyCursor::attach(SbyPage& leaf, std::optional<std::string> bound) {
    // Attaching to the same leaf again only replaces the bound, so the cursor is listed once.
    if (page != &leaf) {
        detach();
        page = &leaf;
        leaf.cursors.push_back(this);
    }
    upperBound = std::move(bound);
}

void SbyCursor::detach() {
    if (page) std::erase(page->cursors, this);
    page = nullptr;
    upperBound.reset();
}

void detachCursors(SbyPage& page) {
    const std::vector<SbyCursor*> cursors = std::move(page.cursors);
    page.cursors.clear();
    for (SbyCursor* cursor : cursors) {
        cursor->page = nullptr;
        cursor->upperBound.reset();
    }
}

} // namespace qz::sby
