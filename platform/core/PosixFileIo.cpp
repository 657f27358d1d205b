/*
 * Implements FileIo on POSIX descriptors with DOS-style error codes and sharing modes. open gets a
 * descriptor, takes the share locks, truncates if asked and only then enters it in a table whose
 * index is the FileId. Later calls look the descriptor up under a mutex, then work outside it at
 * explicit offsets. Record locks stay below ReservedLockBase and share locks start there; both
 * belong to the open file description and end when it is closed.
 */
#include "platform/core/DosErrors.h"
#include "platform/core/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qz {
namespace {

// Sharing modes are emulated with OFD locks on single bytes above ReservedLockBase.
// Every opener holds Open shared (deny-all holds it exclusively); an opener that reads or
// writes holds Readers or Writers shared; a deny-read or deny-write opener holds DenyRead or
// DenyWrite shared and refuses to open while the opposite region has another holder.
enum ShareRegion : uint64_t { OpenRegion = 0, WritersRegion = 1, DenyWriteRegion = 2, ReadersRegion = 3, DenyReadRegion = 4 };

// An errno without a case takes the fallback, so the caller names the failed operation: EIO
// becomes ReadFault after pread but WriteFault after pwrite.
int dosError(int err, int fallback) {
    switch (err) {
    case ENOENT: return dos::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dos::AccessDenied;
    case EMFILE:
    case ENFILE: return dos::TooManyOpenFiles;
    case ENOMEM: return dos::NotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::DiskFull;
    case EEXIST: return dos::FileExists;
    case EBADF: return dos::InvalidHandle;
    case EAGAIN: return dos::LockViolation;
    default: return fallback;
    }
}

// Never waits: on a conflict F_OFD_SETLK fails at once and leaves the reason in errno for lock and
// unlock to read. The empty initialiser matters, since OFD commands require l_pid to be zero.
bool setLock(int fd, short type, uint64_t offset, uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when an OFD other than fd's holds any lock on the byte.
bool heldByOther(int fd, uint64_t offset) {
    // Probing with a write lock makes shared and exclusive locks alike count as conflicts.
    // F_OFD_GETLK places nothing and sets l_type to F_UNLCK if the lock would have been granted. A
    // failed query counts as held, so the open is refused.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type != F_UNLCK;
}

class PosixFileIo final : public FileIo {
public:
    int open(const std::string& path, uint16_t accessMode, bool create, bool truncate,
             FileId& out) override {
        out = NoFile;
        if (path.empty()) return dos::FileNotFound;
        const uint16_t how = accessMode & access::AccessMask;
        const bool writes = how == access::Write || how == access::ReadWrite;
        const bool reads = how == access::Read || how == access::ReadWrite;
        // The descriptor is read-write whenever the file allows it: OFD read locks need read
        // access and write locks need write access, whatever the caller asked for.
        int flags = O_CLOEXEC | O_RDWR | (create ? O_CREAT : 0);
        int fd = ::open(path.c_str(), flags, 0666);
        // O_RDWR fails on a write-protected file, so a caller that does not want to write gets a
        // second try with O_RDONLY.
        if (fd < 0 && (errno == EACCES || errno == EROFS) && !writes)
            fd = ::open(path.c_str(), (flags & ~O_RDWR) | O_RDONLY, 0666);
        if (fd < 0) return dosError(errno, dos::AccessDenied);
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return dos::AccessDenied;
        }
        if (const int err = takeShareLocks(fd, accessMode & access::ShareMask, reads, writes)) {
            ::close(fd);
            return err;
        }
        // Truncate only once the sharing mode admitted us.
        if (truncate && ftruncate(fd, 0) != 0) {
            // Translated before ::close, which may overwrite errno.
            const int err = dosError(errno, dos::WriteFault);
            ::close(fd);
            return err;
        }
        std::lock_guard guard(mutex_);
        // The first free slot is reused before the table grows: with 0, 1 and 2 open, closing 1
        // makes the next open return 1.
        for (size_t i = 0; i < fds_.size(); ++i) {
            if (fds_[i].fd < 0) {
                // writable records what the caller asked for, not what the descriptor allows, so a
                // file opened for reading refuses writes even on an O_RDWR descriptor.
                fds_[i] = {fd, writes};
                out = static_cast<FileId>(i);
                return dos::Ok;
            }
        }
        fds_.push_back({fd, writes});
        out = static_cast<FileId>(fds_.size() - 1);
        return dos::Ok;
    }

    int close(FileId file) override {
        std::lock_guard guard(mutex_);
        if (!valid(file)) return dos::InvalidHandle;
        const int fd = fds_[file].fd;
        // The slot is freed whatever ::close returns, so the FileId is invalid even after an
        // error.
        fds_[file] = {};
        return ::close(fd) == 0 ? dos::Ok : dosError(errno, dos::WriteFault);
    }

    int read(FileId file, uint64_t offset, void* buffer, size_t length, size_t& got) override {
        got = 0;
        const int fd = descriptor(file);
        if (fd < 0) return dos::InvalidHandle;
        auto* bytes = static_cast<char*>(buffer);
        // pread may return less than asked, so the loop runs until the buffer is full or the file
        // ends. The end is no error: 20 bytes asked at offset 90 of a 100-byte file give got = 10
        // and Ok.
        while (got < length) {
            const ssize_t n = ::pread(fd, bytes + got, length - got, static_cast<off_t>(offset + got));
            if (n < 0) {
                if (errno == EINTR) continue;
                return dosError(errno, dos::ReadFault);
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        return dos::Ok;
    }

    int write(FileId file, uint64_t offset, const void* buffer, size_t length) override {
        const int fd = descriptor(file, true);
        if (fd < 0) return fd == -2 ? dos::AccessDenied : dos::InvalidHandle;
        const auto* bytes = static_cast<const char*>(buffer);
        size_t done = 0;
        // A short pwrite continues where it stopped; after an error, bytes already written stay in
        // the file.
        while (done < length) {
            const ssize_t n = ::pwrite(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return dosError(errno, dos::WriteFault);
            }
            if (n == 0) return dos::DiskFull;
            done += static_cast<size_t>(n);
        }
        return dos::Ok;
    }

    int size(FileId file, uint64_t& out) override {
        out = 0;
        const int fd = descriptor(file);
        if (fd < 0) return dos::InvalidHandle;
        struct stat st {};
        if (fstat(fd, &st) != 0) return dosError(errno, dos::ReadFault);
        out = static_cast<uint64_t>(st.st_size);
        return dos::Ok;
    }

    int truncate(FileId file, uint64_t length) override {
        const int fd = descriptor(file, true);
        if (fd < 0) return fd == -2 ? dos::AccessDenied : dos::InvalidHandle;
        return ftruncate(fd, static_cast<off_t>(length)) == 0 ? dos::Ok : dosError(errno, dos::WriteFault);
    }

    int flush(FileId file) override {
        const int fd = descriptor(file);
        if (fd < 0) return dos::InvalidHandle;
        return fdatasync(fd) == 0 ? dos::Ok : dosError(errno, dos::WriteFault);
    }

    int lock(FileId file, uint64_t offset, uint64_t length, bool exclusive) override {
        const int fd = descriptor(file);
        if (fd < 0) return dos::InvalidHandle;
        // Subtracting avoids the wrap that offset + length could have. From ReservedLockBase - 10,
        // length 10 passes and 11 is refused. Zero is refused because fcntl takes it to mean
        // everything up to the end of the file, share bytes included.
        if (length == 0 || offset >= ReservedLockBase || length > ReservedLockBase - offset)
            return dos::LockViolation;
        if (setLock(fd, exclusive ? F_WRLCK : F_RDLCK, offset, length)) return dos::Ok;
        // EACCES is tested here because dosError would turn it into AccessDenied.
        return errno == EAGAIN || errno == EACCES ? dos::LockViolation : dosError(errno, dos::LockViolation);
    }

    int unlock(FileId file, uint64_t offset, uint64_t length) override {
        const int fd = descriptor(file);
        if (fd < 0) return dos::InvalidHandle;
        if (length == 0 || offset >= ReservedLockBase || length > ReservedLockBase - offset)
            return dos::LockViolation;
        return setLock(fd, F_UNLCK, offset, length) ? dos::Ok : dosError(errno, dos::LockViolation);
    }

    int remove(const std::string& path) override {
        return ::unlink(path.c_str()) == 0 ? dos::Ok : dosError(errno, dos::AccessDenied);
    }

    int rename(const std::string& from, const std::string& to) override {
        // POSIX rename silently replaces an existing file, so a regular file at the target is
        // refused first.
        if (exists(to)) return dos::AccessDenied;
        return ::rename(from.c_str(), to.c_str()) == 0 ? dos::Ok : dosError(errno, dos::AccessDenied);
    }

    bool exists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

private:
    // Each opener places its own lock before it looks at the opposite region, so of two racing
    // openers at least one sees the other; looking first could admit both. Locks of one
    // description never conflict with each other, so a file may be opened for writing with
    // DenyWrite. If A did that, B opening for writing gets its shared Writers lock, finds A on
    // DenyWrite and is refused, while B opening only to read with no denial is admitted.
    static int takeShareLocks(int fd, uint16_t share, bool reads, bool writes) {
        const bool denyAll = share == access::DenyAll;
        const bool denyWrite = share == access::DenyWrite;
        const bool denyRead = share == access::DenyRead;
        if (!setLock(fd, denyAll ? F_WRLCK : F_RDLCK, ReservedLockBase + OpenRegion, 1))
            return dos::SharingViolation;
        auto hold = [fd](uint64_t region) { return setLock(fd, F_RDLCK, ReservedLockBase + region, 1); };
        auto others = [fd](uint64_t region) { return heldByOther(fd, ReservedLockBase + region); };
        const bool ok = (!writes || (hold(WritersRegion) && !others(DenyWriteRegion))) &&
                        (!reads || (hold(ReadersRegion) && !others(DenyReadRegion))) &&
                        (!denyWrite || (hold(DenyWriteRegion) && !others(WritersRegion))) &&
                        (!denyRead || (hold(DenyReadRegion) && !others(ReadersRegion)));
        if (!ok) {
            // Eight bytes from the base cover all five regions, including those not taken.
            setLock(fd, F_UNLCK, ReservedLockBase, 8);
            return dos::SharingViolation;
        }
        return dos::Ok;
    }

    // The caller must hold mutex_, since open may move the table while growing it.
    bool valid(FileId file) const {
        return file >= 0 && static_cast<size_t>(file) < fds_.size() && fds_[file].fd >= 0;
    }

    // The descriptor, -1 for a bad handle, -2 when writing was asked of a read-only open.
    int descriptor(FileId file, bool forWriting = false) {
        std::lock_guard guard(mutex_);
        if (!valid(file)) return -1;
        if (forWriting && !fds_[file].writable) return -2;
        return fds_[file].fd;
    }

    // A negative fd marks a free slot.
    struct Open {
        int fd = -1;
        bool writable = false;
    };
    std::mutex mutex_;
    std::vector<Open> fds_;
};

PosixFileIo& thePosix() {
    static PosixFileIo io;
    return io;
}

FileIo* installed = nullptr;

} // namespace

FileIo& posixFileIo() { return thePosix(); }
FileIo& fileIo() { return installed ? *installed : thePosix(); }
// Keeps only the pointer, so the object must outlive its use; null brings back the POSIX
// implementation.
void setFileIo(FileIo* io) { installed = io; }

} // namespace qz
