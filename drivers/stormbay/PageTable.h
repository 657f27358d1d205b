#pragma once
#include "drivers/stormbay/SizeClasses.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::sby {

struct SbyPage;

// Values by page reference: open addressing with linear probing in one array, so that a
// lookup reads one or two neighbouring entries where a chained table follows a node per
// entry. At most half the entries are used; a removal shifts the entries after it back, so
// no entry ever marks a removed one. Value{} is no value: find gives it for a reference
// without one, and it is never stored.
template <typename Value> class SbyRefTable {
public:
    Value find(PageRef ref) const {
        if (count_ == 0) return Value{};
        for (size_t i = home(ref);; i = (i + 1) & mask()) {
            if (slots_[i].value == Value{}) return Value{};
            if (slots_[i].ref == ref) return slots_[i].value;
        }
    }
    // Names value under ref, replacing what ref named before.
    void set(PageRef ref, Value value) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        size_t i = home(ref);
        while (slots_[i].value != Value{} && slots_[i].ref != ref) i = (i + 1) & mask();
        if (slots_[i].value == Value{}) ++count_;
        slots_[i] = {ref, value};
    }
    void erase(PageRef ref) {
        if (count_ == 0) return;
        size_t i = home(ref);
        while (slots_[i].ref != ref || slots_[i].value == Value{}) {
            if (slots_[i].value == Value{}) return;
            i = (i + 1) & mask();
        }
        slots_[i].value = Value{};
        --count_;
        // Entries after the hole that would no longer be found move into it.
        for (size_t j = (i + 1) & mask(); slots_[j].value != Value{}; j = (j + 1) & mask()) {
            const size_t want = home(slots_[j].ref);
            const bool reachable = i <= j ? (want > i && want <= j) : (want > i || want <= j);
            if (reachable) continue;
            slots_[i] = slots_[j];
            slots_[j].value = Value{};
            i = j;
        }
    }
    // Empties the table and gives its array back.
    void clear() {
        slots_ = std::vector<Slot>();
        count_ = 0;
        shift_ = 64;
    }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    std::vector<Value> all() const {
        std::vector<Value> values;
        values.reserve(count_);
        for (const Slot& s : slots_)
            if (s.value != Value{}) values.push_back(s.value);
        return values;
    }

private:
    struct Slot {
        PageRef ref = 0;
        Value value{};
    };
    size_t mask() const { return slots_.size() - 1; }
    size_t home(PageRef ref) const {
        return size_t((uint64_t(uint32_t(ref)) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        shift_ = 64;
        for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        count_ = 0;
        for (const Slot& s : old)
            if (s.value != Value{}) set(s.ref, s.value);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    int shift_ = 64;
};

using SbyPageTable = SbyRefTable<SbyPage*>;

} // namespace qz::sby
