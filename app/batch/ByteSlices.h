#pragma once
#include "platform/ui/ProgressWindow.h"

#include <cstdint>

// A walk over a whole file in slices of about 1000 bytes of records: each slice reads records
// until it has read at least the quota; the progress window shows the bytes read so far out
// of the file's size taken at the start.
namespace qz::app {

struct ByteSlices {
    static constexpr int32_t TickQuota = 1000;

    int32_t BytesToProcess = 0;
    int32_t BytesProcessed = 0;
    int32_t BytesThisTick = 0;

    void startTick() { BytesThisTick = 0; }
    bool tickOpen() const { return BytesThisTick < TickQuota; }
    void count(int32_t recordBytes, ui::ProgressWindow& progress) {
        BytesProcessed += recordBytes;
        BytesThisTick += recordBytes;
        progress.advance(BytesProcessed, BytesToProcess);
    }
};

} // namespace qz::app
