#pragma once
#include "drivers/frame/FileState.h"
#include "platform/core/Operations.h"

#include <cstdint>

// Which operation may run in which state of a file, and what it changes.
namespace qz::frame {

// One row per operation code 0 to 73.
struct StateRow {
    uint16_t post;         // POST_* added on success
    uint16_t required;     // ST_* bits that must be present
    uint16_t forbidden;    // ST_* bits that must be absent
    uint16_t set;          // ST_* bits set on success
    uint16_t clear;        // ST_* bits cleared on success
    uint16_t clearOnError; // ST_* bits cleared on failure
};

inline constexpr uint16_t kStateRowCount = 74;
extern const StateRow kStateTable[kStateRowCount];

// The row of an operation code, or null for a code outside 0 to 73.
inline const StateRow* stateRow(uint16_t op) {
    return op < kStateRowCount ? &kStateTable[op] : nullptr;
}

// Checks a state word against a row: 0 when the operation may run, else its refusal:
// 52 already open, 56 in a transaction, 37 not open, 33 no current record or no sequence
// start, 63 exclusive access required, 5 not writable, -1 refused without a message.
// Inline, as every driver call checks its row.
inline int checkState(const StateRow& row, uint16_t state) {
    const uint16_t missing = row.required & ~state;
    if (missing == 0) {
        const uint16_t present = row.forbidden & state;
        if (present == 0) return err::None;
        if (present & ST_OPEN) return err::AlreadyOpen;
        if (present & ST_TRANSACTION) return err::InTransaction;
        return err::Refused;
    }
    if (missing & ST_OPEN) return err::NotOpen;
    // Operations that need exclusive or write access on a closed file open it themselves.
    if (!(state & ST_OPEN)) return err::None;
    if (missing & (ST_CURRENT | ST_POSITIONED)) return err::NoRecord;
    if (missing & ST_EXCLUSIVE) return err::ExclusiveRequired;
    if (missing & ST_WRITABLE) return err::AccessDenied;
    return err::Refused;
}

} // namespace qz::frame
