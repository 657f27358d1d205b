#pragma once
// Tables for the tests of tables, locks and commits: a small record layout with a unique
// number key, a name key with duplicates and a memo, a plain model of what a table holds,
// and a reader that compares a file with it.
#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/OpenFileList.h"
#include "drivers/stormbay/Tables.h"
#include "drivers/stormbay/Transaction.h"
#include "drivers/stormbay/TreeCheck.h"
#include "platform/core/DosErrors.h"
#include "platform/core/FaultFileIo.h"
#include "tests/stormbay/NumberNameTable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace qz::sby::test {

inline constexpr uint16_t SharedWrite = access::ReadWrite | access::DenyNone;
inline constexpr uint16_t SharedRead = access::Read | access::DenyNone;
inline constexpr uint16_t RecordBytes = NumberNameRecordBytes;
inline constexpr uint16_t MemoBytes = 600;

inline SbyTableDef testDef() {
    return numberNameTable(MemoBytes);
}

struct Row {
    std::string name;
    std::string memo;
    bool operator==(const Row&) const = default;
};
inline void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name << "/" << row.memo.size();
}
// number -> row
using Model = std::map<uint32_t, Row>;

inline std::vector<uint8_t> imageOf(uint32_t number, const std::string& name) {
    std::vector<uint8_t> image(RecordBytes, ' ');
    std::memcpy(image.data(), &number, 4);
    std::memcpy(image.data() + 4, name.data(), std::min<size_t>(name.size(), 20));
    return image;
}

inline void setMemo(SbyTable& table, const std::string& text) {
    auto& buffer = table.def.memos[0].buffer;
    std::fill(buffer.begin(), buffer.end(), ' ');
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size()));
}

inline int addRow(SbyTable& table, uint32_t number, const Row& row) {
    setMemo(table, row.memo);
    return AddRecord(table, imageOf(number, row.name), false);
}

// owner: the owner text that enciphers the file ("" for none).
inline std::unique_ptr<SbyOpenTable> openTable(const std::string& declared, uint16_t mode,
                                               const std::string& owner = "") {
    std::unique_ptr<SbyOpenTable> table;
    const int rc = OpenTable(declared, owner, testDef(), SbyCharset::Ansi, mode, table);
    EXPECT_EQ(rc, 0) << declared;
    return table;
}

// The table opened for writing and joined to the transaction; empty when either fails.
inline std::unique_ptr<SbyOpenTable> openJoined(const std::string& declared,
                                                const std::string& owner = "") {
    auto table = openTable(declared, SharedWrite, owner);
    if (table && (EndWrite(*table->file) != 0 || transaction().Join(*table->file) != 0))
        table.reset();
    return table;
}

// The tables A and B of a two-file transaction, open for writing, between operations.
struct TablePair {
    std::unique_ptr<SbyOpenTable> a, b;
};
inline TablePair openPair() {
    TablePair pair{openTable("A", SharedWrite), openTable("B", SharedWrite)};
    if (EndWrite(*pair.a->file) != 0 || EndWrite(*pair.b->file) != 0) std::abort();
    return pair;
}
// Both join the transaction: 0 or the first error.
inline int joinPair(TablePair& pair) {
    const int rc = transaction().Join(*pair.a->file);
    return rc != 0 ? rc : int(transaction().Join(*pair.b->file));
}

// The record numbers of the table's data records, in order.
inline std::vector<SbyId> recordNumbers(SbyTable& table) {
    std::vector<SbyId> out;
    const Bytes end = kindStart(table.number, kind::Data + 1);
    for (auto r = table.tree.AtOrAfter(asKey(kindStart(table.number, kind::Data)));
         r && compareKeys(r->key(), asKey(end)) < 0; r = table.tree.After(r->key()))
        out.push_back(parseRecordKey(asBytes(r->key())).record);
    return out;
}

// Everything the table holds, as a model; the record number of each row in numbers.
inline Model readModel(SbyTable& table, std::map<uint32_t, SbyId>* numbers = nullptr) {
    Model model;
    std::vector<uint8_t> image(RecordBytes);
    for (const SbyId& r : recordNumbers(table)) {
        EXPECT_EQ(ReadRecord(table, r, image), 0);
        uint32_t number;
        std::memcpy(&number, image.data(), 4);
        std::string name(reinterpret_cast<const char*>(image.data()) + 4, 20);
        name.erase(name.find_last_not_of(' ') + 1);
        const auto& buffer = table.def.memos[0].buffer;
        std::string memo(buffer.begin(), buffer.end());
        memo.erase(memo.find_last_not_of(' ') + 1);
        model[number] = {name, memo};
        if (numbers) (*numbers)[number] = r;
    }
    return model;
}

inline std::string findings(const std::vector<std::string>& found) {
    std::string out;
    for (const auto& f : found) out += f + "\n";
    return out;
}

// Opens the table (read-only or for writing), checks the tree and the table and returns what
// it holds; the table is closed again.
inline Model readBack(const std::string& declared, uint16_t mode = SharedRead,
                      const std::string& owner = "") {
    auto table = openTable(declared, mode, owner);
    if (!table) return {};
    EXPECT_EQ(BeginAccess(*table->file), 0);
    EXPECT_EQ(findings(CheckTree(table->file->file())), "");
    EXPECT_EQ(findings(CheckTable(*table->table)), "");
    Model model = readModel(*table->table);
    EXPECT_EQ(EndWrite(*table->file), 0);
    EXPECT_EQ(CloseTable(table), 0);
    return model;
}

// Passes everything on but fails every write to one handle, or to every file opened under a
// name that contains failingName, as a full disk would.
class FailingFileIo final : public FileIo {
public:
    FileId failing = NoFile;
    std::string failingName;

    int open(const std::string& p, uint16_t m, bool c, bool t, FileId& out) override {
        const int rc = lower_.open(p, m, c, t, out);
        if (rc == 0 && !failingName.empty() && p.find(failingName) != std::string::npos)
            named_.insert(out);
        return rc;
    }
    int close(FileId f) override {
        named_.erase(f);
        return lower_.close(f);
    }
    int read(FileId f, uint64_t o, void* b, size_t n, size_t& got) override {
        return lower_.read(f, o, b, n, got);
    }
    int write(FileId f, uint64_t o, const void* b, size_t n) override {
        return f == failing || named_.count(f) ? dos::DiskFull : lower_.write(f, o, b, n);
    }
    int size(FileId f, uint64_t& out) override { return lower_.size(f, out); }
    int truncate(FileId f, uint64_t n) override { return lower_.truncate(f, n); }
    int flush(FileId f) override { return lower_.flush(f); }
    int lock(FileId f, uint64_t o, uint64_t n, bool x) override { return lower_.lock(f, o, n, x); }
    int unlock(FileId f, uint64_t o, uint64_t n) override { return lower_.unlock(f, o, n); }
    int remove(const std::string& p) override { return lower_.remove(p); }
    int rename(const std::string& a, const std::string& b) override { return lower_.rename(a, b); }
    bool exists(const std::string& p) override { return lower_.exists(p); }

private:
    FileIo& lower_ = posixFileIo();
    std::set<FileId> named_;
};

inline std::string nameFor(uint32_t number, int version = 0) {
    return "N" + std::to_string(number % 7) + "-" + std::to_string(version);
}
inline std::string memoFor(uint32_t number, int version = 0) {
    return std::string(number % 5 * 97 % 500, char('a' + number % 26)) + std::to_string(version);
}

// Creates the table with rows 1..rows, committed, and returns what it holds.
inline Model makeBase(const std::string& declared, uint32_t rows, const std::string& owner = "") {
    auto table = openTable(declared, SharedWrite | CreateTable, owner);
    Model model;
    for (uint32_t n = 1; n <= rows; ++n) {
        model[n] = {nameFor(n), memoFor(n)};
        EXPECT_EQ(addRow(*table->table, n, model[n]), 0);
    }
    EXPECT_EQ(EndWrite(*table->file), 0);
    EXPECT_EQ(CloseTable(table), 0);
    return model;
}

} // namespace qz::sby::test
