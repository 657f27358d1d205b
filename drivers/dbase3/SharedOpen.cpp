/*
 * Opens, creates, reads and writes engine files through the file service and turns its DOS errors
 * into engine results. Opening and creating keep the distinct causes, while reads and writes
 * report one general failure each.
 */
#include "drivers/dbase3/SharedOpen.h"

#include "drivers/dbase3/OpenFile.h"
#include "platform/core/DosErrors.h"

namespace qz::xb {
namespace {
constexpr int DosInvalidAccessCode = 12;
}

Result openError(int dosError) {
    switch (dosError) {
    case dos::Ok:
        return code::Ok;
    case dos::FileNotFound:
        return code::FileNotFound;
    case dos::PathNotFound:
        return code::PathNotFound;
    case dos::TooManyOpenFiles:
        return code::NoHandles;
    case dos::AccessDenied:
        return code::AccessDenied;
    case DosInvalidAccessCode:
        return code::InvalidAccessCode;
    default:
        return unmappedDosError(dosError);
    }
}

// Read-only and shared are independent choices: ReadOnly with Shared gives Read plus DenyNone, and
// no flags give ReadWrite plus DenyAll, which keeps others out. An empty name fails before the
// file service is called, with out set to NoFile.
Result openShared(const std::string& name, uint16_t openFlags, FileId& out) {
    out = NoFile;
    if (name.empty()) return code::InvalidFilename;
    const uint16_t how = (openFlags & openflag::ReadOnly) ? access::Read : access::ReadWrite;
    const uint16_t share = (openFlags & openflag::Shared) ? access::DenyNone : access::DenyAll;
    return openError(fileIo().open(name, how | share, false, false, out));
}

Result createExclusive(const std::string& name, FileId& out) {
    out = NoFile;
    if (name.empty()) return code::InvalidFilename;
    return openError(fileIo().open(name, access::ReadWrite | access::DenyAll, true, true, out));
}

// A short read counts as a failure, so on Ok the whole buffer is filled; asking for 512 bytes with
// 100 left in the file gives FileReadFailure.
Result readExact(FileId file, uint64_t offset, void* buffer, size_t length) {
    size_t got = 0;
    if (fileIo().read(file, offset, buffer, length, got) != dos::Ok || got != length)
        return code::FileReadFailure;
    return code::Ok;
}

Result writeAll(FileId file, uint64_t offset, const void* buffer, size_t length) {
    return fileIo().write(file, offset, buffer, length) == dos::Ok ? code::Ok
                                                                   : code::FileWriteFailure;
}

} // namespace qz::xb
