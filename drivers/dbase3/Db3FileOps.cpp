/*
 * Carries out the operations on a dBase table as a whole: opening, creating, closing, emptying,
 * packing, copying, building indexes, locking and counting. Each public function finds its Db3File
 * through the call, and most end in finish, which passes the result to report. An open maps the
 * declaration, opens the table, checks its fields, then opens the indexes and the memo file; if a
 * step stops it, closeAll takes back what was done. Most steps ask stops whether a result ends the
 * work, so a nonzero result need not be a failure.
 */
#include "drivers/dbase3/BufferSettings.h"
#include "drivers/dbase3/Db3FieldMap.h"
#include "drivers/dbase3/Db3Handlers.h"
#include "drivers/dbase3/Db3Keys.h"
#include "drivers/dbase3/Db3Memos.h"
#include "drivers/dbase3/Db3Names.h"
#include "drivers/dbase3/Db3Options.h"
#include "drivers/dbase3/Db3Records.h"
#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace qz::db3 {

// Takes the key from the call's arguments. A null result is answered with err::DeclarationMismatch
// by both builds that use the key.
Db3Key* keyArgument(frame::Call& call);

namespace {

constexpr uint16_t kBuildMode = access::ReadWrite | access::DenyAll;
// Limits the search to the names DYN000.$$$ to DYN999.$$$.
constexpr int kDynamicNames = 1000;
// In hundredths of a second: 50 milliseconds between two tries for a lock.
constexpr uint32_t kLockPause = 5;

Db3File& fileOf(frame::Call& call) {
    return call.record<Db3File>();
}

int finish(frame::Call& call, int result) {
    return report(call, fileOf(call), result);
}

// Lets a sequence run to its end and still return the first result that stops; a first result that
// does not stop gives way to the next one.
int keep(int first, int next) {
    return stops(first) ? first : next;
}

// The mapping comes first, so a bad declaration fails before the engine context is taken. The
// prepared flag keeps it to one acquire per file, however often this runs, and unprepare gives
// back exactly that one.
int prepare(Db3File& file) {
    if (const int e = mapFields(file)) return e;
    if (file.dialect == 0) file.dialect = xb::StandardDialect;
    if (!file.prepared) {
        xb::acquireContext();
        file.prepared = true;
    }
    return err::None;
}

void unprepare(Db3File& file) {
    if (!file.prepared) return;
    file.prepared = false;
    xb::releaseContext();
}

int closeKeys(Db3File& file) {
    int result = err::None;
    for (auto& key : file.keys) {
        // Looked at before closeIndex, because the handle tells whether a dynamic key has an index
        // file to delete. The file is deleted once it is closed and before forgetIndex, while the
        // key still has its name.
        const bool temporary = key->dynamic() && key->handle >= 0;
        result = keep(result, closeIndex(*key));
        if (temporary) fileIo().remove(key->indexName);
        forgetIndex(*key);
    }
    return result;
}

// Also cleans up after an open that failed halfway: a table that was not opened is skipped, and
// the context is released only if it was taken. Each step runs even if an earlier one failed, and
// the first stopping result is returned.
int closeAll(Db3File& file) {
    int result = err::None;
    if (!file.memos.empty()) result = keep(result, closeMemoFile(file));
    file.memoName.clear();
    result = keep(result, closeKeys(file));
    if (file.table >= 0) result = keep(result, xb::dbfClose(file.table));
    file.table = -1;
    // Comes after the memo file, the indexes and the table are closed, since those calls still use
    // the engine.
    unprepare(file);
    file.watchCopy.clear();
    file.start = {};
    file.currentKey = nullptr;
    file.held = 0;
    file.current = 0;
    file.set(opt::Locked | opt::MemoOpen | opt::WatchNext | opt::NoMemoNext | opt::MemosRead,
             false);
    return result;
}

int completePath(Db3File& file) {
    return completeName(file.fileName, kTableExtension, file.path);
}

// Opens the table (with its fields checked when asked) and nothing else.
int openTable(Db3File& file, uint16_t mode, bool checkFields) {
    if (const int e = completePath(file)) return e;
    // The options go first because prepare fills in the dialect only if it is still 0, and the
    // flags below depend on file.buffers.
    applyOptionText(file, file.options);
    if (const int e = prepare(file)) return e;
    // Kept in the file because emptyFile opens the new table with the same flags.
    file.openFlags = xb::tableOpenFlags(mode, file.buffers);
    int handle = -1;
    const xb::Result r = xb::dbfOpen(file.path, file.openFlags | file.dialect, handle);
    if (stops(r)) return r;
    // Stored before the fields are checked, so that closeAll finds and closes the table when
    // matchTable refuses it.
    file.table = handle;
    return checkFields ? matchTable(file, *xb::dbfTable(handle)) : err::None;
}

int openKeysAndMemos(Db3File& file) {
    for (auto& key : file.keys) {
        // A dynamic key has no index file until buildDynamic makes one.
        if (key->dynamic()) continue;
        if (const int e = nameIndex(file, *key)) return e;
        if (const int e = openIndex(file, *key)) return e;
    }
    if (file.memos.empty()) return err::None;
    file.memoName = withExtension(file.path, kMemoExtension);
    // Needs the field types as matchTable left them, since a field without a suffix takes its type
    // from the table.
    if (const int e = bindMemos(file)) return e;
    return openMemoFile(file);
}

int openAll(Db3File& file, uint16_t mode) {
    int result = openTable(file, mode, true);
    if (!stops(result)) result = openKeysAndMemos(file);
    // The result of the cleanup is dropped, so the caller learns why the open failed.
    if (stops(result)) closeAll(file);
    return result;
}

// Stops at the first index that cannot be rebuilt; the keys after it are left as they were.
int rebuildMaintained(Db3File& file) {
    for (auto& key : file.keys) {
        if (!key->maintained() || key->dynamic()) continue;
        if (const int e = rebuildIndex(file, *key); stops(e)) return e;
    }
    return err::None;
}

// Runs a build on the open file, or opens it deny-all for the build and closes it afterwards.
int withFileForBuild(frame::Call& call, bool checkFields,
                     const std::function<int(Db3File&)>& build) {
    Db3File& file = fileOf(call);
    // A file that is already open is built in its present mode and stays open.
    if (file.isOpen()) return finish(call, build(file));
    int result = openTable(file, kBuildMode, checkFields);
    if (!stops(result)) result = build(file);
    // Runs even if openTable failed, as that may leave the table open or the context taken. An
    // error from the build outranks one from closing.
    const int closed = closeAll(file);
    return finish(call, keep(result, closed));
}

// Cuts blanks at the end only; a text of nothing but blanks becomes empty.
std::string trimmed(std::string_view text) {
    const size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view()
                                                     : text.substr(0, end + 1));
}

int copyBytes(const std::string& from, const std::string& to) {
    FileIo& io = fileIo();
    FileId in = NoFile;
    if (const int e = io.open(from, access::Read | access::DenyNone, false, false, in)) return e;
    FileId out = NoFile;
    if (const int e = io.open(to, access::ReadWrite | access::DenyAll, true, true, out)) {
        io.close(in);
        return e;
    }
    std::vector<uint8_t> buffer(64 * 1024);
    int result = 0;
    // Copies in pieces of 64 KB, each at its own offset, until a read returns no bytes; an empty
    // source gives an empty target.
    for (uint64_t at = 0;;) {
        size_t got = 0;
        if ((result = io.read(in, at, buffer.data(), buffer.size(), got)) != 0 || got == 0) break;
        if ((result = io.write(out, at, buffer.data(), got)) != 0) break;
        at += got;
    }
    io.close(in);
    // Closing the target can still fail, so its result counts when the copying itself went well.
    const int closed = io.close(out);
    return result ? result : closed;
}

using Transfer = int (*)(const std::string& from, const std::string& to);

// Has the same signature as copyBytes, so transferFiles can serve both rename and copy.
int moveBytes(const std::string& from, const std::string& to) {
    return fileIo().rename(from, to);
}

// The table's files and where a copy or rename puts them.
int transferFiles(frame::Call& call, Transfer transfer) {
    Db3File& file = fileOf(call);
    const std::string target = trimmed(call.operand);
    std::string table;
    if (const int e = completeName(file.fileName, kTableExtension, table)) return e;
    // A target such as OLD|NEW concerns one index file only; the table and the memo file are not
    // touched.
    if (const size_t bar = target.find('|'); bar != std::string::npos) {
        std::string from, to;
        if (const int e = completeName(target.substr(0, bar), kIndexExtension, from)) return e;
        if (const int e = completeName(target.substr(bar + 1), kIndexExtension, to)) return e;
        return transfer(from, to);
    }
    if (target.empty()) return err::BadName;
    // All names are worked out before the first transfer, so a bad name stops the operation while
    // the files are untouched. The transfers then run in order, table first, and end at the first
    // failure; those already done are not taken back.
    std::vector<std::pair<std::string, std::string>> moves;
    // A directory receives the table, the memo file and the indexes under their own names. Any
    // other target is a new name for the table and the memo file, and the indexes stay where they
    // are.
    if (isDirectory(target)) {
        const std::string dir = target.back() == '/' ? target : target + "/";
        moves.emplace_back(table, dir + baseNameOf(table));
        if (!file.memos.empty()) {
            const std::string memo = withExtension(table, kMemoExtension);
            moves.emplace_back(memo, dir + baseNameOf(memo));
        }
        // An open fills this through completePath; here it is set by hand for the nameIndex calls
        // and cleared after them.
        file.path = table;
        for (auto& key : file.keys) {
            if (key->dynamic()) continue;
            if (const int e = nameIndex(file, *key)) return e;
            moves.emplace_back(key->indexName, dir + baseNameOf(key->indexName));
            forgetIndex(*key);
        }
        file.path.clear();
    } else {
        moves.emplace_back(table, withExtension(target, kTableExtension));
        if (!file.memos.empty())
            moves.emplace_back(withExtension(table, kMemoExtension),
                               withExtension(target, kMemoExtension));
    }
    for (const auto& [from, to] : moves)
        if (const int e = transfer(from, to)) return e;
    return err::None;
}

// Returns the first name that is not in use, with its directory, or an empty string when all are
// taken; buildDynamic turns that into err::BadName. Without a temporary directory the current one
// serves.
std::string temporaryIndexName() {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    if (ec) dir = ".";
    if (dir.back() != '/') dir += '/';
    for (int n = 0; n < kDynamicNames; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "DYN%03d.$$$", n);
        if (!fileIo().exists(dir + name)) return dir + name;
    }
    return {};
}

// "-NAME,CITY": DBF field names, '+' or '-' before each; the components of the key.
int readComponents(const Db3File& file, const std::string& text, Db3Key& key) {
    key.components.clear();
    size_t at = 0;
    // The bound includes the end of the text, so an empty text or a comma at the end still yields
    // one empty name to look up. For -NAME,CITY the first turn reads NAME as descending and moves
    // at to 6; the second reads CITY and moves it to 11, past the size of 10.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string name = text.substr(at, comma - at);
        bool descending = false;
        if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
            descending = name[0] == '-';
            name.erase(0, 1);
        }
        bool found = false;
        for (size_t i = 0; i < file.fields.size() && !found; ++i) {
            // The text was put in upper case by buildDynamic, so only the field's name is
            // converted.
            if (file.fields[i].dbfField < 0 || upper(file.fields[i].dbfName) != name) continue;
            key.components.push_back({static_cast<uint32_t>(i), descending});
            found = true;
        }
        if (!found) return err::BadDynamicComponent;
        at = comma + 1;
    }
    return err::None;
}

// The components of a T[expression] text: the fields the expression names.
int namedComponents(const Db3File& file, Db3Key& key) {
    std::vector<xb::ExprField> fields;
    // The expression parser knows only columns of the table, so the open table's fields are copied
    // into its form. The column numbers it returns are then traced back to record entries through
    // dbfField.
    for (const xb::DbfField& f : xb::dbfTable(file.table)->fields) {
        xb::ExprField e;
        std::copy(std::begin(f.name), std::end(f.name), e.name);
        e.type = f.type;
        e.length = f.length;
        e.decimals = f.decimals;
        fields.push_back(e);
    }
    std::vector<size_t> named;
    if (const int e = xb::fieldsNamedBy(fields, key.expression, named)) return e;
    key.components.clear();
    for (const size_t column : named)
        for (size_t i = 0; i < file.fields.size(); ++i)
            if (file.fields[i].dbfField == static_cast<int>(column))
                key.components.push_back({static_cast<uint32_t>(i), false});
    return err::None;
}

// Locks the table, then the memo file, then each index, and stops at the first failure without
// releasing anything; lockAttempt does that.
int lockAll(Db3File& file) {
    file.set(opt::Locked, true);
    int result = xb::lockFile(file.table);
    if (!stops(result) && !file.memos.empty()) result = lockMemoFile(file);
    for (auto& key : file.keys)
        if (!stops(result)) result = lockIndex(*key);
    return result;
}

// Goes through all parts even if one fails, which is what allows it to clean up after a partial
// lockAll.
int unlockAll(Db3File& file) {
    int result = xb::unlockAll(file.table);
    if (!file.memos.empty()) result = keep(result, unlockMemoFile(file));
    for (auto& key : file.keys) result = keep(result, unlockIndex(*key));
    file.held = 0;
    file.set(opt::Locked, false);
    return result;
}

int lockAttempt(frame::Call& call) {
    Db3File& file = fileOf(call);
    const int result = lockAll(file);
    if (!stops(result)) return err::None;
    // Gives back a partial set, so that no locks are held while the caller sleeps before its next
    // try.
    unlockAll(file);
    return finish(call, result);
}

// A failed count reads as 0 records, so callers cannot tell it from an empty table.
int32_t countRecords(const Db3File& file) {
    uint32_t count = 0;
    return xb::failed(xb::dbfRecordCount(file.table, count)) ? 0 : static_cast<int32_t>(count);
}

} // namespace

int openFile(frame::Call& call) {
    const uint16_t mode = call.args.word();
    return finish(call, openAll(fileOf(call), mode));
}

int createFile(frame::Call& call) {
    Db3File& file = fileOf(call);
    if (!(file.declaration->attributes & fileattr::CreateAllowed)) return err::CreateNotAllowed;
    applyOptionText(file, file.options);
    int result = prepare(file);
    // The field mapping made by prepare has to exist before fieldDefinitions is called on the next
    // line.
    if (!stops(result)) result = completePath(file);
    if (!stops(result)) result = xb::dbfCreate(file.path, fieldDefinitions(file), file.dialect);
    int handle = -1;
    // Opened with the dialect alone, without sharing flags, because the table is needed here only
    // while its indexes and memo file are made.
    if (!stops(result)) result = xb::dbfOpen(file.path, file.dialect, handle);
    if (!stops(result)) {
        file.table = handle;
        for (auto& key : file.keys) {
            if (key->dynamic() || stops(result)) continue;
            result = nameIndex(file, *key);
            // createIndex works from the shape set here, so the order matters.
            if (!stops(result)) result = shapeKey(file, *key);
            if (!stops(result)) result = createIndex(*key);
        }
    }
    if (!stops(result) && !file.memos.empty()) {
        file.memoName = withExtension(file.path, kMemoExtension);
        result = bindMemos(file);
        if (!stops(result)) result = createMemoFile(file);
    }
    // A create leaves the file closed whether it worked or not; the caller has to open it
    // afterwards.
    const int closed = closeAll(file);
    return finish(call, keep(result, closed));
}

int closeFile(frame::Call& call) {
    return finish(call, closeAll(fileOf(call)));
}

int emptyFile(frame::Call& call) {
    Db3File& file = fileOf(call);
    // Taken from the mapping in memory, so the new table gets the same fields as the one it
    // replaces. The file must be open.
    const std::vector<xb::DbfFieldDef> defs = fieldDefinitions(file);
    int result = xb::dbfClose(file.table);
    file.table = -1;
    file.watchCopy.clear();
    if (!stops(result)) result = xb::dbfCreate(file.path, defs, file.dialect);
    int handle = -1;
    if (!stops(result)) result = xb::dbfOpen(file.path, file.openFlags | file.dialect, handle);
    if (stops(result)) return finish(call, result);
    file.table = handle;
    for (auto& key : file.keys) {
        // Each index is closed before it is created anew and opened again. A dynamic key is only
        // closed, and needs a new buildDynamic.
        closeIndex(*key);
        if (key->dynamic()) continue;
        if (const int e = createIndex(*key); stops(e)) return finish(call, e);
        if (const int e = openIndex(file, *key); stops(e)) return finish(call, e);
    }
    return err::None;
}

int packFile(frame::Call& call) {
    Db3File& file = fileOf(call);
    int result = xb::dbfPack(file.table);
    // Packing gives the remaining records new numbers, so the maintained indexes, which point to
    // records by number, have to be rebuilt.
    if (!stops(result)) result = rebuildMaintained(file);
    if (!stops(result) && !file.memos.empty()) result = packMemoFile(file);
    return finish(call, result);
}

int removeFile(frame::Call& call) {
    Db3File& file = fileOf(call);
    std::string table;
    if (const int e = completeName(file.fileName, kTableExtension, table)) return e;
    // The result is not looked at, so a table that does not exist is not reported.
    fileIo().remove(table);
    file.path = table;
    for (auto& key : file.keys) {
        if (key->dynamic()) continue;
        const int e = nameIndex(file, *key);
        if (e == err::None) fileIo().remove(key->indexName);
        // The key is forgotten even if it could not be named, before that error is returned.
        forgetIndex(*key);
        if (e) return finish(call, e);
    }
    if (!file.memos.empty()) fileIo().remove(withExtension(table, kMemoExtension));
    file.path.clear();
    return err::None;
}

int renameFile(frame::Call& call) {
    return finish(call, transferFiles(call, &moveBytes));
}

int copyFile(frame::Call& call) {
    return finish(call, transferFiles(call, &copyBytes));
}

int buildAll(frame::Call& call) {
    return withFileForBuild(call, true, &rebuildMaintained);
}

int buildKey(frame::Call& call) {
    Db3Key* key = keyArgument(call);
    if (!key) return err::DeclarationMismatch;
    // The key is captured by value as a pointer; withFileForBuild runs the function before it
    // returns.
    return withFileForBuild(call, false, [key](Db3File& file) { return rebuildIndex(file, *key); });
}

int buildDynamic(frame::Call& call) {
    Db3File& file = fileOf(call);
    Db3Key* key = keyArgument(call);
    if (!key) return err::DeclarationMismatch;
    // An index from an earlier build of this key is closed and deleted first, which also frees its
    // temporary name.
    if (key->handle >= 0) {
        closeIndex(*key);
        fileIo().remove(key->indexName);
    }
    forgetIndex(*key);
    std::string text = upper(call.operand);
    // C[UPPER(NAME)] gives the type C and the expression UPPER(NAME), which ends at the first ']'.
    // Any other text is read as a list of field names.
    if (text.size() > 1 && text[1] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return finish(call, xb::code::BadKeyExpression);
        key->type = text[0];
        key->expression = text.substr(2, close - 2);
        if (const int e = namedComponents(file, *key)) return finish(call, e);
    } else {
        // Blanks carry no meaning in the list: "- NAME, CITY" reads as -NAME,CITY.
        std::erase(text, ' ');
        if (const int e = readComponents(file, text, *key)) return e;
    }
    key->indexName = temporaryIndexName();
    if (key->indexName.empty()) return err::BadName;
    // Works from the components or the expression found above, and rebuildIndex needs the result.
    if (const int e = shapeKey(file, *key); stops(e)) return finish(call, e);
    return finish(call, rebuildIndex(file, *key));
}

int lockFile(frame::Call& call) {
    for (;;) {
        const int result = lockAttempt(call);
        // Waits without limit while the file is locked by others; success or a different error
        // ends the loop at once.
        if (result != err::FileLocked) return result;
        rt::sleepHundredths(kLockPause);
    }
}

int lockFileTimed(frame::Call& call) {
    // The argument is in seconds: 3 puts the deadline 300 hundredths ahead.
    const uint64_t deadline = rt::clockHundredths() + 100ull * call.args.word();
    for (;;) {
        const int result = lockAttempt(call);
        // The clock is checked after the attempt, so a wait of 0 still makes one. Unlike lockFile,
        // this repeats after any error until the time is up.
        if (result == err::None || rt::clockHundredths() > deadline) return result;
        rt::sleepHundredths(kLockPause);
    }
}

int unlockFile(frame::Call& call) {
    return finish(call, unlockAll(fileOf(call)));
}

int endBatch(frame::Call& call) {
    Db3File& file = fileOf(call);
    int result = xb::dbfFlush(file.table);
    // Each index is flushed even if the table or another index failed, and the first stopping
    // result is reported.
    for (const auto& key : file.keys) result = keep(result, flushIndex(*key));
    return finish(call, result);
}

// A batch needs no preparation; its work is the flush in endBatch.
int beginBatch(frame::Call&) {
    return err::None;
}

int fileName(frame::Call& call) {
    const Db3File& file = fileOf(call);
    // The completed path while the file is open, otherwise the name as it was given.
    call.text = file.isOpen() ? file.path : file.fileName;
    return err::None;
}

int recordCount(frame::Call& call) {
    call.value = countRecords(fileOf(call));
    return err::None;
}

int keyRecordCount(frame::Call& call) {
    // The key does not affect the result, which is the number of records in the table.
    keyArgument(call);
    return recordCount(call);
}

int byteCount(frame::Call& call) {
    const Db3File& file = fileOf(call);
    // Counts record data only, without the table's header: 100 records of 50 bytes give 5000.
    call.value = countRecords(file) * file.recordLength;
    return err::None;
}

int currentKey(frame::Call& call) {
    const Db3File& file = fileOf(call);
    // Positions count from 1, so 0 means that no key is current, as after closeAll.
    call.value = 0;
    for (size_t i = 0; i < file.keys.size(); ++i)
        if (file.keys[i].get() == file.currentKey) call.value = static_cast<int32_t>(i + 1);
    return err::None;
}

} // namespace qz::db3

qz::db3::Db3File::~Db3File() {
    // A file destroyed while open still gives up its handles, its temporary indexes and the engine
    // context; the result has nowhere to go and is dropped.
    closeAll(*this);
}
