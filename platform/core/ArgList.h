#pragma once
#include "platform/core/Declarations.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The packed argument list of a driver call: a key is a native pointer to its descriptor, a
// record number or a skip count is 4 bytes signed, a count, time in seconds or access mode is
// 2 bytes. Items are consumed in order.
namespace qz {

class ArgPacker {
public:
    ArgPacker& key(KeyDescriptor* k) { return put(&k, sizeof k); }
    ArgPacker& long32(int32_t v) { return put(&v, sizeof v); }
    ArgPacker& word(uint16_t v) { return put(&v, sizeof v); }
    const uint8_t* data() const { return bytes_.empty() ? nullptr : bytes_.data(); }

private:
    ArgPacker& put(const void* p, size_t n) {
        const size_t at = bytes_.size();
        bytes_.resize(at + n);
        std::memcpy(bytes_.data() + at, p, n);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

class ArgReader {
public:
    explicit ArgReader(const uint8_t* args) : p_(args) {}
    KeyDescriptor* key() { return take<KeyDescriptor*>(); }
    int32_t long32() { return take<int32_t>(); }
    uint16_t word() { return take<uint16_t>(); }

private:
    template <typename T> T take() {
        T v{};
        if (p_) {
            std::memcpy(&v, p_, sizeof v);
            p_ += sizeof v;
        }
        return v;
    }
    const uint8_t* p_;
};

} // namespace qz
