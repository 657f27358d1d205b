/*
 * Opens, closes, removes, copies and renames tables that share a DOS file. An operation starts in
 * locate, which resolves the name, opens the file, takes the lock and looks up the table number;
 * all further work goes by that number. Changes gather in the file's tree until EndWrite stores
 * them or DropChanges discards them. Each successful locate adds a use of the open file that must
 * be matched by one Release, even when source and target are the same file. Whole DOS files are
 * copied or renamed without any of this.
 */
#include "drivers/stormbay/Tables.h"

#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/DeclaredName.h"
#include "drivers/stormbay/DefinitionStream.h"
#include "drivers/stormbay/OpenFileList.h"
#include "drivers/stormbay/Transaction.h"
#include "platform/core/DosErrors.h"
#include "platform/core/Operations.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace qz::sby {
namespace {

constexpr uint16_t SharedWrite = access::ReadWrite | access::DenyNone;
constexpr size_t CopyPiece = 16384;
constexpr size_t IdBytes = 4;

// A DOS file opened for an operation on one of its tables, with the table's number when its
// name record exists. The operation's lock is held.
struct Located {
    // Counts as one use of the open file, which the operation has to release.
    SbyOpenFile* file = nullptr;
    std::string path;
    std::string name;
    std::optional<SbyId> number;
};

// Ends an operation that failed or changed nothing; the caller's own error is the one to tell.
void leave(SbyOpenFile& file) {
    // The lock is given back while this operation still has its use of the file; after Release the
    // file must not be touched through it.
    EndUnchanged(file);
    openFiles().Release(file);
}

int locate(std::string_view declared, std::string_view owner, uint16_t mode, bool write,
           bool removeName, Located& out) {
    SbyDeclaredName name;
    if (const int rc = ResolveDeclaredName(declared, name)) return rc;
    SbyOpenFile* file = nullptr;
    if (const int rc = openFiles().Open(name.file, owner, mode, file)) return rc;
    // For a write, the writer lock is taken before access begins, so the state then read cannot be
    // changed by another writer. If either step fails, leave undoes both the lock and the open.
    Result rc = write ? BeginWrite(*file) : Result(0);
    if (rc == 0) rc = BeginAccess(*file);
    if (rc != 0) {
        leave(*file);
        return rc;
    }
    out = {file, name.file, name.table, std::nullopt};
    const Bytes key = tableNameKey(name.table);
    // A name record whose data is not exactly four bytes counts as no table, which also keeps the
    // memcpy within bounds.
    if (const auto record = file->tree->Find(asKey(key));
        record && record->data().size() == IdBytes) {
        SbyId number;
        std::memcpy(number.data(), record->data().data(), IdBytes);
        out.number = number;
        // Goes only from the tree for now, so it needs write set, and DropChanges can still bring
        // it back.
        if (removeName) file->tree->Remove(asKey(key));
    }
    return 0;
}

void storeTableName(SbyFileTree& tree, std::string_view name, const SbyId& number) {
    tree.Insert(makeRecord(tableNameKey(name), number));
}

void removeTableRecords(SbyFileTree& tree, const SbyId& number) {
    // The range runs from the table's start up to but not including its end, and takes in the
    // definition, counts, keys, memos and data alike. After each removal, searching from the
    // removed key finds its successor.
    const Bytes end = tableEnd(number);
    for (auto record = tree.AtOrAfter(asKey(tableStart(number)));
         record && compareKeys(record->key(), asKey(end)) < 0;
         record = tree.AtOrAfter(record->key()))
        tree.Remove(record->key());
}

bool holdsTableName(SbyFileTree& tree) {
    const Bytes first{kind::TableName};
    // A key of this single byte sorts before every table name, so the search gives the first name
    // if there is one. Otherwise it gives a later record or nothing, hence the check of the first
    // byte.
    const auto record = tree.AtOrAfter(asKey(first));
    return record && !record->key().empty() && uint8_t(record->key()[0]) == kind::TableName;
}

uint32_t numberAt(std::string_view bytes) {
    uint32_t value = 0;
    // The highest byte comes first, so 00 00 01 02 reads as 258. The caller has to make sure that
    // four bytes are there.
    for (size_t i = 0; i < IdBytes; ++i) value = value << 8 | uint8_t(bytes[i]);
    return value;
}

void storeNumberAt(std::string& bytes, size_t at, uint32_t value) {
    // Writes the same order back: the first byte gets the value shifted by 24 bits, the last one
    // the value itself.
    for (size_t i = 0; i < IdBytes; ++i) bytes[at + i] = char(value >> (8 * (IdBytes - 1 - i)));
}

// A record of one table renumbered for another: table number `to`, every record number
// raised by base. Returns the highest record number it now holds (0 when none).
uint32_t renumber(SbyRecord& record, const SbyId& to, uint32_t base) {
    const SbyRecordKeyInfo info = parseRecordKey(asBytes(record.key()));
    // The table number fills the first four bytes of the key. For kinds without record numbers
    // this is the whole change.
    std::memcpy(record.bytes.data(), to.data(), IdBytes);
    auto raise = [&](size_t at) {
        const uint32_t raised = numberAt(std::string_view(record.bytes).substr(at)) + base;
        storeNumberAt(record.bytes, at, raised);
        return raised;
    };
    switch (info.kind) {
    case SbyRecordKind::Data:
    case SbyRecordKind::Memo:
        return raise(IdBytes + 1); // T, kind, R
    case SbyRecordKind::KeyEntry:
        return raise(record.bytes.size() - IdBytes); // R trails
    case SbyRecordKind::Count:
        // A mark of 0 means nothing is out of date and must stay 0. Any other mark is a record
        // number and moves along: with base 100, mark 12 becomes 112.
        if (const auto count = parseCountData(asBytes(record.data()));
            count && count->outOfDateMark) {
            SbyCount raised = *count;
            raised.outOfDateMark += base;
            const Bytes data = countRecordData(raised);
            // Only the part behind the key is replaced, so keyLength stays right.
            record.bytes.replace(record.keyLength, std::string::npos, asKey(data));
            return raised.outOfDateMark;
        }
        return 0;
    default:
        return 0;
    }
}

// Copies (or with move, moves) every record of table `from` in source to table `to` in
// target, record numbers raised by base; the target's identifier counter is raised to the
// highest record number stored.
void transferRecords(SbyOpenFile& source, const SbyId& from, SbyOpenFile& target, const SbyId& to,
                     uint32_t base, bool move) {
    const Bytes end = tableEnd(from);
    uint32_t highest = 0;
    for (auto record = source.tree->AtOrAfter(asKey(tableStart(from)));
         record && compareKeys(record->key(), asKey(end)) < 0;) {
        // The key is kept apart because the copy is renumbered and the record variable is
        // overwritten. After(key) finds the next record whether or not this one was removed.
        const std::string key(record->key());
        SbyRecord copy = *record;
        highest = std::max(highest, renumber(copy, to, base));
        target.tree->Insert(copy);
        if (move) source.tree->Remove(key);
        record = source.tree->After(key);
    }
    SbyHeader& header = target.file().header();
    // The counter is only ever raised. Otherwise the next new record in the target could draw a
    // number that a copied record already has.
    if (highest > idValue(header.lastIdentifier)) {
        header.lastIdentifier = toId(highest);
        target.file().setDirty(true);
    }
}

bool endsLikeDirectory(std::string_view name) {
    // An empty name stands for the current directory, and a name ending in a dot is taken as a
    // directory without looking. An error from the lookup below counts as no directory, so a path
    // that does not exist is treated as a file name.
    if (name.empty() || name.back() == '/' || name.back() == '.') return true;
    std::error_code ec;
    return std::filesystem::is_directory(std::string(name), ec);
}

int completeTarget(std::string_view source, std::string_view target, std::string& out) {
    if (!endsLikeDirectory(target)) return CompleteFileName(target, out);
    // The source's file name is added to a directory: source old/a.dat and target new give
    // new/a.dat.
    std::string withName(target);
    if (!withName.empty() && withName.back() != '/') withName += '/';
    withName += std::filesystem::path(source).filename().string();
    return CompleteFileName(withName, out);
}

int copyDosFile(const std::string& from, const std::string& to) {
    FileIo& io = fileIo();
    FileId in = NoFile, out = NoFile;
    if (const int rc = io.open(from, access::Read | access::DenyNone, false, false, in)) return rc;
    // Denying all sharing keeps others from opening the half-written copy.
    int rc = io.open(to, access::ReadWrite | access::DenyAll, true, true, out);
    std::vector<uint8_t> piece(CopyPiece);
    for (uint64_t at = 0; rc == 0;) {
        size_t got = 0;
        // A read of no bytes is the end of the file. With full reads, 40000 bytes go in pieces of
        // 16384, 16384 and 7232, followed by the empty read.
        if ((rc = io.read(in, at, piece.data(), piece.size(), got)) != 0 || got == 0) break;
        rc = io.write(out, at, piece.data(), got);
        at += got;
    }
    if (rc == 0) rc = io.flush(out);
    io.close(in);
    if (out != NoFile) io.close(out);
    // A copy that failed part way is removed. When the target could not be opened, out is still
    // NoFile and whatever lies there is left alone.
    if (rc != 0 && out != NoFile) io.remove(to);
    return rc;
}

int transferDosFile(std::string_view declared, std::string_view newName, bool move) {
    std::string from, to;
    if (const int rc = CompleteFileName(declared, from)) return rc;
    if (const int rc = completeTarget(from, newName, to)) return rc;
    return move ? fileIo().rename(from, to) : copyDosFile(from, to);
}

int transferTable(std::string_view declared, std::string_view owner, std::string_view newName,
                  bool move) {
    // One name with a table part is enough to go through the records; only when both lack it is
    // the file handled as a whole.
    if (!HasTablePart(declared) && !HasTablePart(newName))
        return transferDosFile(declared, newName, move);
    SbyDeclaredName targetName;
    if (const int rc = ResolveDeclaredName(newName, targetName)) return rc;
    Located target;
    if (const int rc = locate(newName, owner, SharedWrite | CreateTable, true, false, target))
        return rc;
    SbyDeclaredName sourceName;
    if (const int rc = ResolveDeclaredName(declared, sourceName)) {
        leave(*target.file);
        return rc;
    }
    // Checked before anything is removed, since replacing the target would otherwise delete the
    // source.
    if (sourceName.file == target.path && sourceName.table == target.name) {
        leave(*target.file);
        return move ? dos::AccessDenied : 0; // the table onto itself
    }
    if (target.number) {
        if (move) {
            leave(*target.file);
            return dos::AccessDenied;
        }
        // The old table goes only from the tree here; until EndWrite, the error paths below can
        // restore it with DropChanges.
        removeTableRecords(*target.file->tree, *target.number);
        target.file->tree->Remove(asKey(tableNameKey(target.name)));
    }
    Located source;
    // With move set, the lookup also takes the source's name record away. In the same file this
    // adds a second use of the same open file.
    if (const int rc = locate(declared, owner, SharedWrite, true, move, source)) {
        DropChanges(*target.file); // the table that was to be replaced stays
        leave(*target.file);
        return rc;
    }
    const bool sameFile = source.file == target.file;
    if (!source.number) {
        DropChanges(*target.file);
        leave(*source.file);
        leave(*target.file);
        return err::NotFound;
    }
    SbyId number = *source.number;
    // A rename within one file keeps the table number, so no record is touched and only the name
    // record changes.
    if (!(sameFile && move)) {
        number = target.file->file().NextIdentifier();
        // A freshly drawn number serves as base, so the moved records land above those already in
        // the target: with base 22, record 5 becomes 27.
        const uint32_t base = idValue(target.file->file().NextIdentifier());
        transferRecords(*source.file, *source.number, *target.file, number, base, move);
    }
    storeTableName(*target.file->tree, target.name, number);
    // The target is written before the source. If it fails, the source's removals are dropped, so
    // a move does not lose the records from both files.
    int rc = EndWrite(*target.file);
    if (!sameFile) {
        if (rc != 0) DropChanges(*source.file);
        if (const int ended = EndWrite(*source.file); rc == 0) rc = ended;
    }
    openFiles().Release(*source.file);
    openFiles().Release(*target.file);
    return rc;
}

} // namespace

Result OpenTable(std::string_view declared, std::string_view owner, const SbyTableDef& def,
                 SbyCharset charset, uint16_t mode, std::unique_ptr<SbyOpenTable>& out) {
    const bool create = mode & CreateTable;
    Located at;
    if (const int rc = locate(declared, owner, mode, create, create, at)) return rc;
    SbyOpenFile& file = *at.file;
    auto opened = std::make_unique<SbyOpenTable>();
    opened->file = &file;
    opened->path = at.path;
    opened->name = at.name;
    int rc = 0;
    if (create) {
        // A definition the format cannot hold is refused before the file changes.
        rc = writeDefinition(def, [](uint16_t, std::span<const uint8_t>) { return 0; });
        if (rc == 0) {
            if (at.number) removeTableRecords(*file.tree, *at.number);
            // The new table gets a number of its own instead of taking over the old one.
            const SbyId number = file.file().NextIdentifier();
            storeTableName(*file.tree, at.name, number);
            opened->table =
                std::make_unique<SbyTable>(*file.tree, *file.control, def, number, charset);
            rc = WriteFreshTable(*opened->table);
        }
    } else if (!at.number) {
        rc = err::NotFound;
    } else {
        opened->table =
            std::make_unique<SbyTable>(*file.tree, *file.control, def, *at.number, charset);
        // The cursors need existing count records, so they are placed here for a stored table,
        // while WriteFreshTable does it for a new one.
        PositionCursors(*opened->table);
        rc = CompareDefinition(*opened->table);
    }
    if (rc != 0) {
        // The table refers to the file's tree and has cursors on it, so it goes before the file is
        // released.
        opened->table.reset();
        leave(file);
        return rc;
    }
    out = std::move(opened);
    return 0;
}

Result CloseTable(std::unique_ptr<SbyOpenTable>& table) {
    SbyOpenFile& file = *table->file;
    table->table.reset();
    table.reset();
    // A file in a transaction keeps its changes for the transaction's commit.
    if (file.joined) {
        // The transaction keeps plain pointers to its files. Before the last use goes, the file
        // therefore leaves the transaction, and its uncommitted changes are dropped.
        if (file.uses == 1) {
            transaction().Leave(file);
            DropChanges(file);
            EndUnchanged(file);
        }
        openFiles().Release(file);
        return 0;
    }
    int rc = EndWrite(file);
    // The first EndWrite ended the operation, so the lock is taken anew and the logical length
    // read under it. A file that is not writable, or whose lock cannot be had, is closed without
    // cutting.
    if (rc == 0 && file.writable && BeginWrite(file) == 0 && BeginAccess(file) == 0) {
        SbyPhysicalFile& phys = file.file();
        uint64_t size = 0;
        const uint64_t logical = phys.LogicalLength();
        // The file is only ever shortened: 12288 bytes with a logical length of 8192 lose the last
        // 4096.
        if (fileIo().size(phys.handle(), size) == 0 && size > logical)
            rc = fileIo().truncate(phys.handle(), logical);
    }
    // Runs even when cutting was skipped or failed, to give up the lock; the first error is the
    // one returned.
    if (const int ended = EndWrite(file); rc == 0) rc = ended;
    openFiles().Release(file);
    return rc;
}

Result RemoveTable(std::string_view declared, std::string_view owner) {
    Located at;
    if (const int rc = locate(declared, owner, SharedWrite, true, true, at)) return rc;
    SbyOpenFile& file = *at.file;
    if (!at.number) {
        leave(file);
        return err::NotFound;
    }
    // The lookup already took this table's name out, so a name still found belongs to another
    // table. More than one use means the file is open elsewhere, and then it stays too, even
    // without tables.
    if (holdsTableName(*file.tree) || file.uses > 1) {
        removeTableRecords(*file.tree, *at.number);
        const int rc = EndWrite(file);
        openFiles().Release(file);
        return rc;
    }
    // The whole file is about to go, so the removed name need not be written. The file is released
    // first and then deleted by the path kept in at.
    DropChanges(file);
    leave(file);
    return fileIo().remove(at.path);
}

Result CopyTable(std::string_view declared, std::string_view owner, std::string_view newName) {
    // The last argument tells a copy from a move: false leaves the source as it is.
    return transferTable(declared, owner, newName, false);
}

Result RenameTable(std::string_view declared, std::string_view owner, std::string_view newName) {
    return transferTable(declared, owner, newName, true);
}

} // namespace qz::sby
