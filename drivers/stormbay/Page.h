#pragma once
#include "drivers/stormbay/SizeClasses.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::sby {

class SbyPhysicalFile;
struct SbyLeafHint; // the tree's cursors and hints, which pin the leaf they stand on

// One record of the tree as a page or a set holds it: key and data as one byte string.
// Records are ordered by their key bytes compared as unsigned bytes, a prefix before the
// longer key; the data takes no part. The bytes belong to whoever handed the view out.
struct SbyRecordView {
    std::string_view bytes; // key followed by data
    uint16_t keyLength = 0;
    PageRef child = 0; // branch pages only: the page one level down

    std::string_view key() const { return bytes.substr(0, keyLength); }
    std::string_view data() const { return bytes.substr(keyLength); }
    size_t totalLength() const { return bytes.size(); }
};

// A record with bytes of its own, for callers that keep it beyond the set's next use.
struct SbyRecord {
    std::string bytes; // key followed by data
    uint16_t keyLength = 0;
    PageRef child = 0; // branch pages only: the page one level down

    SbyRecord() = default;
    explicit SbyRecord(SbyRecordView view)
        : bytes(view.bytes), keyLength(view.keyLength), child(view.child) {}
    // Takes the view's bytes into the buffer it has.
    SbyRecord& operator=(SbyRecordView view) {
        bytes.assign(view.bytes);
        keyLength = view.keyLength;
        child = view.child;
        return *this;
    }
    operator SbyRecordView() const { return {bytes, keyLength, child}; }

    std::string_view key() const { return std::string_view(bytes).substr(0, keyLength); }
    std::string_view data() const { return std::string_view(bytes).substr(keyLength); }
    size_t totalLength() const { return bytes.size(); }
};

// Orders two keys as the tree does.
inline int compareKeys(std::string_view a, std::string_view b) {
    return a.compare(b); // compares as unsigned bytes
}

// The records of a page in key order: their bytes in one buffer and a small entry each, so a
// page read from its slot takes one allocation instead of one per record. A view handed out
// stays valid until the list changes (any insert, replace, erase or clear), is moved from or
// dies; replaced and removed bytes are left in the buffer and taken out once they are more
// than the live ones.
class SbyRecordList {
public:
    SbyRecordList() = default;
    SbyRecordList(SbyRecordList&& other) noexcept { *this = std::move(other); }
    // Leaves other empty.
    SbyRecordList& operator=(SbyRecordList&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        used_ = std::exchange(other.used_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        garbage_ = std::exchange(other.garbage_, 0);
        entries_ = std::move(other.entries_);
        other.entries_.clear();
        return *this;
    }
    SbyRecordList(const SbyRecordList& other) { *this = other; }
    SbyRecordList& operator=(const SbyRecordList& other);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    SbyRecordView operator[](size_t i) const {
        const Entry& e = entries_[i];
        return {{bytes_.get() + e.offset, e.length}, e.keyLength, e.child};
    }
    SbyRecordView front() const { return (*this)[0]; }
    SbyRecordView back() const { return (*this)[size() - 1]; }
    std::string_view key(size_t i) const {
        const Entry& e = entries_[i];
        return {bytes_.get() + e.offset, e.keyLength};
    }
    PageRef child(size_t i) const { return entries_[i].child; }
    // Starts fetching the entries and the bytes into the processor's cache.
    void prefetch() const {
        constexpr size_t CacheLine = 64;
        const auto* entries = reinterpret_cast<const char*>(entries_.data());
        for (size_t at = 0; at < entries_.size() * sizeof(Entry); at += CacheLine)
            __builtin_prefetch(entries + at);
        for (size_t at = 0; at < used_; at += CacheLine) __builtin_prefetch(bytes_.get() + at);
    }
    void setChild(size_t i, PageRef child) { entries_[i].child = child; }

    // The first record whose key is not less (lowerBound) or greater (upperBound) than key.
    size_t lowerBound(std::string_view key) const;
    size_t upperBound(std::string_view key) const;

    // The record's bytes may lie in this list: they are copied before anything moves.
    void insert(size_t at, SbyRecordView record);
    void push_back(SbyRecordView record) { insert(size(), record); }
    // New bytes and key length for the record at `at`; its child stays.
    void replace(size_t at, std::string_view bytes, uint16_t keyLength);
    void erase(size_t at);
    // Moves the records from `from` on into `to` (which is emptied first).
    void moveTail(size_t from, SbyRecordList& to);
    void clear();
    // Empties the list and gives its buffers back.
    void release() { *this = SbyRecordList(); }
    // Room for count records of `bytes` bytes in all, so a decoder appends without growing.
    void reserve(size_t count, size_t bytes);
    // What the list holds in memory: both buffers as allocated.
    size_t memoryBytes() const { return capacity_ + entries_.capacity() * sizeof(Entry); }
    // What count records of `bytes` bytes in all need at least.
    static size_t memoryFor(size_t count, size_t bytes);

    // Decoding: appends a record of total bytes whose first `shared` bytes are those of the
    // last record, followed by `fresh`.
    void appendShared(size_t shared, std::span<const uint8_t> fresh, uint16_t keyLength);

    class Iterator {
    public:
        Iterator(const SbyRecordList& list, size_t at) : list_(&list), at_(at) {}
        SbyRecordView operator*() const { return (*list_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        const SbyRecordList* list_;
        size_t at_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

private:
    struct Entry {
        uint32_t offset;
        uint16_t length;
        uint16_t keyLength;
        PageRef child;
    };
    // Makes room for n more bytes at the buffer's end; the buffer may move.
    void room(size_t n);
    void compactInto(size_t capacity);
    void dropBytes(size_t n);

    std::unique_ptr<char[]> bytes_;
    uint32_t used_ = 0;
    uint32_t capacity_ = 0;
    uint32_t garbage_ = 0; // bytes of replaced or removed records
    std::vector<Entry> entries_;
};

// A cached page. Its records are kept in key order by the tree; the cache owns the object.
// The tree keeps sizeEstimate up to date (total length + 5 per leaf record, key length + 9
// per separator) and calls MarkChanged before it changes records, level or estimate.
struct SbyPage {
    SbyRecordList records;
    SbyPhysicalFile* file = nullptr;
    std::vector<SbyLeafHint*> cursors;
    PageRef ref = 0;
    // While non-zero (or while cursors or hints stand on it) the cache never drops the page.
    uint32_t useCount = 0;
    uint32_t sizeEstimate = PageHeaderBytes;
    bool changed = false;
    uint8_t level = 0; // 0 leaf, n a branch n levels above the leaves

    bool isBranch() const { return level > 0; }
    bool pinned() const { return useCount > 0 || !cursors.empty(); }
    // A changed page whose records wait in the spill file; LoadPage brings them back.
    bool spilled() const { return spilled_; }

private:
    friend class SbyPhysicalFile;
    static constexpr uint32_t NoSpillSlot = UINT32_MAX;
    static constexpr uint32_t NoFirstKey = UINT32_MAX;
    // A large transaction keeps an object per changed page: the fields are laid out with no
    // gap (the first fills the one after level), and the flags are single bits.
    uint16_t imageBytes = 0;
    // The slot image without the padding of its last unit: kept after a serialization until
    // the page is written, and for a spilled page while its image is held in memory.
    std::unique_ptr<uint8_t[]> image;
    SbyPage* listPrev = nullptr; // the clean list (use order) or the changed list
    SbyPage* listNext = nullptr;
    // Changed leaves (or branches) whose records are in memory, most recently used first. A
    // spilled page whose image is still held in memory is in a held list through the same
    // links instead.
    SbyPage* residentPrev = nullptr;
    SbyPage* residentNext = nullptr;
    // The bytes the clean list, or for a changed page the resident or held list, counted.
    uint32_t counted = 0;
    uint32_t spillAt = NoSpillSlot;   // in units of UnitBytes
    uint32_t firstKeyAt = NoFirstKey; // a spilled page's first key among those the file keeps
    uint16_t spillUnits = 0;
    bool spillCurrent : 1 = false; // the spill slot holds the page as it is now
    bool spilled_ : 1 = false;
    bool cameBack : 1 = false;       // read back after a spill, so likely to be read back again
    bool residentBranch : 1 = false; // in the resident list of branches (the root may grow one)
};

} // namespace qz::sby
