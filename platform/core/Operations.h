/*
 * Numbers shared by callers and drivers: the operation that a driver's entry function is asked to
 * do, and the error codes that say how it went. A command passes one Op value with its arguments;
 * success or failure is then read from the run time's error state, while the entry function's
 * return value carries a result such as a count.
 */
#pragma once
#include <cstdint>

// Operation codes of a driver's entry function.
namespace qz {

// Values are written out because the numbering has gaps (34, 35 and 39, for example), so adding or
// dropping a name does not shift the others.
enum Op : uint16_t {
    OP_ADD = 1,
    OP_BOF = 2,
    OP_BUILD_ALL = 3,
    OP_APPEND = 4,
    OP_BUILD_DYNAMIC = 5,
    OP_BUILD_KEY = 6,
    OP_CLOSE = 7,
    OP_COMMIT = 8,
    OP_COPY = 9,
    OP_CREATE = 10,
    OP_DELETE = 11,
    // files::duplicate() reads a result of exactly 1 as "would duplicate".
    OP_DUPLICATE_ANY = 12,
    OP_EMPTY = 13,
    OP_EOF = 14,
    OP_GET_BY_KEY = 15,
    OP_GET_BY_POINTER = 16,
    OP_GET_BY_KEY_POINTER = 17,
    OP_HOLD_NEXT = 18,
    OP_HOLD_NEXT_TIMED = 19,
    OP_LOCK = 20,
    // Takes the longest wait, in seconds, as a word argument.
    OP_LOCK_TIMED = 21,
    OP_BEGIN_TRANSACTION = 22,
    OP_NAME = 23,
    OP_NEXT = 24,
    OP_OPEN = 25,
    OP_PACK = 26,
    OP_POINTER = 27,
    OP_KEY_POINTER = 28,
    OP_END_BATCH = 29,
    OP_PUT = 30,
    OP_PREVIOUS = 31,
    OP_RECORDS = 32,
    OP_KEY_RECORDS = 33,
    OP_RELEASE = 36,
    OP_REMOVE = 37,
    OP_RENAME = 38,
    OP_ROLLBACK = 40,
    OP_SET_FILE = 41,
    OP_SET_FILE_KEY = 42,
    OP_SET_FILE_POINTER = 43,
    OP_SET_KEY = 44,
    OP_SET_KEY_VALUE = 45,
    OP_SET_KEY_RECORD = 46,
    OP_SET_KEY_VALUE_POINTER = 47,
    OP_OPEN_2 = 48,
    OP_SKIP = 49,
    OP_UNLOCK = 50,
    OP_BYTES = 52,
    OP_PUT_POINTER = 54,
    OP_BEGIN_BATCH = 56,
    OP_DUPLICATE_KEY = 57,
    OP_WATCH_NEXT = 58,
    // Takes its text as an operand and can answer with both a number and a text.
    OP_SEND = 60,
    OP_POSITION = 61,
    OP_KEY_POSITION = 62,
    OP_RESET_FILE = 63,
    OP_RESET_KEY = 64,
    OP_NO_MEMO_NEXT = 65,
    OP_GET_BY_POSITION = 66,
    OP_GET_BY_KEY_POSITION = 67,
    OP_CURRENT_KEY = 73,
    OP_PROBE = 74,
};

// Driver error codes posted through the run time.
namespace err {
// Multi-file commands compare with this after each call to see whether to go on.
inline constexpr int None = 0;
inline constexpr int Refused = -1;
inline constexpr int NotFound = 2;
inline constexpr int PathInvalid = 3;
inline constexpr int AccessDenied = 5;
inline constexpr int NoMemory = 8;
inline constexpr int FileLocked = 32;
inline constexpr int NoRecord = 33;
inline constexpr int RecordNotFound = 35;
inline constexpr int InvalidFile = 36;
inline constexpr int NotOpen = 37;
inline constexpr int DuplicateKey = 40;
inline constexpr int RecordHeld = 43;
inline constexpr int BadName = 45;
inline constexpr int KeysNeedRebuild = 46;
inline constexpr int DeclarationMismatch = 47;
inline constexpr int AlreadyOpen = 52;
inline constexpr int CreateNotAllowed = 54;
inline constexpr int InTransaction = 56;
inline constexpr int ExclusiveRequired = 63;
inline constexpr int BadTypeDescriptor = 75;
inline constexpr int BadDynamicComponent = 76;
inline constexpr int UnsupportedType = 79;
inline constexpr int NotSupported = 80;
inline constexpr int DialogFailed = 81;
inline constexpr int ChangedByOther = 89;
// Comes with the driver's own code and text, so saving and restoring this error takes all three.
inline constexpr int DriverError = 90;
} // namespace err

} // namespace qz
