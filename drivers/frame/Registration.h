#pragma once
#include "platform/core/Declarations.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// The registration record a driver library exports as its first export, and the values both
// drivers publish in it. The pointer-free runs keep their exact bytes; pointers are native.
namespace qz::frame {

struct DriverRegistration {
    char driverName[21]; // NUL-padded
    char libraryName[13];
    char notice[41];
    char description[31];
    DriverEntry entry;
    uint8_t capabilityBits[4];
    uint16_t runtimeWords[6];
    uint16_t fieldRecordSize;
    uint16_t keyRecordSize;
    uint16_t memoRecordSize;
    uint16_t fileRecordSize;
    uint8_t zero[12];
    const uint8_t* capabilities; // the capability lists below
};

static_assert(std::endian::native == std::endian::little, "the published words are little-endian");
static_assert(offsetof(DriverRegistration, libraryName) == 0x15);
static_assert(offsetof(DriverRegistration, notice) == 0x22);
static_assert(offsetof(DriverRegistration, description) == 0x4B);
static_assert(offsetof(DriverRegistration, runtimeWords) -
                  offsetof(DriverRegistration, capabilityBits) ==
              4);
static_assert(offsetof(DriverRegistration, fieldRecordSize) -
                  offsetof(DriverRegistration, capabilityBits) ==
              0x10);
static_assert(offsetof(DriverRegistration, zero) - offsetof(DriverRegistration, capabilityBits) ==
              0x18);

// Capability lists: a count and that many operation codes, a count and that many field type
// codes accepted in a record layout, then 0.
inline constexpr uint8_t kStormbayCapabilities[] = {
    60, 1,  4,  2,  5,  3,  6,  52, 14, 7,  8,  9,  10, 11, 12, 57, 13, 29, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 65, 25, 26, 27, 28, 61, 62, 31, 30, 54, 32, 33,
    66, 67, 36, 37, 38, 63, 64, 40, 60, 41, 42, 43, 44, 47, 45, 46, 48, 49, 56, 50,
    58, 14, 1,  2,  3,  6,  7,  8,  9,  10, 18, 19, 20, 21, 22, 23, 0};
inline constexpr uint8_t kDbase3Capabilities[] = {
    57, 1,  4,  2,  5,  3,  6,  52, 14, 7,  9,  10, 11, 12, 57, 13, 29, 15, 16, 17, 18, 19, 20,
    21, 23, 24, 65, 25, 26, 27, 28, 61, 62, 31, 30, 54, 32, 33, 66, 67, 36, 37, 38, 63, 64, 60,
    41, 42, 43, 44, 47, 45, 46, 48, 49, 56, 50, 58, 7,  1,  4,  6,  9,  18, 21, 22, 0};

// The registration record of a driver, for a constant-initialised export.
constexpr DriverRegistration stormbayRegistration(DriverEntry entry) {
    return DriverRegistration{"STORMBAY",
                              "QZSBY.DLL",
                              "JOBLYNX storage driver",
                              "Stormbay (SBY) Driver 1.00",
                              entry,
                              {0xB9, 0xEF, 0xBD, 0x00},
                              {0x0000, 0xFFFA, 0x00F9, 0x04FA, 0xFFF0, 0xFA00},
                              25,
                              33,
                              24,
                              102,
                              {},
                              kStormbayCapabilities};
}

constexpr DriverRegistration dbase3Registration(DriverEntry entry) {
    return DriverRegistration{"dBase3",
                              "QZDB3.DLL",
                              "JOBLYNX storage driver",
                              "dBase III File Driver 1.0",
                              entry,
                              {0x11, 0x84, 0x90, 0x00},
                              {0xFE00, 0xFD00, 0xA000, 0x000F, 0xFFFF, 0xFFFF},
                              37,
                              38,
                              31,
                              118,
                              {},
                              kDbase3Capabilities};
}

// Views into a capability list.
struct CapabilityLists {
    const uint8_t* operations;
    uint8_t operationCount;
    const uint8_t* fieldTypes;
    uint8_t fieldTypeCount;
};
CapabilityLists capabilityLists(const uint8_t* capabilities);

} // namespace qz::frame
