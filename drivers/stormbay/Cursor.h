#pragma once
#include "drivers/stormbay/OrderedSet.h"

#include <optional>
#include <string>

namespace qz::sby {

// Where a lookup in a paged tree ended: the leaf, the slot of the record it gave and the
// smallest key that belongs to a later leaf (none when the leaf is the last one), so that the
// next lookup near it stays on that leaf without a descent from the root. A leaf that is
// emptied, dropped from the cache or changed by another user's commit detaches every hint on
// it; a leaf that splits hands each hint to the half its slot lies in. While attached, a hint
// keeps its leaf in the cache. Records inserted into or removed
// from the leaf leave it attached: the bound only ever lies at or below the true one, the slot
// moves with its record, and it is checked against the key before it is used.
struct SbyLeafHint {
    SbyLeafHint() = default;
    ~SbyLeafHint() { detach(); }
    SbyLeafHint(const SbyLeafHint&) = delete;
    SbyLeafHint& operator=(const SbyLeafHint&) = delete;

    SbyPage* page = nullptr;
    size_t slot = 0;
    std::optional<std::string> upperBound;
    // The record an ordered set without pages hands out through the hint.
    std::optional<SbyRecord> held;

    void attach(SbyPage& leaf, std::optional<std::string> bound);
    void detach();
};

// A cursor of an ordered set: a current record and, in a paged tree, the leaf it stands on,
// so that sequential insertions and updates stay on that leaf. A detached cursor keeps its
// private copy of the current record and finds its leaf again at its next use.
struct SbyCursor : SbyLeafHint {
    SbyCursor() = default;
    explicit SbyCursor(SbyOrderedSet& orderedSet) : set(&orderedSet) {}

    SbyOrderedSet* set = nullptr;
    std::optional<SbyRecord> current;
};

// Detaches every hint and cursor standing on the page.
void detachCursors(SbyPage& page);
// Keeps the slots of the hints on a leaf on their records after one record was inserted at
// `at` (shift 1) or removed from it (shift -1).
void shiftHints(SbyPage& leaf, size_t at, int shift);

} // namespace qz::sby
