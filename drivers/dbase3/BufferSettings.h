#pragma once
#include "drivers/dbase3/XbCodes.h"

#include <cstdint>

// How the driver's BUFFERS setting and a file's sharing mode size the engine's buffers.
namespace qz::xb {

inline constexpr int DefaultIndexPages = 10;
inline constexpr int SingleRecordIndexPages = 3;
inline constexpr int MinIndexPages = 3;

// Engine open flags (without the dialect) for a DOS access mode: read-only when the access
// bits are 0; deny-none is shared with lock on demand in single-record mode; compatibility
// and deny-all with BUFFERS 0 are single-record only; the rest read ahead.
uint16_t tableOpenFlags(uint16_t accessMode, uint16_t buffers);
// Pages of an index cache at open: BUFFERS when set (and not below the minimum), else the
// default, or the fixed small cache in single-record mode.
int indexCachePages(bool singleRecord, uint16_t buffers);
// A requested cache size: InvalidCommand below the minimum (the cache keeps its size).
Result checkIndexPages(int pages);

} // namespace qz::xb
