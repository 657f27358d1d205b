#pragma once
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
const StateRow* stateRow(uint16_t op);

// Checks a state word against a row: 0 when the operation may run, else its refusal:
// 52 already open, 56 in a transaction, 37 not open, 33 no current record or no sequence
// start, 63 exclusive access required, 5 not writable, -1 refused without a message.
int checkState(const StateRow& row, uint16_t state);

} // namespace qz::frame
