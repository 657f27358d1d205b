#pragma once
#include <cstdint>

// The per-file state a driver keeps for the frame: which operations the state table allows,
// and what the frame does after an operation.
namespace qz::frame {

// State word bits.
inline constexpr uint16_t ST_OPEN = 0x01;
inline constexpr uint16_t ST_CURRENT = 0x02; // a current record is in the buffer
inline constexpr uint16_t ST_TRANSACTION = 0x04;
inline constexpr uint16_t ST_BATCH = 0x08;
inline constexpr uint16_t ST_LOCKED = 0x10;
inline constexpr uint16_t ST_POSITIONED = 0x20; // a sequence start has been set
inline constexpr uint16_t ST_WRITABLE = 0x40;
inline constexpr uint16_t ST_EXCLUSIVE = 0x80;

// Post-action bits.
inline constexpr uint16_t POST_NOTIFY = 0x01;   // call the run time's notification
inline constexpr uint16_t POST_RELEASE = 0x02;  // release the per-file record
inline constexpr uint16_t POST_REMEMBER = 0x04; // remember the operation code

// Embedded in every driver's per-file record; the frame reads and writes it on every call.
struct FileState {
    uint16_t state = 0;      // ST_* bits
    uint16_t post = 0;       // POST_* bits of the running call
    uint16_t lastOp = 0;     // the last operation that asked to be remembered
    uint16_t accessMode = 0; // of the last successful open
};

} // namespace qz::frame
