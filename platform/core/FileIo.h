#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qz {

// DOS-style access byte: the low two bits are the access, bits 4 to 6 the sharing mode.
namespace access {
inline constexpr uint16_t Read = 0x00;
inline constexpr uint16_t Write = 0x01;
inline constexpr uint16_t ReadWrite = 0x02;
inline constexpr uint16_t AccessMask = 0x03;
inline constexpr uint16_t Compatibility = 0x00;
inline constexpr uint16_t DenyAll = 0x10;
inline constexpr uint16_t DenyWrite = 0x20;
inline constexpr uint16_t DenyRead = 0x30;
inline constexpr uint16_t DenyNone = 0x40;
inline constexpr uint16_t ShareMask = 0x70;
} // namespace access

using FileId = int;
inline constexpr FileId NoFile = -1;

// Every byte either engine reads or writes goes through this interface, so a test can put a
// fault-injecting one in its place. All calls return a DOS error number (0 = success).
class FileIo {
public:
    virtual ~FileIo() = default;

    // Opens an existing file, or creates it when create is set (truncating when truncate is
    // set). The sharing mode of accessMode is enforced between all openers, in any process.
    virtual int open(const std::string& path, uint16_t accessMode, bool create, bool truncate,
                     FileId& out) = 0;
    virtual int close(FileId file) = 0;
    // Reads up to length bytes; got is less than length only at the end of the file.
    virtual int read(FileId file, uint64_t offset, void* buffer, size_t length, size_t& got) = 0;
    virtual int write(FileId file, uint64_t offset, const void* buffer, size_t length) = 0;
    virtual int size(FileId file, uint64_t& out) = 0;
    virtual int truncate(FileId file, uint64_t length) = 0;
    // Makes every completed write durable.
    virtual int flush(FileId file) = 0;
    // Byte-range locks never wait: a conflict is LockViolation. They belong to the open file.
    virtual int lock(FileId file, uint64_t offset, uint64_t length, bool exclusive) = 0;
    virtual int unlock(FileId file, uint64_t offset, uint64_t length) = 0;

    virtual int remove(const std::string& path) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual bool exists(const std::string& path) = 0;
};

// The process-wide file layer (POSIX unless a test installed another).
FileIo& fileIo();
// Installs io as the process-wide file layer; nullptr restores the POSIX one.
void setFileIo(FileIo* io);
// The POSIX implementation, for layers that wrap it.
FileIo& posixFileIo();

// Locks at or above this offset are reserved for the sharing-mode emulation.
inline constexpr uint64_t ReservedLockBase = 0x7FFFFFFFFFFFFF00ull;

} // namespace qz
