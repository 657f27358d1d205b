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

// The dBase III driver library's exports: the registration record and the entry function.
extern "C" {
extern const qz::frame::DriverRegistration DB3$DRVREG;
int32_t DBASE3(uint16_t op, qz::FileDeclaration* file, const uint8_t* args);
}

namespace qz::db3 {

inline constexpr uint32_t kMaxRecordLength = 4000;
inline constexpr uint16_t kMaxStringLength = 254; // of a stored blank-padded string

// Field types of a stored field, and of a field lying over earlier ones.
inline constexpr uint8_t kStoredTypes[] = {1, 4, 6, 9, 18, 22};
inline constexpr uint8_t kOverlayTypes[] = {1,  2,  3,  4,  5,  6,  7,  8, 9,
                                            10, 11, 13, 14, 18, 19, 20, 22};

struct Db3Key : frame::DeclaredKey {};
struct Db3Memo : frame::DeclaredMemo {};

// The driver's per-file record, hung on the declaration's driver slot.
struct Db3File {
    std::string fileName;
    std::string owner;
    std::string options;    // the declaration's second name: driver options
    uint8_t attributes = 0; // frame::fileAttributeBits
    uint8_t* record = nullptr;
    uint16_t recordLength = 0;
    std::vector<std::unique_ptr<Db3Memo>> memos;
    std::vector<std::unique_ptr<Db3Key>> keys;
    std::vector<frame::FieldInfo> fields;
    frame::FileState frame;
    FileDeclaration* declaration = nullptr;
};

// The driver table the entry function dispatches through.
const frame::Driver& driver();

} // namespace qz::db3
