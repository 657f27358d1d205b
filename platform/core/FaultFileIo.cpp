#include "platform/core/FaultFileIo.h"

#include "platform/core/DosErrors.h"

namespace qz {

void FaultFileIo::reset() {
    // failWriteError_ may keep its old value, since failWriteAt() sets it together with the
    // number.
    counts_ = {};
    failWrite_ = failFlush_ = failLock_ = cutAfter_ = 0;
    cut_ = false;
    onWrite_ = nullptr;
}

int FaultFileIo::open(const std::string& path, uint16_t accessMode, bool create, bool truncate,
                      FileId& out) {
    // After a power cut nothing reaches the disk any more, not even a truncating create.
    return lower_.open(path, accessMode, create, truncate && !cut_, out);
}

int FaultFileIo::close(FileId file) {
    return lower_.close(file);
}

int FaultFileIo::read(FileId file, uint64_t offset, void* buffer, size_t length, size_t& got) {
    ++counts_.reads;
    return lower_.read(file, offset, buffer, length, got);
}

int FaultFileIo::write(FileId file, uint64_t offset, const void* buffer, size_t length) {
    const uint64_t n = ++counts_.writes;
    // The hook runs before the fault checks, so a fault it arms for number n still hits this
    // write.
    if (onWrite_) onWrite_(n);
    if (failWrite_ != 0 && n == failWrite_) return failWriteError_;
    // With cutAfter_ = 3, writes 1 to 3 go down and write 4 is the first one lost.
    if (cutAfter_ != 0 && n > cutAfter_) cut_ = true;
    if (cut_) return dos::Ok;
    return lower_.write(file, offset, buffer, length);
}

int FaultFileIo::size(FileId file, uint64_t& out) {
    return lower_.size(file, out);
}

int FaultFileIo::truncate(FileId file, uint64_t length) {
    ++counts_.truncates;
    if (cut_) return dos::Ok;
    return lower_.truncate(file, length);
}

int FaultFileIo::flush(FileId file) {
    const uint64_t n = ++counts_.flushes;
    if (failFlush_ != 0 && n == failFlush_) return dos::WriteFault;
    if (cut_) return dos::Ok;
    return lower_.flush(file);
}

int FaultFileIo::lock(FileId file, uint64_t offset, uint64_t length, bool exclusive) {
    const uint64_t n = ++counts_.locks;
    // Only the Nth attempt fails; a retry has the next number and goes down.
    if (failLock_ != 0 && n == failLock_) return dos::LockViolation;
    return lower_.lock(file, offset, length, exclusive);
}

int FaultFileIo::unlock(FileId file, uint64_t offset, uint64_t length) {
    return lower_.unlock(file, offset, length);
}

int FaultFileIo::remove(const std::string& path) {
    return cut_ ? dos::Ok : lower_.remove(path);
}

int FaultFileIo::rename(const std::string& from, const std::string& to) {
    return cut_ ? dos::Ok : lower_.rename(from, to);
}

bool FaultFileIo::exists(const std::string& path) {
    return lower_.exists(path);
}

} // namespace qz
