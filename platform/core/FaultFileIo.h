#pragma once
#include "platform/core/FileIo.h"

#include <cstdint>
#include <functional>

namespace qz {

// A file layer for tests that passes every call to another one and injects faults by count:
// fail the Nth write or flush, fail the Nth lock, or cut the power after the Nth write (later
// writes, truncations and flushes are lost while reporting success, as on a dead machine).
class FaultFileIo final : public FileIo {
public:
    explicit FaultFileIo(FileIo& lower = posixFileIo()) : lower_(lower) {}

    struct Counts {
        uint64_t reads = 0;
        uint64_t writes = 0;
        uint64_t flushes = 0;
        uint64_t locks = 0;
        uint64_t truncates = 0;
    };

    // 0 disables a fault. Numbers count from 1 and from the last reset().
    void failWriteAt(uint64_t n, int error = 39) { failWrite_ = n, failWriteError_ = error; }
    void failFlushAt(uint64_t n) { failFlush_ = n; }
    void failLockAt(uint64_t n) { failLock_ = n; }
    void cutPowerAfterWrite(uint64_t n) { cutAfter_ = n; }
    // Called before each write is passed on, with its number; lets a test kill or cut there.
    void onWrite(std::function<void(uint64_t)> hook) { onWrite_ = std::move(hook); }

    void reset();
    const Counts& counts() const { return counts_; }
    bool powerCut() const { return cut_; }

    int open(const std::string& path, uint16_t accessMode, bool create, bool truncate,
             FileId& out) override;
    int close(FileId file) override;
    int read(FileId file, uint64_t offset, void* buffer, size_t length, size_t& got) override;
    int write(FileId file, uint64_t offset, const void* buffer, size_t length) override;
    int size(FileId file, uint64_t& out) override;
    int truncate(FileId file, uint64_t length) override;
    int flush(FileId file) override;
    int lock(FileId file, uint64_t offset, uint64_t length, bool exclusive) override;
    int unlock(FileId file, uint64_t offset, uint64_t length) override;
    int remove(const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;
    bool exists(const std::string& path) override;

private:
    FileIo& lower_;
    Counts counts_;
    uint64_t failWrite_ = 0;
    int failWriteError_ = 39;
    uint64_t failFlush_ = 0;
    uint64_t failLock_ = 0;
    uint64_t cutAfter_ = 0;
    bool cut_ = false;
    std::function<void(uint64_t)> onWrite_;
};

} // namespace qz
