#include "drivers/stormbay/Page.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qz::sby {
namespace {
// Removed bytes are taken out once they are more than the live ones and at least this many.
constexpr size_t MinGarbage = 1024;
// Growing adds a quarter of the live bytes beyond what is asked for, at least MinSlack: a
// leaf that takes records one after another then moves its bytes about three times on its
// way to a split instead of six. Compacting keeps an eighth.
constexpr size_t MinSlack = 64;
} // namespace

SbyRecordList& SbyRecordList::operator=(const SbyRecordList& other) {
    if (this == &other) return *this;
    clear();
    reserve(other.size(), other.used_ - other.garbage_);
    for (const SbyRecordView r : other) push_back(r);
    return *this;
}

size_t SbyRecordList::memoryFor(size_t count, size_t bytes) {
    return bytes + count * sizeof(Entry);
}

size_t SbyRecordList::lowerBound(std::string_view key) const {
    size_t low = 0, high = size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (compareKeys(this->key(mid), key) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

size_t SbyRecordList::upperBound(std::string_view key) const {
    size_t low = 0, high = size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (compareKeys(key, this->key(mid)) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void SbyRecordList::compactInto(size_t capacity) {
    std::unique_ptr<char[]> fresh(new char[capacity]);
    if (garbage_ == 0 && used_ <= capacity) {
        // Every byte is live: the buffer moves as it is and no record's place changes.
        if (used_) std::memcpy(fresh.get(), bytes_.get(), used_);
        bytes_ = std::move(fresh);
        capacity_ = uint32_t(capacity);
        return;
    }
    uint32_t at = 0;
    for (Entry& e : entries_) {
        if (e.length) std::memcpy(fresh.get() + at, bytes_.get() + e.offset, e.length);
        e.offset = at;
        at += e.length;
    }
    bytes_ = std::move(fresh);
    used_ = at;
    capacity_ = uint32_t(capacity);
    garbage_ = 0;
}

void SbyRecordList::room(size_t n) {
    // A list with records always has a buffer, so no view points nowhere.
    if (bytes_ && used_ + n <= capacity_) return;
    const size_t live = used_ - garbage_;
    compactInto(live + n + std::max(live / 4, MinSlack));
}

void SbyRecordList::reserve(size_t count, size_t bytes) {
    entries_.reserve(count);
    if (bytes > capacity_ - used_) room(bytes);
}

void SbyRecordList::insert(size_t at, SbyRecordView record) {
    const size_t n = record.bytes.size();
    const char* from = record.bytes.data();
    std::string kept;
    if (!bytes_ || used_ + n > capacity_) {
        // Bytes of this list's own are copied out before the buffer moves.
        if (bytes_ && std::greater_equal<>()(from, bytes_.get()) &&
            std::less<>()(from, bytes_.get() + capacity_)) {
            kept.assign(record.bytes);
            from = kept.data();
        }
        room(n);
    }
    if (n != 0) std::memcpy(bytes_.get() + used_, from, n);
    entries_.insert(entries_.begin() + ptrdiff_t(at),
                    {used_, uint16_t(n), record.keyLength, record.child});
    used_ += uint32_t(n);
}

void SbyRecordList::replace(size_t at, std::string_view bytes, uint16_t keyLength) {
    Entry& e = entries_[at];
    const size_t n = bytes.size();
    if (n <= e.length) {
        if (n) std::memmove(bytes_.get() + e.offset, bytes.data(), n);
        garbage_ += uint32_t(e.length - n);
        e.length = uint16_t(n);
        e.keyLength = keyLength;
        return;
    }
    const Entry old = e;
    entries_.erase(entries_.begin() + ptrdiff_t(at));
    garbage_ += old.length;
    insert(at, {bytes, keyLength, old.child});
}

void SbyRecordList::erase(size_t at) {
    const size_t n = entries_[at].length;
    entries_.erase(entries_.begin() + ptrdiff_t(at));
    dropBytes(n);
}

void SbyRecordList::dropBytes(size_t n) {
    garbage_ += uint32_t(n);
    const size_t live = used_ - garbage_;
    if (garbage_ >= MinGarbage && garbage_ > live) compactInto(live + std::max(live / 8, MinSlack));
}

void SbyRecordList::moveTail(size_t from, SbyRecordList& to) {
    to.clear();
    size_t bytes = 0;
    for (size_t i = from; i < size(); ++i) bytes += entries_[i].length;
    // The new page gets room to grow as a grown list has, since records are often added to
    // it next (all of them when keys come in order).
    to.entries_.reserve(size() - from);
    to.room(bytes + bytes / 8);
    for (size_t i = from; i < size(); ++i) {
        const Entry& e = entries_[i];
        if (e.length) std::memcpy(to.bytes_.get() + to.used_, bytes_.get() + e.offset, e.length);
        to.entries_.push_back({to.used_, e.length, e.keyLength, e.child});
        to.used_ += e.length;
    }
    entries_.resize(from);
    garbage_ += uint32_t(bytes);
    const size_t live = used_ - garbage_;
    compactInto(live + std::max(live / 8, MinSlack));
}

void SbyRecordList::clear() {
    entries_.clear();
    used_ = garbage_ = 0;
}

void SbyRecordList::appendShared(size_t shared, std::span<const uint8_t> fresh,
                                 uint16_t keyLength) {
    const size_t n = shared + fresh.size();
    room(n);
    char* out = bytes_.get() + used_;
    if (shared) std::memcpy(out, bytes_.get() + entries_.back().offset, shared);
    if (!fresh.empty()) std::memcpy(out + shared, fresh.data(), fresh.size());
    entries_.push_back({used_, uint16_t(n), keyLength, 0});
    used_ += uint32_t(n);
}

} // namespace qz::sby
