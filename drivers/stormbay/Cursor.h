#pragma once
#include "drivers/stormbay/OrderedSet.h"

#include <optional>
#include <string>

// A cursor of an ordered set: a current record and, in a paged tree, the leaf page it stands
// on, so that sequential insertions and updates stay on that page without a descent from the
// root. A page that changes shape (split, emptied, dropped from the cache) detaches its
// cursors; a detached cursor keeps its private copy of the current record and finds its page
// again at its next use.
namespace qz::sby {

struct SbyCursor {
    SbyCursor() = default;
    explicit SbyCursor(SbyOrderedSet& orderedSet) : set(&orderedSet) {}
    ~SbyCursor() { detach(); }
    SbyCursor(const SbyCursor&) = delete;
    SbyCursor& operator=(const SbyCursor&) = delete;

    SbyOrderedSet* set = nullptr;
    std::optional<SbyRecord> current;
    // The leaf the current record lies on, and the smallest key that belongs to a later leaf
    // (none when the leaf is the last one).
    SbyPage* page = nullptr;
    std::optional<std::string> upperBound;

    void attach(SbyPage& leaf, std::optional<std::string> bound);
    void detach();
};

// Detaches every cursor standing on the page.
void detachCursors(SbyPage& page);

} // namespace qz::sby
