#pragma once
// Files, trees and tables for the tests of the tree and the records. Until the commit with
// its log exists, changed pages are written straight at their homes.
#include "drivers/stormbay/PhysicalFile.h"
#include "drivers/stormbay/SlotAllocator.h"
#include "drivers/stormbay/TableRecords.h"
#include "drivers/stormbay/Tree.h"
#include "platform/core/FileIo.h"

#include <memory>
#include <set>
#include <string>

namespace qz::sby::test {

// Places every changed page, writes it at its home and then the header.
inline void commitAtHome(SbyPhysicalFile& file) {
    PlaceChangedPages(file);
    CompactRegions(file);
    for (SbyPage* page : file.changedPages())
        file.WritePage(*page, SbyPhysicalFile::WriteMode::Home);
    ++file.header().changeCounter;
    file.WriteHeader();
    file.setDirty(false);
}

// Write mode without locks of other users; record locks held by "another user" are listed.
class HomeCommit : public SbyWriteControl {
public:
    Result BeginWrite(SbyPhysicalFile& file) override {
        file.setReadOnlyMode(false);
        return file.RefreshHeader();
    }
    Result Commit(SbyPhysicalFile& file) override {
        ++commits;
        commitAtHome(file);
        return file.stickyError();
    }
    bool LockRecord(SbyPhysicalFile&, const SbyId& record) override {
        return !lockedByOther.count(idValue(record));
    }
    void UnlockRecord(SbyPhysicalFile&, const SbyId&) override {}

    std::set<uint32_t> lockedByOther;
    int commits = 0;
};

// One DOS file with its tree, opened read-write.
class TreeFile {
public:
    explicit TreeFile(std::string name) : name_(std::move(name)) { open(); }

    void open() {
        const int rc = SbyPhysicalFile::OpenPhysical(
            name_, "", access::ReadWrite | access::DenyNone | SbyPhysicalFile::CreateWhenMissing,
            file_);
        if (rc != 0 || !file_) std::abort();
        file_->setReadOnlyMode(false);
        tree_ = std::make_unique<SbyFileTree>(*file_);
    }
    void commit() {
        tree_->ApplyDeferred(); // as the file's own commit does first
        if (control.Commit(*file_) != 0) std::abort();
    }
    // Commits, closes and opens the file again.
    void reopen() {
        commit();
        tree_.reset();
        file_.reset();
        open();
    }

    SbyPhysicalFile& file() { return *file_; }
    SbyFileTree& tree() { return *tree_; }
    const std::string& name() const { return name_; }

    HomeCommit control;

private:
    std::string name_;
    std::unique_ptr<SbyPhysicalFile> file_;
    std::unique_ptr<SbyFileTree> tree_;
};

// A new table in the file: a table number, its definition and its record counts.
inline std::unique_ptr<SbyTable> createTable(TreeFile& f, SbyTableDef def,
                                             SbyCharset charset = SbyCharset::Ansi) {
    const SbyId number = f.file().NextIdentifier();
    auto table = std::make_unique<SbyTable>(f.tree(), f.control, std::move(def), number, charset);
    if (WriteFreshTable(*table) != 0) std::abort();
    return table;
}

// The table number again, after the file was reopened.
inline std::unique_ptr<SbyTable> attachTable(TreeFile& f, SbyTableDef def, const SbyId& number,
                                             SbyCharset charset = SbyCharset::Ansi) {
    auto table = std::make_unique<SbyTable>(f.tree(), f.control, std::move(def), number, charset);
    PositionCursors(*table);
    return table;
}

} // namespace qz::sby::test
