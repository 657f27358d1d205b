#pragma once
#include <cstdint>

// The run time's per-file block and the descriptors inside it. The fields stand in the order
// of the 16-bit tables; pointers are native, every pointer-free byte format stays exact.
namespace qz {

struct FileDeclaration;

// A driver's entry function: operation code, the file's declaration, the packed argument list.
// The return value is the operation's result; errors go through the run time's error service.
using DriverEntry = int32_t (*)(uint16_t op, FileDeclaration* file, const uint8_t* args);

namespace fileattr {
inline constexpr uint8_t CreateAllowed = 0x04;
inline constexpr uint8_t OemStrings = 0x20;
} // namespace fileattr

namespace keyattr {
inline constexpr uint16_t Duplicates = 0x0001;
inline constexpr uint16_t OmitBlank = 0x0002;
inline constexpr uint16_t CaseInsensitive = 0x0004;
inline constexpr uint16_t Reserved08 = 0x0008;
inline constexpr uint16_t Reserved10 = 0x0010;
inline constexpr uint16_t OnRequest = 0x4000;
} // namespace keyattr

namespace memoattr {
inline constexpr uint8_t Raw = 0x02;
} // namespace memoattr

struct KeyDescriptor {
    const char* name;
    uint16_t nameLength;
    const char* label;
    uint16_t labelLength;
    void* driverKey; // written by the driver at attach
    uint16_t attributes;
    uint8_t componentCount;
    const int16_t* components; // 1-based field numbers; -n is field n descending
    FileDeclaration* file;
};

struct MemoDescriptor {
    const char* name;
    uint16_t nameLength;
    const char* label;
    uint16_t labelLength;
    char* buffer;     // allocated by the driver at attach, blank-filled
    void* driverMemo; // written by the driver
    uint8_t reserved;
    uint8_t attributes;
    uint16_t size;
};

struct FileDeclaration {
    DriverEntry entry;
    const char* name;
    uint16_t nameLength;
    const char* secondName;
    uint16_t secondNameLength;
    const char* owner;
    uint16_t ownerLength;
    uint8_t attributes;
    uint8_t keyCount;
    uint8_t memoCount;
    uint16_t recordLength;
    const uint8_t* typeDescriptor;
    KeyDescriptor* const* keys;
    MemoDescriptor* const* memos;
    uint8_t* record;
    void* driverFile; // the driver's per-file record, null while it has none
    uint8_t runtimeReserved[8];
};

} // namespace qz
