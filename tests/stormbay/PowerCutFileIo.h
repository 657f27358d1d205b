/*
 * Sits between the file code and the plain file layer and decides when a write goes down. Writes
 * queue in pending_; reads and sizes lay the queue over the lower file, so the code above sees its
 * own writes at once. Close, truncate and flush empty the queue for their file, and the chosen
 * flush cuts instead. As the cut ends the process, it has to run in one that the test can afford
 * to lose.
 */
#pragma once
// A file layer for tests that behaves like a disk with a write cache: writes wait in memory
// (reads see them) until a flush makes them durable. At the chosen flush the power fails:
// of the writes waiting then, only a chosen subset reaches the disk, in any order, and the
// process ends on the spot.
#include "platform/core/FileIo.h"

#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

namespace qz::sby::test {

class PowerCutFileIo final : public FileIo {
public:
    enum class Survivors { None, All, Random };

    // Cuts at flush number cutAt (from 1; 0 never).
    PowerCutFileIo(uint64_t cutAt, Survivors survivors, uint32_t seed)
        : cutAt_(cutAt), survivors_(survivors), random_(seed) {}

    // Counts the flushes of all files together. A run with cutAt 0 gives the number of points at
    // which a later run can cut.
    uint64_t flushes() const { return flushes_; }

    int open(const std::string& path, uint16_t mode, bool create, bool truncate,
             FileId& out) override {
        return lower_.open(path, mode, create, truncate, out);
    }
    int close(FileId file) override {
        // The waiting writes need the file id, which is of no use once the file is closed.
        settle(file);
        return lower_.close(file);
    }
    int read(FileId file, uint64_t offset, void* buffer, size_t length, size_t& got) override {
        if (const int rc = lower_.read(file, offset, buffer, length, got)) return rc;
        auto* bytes = static_cast<uint8_t*>(buffer);
        // Goes through the queue in the order of writing, so where writes overlap the latest wins.
        for (const Pending& w : pending_) {
            if (w.file != file || w.offset >= offset + length ||
                w.offset + w.bytes.size() <= offset)
                continue;
            // A read of 50 bytes at 100 and a write of 64 at 120 overlap from 120 to 150: 30 bytes
            // are copied to position 20 of the buffer, and got becomes 50 even if the lower file
            // ends earlier.
            const uint64_t from = std::max(w.offset, offset);
            const uint64_t to = std::min(w.offset + w.bytes.size(), offset + length);
            std::memcpy(bytes + (from - offset), w.bytes.data() + (from - w.offset), to - from);
            got = std::max<size_t>(got, size_t(to - offset));
        }
        return 0;
    }
    int write(FileId file, uint64_t offset, const void* buffer, size_t length) override {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        // The bytes are copied, so the caller may reuse its buffer at once.
        pending_.push_back({file, offset, std::vector<uint8_t>(bytes, bytes + length)});
        return 0;
    }
    int size(FileId file, uint64_t& out) override {
        if (const int rc = lower_.size(file, out)) return rc;
        for (const Pending& w : pending_)
            if (w.file == file) out = std::max<uint64_t>(out, w.offset + w.bytes.size());
        return 0;
    }
    int truncate(FileId file, uint64_t length) override {
        // Settled first, because a write still waiting beyond the new length would make the file
        // grow again later.
        settle(file);
        return lower_.truncate(file, length);
    }
    int flush(FileId file) override {
        // The cut comes before settling, so the writes this flush was to secure are the ones at
        // risk. The count is raised first, so it never equals a cutAt of 0.
        if (++flushes_ == cutAt_) cut();
        settle(file);
        return lower_.flush(file);
    }
    int lock(FileId file, uint64_t offset, uint64_t length, bool exclusive) override {
        return lower_.lock(file, offset, length, exclusive);
    }
    int unlock(FileId file, uint64_t offset, uint64_t length) override {
        return lower_.unlock(file, offset, length);
    }
    // Names change at once; only file content waits for a flush.
    int remove(const std::string& path) override { return lower_.remove(path); }
    int rename(const std::string& from, const std::string& to) override {
        return lower_.rename(from, to);
    }
    bool exists(const std::string& path) override { return lower_.exists(path); }

private:
    struct Pending {
        FileId file;
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };

    // Hands the file's waiting writes to the disk in their order.
    void settle(FileId file) {
        // The writes of other files keep waiting, in their order.
        std::vector<Pending> rest;
        for (Pending& w : pending_) {
            if (w.file == file)
                lower_.write(w.file, w.offset, w.bytes.data(), w.bytes.size());
            else
                rest.push_back(std::move(w));
        }
        pending_ = std::move(rest);
    }

    [[noreturn]] void cut() {
        // Takes the waiting writes of all files, not only of the one being flushed. With the same
        // seed and the same writes, the same ones survive.
        std::shuffle(pending_.begin(), pending_.end(), random_);
        for (const Pending& w : pending_) {
            const bool survives = survivors_ == Survivors::All ||
                                  (survivors_ == Survivors::Random && random_() % 2 == 0);
            if (survives) lower_.write(w.file, w.offset, w.bytes.data(), w.bytes.size());
        }
        // Ends without running destructors, so no close can settle the writes that were to be
        // lost.
        _exit(0);
    }

    // Bound to the plain layer and not to the one installed at the time, so installing this object
    // does not make it call itself.
    FileIo& lower_ = posixFileIo();
    uint64_t cutAt_;
    Survivors survivors_;
    std::mt19937 random_;
    uint64_t flushes_ = 0;
    std::vector<Pending> pending_;
};

} // namespace qz::sby::test
