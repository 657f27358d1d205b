/*
 * Reads and builds the pages of an NDX B-tree. A page starts with a 4-byte key count, then
 * fixed-size items of child page, record number and key; an interior page ends with one more child
 * that has no key. Items keeps such entries in one flat buffer: whole pages or single items go in,
 * get edited there, and fill writes a range back to a page. The compare functions order stored
 * items against a SearchKey, which searchKeyFor prepares from a typed value.
 */
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxInternal.h"

#include <algorithm>
#include <cstring>

namespace qz::xb::ndx {
namespace {

// The 4 skips the key count: with an itemSize of 20, item 2 starts at 4 + 2 * 20 = 44.
size_t itemOffset(const NdxIndex& x, int i) {
    return 4 + size_t(i) * x.itemSize;
}

// Copies the bytes because a key in a page need not be aligned for a double; the min stops the
// read at the end of a shorter key.
double numberOf(const NdxIndex& x, const uint8_t* key) {
    double value = 0;
    std::memcpy(&value, key, std::min<size_t>(sizeof value, x.keyLength));
    return value;
}

} // namespace

NdxIndex* selectIndex(int handle) {
    return select<NdxIndex>(handle);
}

uint32_t keyCount(const Page& p) {
    return getLe32(p.bytes.data());
}

void setKeyCount(Page& p, uint32_t count) {
    putLe32(p.bytes.data(), count);
}

// Looks at the child number of item 0, so a page of zeros counts as an empty leaf.
bool isLeaf(const Page& p) {
    return getLe32(p.bytes.data() + 4) == 0;
}

const uint8_t* itemAt(const NdxIndex& x, const Page& p, int i) {
    return p.bytes.data() + itemOffset(x, i);
}

uint32_t childAt(const NdxIndex& x, const Page& p, int i) {
    return getLe32(p.bytes.data() + itemOffset(x, i));
}

uint32_t recordAt(const NdxIndex& x, const Page& p, int i) {
    return getLe32(p.bytes.data() + itemOffset(x, i) + 4);
}

const uint8_t* keyAt(const NdxIndex& x, const Page& p, int i) {
    return p.bytes.data() + itemOffset(x, i) + ItemHeader;
}

void Items::appendPage(const NdxIndex& x, const Page& p) {
    const uint32_t k = keyCount(p);
    const uint8_t* first = p.bytes.data() + itemOffset(x, 0);
    bytes_.insert(bytes_.end(), first, first + size_t(k) * size_);
    if (isLeaf(p)) return;
    const size_t last = bytes_.size();
    // The keyless right-most child becomes a full-size item with zero record and key, so an
    // interior page with 3 keys adds 4 items. fill reverses this.
    bytes_.resize(last + size_, 0);
    putLe32(&bytes_[last], childAt(x, p, int(k)));
}

void Items::append(const uint8_t* item) {
    bytes_.insert(bytes_.end(), item, item + size_);
}

void Items::insert(size_t i, const uint8_t* item) {
    bytes_.insert(bytes_.begin() + std::ptrdiff_t(i * size_), item, item + size_);
}

void Items::erase(size_t i) {
    const auto first = bytes_.begin() + std::ptrdiff_t(i * size_);
    bytes_.erase(first, first + std::ptrdiff_t(size_));
}

// n counts items, not keys: 4 items make a leaf with 4 keys or an interior page with 3. The caller
// must choose n so that the items fit in the page.
void Items::fill(const NdxIndex& x, Page& p, size_t first, size_t n, bool leaf) const {
    p.bytes.fill(0);
    if (n == 0) return; // an empty leaf
    const size_t keys = leaf ? n : n - 1;
    setKeyCount(p, static_cast<uint32_t>(keys));
    std::memcpy(p.bytes.data() + itemOffset(x, 0), at(first), keys * size_);
    // Leaf items have no child, whatever a damaged page held there: the first one marks the
    // page a leaf.
    if (leaf)
        for (size_t i = 0; i < keys; ++i) putLe32(p.bytes.data() + itemOffset(x, int(i)), 0);
    // The right-most child carries no entry in the page: only its child number is written.
    if (!leaf) putLe32(p.bytes.data() + itemOffset(x, int(keys)), getLe32(at(first + keys)));
}

// Text is compared over key.compared bytes only, so a search for the prefix "AB" equals a stored
// "ABC".
int compareKey(const NdxIndex& x, const uint8_t* item, const SearchKey& key) {
    const uint8_t* stored = item + ItemHeader;
    if (!x.numeric) return std::memcmp(stored, key.bytes.data(), key.compared);
    const double a = numberOf(x, stored);
    const double b = numberOf(x, reinterpret_cast<const uint8_t*>(key.bytes.data()));
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareEntry(const NdxIndex& x, const uint8_t* item, const SearchKey& key) {
    const int c = compareKey(x, item, key);
    if (c != 0 || !key.withRecord) return c;
    const uint32_t record = getLe32(item + 4);
    return record < key.record ? -1 : (record > key.record ? 1 : 0);
}

// With a keyLength of 5, "AB" becomes "AB" plus three spaces; compared is 5 when full is set and 2
// otherwise. Longer text is cut to keyLength. withRecord and record are left for the caller to
// set.
Result searchKeyFor(const NdxIndex& x, const KeyValue& key, bool full, SearchKey& out) {
    out.bytes.assign(x.keyLength, x.numeric ? '\0' : ' ');
    if (x.numeric) {
        if (key.type != 'N') return code::InvalidKeyType;
        std::memcpy(out.bytes.data(), &key.number,
                    std::min<size_t>(sizeof key.number, x.keyLength));
        out.compared = x.keyLength;
        return code::Ok;
    }
    if (key.type != 'C') return code::InvalidKeyType;
    const std::string_view text = std::string_view(key.text).substr(0, key.text.find('\0'));
    const size_t used = std::min<size_t>(text.size(), x.keyLength);
    std::memcpy(out.bytes.data(), text.data(), used);
    out.compared = full ? x.keyLength : used;
    return code::Ok;
}

std::vector<uint8_t> separatorFor(const NdxIndex& x, uint32_t child, const uint8_t* item) {
    return makeItem(x, child, 0, item + ItemHeader);
}

std::vector<uint8_t> makeItem(const NdxIndex& x, uint32_t child, uint32_t record,
                              const uint8_t* key) {
    std::vector<uint8_t> item(x.itemSize, 0);
    putLe32(item.data(), child);
    putLe32(item.data() + 4, record);
    std::memcpy(item.data() + ItemHeader, key, x.keyLength);
    return item;
}

} // namespace qz::xb::ndx
