#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/DbtMemo.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/ErrorTable.h"
#include "drivers/dbase3/NdxIndex.h"
#include "tools/qzdata/Commands.h"
#include "tools/qzdata/TableText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The DBF commands: a table read through its own fields, checked with its NDX and DBT files,
// and its NDX files rebuilt.
namespace qz::qzdata {
namespace {

namespace fs = std::filesystem;

struct Session {
    Session() { xb::acquireContext(); }
    ~Session() { xb::releaseContext(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

std::string tableName(std::string_view name) {
    std::string path(name);
    if (fs::path(path).extension().empty()) path += ".DBF";
    return path;
}

int fail(const std::string& file, xb::Result r) {
    std::fprintf(stderr, "%s: error %d: %.*s\n", file.c_str(), r,
                 static_cast<int>(xb::errorMessage(r).size()), xb::errorMessage(r).data());
    return 1;
}

std::string fieldText(int table, int field) {
    const xb::DbfField& f = xb::dbfTable(table)->fields[static_cast<size_t>(field)];
    std::string text(f.length + 1u, '\0');
    xb::dbfFieldGetText(table, field, text.data());
    text.pop_back();
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The NDX files in the table's directory.
std::vector<std::string> indexesBeside(const std::string& table) {
    std::vector<std::string> found;
    fs::path dir = fs::path(table).parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == ".NDX") found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool hasMemoFields(int table) {
    for (const xb::DbfField& f : xb::dbfTable(table)->fields)
        if (f.type == 'M') return true;
    return false;
}

struct Problems {
    int count = 0;
    void add(const std::string& file, const std::string& what) {
        std::printf("%s: %s\n", file.c_str(), what.c_str());
        ++count;
    }
};

// The key an entry stores for a value of ndxKeyOf: text padded or cut to the key length, a
// number as its 8 bytes.
std::string storedKey(const xb::NdxInfo& info, const xb::KeyValue& key) {
    if (key.type != 'C') {
        std::string bytes(sizeof key.number, '\0');
        std::memcpy(bytes.data(), &key.number, sizeof key.number);
        return bytes;
    }
    std::string text = key.text;
    text.resize(info.keyLength, ' ');
    return text;
}

// Every live record must have its entry, and every entry must be that of a live record.
void checkIndex(const std::string& name, int table, uint32_t records, Problems& problems) {
    int index = -1;
    if (const xb::Result r = xb::ndxOpen(name, xb::openflag::ReadOnly, index); xb::failed(r)) {
        problems.add(name, "cannot be opened: " + std::string(xb::errorMessage(r)));
        return;
    }
    xb::NdxInfo info;
    xb::ndxInfo(index, info);
    uint64_t entries = 0;
    if (xb::failed(xb::ndxCheck(index, entries))) problems.add(name, "tree out of order");
    uint64_t live = 0;
    for (uint32_t r = 1; r <= records; ++r) {
        if (xb::dbfRead(table, r) != xb::code::Ok) continue;
        ++live;
        xb::KeyValue key;
        if (xb::failed(xb::ndxKeyOf(index, table, key))) {
            problems.add(name, "its expression does not fit the table");
            xb::ndxClose(index);
            return;
        }
        uint32_t found = r;
        const xb::Result s = xb::ndxSeek(index, xb::SeekMode::KeyAndRecord, key, found);
        xb::NdxEntry entry;
        if (s != xb::code::Ok && s != xb::code::GreaterKey)
            entry.record = 0;
        else
            xb::ndxCurrent(index, entry);
        if (entry.record != r || entry.key != storedKey(info, key))
            problems.add(name, "no entry for record " + std::to_string(r));
    }
    uint32_t r = 0;
    for (xb::Result s = xb::ndxFirst(index, r); s == xb::code::Ok; s = xb::ndxNext(index, r)) {
        xb::NdxEntry entry;
        xb::ndxCurrent(index, entry);
        const std::string which = "entry for record " + std::to_string(r);
        if (r == 0 || r > records) {
            problems.add(name, which + ", which the table does not have");
            continue;
        }
        if (xb::dbfRead(table, r) != xb::code::Ok) {
            problems.add(name, which + ", which is deleted");
            continue;
        }
        xb::KeyValue key;
        if (!xb::failed(xb::ndxKeyOf(index, table, key)) && entry.key != storedKey(info, key))
            problems.add(name, which + " does not match its record");
    }
    if (entries != live)
        problems.add(name, std::to_string(entries) + " entries for " + std::to_string(live) +
                               " live records");
    xb::ndxClose(index);
}

// A file whose size disagrees with its header: the records it holds beyond the header, against
// the count the header gives, when they differ (a write cut off before the count).
void checkFileSize(const std::string& name, int table, bool mismatch, Problems& problems) {
    const uint32_t count = xb::dbfTable(table)->header.recordCount;
    uint32_t held = count;
    if (!xb::failed(xb::dbfRecordsHeld(table, held)) && held != count)
        problems.add(name, "the header counts " + std::to_string(count) +
                               " records, the file holds " + std::to_string(held));
    else if (mismatch)
        problems.add(name, "file size disagrees with header");
}

void checkMemos(const std::string& table, int handle, uint32_t records, Problems& problems) {
    const std::string name = fs::path(table).replace_extension(".DBT").string();
    int memo = -1;
    if (xb::failed(xb::dbtOpen(name, xb::openflag::ReadOnly, memo))) {
        problems.add(name, "missing or unreadable");
        return;
    }
    const auto& fields = xb::dbfTable(handle)->fields;
    for (uint32_t r = 1; r <= records; ++r) {
        if (xb::failed(xb::dbfRead(handle, r))) continue;
        for (size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].type != 'M') continue;
            uint32_t block = 0;
            xb::dbfFieldGet(handle, static_cast<int>(f), &block);
            std::string_view text;
            if (block != 0 && xb::failed(xb::dbtRead(memo, block, xb::MemoAsStored, text)))
                problems.add(name, "memo of record " + std::to_string(r) + " unreadable");
        }
    }
    xb::dbtClose(memo);
}

} // namespace

int dumpDbf(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    const bool csv = args.size() > 1 && args[1] == "--csv";
    const std::string name = tableName(args[0]);
    Session session;
    int table = -1;
    if (const xb::Result r = xb::dbfOpen(name, xb::openflag::ReadOnly, table); xb::failed(r))
        return fail(name, r);
    std::vector<std::string> cells;
    for (const xb::DbfField& f : xb::dbfTable(table)->fields) cells.push_back(f.name);
    printRow(cells, csv);
    uint32_t count = 0;
    xb::dbfRecordCount(table, count);
    for (uint32_t r = 1; r <= count; ++r) {
        if (xb::dbfRead(table, r) != xb::code::Ok) continue;
        cells.clear();
        for (size_t f = 0; f < xb::dbfTable(table)->fields.size(); ++f)
            cells.push_back(fieldText(table, static_cast<int>(f)));
        printRow(cells, csv);
    }
    xb::dbfClose(table);
    return 0;
}

int checkDbf(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    const std::string name = tableName(args[0]);
    Session session;
    int table = -1;
    const xb::Result opened = xb::dbfOpen(name, xb::openflag::ReadOnly, table);
    if (xb::failed(opened)) return fail(name, opened);
    Problems problems;
    checkFileSize(name, table, opened == xb::code::SizeMismatch, problems);
    uint32_t count = 0;
    xb::dbfRecordCount(table, count);
    for (uint32_t r = 1; r <= count; ++r)
        if (xb::failed(xb::dbfRead(table, r)))
            problems.add(name, "record " + std::to_string(r) + " unreadable");
    for (const std::string& index : indexesBeside(name)) checkIndex(index, table, count, problems);
    if (hasMemoFields(table)) checkMemos(name, table, count, problems);
    xb::dbfClose(table);
    if (problems.count == 0) std::printf("%s: consistent, %u records\n", name.c_str(), count);
    return problems.count == 0 ? 0 : 1;
}

int rebuildDbf(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    const std::string name = tableName(args[0]);
    Session session;
    int table = -1;
    if (const xb::Result r = xb::dbfOpen(name, 0, table); xb::failed(r)) return fail(name, r);
    const uint32_t counted = xb::dbfTable(table)->header.recordCount;
    uint32_t count = counted;
    if (const xb::Result r = xb::dbfRepairCount(table, count); xb::failed(r)) {
        xb::dbfClose(table);
        return fail(name, r);
    }
    if (count != counted)
        std::printf("%s: record count %u, was %u\n", name.c_str(), count, counted);
    int status = 0;
    for (const std::string& file : indexesBeside(name)) {
        int index = -1;
        xb::Result r = xb::ndxOpen(file, 0, index);
        if (!xb::failed(r)) r = xb::ndxBuild(table, index);
        if (index >= 0) xb::ndxClose(index);
        if (xb::failed(r))
            status = fail(file, r);
        else
            std::printf("%s: rebuilt\n", file.c_str());
    }
    xb::dbfClose(table);
    return status;
}

} // namespace qz::qzdata
