#pragma once
#include "drivers/frame/Dispatch.h"
#include "drivers/frame/FileState.h"
#include "drivers/frame/Registration.h"
#include "drivers/stormbay/RecordKeys.h"
#include "drivers/stormbay/TableDef.h"
#include "drivers/stormbay/Tables.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <memory>
#include <string>

// The Stormbay driver library's exports: the registration record and the entry function.
extern "C" {
extern const qz::frame::DriverRegistration SBY_DRVREG;
int32_t STORMBAY(uint16_t op, qz::FileDeclaration* file, const uint8_t* args);
}

namespace qz::sby {

// The request flags of a per-file record.
namespace request {
inline constexpr uint8_t PhysicalOpen = 0x01;
inline constexpr uint8_t HoldNext = 0x02;     // hold the next read
inline constexpr uint8_t Held = 0x04;         // the current record is held
inline constexpr uint8_t WatchNext = 0x08;    // keep a watch copy of the next read
inline constexpr uint8_t WatchKept = 0x10;    // a watch copy is kept
inline constexpr uint8_t SkipMemos = 0x20;    // the next read skips the memos
inline constexpr uint8_t MemosSkipped = 0x40; // the memos of the current record were skipped
// A read clears these; a failed holding read keeps its hold request for the retry.
inline constexpr uint8_t OneShot = HoldNext | WatchNext | SkipMemos;
} // namespace request

// What the next sequential read starts from. The SET operations choose a starting mode; the
// first read turns it into record order or key order after the record it read.
enum class SbySequenceMode : uint8_t {
    RecordOrder,      // after/before the position's record number
    KeyOrder,         // after/before the position entry
    FileStart,        // the first (forwards) or last (backwards) data record
    FileFromRecord,   // data record R
    FileFromKeyValue, // located by the key value, then record order
    KeyStart,         // the key's first or last entry
    KeyFromEntry,     // the entry (key value, R)
    KeyFromValue,     // located by the key value, then key order
    KeyFromRecord,    // the entry of data record R
};

// The driver's per-file record, hung on the declaration's driver slot.
// Sequential reads taken ahead under one lock while "QUICKSCAN=on" is set, handed out by the
// next reads for as long as the position they start from is where the reader stands and this
// process has not changed the file (SbySequence.cpp). Another user's commit shows after the
// steps already taken, each of which was read under the lock from one committed state.
struct SbyReadAheadStep {
    Bytes to; // the position entry the step reaches; the next step starts from it
    SbyId record{};
    Bytes image; // the record as stored
};
struct SbyReadAhead {
    // The first `count` steps are taken ahead; the others keep their buffers for the next.
    std::vector<SbyReadAheadStep> steps;
    size_t count = 0;
    size_t next = 0;
    bool forward = true;
    SbySequenceMode mode = SbySequenceMode::RecordOrder; // of every step
    Bytes start; // the position entry the first step starts from
    const SbyKey* positionKey = nullptr;
    uint32_t changeCounter = 0;

    void clear() { count = next = 0; }
};

struct SbyFileRecord {
    std::string name; // as declared (or as chosen by IMPORTFILE)
    std::string secondName;
    std::string owner;
    uint8_t attributes = 0; // frame::fileAttributeBits
    uint8_t* record = nullptr;
    uint16_t recordLength = 0;
    // The table's description while the table is closed. While it is open the open table
    // owns it; moving it keeps the addresses the key and memo descriptors point at.
    SbyTableDef def;
    std::unique_ptr<SbyOpenTable> open;
    frame::FileState frame;
    FileDeclaration* declaration = nullptr;

    const SbyKey* sequenceKey = nullptr; // none: record order
    uint8_t requests = 0;                // request::*
    SbySequenceMode mode = SbySequenceMode::FileStart;
    const SbyKey* positionKey = nullptr; // none for record order
    Bytes positionEntry;                 // a key entry's key, or a data record's key
    SbyId positionRecord{};              // R of modes FileFromRecord and KeyFromRecord
    int16_t holdTimeout = -1;            // seconds; negative: no limit
    uint32_t holdStart = 0;              // run-time clock at the first attempt
    SbyId heldRecord{};
    SbyId lastReadRecord{};
    Bytes watchCopy;
    Bytes scratch; // the record buffer widened to the table's record length
    bool quickScan = false;
    SbyReadAhead readAhead;

    SbyTableDef& definition() { return open ? open->table->def : def; }
    SbyTable& table() { return *open->table; }
    SbyOpenFile& file() { return *open->file; }
};

// The driver table the entry function dispatches through.
const frame::Driver& driver();

// The description of the table a declaration works with (as IMPORTFILE loaded it, or as
// declared); null while the driver has no per-file record for it. Valid until the next open
// or close of the table, which moves the description.
const SbyTableDef* tableDefinition(const FileDeclaration& file);

} // namespace qz::sby
