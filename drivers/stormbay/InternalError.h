#pragma once
// The engine's consistency checks. A failed check ends the process with the message
// "Internal error : sbybt line " and the check's number; the numbers identify the checks
// in the field, so they never change.
namespace qz::sby {

namespace check {
// Pages and slots.
inline constexpr int RecordTooLong = 774;     // key plus data longer than MaxRecordBytes
inline constexpr int SlotSizeMismatch = 1442; // slot size differs from the page's stored size
inline constexpr int DecodedLength = 1567;    // decoded page differs from its uncompressed size
inline constexpr int EstimateExceeded = 1624; // encoded page longer than its size estimate
inline constexpr int PageTooLong = 1642;      // page longer than MaxPageBytes
inline constexpr int GapTooLarge = 1745;      // gap request larger than the class allows
// Identifiers.
inline constexpr int IdentifierReadOnly = 1128; // identifier requested outside write mode
inline constexpr int IdentifierNoHeader = 1129; // identifier requested with an invalid header
// Tree.
inline constexpr int TreeLinksA = 279;
inline constexpr int TreeLinksB = 656;
inline constexpr int TreeLinksC = 730;
inline constexpr int TreeNoHeader = 971;
inline constexpr int InsertReadOnly = 1159;
inline constexpr int RemoveReadOnly = 1168;
inline constexpr int SplitTooFewRecords = 1329;
inline constexpr int ParentNotFound = 1860; // no separator names a page that moves
// DOS calls.
inline constexpr int ReadFailed = 2207;
inline constexpr int ReadBlockSize = 2222;  // read not a multiple of 64 bytes
inline constexpr int WriteBlockSize = 2238; // write not a multiple of 64 bytes
inline constexpr int CloseFailed = 2151;
inline constexpr int FlushDuplicateFailed = 2161;
inline constexpr int FlushCloseFailed = 2163;
inline constexpr int LockFailed = 2174; // lock call failed other than with a lock violation
} // namespace check

// Ends the process through the run time's fatal-message service.
[[noreturn]] void internalError(int checkNumber);

} // namespace qz::sby
