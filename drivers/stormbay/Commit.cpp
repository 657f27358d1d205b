#include "drivers/stormbay/Commit.h"

#include "drivers/stormbay/RecordKeys.h"
#include "drivers/stormbay/SlotAllocator.h"
#include "drivers/stormbay/Transaction.h"
#include "platform/core/DosErrors.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace qz::sby {
namespace {

using LogMap = std::unordered_map<uint64_t, uint64_t>;
using HeaderImage = std::array<uint8_t, SbyHeader::Bytes>;

// The sticky write error, else the flush's error.
Result flushFile(SbyPhysicalFile& phys) {
    if (phys.stickyError() != 0) return phys.stickyError();
    return fileIo().flush(phys.handle());
}

void writeHeaderAt0(SbyPhysicalFile& phys, const SbyHeader& header) {
    HeaderImage image;
    header.encode(image);
    phys.WriteBlock(0, image.size(), image.data());
}

// The length of the logged block at `at` from its first unit (home offset, stored size).
bool blockAt(SbyPhysicalFile& phys, uint64_t at, uint64_t& home, size_t& length) {
    std::array<uint8_t, UnitBytes> unit;
    if (!phys.ReadBlock(at, unit.size(), unit.data())) return false;
    home = getLe32(unit.data());
    length = roundToUnit(getLe16(unit.data() + 4));
    return length != 0 && length <= MaxPageBytes;
}

// Maps every logged block's home to its place in the log; false when the log is damaged or
// holds no header.
bool walkLog(SbyPhysicalFile& phys, const SbyHeader& disk, LogMap& map) {
    for (uint64_t at = disk.logStart; at < disk.logEnd;) {
        uint64_t home = 0;
        size_t length = 0;
        if (!blockAt(phys, at, home, length) || at + length > disk.logEnd) return false;
        map[home] = at;
        at += length;
    }
    return map.contains(0);
}

bool readLoggedHeader(SbyPhysicalFile& phys, uint64_t at, SbyHeader& out) {
    HeaderImage image;
    return phys.ReadBlock(at, image.size(), image.data()) && SbyHeader::decode(image, out);
}

// A deny-write file has readers but no other writer: it excludes them only while it
// overwrites pages they might read. A shared writer holds the lock already.
class ApplyLock {
public:
    explicit ApplyLock(SbyOpenFile& file)
        : file_(file), taken_(file.file().denyWrite() && !file.locks->holdsWriterLock()) {
        if (taken_) file_.locks->TakeWriterLock();
    }
    ~ApplyLock() {
        if (taken_) file_.locks->Release();
    }
    ApplyLock(const ApplyLock&) = delete;
    ApplyLock& operator=(const ApplyLock&) = delete;

private:
    SbyOpenFile& file_;
    bool taken_;
};

void forgetCommitted(SbyPhysicalFile& phys) {
    phys.forgetHeader();
    phys.dropCache();
}

// Copies every logged page home, then writes the logged header with an empty log.
int applyLog(SbyOpenFile& file, const LogMap& map, const SbyHeader& logged) {
    SbyPhysicalFile& phys = file.file();
    ApplyLock lock(file);
    phys.dropCache();
    phys.clearStickyError();
    std::vector<uint8_t> block;
    for (const auto& [home, at] : map) {
        if (home == 0) continue;
        uint64_t blockHome = 0;
        size_t length = 0;
        if (!blockAt(phys, at, blockHome, length)) return SbyPhysicalFile::InvalidFile;
        block.resize(length);
        if (!phys.ReadBlock(at, length, block.data())) return SbyPhysicalFile::InvalidFile;
        phys.WriteBlock(home, length, block.data());
    }
    SbyHeader applied = logged;
    applied.logStart = applied.logEnd = uint32_t(applied.LogicalLength());
    int rc = flushFile(phys);
    if (rc == 0) {
        writeHeaderAt0(phys, applied);
        rc = flushFile(phys);
    }
    if (rc != 0) {
        forgetCommitted(phys);
        return rc;
    }
    phys.header() = applied;
    return 0;
}

// The header of a file, refreshed the page layer's way (change counter only), noted as the
// committed one when there is nothing uncommitted. `disk` is the header just read, if any.
int refreshPlain(SbyOpenFile& file, const SbyHeader* disk = nullptr) {
    SbyPhysicalFile& phys = file.file();
    int rc = 0;
    if (disk)
        phys.TakeHeader(*disk);
    else
        rc = phys.RefreshHeader();
    if (rc == 0 && !phys.dirty()) file.committed = phys.header();
    return rc;
}

// The header at offset 0 points at a log: read the state it decides.
int recover(SbyOpenFile& file, const SbyHeader& disk) {
    SbyPhysicalFile& phys = file.file();
    const bool reading = phys.readOnlyMode();
    LogMap map;
    SbyHeader logged;
    if (!walkLog(phys, disk, map) || !readLoggedHeader(phys, map.at(0), logged))
        return SbyPhysicalFile::InvalidFile;
    phys.forgetHeader();
    if (const int rc = phys.RefreshHeader()) return rc;
    // The state after the commit, read through the log.
    phys.header() = logged;
    phys.logMap() = map;
    bool undecided = false;
    int rc = TransactionVerdict(file, undecided);
    if (rc != 0) {
        // Undecidable: the log stays for an opener that can read the control file.
        forgetCommitted(phys);
        file.logView = {};
        return rc;
    }
    if (undecided) {
        phys.dropCache();
        phys.header() = disk;
        if (!reading) {
            SbyHeader reset = disk;
            reset.logStart = reset.logEnd = uint32_t(reset.LogicalLength());
            phys.clearStickyError();
            writeHeaderAt0(phys, reset);
            rc = flushFile(phys);
            if (rc == 0)
                phys.header() = reset;
            else
                forgetCommitted(phys);
        }
    } else if (!reading) {
        rc = applyLog(file, map, logged);
    }
    file.logView = {};
    if (reading) file.logView = {true, disk.logStart, disk.logEnd, disk.changeCounter};
    if (rc == 0) file.committed = phys.header();
    return rc;
}

int refreshWithLog(SbyOpenFile& file) {
    SbyPhysicalFile& phys = file.file();
    HeaderImage image;
    if (!phys.ReadBlock(0, image.size(), image.data())) return refreshPlain(file); // a new file
    SbyHeader disk;
    if (!SbyHeader::decode(image, disk)) return SbyPhysicalFile::InvalidFile;
    if (disk.logStart == disk.logEnd) {
        // Another user completed the log this reader read through.
        if (file.logView.active) {
            file.logView = {};
            phys.forgetHeader();
        }
        return refreshPlain(file, &disk);
    }
    const auto& view = file.logView;
    if (phys.readOnlyMode() && view.active && phys.headerValid() && view.start == disk.logStart &&
        view.end == disk.logEnd && view.changeCounter == disk.changeCounter)
        return refreshPlain(file, &disk);
    return recover(file, disk);
}

int refresh(SbyOpenFile& file) {
    // Nobody else writes a file this opener does not share.
    if (!file.file().shared() && file.logChecked && !file.logView.active) return refreshPlain(file);
    const int rc = refreshWithLog(file);
    if (rc == 0) file.logChecked = true;
    return rc;
}

} // namespace

Result BeginAccess(SbyOpenFile& file) {
    SbyPhysicalFile& phys = file.file();
    if (phys.headerCurrent()) return 0;
    if (phys.shared()) {
        if (phys.readOnlyMode())
            file.locks->TakeReaderSlot();
        else
            file.locks->TakeWriterLock();
    }
    return refresh(file);
}

Result BeginWrite(SbyOpenFile& file) {
    if (!file.writable) return dos::AccessDenied;
    SbyPhysicalFile& phys = file.file();
    if (!phys.readOnlyMode()) return 0;
    // A reader slot would exclude this writer itself; the writer lock comes with the refresh.
    if (file.locks->holdsReaderSlot()) file.locks->Release();
    phys.setReadOnlyMode(false);
    phys.invalidateHeader();
    return 0;
}

Result EndWrite(SbyOpenFile& file) {
    SbyPhysicalFile& phys = file.file();
    const int rc = phys.dirty() ? Commit(file) : Result(0);
    file.locks->Release();
    phys.setReadOnlyMode(true);
    phys.invalidateHeader();
    return rc;
}

Result Commit(SbyOpenFile& file) {
    if (!file.file().dirty()) return 0;
    // A commit of this file alone is decided once prepared: a mark left by its last
    // transaction must not make an opener take it for that transaction's.
    file.tree->Remove(asKey(pendingMarkKey()));
    if (const int rc = Prepare(file)) return rc;
    Apply(file);
    return 0;
}

Result Prepare(SbyOpenFile& file) {
    SbyPhysicalFile& phys = file.file();
    file.tree->ApplyDeferred();
    if (!phys.dirty()) return 0;
    const SbyHeader old = file.committed;
    const uint64_t committedLength = old.LogicalLength();
    phys.noteCommitLength(committedLength);
    PlaceChangedPages(phys);
    CompactRegions(phys);
    SbyHeader& header = phys.header();
    header.logStart = header.logEnd = uint32_t(std::max(committedLength, header.LogicalLength()));
    ++header.changeCounter;
    phys.clearStickyError();
    // Pages below the committed length go to the log; the others are new space, written home.
    phys.WriteChangedPages(SbyPhysicalFile::WriteMode::Log);
    HeaderImage image = phys.headerImage();
    phys.WriteBlock(header.logEnd, image.size(), image.data());
    header.logEnd += SbyHeader::Bytes;
    int rc = flushFile(phys);
    if (rc == 0) {
        SbyHeader pointing = old;
        pointing.logStart = header.logStart;
        pointing.logEnd = header.logEnd;
        writeHeaderAt0(phys, pointing);
        rc = flushFile(phys);
    }
    if (rc != 0) DropChanges(file);
    return rc;
}

void Apply(SbyOpenFile& file) {
    SbyPhysicalFile& phys = file.file();
    {
        ApplyLock lock(file);
        phys.WriteChangedPages(SbyPhysicalFile::WriteMode::Home);
        phys.WriteHeader();
        int rc = flushFile(phys);
        SbyHeader& header = phys.header();
        header.logStart = header.logEnd = uint32_t(header.LogicalLength());
        if (rc == 0) {
            phys.WriteHeader();
            rc = flushFile(phys);
        }
        phys.setDirty(false);
        // The commit is decided: the next access completes it from the log.
        if (rc != 0)
            forgetCommitted(phys);
        else
            file.committed = header;
    }
    file.logView = {};
}

void EndUnchanged(SbyOpenFile& file) {
    static_cast<void>(EndWrite(file));
}

Result ResetLog(SbyOpenFile& file) {
    SbyPhysicalFile& phys = file.file();
    phys.clearStickyError();
    writeHeaderAt0(phys, file.committed);
    const Result rc = flushFile(phys);
    DropChanges(file);
    return rc;
}

void DropChanges(SbyOpenFile& file) {
    SbyPhysicalFile& phys = file.file();
    file.tree->DropDeferred();
    phys.setDirty(false);
    forgetCommitted(phys);
}

Result SbyFileControl::BeginWrite(SbyPhysicalFile&) {
    if (const int rc = qz::sby::BeginWrite(file_)) return rc;
    return BeginAccess(file_);
}

Result SbyFileControl::Commit(SbyPhysicalFile&) {
    return qz::sby::Commit(file_);
}

bool SbyFileControl::LockRecord(SbyPhysicalFile& file, const SbyId& record) {
    return qz::sby::LockRecord(file.handle(), record) == 0;
}

void SbyFileControl::UnlockRecord(SbyPhysicalFile& file, const SbyId& record) {
    qz::sby::UnlockRecord(file.handle(), record);
}

} // namespace qz::sby
