#pragma once
#include "drivers/dbase3/XbCodes.h"
#include "platform/core/FileIo.h"

#include <cstdint>
#include <string>

namespace qz::xb {

// What a handle-table slot holds.
enum class FileKind : uint8_t { Free = 0, Table = 1, Index = 2, Memo = 3 };

// Lock state of one open file: bits for record and record-count locks, or the whole file.
namespace lockstate {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Records = 0x01;
inline constexpr uint8_t Count = 0x02;
inline constexpr uint8_t Whole = 4;
} // namespace lockstate

// Engine open flags (tables, indexes and memo files alike; tables keep their dialect in the
// low byte).
namespace openflag {
inline constexpr uint16_t DialectMask = 0x00FF;
inline constexpr uint16_t ReadOnly = 0x100;
inline constexpr uint16_t SingleRecord = 0x200;
inline constexpr uint16_t Shared = 0x400;
inline constexpr uint16_t LockOnDemand = 0x800; // implies Shared and SingleRecord
inline constexpr uint16_t SingleRecordOnly = 0x1000;
} // namespace openflag

// The part of the control block that every open engine file has. Each file kind (table,
// index, memo) derives its own control block from it; the handle table owns them.
struct OpenFile {
    explicit OpenFile(FileKind k) : kind(k) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // Frees memory only: a context inherited by a forked child is dropped without file I/O.
    virtual ~OpenFile() = default;

    // Writes what is pending, releases this file's locks and closes it.
    virtual Result shutdown() = 0;
    // Re-reads the header part that the whole-file lock protects (after IndexLock, MemoLock).
    virtual Result reloadHeader() { return code::Ok; }

    // Sets the flag fields from engine open flags (lock-on-demand implies sharing and
    // single-record mode, and is dropped for read-only files).
    void applyOpenFlags(uint16_t flags);

    const FileKind kind;
    FileId file = NoFile;
    std::string name; // as given to open
    uint16_t openFlags = 0;
    bool readOnly = false;
    bool singleRecord = false;
    bool shared = false;
    bool lockOnDemand = false;
    bool headerStale = false; // the header must be re-read before it is trusted
    uint8_t lockState = lockstate::None;
    uint16_t lockCount = 0;
};

} // namespace qz::xb
