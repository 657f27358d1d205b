#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Numbers as the record buffers hold them: little-endian bytes at any offset. A member of this
// type has alignment 1, so a pointer to it is always valid, while it reads and assigns like the
// number it holds.
namespace qz::app {

static_assert(std::endian::native == std::endian::little, "record buffers are little-endian");

template <typename T> class Packed {
    static_assert(std::is_arithmetic_v<T>);

public:
    operator T() const {
        T value;
        std::memcpy(&value, bytes_, sizeof value);
        return value;
    }
    Packed& operator=(T value) {
        std::memcpy(bytes_, &value, sizeof value);
        return *this;
    }
    Packed& operator+=(T value) { return *this = static_cast<T>(*this + value); }
    Packed& operator-=(T value) { return *this = static_cast<T>(*this - value); }

    uint8_t* bytes() { return bytes_; }
    const uint8_t* bytes() const { return bytes_; }

private:
    uint8_t bytes_[sizeof(T)];
};

using Long = Packed<int32_t>;
using Real = Packed<double>;

// The platform's packed date (field type 0x04), used by the merge file only.
struct PackedDate {
    uint8_t day;
    uint8_t month;
    Packed<uint16_t> year;
};

static_assert(sizeof(Long) == 4 && alignof(Long) == 1);
static_assert(sizeof(Real) == 8 && alignof(Real) == 1);
static_assert(sizeof(PackedDate) == 4 && alignof(PackedDate) == 1);
static_assert(std::is_trivially_copyable_v<Long> && std::is_trivially_copyable_v<Real>);

} // namespace qz::app
