#pragma once
#include "drivers/frame/DeclarationParts.h"
#include "drivers/frame/Dispatch.h"
#include "drivers/frame/FileState.h"
#include "drivers/frame/Registration.h"
#include "drivers/frame/TypeDescriptor.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The Stormbay driver library's exports: the registration record and the entry function.
extern "C" {
extern const qz::frame::DriverRegistration SBY_DRVREG;
int32_t STORMBAY(uint16_t op, qz::FileDeclaration* file, const uint8_t* args);
}

namespace qz::sby {

inline constexpr uint32_t kMaxRecordLength = 64000;
inline constexpr size_t kMaxKeys = 240;
inline constexpr uint32_t kMaxMemoSize = 64000;
inline constexpr uint32_t kMaxStringLength = 64000;
inline constexpr uint16_t kMaxDimensions = 4;

// Field types of a stored field, and of a field lying over earlier ones.
inline constexpr uint8_t kStoredTypes[] = {1, 2, 3, 6, 7, 8, 9, 10, 18, 19, 20, 22};
inline constexpr uint8_t kOverlayTypes[] = {1,  2,  3,  4,  5,  6,  7,  8, 9,
                                            10, 11, 13, 14, 18, 19, 20, 22};

struct SbyKey : frame::DeclaredKey {};
struct SbyMemo : frame::DeclaredMemo {};

// The driver's per-file record, hung on the declaration's driver slot.
struct SbyFileRecord {
    std::string name;
    std::string secondName;
    std::string owner;
    uint8_t attributes = 0; // frame::fileAttributeBits
    uint8_t* record = nullptr;
    uint16_t recordLength = 0;
    std::vector<std::unique_ptr<SbyMemo>> memos;
    std::vector<std::unique_ptr<SbyKey>> keys;
    std::vector<frame::FieldInfo> fields;
    frame::FileState frame;
    FileDeclaration* declaration = nullptr;
};

// The driver table the entry function dispatches through.
const frame::Driver& driver();

} // namespace qz::sby
