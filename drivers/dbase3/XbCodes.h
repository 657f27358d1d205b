/*
 * Puts engine failures, non-fatal notices and raw DOS errors into one signed number, so that a
 * single sign test separates them. Named failures and folded DOS errors both lie below zero, and
 * notices lie above it. A caller can therefore pass a result on without knowing which kind it
 * holds.
 */
#pragma once
#include "platform/core/Result.h"

// Engine results of the xBase engine: 0 success, negative engine errors, positive statuses
// (non-fatal notices). Every engine call returns one and leaves it in the error register.
namespace qz::xb {

using Result = qz::Result;

namespace code {
inline constexpr Result Ok = 0;
// Failures run without a gap from -201 down to -261. A new one should continue below that, since a
// reused number would make two causes indistinguishable to the caller.
inline constexpr Result FileWriteFailure = -201;
inline constexpr Result FileReadFailure = -202;
inline constexpr Result MemoryAllocation = -203;
inline constexpr Result SeekFailed = -204;
inline constexpr Result FileNotFound = -205;
inline constexpr Result FileCorrupted = -206;
inline constexpr Result BadKeyExpression = -207;
inline constexpr Result NoHandles = -208;
inline constexpr Result NoIndexPages = -209;
inline constexpr Result PageNotLoaded = -210;
inline constexpr Result CloseFailure = -211;
inline constexpr Result InvalidCommand = -212;
inline constexpr Result InvalidHandle = -213;
inline constexpr Result InvalidFilename = -214;
inline constexpr Result InvalidDate = -215;
inline constexpr Result InvalidTime = -216;
inline constexpr Result NotMemoFormat = -217;
inline constexpr Result InvalidVersion = -218;
inline constexpr Result HeaderLengthError = -219;
inline constexpr Result ChangeDateError = -220;
inline constexpr Result NullParameter = -221;
inline constexpr Result InvalidKeyType = -222;
inline constexpr Result InvalidKeyLength = -223;
inline constexpr Result ItemLengthIncorrect = -224;
inline constexpr Result InvalidRootPage = -225;
inline constexpr Result BadMaxKeysPerPage = -226;
inline constexpr Result InvalidFieldCount = -227;
inline constexpr Result InvalidFieldName = -228;
inline constexpr Result BadFieldLength = -229;
inline constexpr Result InvalidDecimals = -230;
inline constexpr Result InvalidFieldType = -231;
inline constexpr Result InvalidRecordLength = -232;
inline constexpr Result BadData = -233;
inline constexpr Result InvalidSoftLineLength = -234;
inline constexpr Result InvalidMdxFlag = -235;
inline constexpr Result ReadOnly = -236;
inline constexpr Result LockViolation = -237;
inline constexpr Result SharingBufferOverflow = -238;
inline constexpr Result PathNotFound = -239;
inline constexpr Result AccessDenied = -240;
inline constexpr Result InvalidAccessCode = -241;
inline constexpr Result MustLockFirst = -242;
inline constexpr Result DisketteChanged = -243;
inline constexpr Result BadMinKeysPerPage = -244;
inline constexpr Result FilesRemainOpen = -245;
inline constexpr Result CouldNotOpen = -246;
inline constexpr Result FlushFailure = -247;
inline constexpr Result InvalidTagHandle = -248;
inline constexpr Result InvalidPageSize = -249;
inline constexpr Result InvalidTagName = -250;
inline constexpr Result InvalidPageOffsetAdder = -251;
inline constexpr Result InvalidTagTableMax = -252;
inline constexpr Result BadTagElementLength = -253;
inline constexpr Result InvalidTagCount = -254;
inline constexpr Result UnknownKeyFormatSwitches = -255;
inline constexpr Result UnknownSwitch = -256;
inline constexpr Result TagInUse = -257;
inline constexpr Result GlobalLockError = -258;
inline constexpr Result TaskLookupFailed = -259;
inline constexpr Result LockBufferOverflow = -260;
inline constexpr Result LockBufferUnderflow = -261;

// Notices share magnitudes with failures: 201 is RecordDeleted while -201 is FileWriteFailure. The
// sign must survive each conversion, and a plain test for nonzero would treat a notice as an
// error.
inline constexpr Result RecordDeleted = 201;
inline constexpr Result Empty = 202;
inline constexpr Result PastEnd = 203;
inline constexpr Result GreaterKey = 204;
inline constexpr Result ValueCut = 205;
// 206, 208 and 210 are not assigned here, so the notices do not form a dense range.
inline constexpr Result SizeMismatch = 207;
inline constexpr Result PartialBuffers = 209;
inline constexpr Result KeyPresent = 211;
} // namespace code

inline constexpr bool failed(Result r) {
    // Notices give false, so PastEnd (203) does not count as failed; compare with Ok where a
    // notice matters.
    return r < 0;
}

// A DOS error without an engine code of its own travels as 0xC000 | e (as a 16-bit value).
inline constexpr Result unmappedDosError(int dosError) {
    // Setting the top two of 16 bits makes the value negative once it is cast to short, so
    // failed() holds for it: error 5 gives 0xC005, which is -16379. Without the cast it would be
    // 49157. Errors below 16123 stay under -261 and so clear of the named codes.
    return static_cast<short>(0xC000 | (dosError & 0x3FFF));
}

} // namespace qz::xb
