#include "drivers/stormbay/Tree.h"

#include "drivers/stormbay/InternalError.h"
#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/SlotAllocator.h"

#include <algorithm>

namespace qz::sby {
namespace {

constexpr uint32_t SeparatorExtra = 9; // per separator beyond its key
using Records = SbyRecordList;

// The slot of the record with exactly key; none when there is none.
std::optional<size_t> exactSlot(const Records& records, std::string_view key) {
    const size_t at = records.lowerBound(key);
    if (at == records.size() || compareKeys(records.key(at), key) != 0) return std::nullopt;
    return at;
}

// The separator of the child to take for key: the last one not greater than key.
size_t childIndex(const SbyPage& branch, std::string_view key) {
    const size_t after = branch.records.upperBound(key);
    if (after == 0) internalError(check::TreeLinksA);
    return after - 1;
}

// The separator of a child: its first key. A view into the child's records.
SbyRecordView separatorFor(const SbyPage& child) {
    const std::string_view key = child.records.key(0);
    return {key, uint16_t(key.size()), child.ref};
}

// 21 records with an estimate of 5000 split while 20 of them do not; above 15094 the count no
// longer matters.
bool needsSplit(const SbyPage& page) {
    return page.sizeEstimate > SplitEstimate ||
           (page.sizeEstimate > SplitManyRecords && page.records.size() > SplitRecordCount);
}

} // namespace

// The pages from the root to a leaf, kept in the cache while the path holds them.
// Their step lists are kept for the next paths of the thread (paths nest, a walk's visit may
// descend), so a descent allocates nothing.
class SbyFileTree::Path {
public:
    Path() {
        auto& kept = spareSteps();
        if (!kept.empty()) {
            steps = std::move(kept.back());
            kept.pop_back();
        }
    }
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    ~Path() {
        clear();
        if (steps.capacity() != 0) spareSteps().push_back(std::move(steps));
    }

    void push(SbyPage& page, size_t index) {
        ++page.useCount;
        steps.push_back({&page, index});
    }
    void pop() {
        --steps.back().page->useCount;
        steps.pop_back();
    }
    void clear() {
        while (!steps.empty()) pop();
    }
    SbyPage& leaf() { return *steps.back().page; }

    std::vector<Step> steps;

private:
    static std::vector<std::vector<Step>>& spareSteps() {
        thread_local std::vector<std::vector<Step>> kept;
        return kept;
    }
};

SbyFileTree::SbyFileTree(SbyPhysicalFile& file) : file_(file) {
    // The handler captures no tree, so it stays valid when this tree is gone, and it does not
    // matter which tree on the file installed it last.
    file_.setDropHandler([](SbyPage& page) { detachCursors(page); });
}

void SbyFileTree::checkHeader() const {
    if (!file_.headerValid()) internalError(check::TreeNoHeader);
}

void SbyFileTree::checkWritable(int checkNumber) const {
    checkHeader();
    if (file_.readOnlyMode()) internalError(checkNumber);
}

SbyPage& SbyFileTree::root() {
    checkHeader();
    return file_.LoadPage(file_.header().root);
}

void SbyFileTree::descend(std::string_view key, Path& path, uint8_t level) {
    path.clear();
    // Every operation starts here holding no page, so changed pages may leave memory now.
    file_.SpillChanged();
    SbyPage* page = &root();
    path.steps.reserve(size_t(page->level) + 1);
    for (;;) {
        if (!page->isBranch()) break;
        if (page->records.empty()) internalError(check::TreeLinksB);
        const size_t index = childIndex(*page, key);
        path.push(*page, index);
        if (page->level <= level) return;
        page = &file_.LoadChild(*page, page->records.child(index));
    }
    path.push(*page, 0);
}

bool SbyFileTree::stepLeaf(Path& path, bool forward, SbyPhysicalFile::Use use) {
    const auto load = [&](const SbyPage& branch, size_t index) -> SbyPage& {
        return use == SbyPhysicalFile::Use::Passing
                   ? file_.LoadPassing(branch, index, forward)
                   : file_.LoadChild(branch, branch.records.child(index), use);
    };
    path.pop();
    while (!path.steps.empty()) {
        Step& step = path.steps.back();
        const size_t count = step.page->records.size();
        if (forward ? step.index + 1 < count : step.index > 0) {
            step.index += forward ? 1 : -1;
            SbyPage* page = &load(*step.page, step.index);
            while (page->isBranch()) {
                if (page->records.empty()) internalError(check::TreeLinksB);
                const size_t index = forward ? 0 : page->records.size() - 1;
                path.push(*page, index);
                page = &load(*page, index);
            }
            path.push(*page, 0);
            if (!page->records.empty()) return true;
            path.pop();
            continue;
        }
        path.pop();
    }
    return false;
}

std::optional<std::string> SbyFileTree::upperBoundOf(const Path& path) const {
    std::optional<std::string> bound;
    boundOf(path, bound);
    return bound;
}

void SbyFileTree::boundOf(const Path& path, std::optional<std::string>& bound) const {
    for (size_t i = path.steps.size() - 1; i-- > 0;) {
        const Step& step = path.steps[i];
        if (step.index + 1 < step.page->records.size()) {
            const std::string_view key = step.page->records.key(step.index + 1);
            if (bound)
                bound->assign(key);
            else
                bound.emplace(key);
            return;
        }
    }
    bound.reset();
}

namespace {

// The slot of the record how asks for within one leaf; none when the leaf has no such record
// (for After and Before it may then lie in a neighbouring leaf).
std::optional<size_t> slotIn(const Records& records, std::string_view key, SbySeek how) {
    switch (how) {
    case SbySeek::Exact:
        return exactSlot(records, key);
    case SbySeek::After: {
        const size_t at = records.upperBound(key);
        if (at == records.size()) return std::nullopt;
        return at;
    }
    case SbySeek::Before: {
        const size_t at = records.lowerBound(key);
        if (at == 0) return std::nullopt;
        return at - 1;
    }
    }
    return std::nullopt;
}

// A walk over After(found) ends only if every answer moves past the key it was given; a
// damaged leaf whose records are out of order would lead it back.
void requireMovesPast(std::string_view found, std::string_view key, SbySeek how) {
    const int order = compareKeys(found, key);
    if ((how == SbySeek::After && order <= 0) || (how == SbySeek::Before && order >= 0))
        internalError(check::TreeLinksA);
}

void prefetch(std::string_view bytes) {
    constexpr size_t CacheLine = 64;
    for (size_t at = 0; at < bytes.size(); at += CacheLine) __builtin_prefetch(bytes.data() + at);
}

SbyFileTree::Reach reachOf(SbySeek how) {
    switch (how) {
    case SbySeek::Exact:
        return SbyFileTree::Reach::Exact;
    case SbySeek::After:
        return SbyFileTree::Reach::After;
    case SbySeek::Before:
        return SbyFileTree::Reach::Before;
    }
    return SbyFileTree::Reach::Any;
}

// The slot beside the one whose record has the key itself.
std::optional<size_t> slotBeside(size_t slot, size_t count, SbySeek how) {
    switch (how) {
    case SbySeek::Exact:
        return slot;
    case SbySeek::After:
        return slot + 1 < count ? std::optional(slot + 1) : std::nullopt;
    case SbySeek::Before:
        return slot > 0 ? std::optional(slot - 1) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<SbyRecordView> SbyFileTree::search(std::string_view key, SbySeek how,
                                                 SbyLeafHint* hint) {
    Path path;
    // While the cache is full, an exact lookup reads an uncached leaf in its stored form
    // rather than decode it whole and push out a page that may serve again.
    if (hint && how == SbySeek::Exact && file_.cacheFull()) {
        descend(key, path, 1);
        return probeBelow(path, key, *hint);
    }
    descend(key, path);
    return searchFrom(path, key, how, hint);
}

std::optional<SbyRecordView> SbyFileTree::probeBelow(Path& path, std::string_view key,
                                                     SbyLeafHint& hint) {
    const Step& above = path.steps.back();
    if (above.page->isBranch()) {
        const PageRef child = above.page->records.child(above.index);
        if (!file_.findCached(child)) {
            hint.detach();
            // The record held keeps its buffer for the next probe.
            if (!hint.held) hint.held.emplace();
            if (file_.ProbeLeaf(child, key, *hint.held)) return SbyRecordView(*hint.held);
            return std::nullopt;
        }
        path.push(file_.LoadChild(*above.page, child), 0);
    }
    return searchFrom(path, key, SbySeek::Exact, &hint);
}

std::optional<SbyRecordView> SbyFileTree::searchFrom(Path& path, std::string_view key, SbySeek how,
                                                     SbyLeafHint* hint) {
    do {
        const Records& records = path.leaf().records;
        const auto slot = slotIn(records, key, how);
        if (!slot) {
            if (how == SbySeek::Exact) return std::nullopt;
            continue;
        }
        const SbyRecordView found = records[*slot];
        requireMovesPast(found.key(), key, how);
        if (how == SbySeek::Before && found.keyLength == 0) return std::nullopt; // the empty one
        if (hint) {
            hint->attach(path.leaf(), upperBoundOf(path));
            hint->slot = *slot;
        }
        return found;
    } while (stepLeaf(path, how != SbySeek::Before));
    return std::nullopt;
}

bool SbyFileTree::hintHolds(const SbyLeafHint& hint, std::string_view key) const {
    // The hint's leaf holds every record from its first key up to the bound.
    return hint.page && hint.page->file == &file_ && !hint.page->records.empty() &&
           compareKeys(key, hint.page->records.key(0)) >= 0 &&
           (!hint.upperBound || compareKeys(key, *hint.upperBound) < 0);
}

std::optional<SbyRecordView> SbyFileTree::Seek(SbyLeafHint& hint, std::string_view key,
                                               SbySeek how) {
    checkHeader();
    applyNear(key, reachOf(how));
    if (hintHolds(hint, key)) {
        const Records& records = hint.page->records;
        const bool atSlot = hint.slot < records.size() && records.key(hint.slot) == key;
        const auto slot =
            atSlot ? slotBeside(hint.slot, records.size(), how) : slotIn(records, key, how);
        if (slot) {
            const SbyRecordView found = records[*slot];
            requireMovesPast(found.key(), key, how);
            if (how == SbySeek::Before && found.keyLength == 0) return std::nullopt;
            hint.slot = *slot;
            return found;
        }
        if (how == SbySeek::Exact) return std::nullopt;
    }
    return search(key, how, &hint);
}

void SbyFileTree::FindEach(SbyLeafHint& hint, std::span<const std::string_view> keys,
                           const EachFound& visit) {
    checkHeader();
    for (const std::string_view key : keys) applyNear(key, Reach::Exact);
    // Of a group, each key goes down to the branch above its leaf and what its probe reads
    // first is fetched into the processor's cache; then the keys are looked up in order, as
    // Seek would, the misses of the whole group having been waited for about once.
    constexpr size_t Group = 16;
    std::array<Path, Group> paths;
    for (size_t first = 0; first < keys.size(); first += Group) {
        const size_t count = std::min(Group, keys.size() - first);
        // While the cache is full a key goes down to the branch above its leaf, which it
        // probes; else to its leaf, decoded.
        const bool full = file_.cacheFull();
        for (size_t i = 0; i < count; ++i) {
            descend(keys[first + i], paths[i], full ? 1 : 0);
            const Step& above = paths[i].steps.back();
            if (!above.page->isBranch())
                above.page->records.prefetch();
            else if (full)
                file_.PrefetchProbe(above.page->records.child(above.index));
        }
        for (size_t i = 0; i < count; ++i) {
            const std::string_view key = keys[first + i];
            // What Seek does, from the path the group took where it may.
            std::optional<SbyRecordView> found;
            if (hintHolds(hint, key))
                found = Seek(hint, key, SbySeek::Exact);
            else if (full && file_.cacheFull())
                found = probeBelow(paths[i], key, hint);
            else if (!full && !paths[i].leaf().isBranch())
                found = searchFrom(paths[i], key, SbySeek::Exact, &hint);
            else
                found = search(key, SbySeek::Exact, &hint);
            paths[i].clear();
            if (!visit(first + i, found)) return;
        }
    }
}

void SbyFileTree::Walk(SbyLeafHint& hint, std::string_view key, bool forward,
                       const std::function<bool(SbyRecordView)>& visit) {
    checkHeader();
    applyNear(key, Reach::Any);
    const SbySeek how = forward ? SbySeek::After : SbySeek::Before;
    // The path pins the leaf walked and the branches above it, whatever visit reads.
    Path path;
    descend(key, path);
    std::optional<size_t> slot = slotIn(path.leaf().records, key, how);
    // The key last handed out, kept as a copy once its leaf is left behind.
    std::string passed;
    std::string_view last = key;
    for (;;) {
        if (slot) {
            const Records& records = path.leaf().records;
            // A leaf just decoded outside the cache is in the processor's cache already.
            const bool fetch = !file_.passingLeaf(path.leaf());
            for (size_t at = *slot;; forward ? ++at : --at) {
                // The next record's bytes are fetched into the processor's cache while visit
                // copies this one: a leaf cached long ago is mostly in main memory.
                if (fetch && (forward ? at + 1 < records.size() : at > 0))
                    prefetch(records[forward ? at + 1 : at - 1].bytes);
                // The record is made where visit takes it: a copy of it made here would be
                // read back in wider parts than it was written in, which stalls.
                const std::string_view found = records.key(at);
                requireMovesPast(found, last, how);
                if (!forward && found.empty()) return; // the empty record
                if (!visit(records[at])) {
                    // A leaf decoded outside the cache is loaded into it to stay on.
                    if (file_.passingLeaf(path.leaf())) {
                        const PageRef ref = path.leaf().ref;
                        path.pop();
                        path.push(file_.LoadChild(*path.steps.back().page, ref,
                                                  SbyPhysicalFile::Use::Passing),
                                  0);
                    }
                    hint.attach(path.leaf(), upperBoundOf(path));
                    hint.slot = at;
                    return;
                }
                last = found;
                if (forward ? at + 1 == records.size() : at == 0) break;
            }
            passed.assign(last);
            last = passed;
        }
        // The leaves a walk comes to are passed once: they leave the cache first.
        if (!stepLeaf(path, forward, SbyPhysicalFile::Use::Passing)) return;
        slot = forward ? 0 : path.leaf().records.size() - 1;
    }
}

namespace {
std::optional<SbyRecord> copyOf(std::optional<SbyRecordView> record) {
    return record ? std::optional<SbyRecord>(*record) : std::nullopt;
}
} // namespace

std::optional<SbyRecord> SbyFileTree::Find(std::string_view key) {
    applyNear(key, Reach::Exact);
    return copyOf(search(key, SbySeek::Exact, nullptr));
}

std::optional<SbyRecord> SbyFileTree::After(std::string_view key) {
    applyNear(key, Reach::After);
    return copyOf(search(key, SbySeek::After, nullptr));
}

std::optional<SbyRecord> SbyFileTree::Before(std::string_view key) {
    applyNear(key, Reach::Before);
    return copyOf(search(key, SbySeek::Before, nullptr));
}

void SbyFileTree::replaceAt(SbyPage& leaf, size_t at, SbyRecordView record) {
    if (record.totalLength() > MaxRecordBytes) internalError(check::RecordTooLong);
    file_.MarkChanged(leaf);
    Records& records = leaf.records;
    leaf.sizeEstimate =
        leaf.sizeEstimate - uint32_t(records[at].totalLength()) + uint32_t(record.totalLength());
    records.replace(at, record.bytes, record.keyLength);
}

void SbyFileTree::addToLeaf(SbyPage& leaf, size_t at, SbyRecordView record) {
    Records& records = leaf.records;
    if (at != records.size() && records.key(at) == record.key()) {
        replaceAt(leaf, at, record);
        return;
    }
    if (record.totalLength() > MaxRecordBytes) internalError(check::RecordTooLong);
    file_.MarkChanged(leaf);
    records.insert(at, {record.bytes, record.keyLength, 0});
    shiftHints(leaf, at, 1);
    leaf.sizeEstimate += uint32_t(record.totalLength()) + LeafRecordExtra;
}

namespace {
// The cursor's own copy of its record, in the buffer it has.
void setCurrent(SbyCursor& cursor, SbyRecordView record) {
    if (cursor.current)
        *cursor.current = record;
    else
        cursor.current.emplace(record);
}
} // namespace

bool SbyFileTree::insert(const SbyRecord& record, bool replace, SbyCursor* cursor) {
    checkWritable(check::InsertReadOnly);
    applyNear(record.key(), Reach::Exact);
    Path path;
    descend(record.key(), path);
    SbyPage& leaf = path.leaf();
    const size_t at = leaf.records.lowerBound(record.key());
    if (!replace && at != leaf.records.size() && leaf.records.key(at) == record.key()) return false;
    addToLeaf(leaf, at, record);
    if (cursor) {
        // The bound goes into the buffer the cursor's last one had.
        std::optional<std::string> bound = std::move(cursor->upperBound);
        boundOf(path, bound);
        cursor->attach(leaf, std::move(bound));
        cursor->slot = at;
        setCurrent(*cursor, record);
    }
    path.clear(); // the leaf is changed now, so the cache keeps it
    splitCheck(leaf);
    return true;
}

void SbyFileTree::Insert(const SbyRecord& record) {
    insert(record, true);
}

bool SbyFileTree::InsertNew(const SbyRecord& record) {
    return insert(record, false);
}

SbyPage* SbyFileTree::parentOf(const SbyPage& page) {
    if (page.ref == file_.header().root) return nullptr;
    if (page.records.empty()) internalError(check::TreeLinksB);
    const std::string key(page.records.key(0));
    SbyPage* at = &root();
    while (at->level > page.level + 1)
        at = &file_.LoadChild(*at, at->records.child(childIndex(*at, key)));
    if (at->level != page.level + 1 || at->records.child(childIndex(*at, key)) != page.ref)
        internalError(check::TreeLinksB);
    return at;
}

void SbyFileTree::splitCheck(SbyPage& page) {
    // A single record, however long, keeps a page of its own.
    if (page.records.size() > 1 && needsSplit(page)) split(page);
}

namespace {
// The hints of a leaf that split follow their records: those before `keep` stay on the left
// half, which now ends where the right half begins; the others go to the right half with the
// bound they had.
void rehomeHints(const std::vector<SbyLeafHint*>& hints, SbyPage& left, size_t keep,
                 SbyPage& right) {
    for (SbyLeafHint* hint : hints) {
        std::optional<std::string> bound = std::move(hint->upperBound);
        if (hint->slot < keep) {
            hint->attach(left, std::string(right.records.key(0)));
        } else {
            hint->attach(right, std::move(bound));
            hint->slot -= keep;
        }
    }
}
} // namespace

void SbyFileTree::split(SbyPage& full) {
    if (full.records.size() < 2) internalError(check::SplitTooFewRecords);
    const std::vector<SbyLeafHint*> hints = std::move(full.cursors);
    full.cursors.clear();
    for (SbyLeafHint* hint : hints) hint->page = nullptr;
    SbyPage* page = &full;
    SbyPage* parent = nullptr;
    if (full.ref == file_.header().root) {
        // The root keeps its place: its content moves down into a new page below it.
        SbyPage& below = file_.NewPage(full.level);
        below.records = std::move(full.records);
        below.sizeEstimate = full.sizeEstimate;
        file_.MarkChanged(full);
        ++full.level;
        full.records.clear();
        full.records.push_back(separatorFor(below));
        full.sizeEstimate = estimateOf(full.records, full.level);
        parent = &full;
        page = &below;
    } else {
        parent = parentOf(full);
    }
    file_.MarkChanged(*page);
    SbyPage& right = file_.NewPage(page->level);
    Records& records = page->records;
    const size_t middle = records.size() / 2;
    // The middle record goes to the half with fewer records; on a tie to the new page.
    const bool middleLeft = middle < records.size() - middle - 1;
    const size_t keep = middle + (middleLeft ? 1 : 0);
    records.moveTail(keep, right.records);
    page->sizeEstimate = estimateOf(records, page->level);
    right.sizeEstimate = estimateOf(right.records, right.level);
    rehomeHints(hints, *page, keep, right);

    const SbyRecordView separator = separatorFor(right);
    file_.MarkChanged(*parent);
    parent->sizeEstimate += separator.keyLength + SeparatorExtra;
    parent->records.insert(parent->records.upperBound(separator.key()), separator);
    splitCheck(*parent);
    splitCheck(*page);
    splitCheck(right);
}

bool SbyFileTree::Remove(std::string_view key) {
    checkWritable(check::RemoveReadOnly);
    applyNear(key, Reach::Exact);
    if (key.empty()) return false; // the empty record stays with the tree
    Path path;
    descend(key, path);
    SbyPage& leaf = path.leaf();
    const auto at = exactSlot(leaf.records, key);
    if (!at) return false;
    file_.MarkChanged(leaf);
    leaf.sizeEstimate -= uint32_t(leaf.records[*at].totalLength()) + LeafRecordExtra;
    leaf.records.erase(*at);
    shiftHints(leaf, *at, -1);
    repairUpwards(path);
    return true;
}

void SbyFileTree::repairUpwards(Path& path) {
    while (path.steps.size() > 1) {
        SbyPage& child = *path.steps.back().page;
        const Step& up = path.steps[path.steps.size() - 2];
        SbyPage& parent = *up.page;
        const SbyRecordView separator = parent.records[up.index];
        if (child.records.empty()) {
            const PageRef ref = child.ref;
            file_.MarkChanged(parent);
            parent.sizeEstimate -= separator.keyLength + SeparatorExtra;
            parent.records.erase(up.index);
            path.pop();
            FreeSlot(file_, ref);
            continue;
        }
        const std::string_view first = child.records.key(0);
        if (compareKeys(first, separator.key()) > 0) {
            file_.MarkChanged(parent);
            parent.sizeEstimate =
                parent.sizeEstimate - separator.keyLength + uint32_t(first.size());
            parent.records.replace(up.index, first, uint16_t(first.size()));
        }
        path.pop();
    }
}

// --- cursors ---------------------------------------------------------------------------------

void SbyFileTree::Position(SbyCursor& cursor, std::string_view key) {
    applyNear(key, Reach::AtOrAfter);
    Path path;
    descend(key, path);
    do {
        const Records& records = path.leaf().records;
        const size_t at = records.lowerBound(key);
        if (at != records.size()) {
            setCurrent(cursor, records[at]);
            cursor.attach(path.leaf(), upperBoundOf(path));
            cursor.slot = at;
            return;
        }
    } while (stepLeaf(path, true));
    cursor.current.reset();
    cursor.detach();
}

namespace {
// The lower bound of key in the cursor's leaf, looked for first just after the record the
// cursor stands on: a cursor's inserts mostly follow one another there.
size_t slotAfterCursor(const SbyCursor& cursor, std::string_view key) {
    const Records& records = cursor.page->records;
    const size_t next = cursor.slot + 1;
    if (next <= records.size() && compareKeys(records.key(cursor.slot), key) < 0 &&
        (next == records.size() || compareKeys(key, records.key(next)) <= 0))
        return next;
    return records.lowerBound(key);
}
} // namespace

bool SbyFileTree::fitsLeaf(const SbyCursor& cursor, std::string_view key) const {
    if (!cursor.page || cursor.page->records.empty()) return false;
    if (compareKeys(key, cursor.page->records.key(0)) <= 0) return false;
    return !cursor.upperBound || compareKeys(key, *cursor.upperBound) < 0;
}

void SbyFileTree::CursorInsert(SbyCursor& cursor, const SbyRecord& record) {
    checkWritable(check::InsertReadOnly);
    applyNear(record.key(), Reach::Exact);
    if (!fitsLeaf(cursor, record.key())) {
        Insert(record);
        Position(cursor, record.key());
        return;
    }
    SbyPage& leaf = *cursor.page;
    const size_t at = slotAfterCursor(cursor, record.key());
    addToLeaf(leaf, at, record);
    cursor.slot = at;
    setCurrent(cursor, record);
    splitCheck(leaf);
}

bool SbyFileTree::CursorInsertNew(SbyCursor& cursor, const SbyRecord& record) {
    checkWritable(check::InsertReadOnly);
    applyNear(record.key(), Reach::Exact);
    if (!fitsLeaf(cursor, record.key())) return insert(record, false, &cursor);
    SbyPage& leaf = *cursor.page;
    const size_t at = slotAfterCursor(cursor, record.key());
    if (at != leaf.records.size() && leaf.records.key(at) == record.key()) return false;
    addToLeaf(leaf, at, record);
    cursor.slot = at;
    setCurrent(cursor, record);
    splitCheck(leaf);
    return true;
}

bool SbyFileTree::findCurrent(SbyCursor& cursor, bool refresh) {
    if (!cursor.current) return false;
    applyNear(cursor.current->key(), Reach::Exact);
    if (cursor.page) {
        const Records& records = cursor.page->records;
        std::optional<size_t> at;
        if (cursor.slot < records.size() && records.key(cursor.slot) == cursor.current->key())
            at = cursor.slot;
        else
            at = exactSlot(records, cursor.current->key());
        if (at) {
            cursor.slot = *at;
            // The copy mostly holds what the leaf holds, which costs less to compare than copy.
            if (refresh && cursor.current->bytes != records[*at].bytes)
                setCurrent(cursor, records[*at]);
            return true;
        }
    }
    SbyRecord kept = std::move(*cursor.current);
    Position(cursor, kept.key());
    if (cursor.current && compareKeys(cursor.current->key(), kept.key()) == 0) return true;
    cursor.current = std::move(kept);
    cursor.detach();
    return false;
}

const SbyRecord* SbyFileTree::CursorCurrent(SbyCursor& cursor) {
    return findCurrent(cursor, true) ? &*cursor.current : nullptr;
}

void SbyFileTree::CursorReplaceData(SbyCursor& cursor, std::string_view data) {
    // The cursor's own copy takes the new data and goes into the leaf from there, so it need
    // not be brought up to date first.
    if (!findCurrent(cursor, false)) return;
    checkWritable(check::InsertReadOnly);
    SbyRecord& record = *cursor.current;
    record.bytes.resize(record.keyLength);
    record.bytes.append(data);
    SbyPage& leaf = *cursor.page;
    replaceAt(leaf, cursor.slot, record); // CursorCurrent found it there
    splitCheck(leaf);
}

bool SbyFileTree::CursorRewriteData(SbyCursor& cursor, const DataRewrite& rewrite) {
    if (!findCurrent(cursor, true)) return false;
    checkWritable(check::InsertReadOnly);
    // The cursor's copy, just brought up to date, is rewritten and goes into the leaf in
    // place of the record: the length stays, so the leaf neither grows nor splits.
    SbyRecord& record = *cursor.current;
    auto* data = reinterpret_cast<uint8_t*>(record.bytes.data()) + record.keyLength;
    if (!rewrite(record.key(), {data, record.bytes.size() - record.keyLength})) return false;
    replaceAt(*cursor.page, cursor.slot, record);
    return true;
}

void SbyFileTree::CursorRemoveAndAdvance(SbyCursor& cursor) {
    if (cursor.current) applyNear(cursor.current->key(), Reach::AtOrAfter);
    if (!CursorCurrent(cursor)) return;
    checkWritable(check::RemoveReadOnly);
    const std::string key(cursor.current->key());
    Records& records = cursor.page->records;
    const size_t at = records.lowerBound(key);
    // Not the page's first record, so no separator changes and the page stays non-empty.
    if (at != 0) {
        file_.MarkChanged(*cursor.page);
        cursor.page->sizeEstimate -= uint32_t(records[at].totalLength()) + LeafRecordExtra;
        records.erase(at);
        shiftHints(*cursor.page, at, -1);
        if (at != records.size()) {
            setCurrent(cursor, records[at]);
            return;
        }
    } else {
        Remove(key);
    }
    Position(cursor, key);
}

// --- inserts kept back ----------------------------------------------------------------------

void SbyFileTree::DeferInsertNew(SbyDeferredInserts& deferred, SbyRecordView record) {
    checkWritable(check::InsertReadOnly);
    if (record.totalLength() > MaxRecordBytes) internalError(check::RecordTooLong);
    // The insert it stands for would have descended here, letting changed pages leave memory;
    // the other changes of an add mostly go through cursors, which never do.
    file_.SpillChanged();
    const size_t share = deferredShare();
    const auto room = [&] {
        // The newest have a room of their own; the runs before them take what is left.
        const size_t left = share - std::min(share, deferredBytes_);
        const size_t newest = SbyDeferredInserts::newestRoom(share);
        return std::min(left, newest - std::min(newest, deferred.newestBytes()));
    };
    if (!deferred.add(record, room())) {
        deferred.seal(share);
        noteDeferredBytes();
        // A full share goes in first; a share too small for even one entry keeps one all the
        // same.
        if (deferredBytes_ >= share) apply(deferred, false);
        if (!deferred.add(record, room())) deferred.add(record, SbyDeferredInserts::AnyRoom);
    }
    file_.setDirty(true);
    if (deferred.count_ == 1) waiting_.push_back(&deferred);
    noteDeferredBytes();
}

size_t SbyFileTree::deferredShare() const {
    return deferredLimit_.value_or(file_.changedBudget() / 100 * DeferredPercent);
}

void SbyFileTree::noteDeferredBytes() {
    deferredBytes_ = 0;
    for (const SbyDeferredInserts* deferred : deferrals_) deferredBytes_ += deferred->bytes();
    file_.setDeferredBytes(deferredBytes_);
}

void SbyFileTree::applyWaiting(std::string_view key, Reach reach) {
    const auto meets = [&](const SbyDeferredInserts& d) {
        if (key == d.dependent_) return true;
        switch (reach) {
        case Reach::Exact:
            return key.starts_with(d.prefix_);
        case Reach::After:
            return compareKeys(d.highest_, key) > 0;
        case Reach::AtOrAfter:
            return compareKeys(d.highest_, key) >= 0;
        case Reach::Before:
            return compareKeys(d.lowest_, key) < 0;
        case Reach::Any:
            return true;
        }
        return true;
    };
    // Applying one may apply others (its dependent record is read), so look again each time.
    for (;;) {
        const auto at = std::ranges::find_if(waiting_, [&](auto* d) { return meets(*d); });
        if (at == waiting_.end()) return;
        apply(**at, false);
    }
}

void SbyFileTree::apply(SbyDeferredInserts& deferred, bool release) {
    // Out of the waiting list first: the inserts below pass through the same checks.
    std::erase(waiting_, &deferred);
    size_t applied = 0;
    deferred.drain(deferredShare(), [&](SbyRecordView record) {
        // Inserts in key order stay on the cursor's leaf, never descending: pages leave
        // memory here instead.
        file_.SpillChanged();
        applyRoom_ = record;
        if (CursorInsertNew(deferred.cursor_, applyRoom_)) ++applied;
    });
    deferred.clear(release);
    noteDeferredBytes();
    if (applied != 0) deferred.applied_(applied);
}

void SbyFileTree::ApplyDeferred() {
    while (!waiting_.empty()) apply(*waiting_.front(), true);
    DropDeferred(); // the buffers of those applied before go too
}

void SbyFileTree::DropDeferred() {
    for (SbyDeferredInserts* deferred : deferrals_) deferred->clear(true);
    waiting_.clear();
    noteDeferredBytes();
}

// --- in memory -------------------------------------------------------------------------------

namespace {
// The map holds key and data apart; joined again they have the layout of a leaf record, with
// keyLength marking where the data begins.
SbyRecord recordOf(const std::string& key, const std::string& data) {
    SbyRecord record;
    record.bytes = key + data;
    record.keyLength = uint16_t(key.size());
    return record;
}
} // namespace

std::optional<SbyRecord> SbyMemoryTree::Find(std::string_view key) {
    const auto at = records_.find(key);
    if (at == records_.end()) return std::nullopt;
    return recordOf(at->first, at->second);
}

std::optional<SbyRecord> SbyMemoryTree::After(std::string_view key) {
    const auto at = records_.upper_bound(key);
    if (at == records_.end()) return std::nullopt;
    return recordOf(at->first, at->second);
}

std::optional<SbyRecord> SbyMemoryTree::Before(std::string_view key) {
    auto at = records_.lower_bound(key);
    if (at == records_.begin()) return std::nullopt;
    --at;
    // The empty record is hidden here as in the file tree, so a backward walk ends the same way
    // over both.
    if (at->first.empty()) return std::nullopt;
    return recordOf(at->first, at->second);
}

void SbyMemoryTree::Insert(const SbyRecord& record) {
    records_.insert_or_assign(std::string(record.key()), std::string(record.data()));
}

bool SbyMemoryTree::InsertNew(const SbyRecord& record) {
    return records_.try_emplace(std::string(record.key()), std::string(record.data())).second;
}

bool SbyMemoryTree::Remove(std::string_view key) {
    const auto at = records_.find(key);
    if (at == records_.end()) return false;
    records_.erase(at);
    return true;
}

} // namespace qz::sby
