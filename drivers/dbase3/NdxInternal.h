#pragma once
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/NdxIndex.h"
#include "drivers/dbase3/OpenFile.h"
#include "platform/core/LittleEndian.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The control block of an open index and the helpers its source files share.
namespace qz::xb::ndx {

inline constexpr size_t HeaderBytes = 248; // read at open
inline constexpr size_t ExpressionOffset = 24;
inline constexpr size_t UniqueOffset = 23;
inline constexpr size_t ItemHeader = 8; // child page and record number before the key
// Deeper than any tree of 2^31 entries whose pages hold at least one key: a deeper walk
// means the pages form a cycle.
inline constexpr size_t MaxDepth = 40;

// One 512-byte page: a count of keys, then items of item-size bytes (child page, record
// number, key). A leaf has child 0 in item 0; an interior page has count + 1 children.
struct Page {
    uint32_t number = 0;
    std::array<uint8_t, NdxPageSize> bytes{};
};

struct CachedPage {
    uint32_t number = 0;
    bool dirty = false;
    std::array<uint8_t, NdxPageSize> bytes{};
};

// Pages kept in most-recently-used order.
struct PageCache {
    std::vector<std::unique_ptr<CachedPage>> slots; // allocated pages
    std::vector<CachedPage*> order;                 // pages in use, most recent first
    std::vector<CachedPage*> unused;
};

// One level of the search path: a page and the item taken in it.
struct PathStep {
    uint32_t page;
    int index;
};

struct NdxIndex final : OpenFile {
    static constexpr FileKind Kind = FileKind::Index;
    NdxIndex() : OpenFile(Kind) {}
    Result shutdown() override;
    Result reloadHeader() override;

    std::array<uint8_t, HeaderBytes> header{};
    uint32_t root = 0;
    uint32_t pageCount = 0;
    uint16_t keyLength = 0;
    uint16_t keysPerPage = 0;
    uint16_t itemSize = 0;
    bool numeric = false;
    bool unique = false;
    std::string expression;

    uint16_t maxInterior = 0; // keys of an interior page, whose last child must fit too
    uint16_t halfLow = 0;     // floor(keys per page / 2): the fewest keys outside the root
    uint16_t halfHigh = 0;    // keys per page - halfLow

    PageCache cache;
    bool pagesDirty = false;
    bool headerDirty = false;    // root or page count not yet written
    std::vector<uint32_t> freed; // pages freed since open
    std::vector<PathStep> path;  // root first; empty when not positioned
    NdxEntry current;

    // Changed pages are written at once rather than kept for a later flush.
    bool writeThrough() const { return singleRecord || shared; }
};

// A key prepared for comparing with stored entries.
struct SearchKey {
    std::string bytes;   // key length bytes
    size_t compared = 0; // bytes compared for character keys
    uint32_t record = 0; // compared too when withRecord
    bool withRecord = false;
};

NdxIndex* selectIndex(int handle);

// Page layout.
uint32_t keyCount(const Page& p);
void setKeyCount(Page& p, uint32_t count);
bool isLeaf(const Page& p);
const uint8_t* itemAt(const NdxIndex& x, const Page& p, int i);
uint32_t childAt(const NdxIndex& x, const Page& p, int i);
uint32_t recordAt(const NdxIndex& x, const Page& p, int i);
const uint8_t* keyAt(const NdxIndex& x, const Page& p, int i);

// A run of items outside any page, for splitting, merging and moving entries. The last item
// of an interior page's run is its right-most child; it carries the largest entry of that
// child's subtree while outside the page.
class Items {
public:
    explicit Items(size_t itemSize) : size_(itemSize) {}
    size_t count() const { return bytes_.size() / size_; }
    uint8_t* at(size_t i) { return &bytes_[i * size_]; }
    const uint8_t* at(size_t i) const { return &bytes_[i * size_]; }
    // Every item of the page (an interior page's right-most child with a blank entry).
    void appendPage(const NdxIndex& x, const Page& p);
    void append(const uint8_t* item);
    void insert(size_t i, const uint8_t* item);
    void erase(size_t i);
    // Makes p hold items [first, first + n): a leaf holds them all as keys, an interior page
    // n - 1 keys and the last item's child.
    void fill(const NdxIndex& x, Page& p, size_t first, size_t n, bool leaf) const;

private:
    size_t size_;
    std::vector<uint8_t> bytes_;
};

// Comparing a stored key (and record) with a search key: <0, 0, >0. Interior items are
// compared by key only: their record number is 0, as other readers of the format expect
// (they list an interior item that carries a record number as an entry of its own).
int compareKey(const NdxIndex& x, const uint8_t* item, const SearchKey& key);
int compareEntry(const NdxIndex& x, const uint8_t* item, const SearchKey& key);
// The search key for a key value. Character values are cut to the key length; with full they
// are padded with spaces and compared over the whole key length, else over their own length.
Result searchKeyFor(const NdxIndex& x, const KeyValue& key, bool full, SearchKey& out);
// An item holding key (key length bytes) and record, with child.
std::vector<uint8_t> makeItem(const NdxIndex& x, uint32_t child, uint32_t record,
                              const uint8_t* key);
// The interior item over child whose key is that of item (the largest key below child).
std::vector<uint8_t> separatorFor(const NdxIndex& x, uint32_t child, const uint8_t* item);

// Page cache.
Result allocateCache(NdxIndex& x, int pages);
Result resizeCache(NdxIndex& x, int pages);
// Copies page number into out (SeekFailed for page 0 or beyond the page count; FileCorrupted
// when its key count does not fit).
Result readPage(NdxIndex& x, uint32_t number, Page& out);
// Puts a changed page into the cache (written at once in write-through mode).
Result storePage(NdxIndex& x, const Page& p);
Result flushPages(NdxIndex& x);
// Forgets every cached page, writing changed ones first.
Result dropPages(NdxIndex& x);

// Header values written back: at once in write-through mode, else at flush.
Result setRoot(NdxIndex& x, uint32_t root);
Result newPage(NdxIndex& x, uint32_t& number);
void freePage(NdxIndex& x, uint32_t number);
Result writeCounts(NdxIndex& x);
// Re-reads root and page count in a shared index whose header is stale.
Result refreshHeader(NdxIndex& x);

// Walks from the root to the first leaf that may hold key, filling the path; index is the
// first leaf item not less than key (the item count when none is). Equal keys may continue
// in the following leaves.
Result descend(NdxIndex& x, const SearchKey& key);
// Compares the current entry with key.
int compareCurrent(const NdxIndex& x, const SearchKey& key, bool keyOnly);
// The first item of the current leaf not less than key becomes the path's leaf index.
Result seekInLeaf(NdxIndex& x, const SearchKey& key, int& count);
// Positions on the first entry not less than key, stepping into the next leaf when the leaf
// holds none: 0, GreaterKey, PastEnd or Empty.
Result position(NdxIndex& x, const SearchKey& key);
// Moves along the leaves from the current path: PastEnd when no entry is left.
Result stepForward(NdxIndex& x);
Result stepBackward(NdxIndex& x);
// Walks down from page number to its first (or last) entry, extending the path.
Result descendEdge(NdxIndex& x, uint32_t number, bool first);

// Locking and read-only rules of the changing operations: lockedHere says whether the whole
// index was locked for this operation.
Result beginChange(NdxIndex& x, bool& lockedHere);
Result endChange(NdxIndex& x, bool lockedHere, Result r);

// The fields of a table as the key expressions see them.
std::vector<ExprField> exprFieldsOf(const DbfTable& t);
// The stored form of a key value (key length bytes) for this index.
Result storedKey(const NdxIndex& x, const KeyValue& key, std::string& out);

Result insertEntry(NdxIndex& x, const SearchKey& key);
Result removeEntry(NdxIndex& x, const SearchKey& key);

} // namespace qz::xb::ndx
