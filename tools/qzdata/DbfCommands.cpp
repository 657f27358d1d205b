#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/DbtMemo.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/ErrorTable.h"
#include "drivers/dbase3/NdxIndex.h"
#include "platform/core/LittleEndian.h"
#include "tools/qzdata/Commands.h"
#include "tools/qzdata/TableText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// The DBF commands: a table read through its own fields, checked with its NDX and DBT files,
// and its NDX files rebuilt.
namespace qz::qzdata {
namespace {

namespace fs = std::filesystem;

// Ties the engine context to a scope, so the many early returns in the commands release it as
// well. Copying is deleted because a copy would release the same context a second time.
struct Session {
    Session() { xb::acquireContext(); }
    ~Session() { xb::releaseContext(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// A name that has an extension is kept as given: "ORDERS" becomes "ORDERS.DBF", while "ORDERS.OLD"
// stays as it is.
std::string tableName(std::string_view name) {
    std::string path(name);
    if (fs::path(path).extension().empty()) path += ".DBF";
    return path;
}

// The message is printed by its size, so it needs no closing zero. The constant result 1 lets a
// command end with "return fail(...)".
int fail(const std::string& file, xb::Result r) {
    std::fprintf(stderr, "%s: error %d: %.*s\n", file.c_str(), int(r),
                 static_cast<int>(xb::errorMessage(r).size()), xb::errorMessage(r).data());
    return 1;
}

// The buffer has one byte more than the field for the closing zero, which pop_back drops before
// the blanks are trimmed from both ends. A blank field and one that cannot be read both give an
// empty string.
std::string fieldText(int table, int field) {
    const xb::DbfField& f = xb::dbfTable(table)->fields[static_cast<size_t>(field)];
    std::string text(f.length + 1u, '\0');
    if (xb::failed(xb::dbfFieldGetText(table, field, text.data()))) return {};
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
    // With an error code the iterator does not throw for a directory that cannot be opened; the
    // loop then sees no entries and the list is empty.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string ext = entry.path().extension().string();
        // toupper is undefined for negative values, so the character goes through unsigned char
        // first. "orders.ndx" and "ORDERS.NDX" are both found.
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == ".NDX") found.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

std::string memoName(const std::string& table) {
    return fs::path(table).replace_extension(".DBT").string();
}

bool hasMemoFields(int table) {
    for (const xb::DbfField& f : xb::dbfTable(table)->fields)
        if (f.type == 'M') return true;
    return false;
}

// Prints each problem as it is found and counts it; the commands derive their exit status from the
// count. dumpDbf sends the lines to stderr so that they do not mix with the rows on stdout.
struct Problems {
    FILE* out = stdout;
    int count = 0;
    void add(const std::string& file, const std::string& what) {
        std::fprintf(out, "%s: %s\n", file.c_str(), what.c_str());
        ++count;
    }
};

// The records to read: those the header counts, but no more than the file holds, so a damaged
// count ends the loops at the file's end. A size that disagrees with the header is named once.
uint32_t recordsToRead(const std::string& name, int table, bool mismatch, Problems& problems) {
    const uint32_t count = xb::dbfTable(table)->header.recordCount;
    uint32_t held = count;
    if (!xb::failed(xb::dbfRecordsHeld(table, held)) && held != count)
        problems.add(name, "the header counts " + std::to_string(count) +
                               " records, the file holds " + std::to_string(held));
    else if (mismatch)
        problems.add(name, "file size disagrees with header");
    // With 120 records counted and 100 held, 100 are read; with 80 counted and 100 held, 80 are
    // read.
    return std::min(count, held);
}

// Reads record r; true when it is live. A record that cannot be read, or whose deletion flag is
// neither blank nor '*' (a zeroed or overwritten block), is damage rather than a deleted record.
bool readLive(const std::string& name, int table, uint32_t r, Problems& problems) {
    const xb::Result read = xb::dbfRead(table, r);
    if (xb::failed(read)) {
        problems.add(name, "record " + std::to_string(r) + " unreadable");
        return false;
    }
    const uint8_t flag = xb::dbfTable(table)->record[0];
    if (flag != ' ' && flag != '*') {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", flag);
        problems.add(name, "record " + std::to_string(r) + " damaged: deletion flag " + code);
        return false;
    }
    // A read can succeed with a code other than Ok, as for a deleted record. That is no damage, so
    // it gives false without a problem being named.
    return read == xb::code::Ok;
}

bool allBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Decimal text between blanks: a sign, digits with at most one point.
bool numberText(std::string_view text) {
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
    text.remove_suffix(text.size() - (text.find_last_not_of(' ') + 1));
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    const size_t point = text.find('.');
    if (point == std::string_view::npos) return allDigits(text);
    const std::string_view whole = text.substr(0, point), fraction = text.substr(point + 1);
    return (whole.empty() || allDigits(whole)) && (fraction.empty() || allDigits(fraction)) &&
           !(whole.empty() && fraction.empty());
}

// YYYYMMDD with a month and day a calendar has.
bool dateText(std::string_view text) {
    if (text.size() != 8 || !allDigits(text)) return false;
    const int month = (text[4] - '0') * 10 + (text[5] - '0');
    const int day = (text[6] - '0') * 10 + (text[7] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool logicalText(std::string_view text) {
    return text.size() == 1 &&
           std::string_view("TtFfYyNn?").find(text[0]) != std::string_view::npos;
}

// The stored forms of each field type besides blanks; character fields hold any text, memo
// fields are checked with the memos they name.
constexpr struct {
    char type;
    const char* form;
    bool (*holds)(std::string_view);
} kStoredForms[] = {
    {'N', "a number", &numberText},
    {'F', "a number", &numberText},
    {'D', "a date", &dateText},
    {'L', "a logical value", &logicalText},
};

// Names every field of the current record r that holds what its type never stores.
void checkFields(const std::string& name, int table, uint32_t r, Problems& problems) {
    const xb::DbfTable& t = *xb::dbfTable(table);
    for (const xb::DbfField& f : t.fields) {
        const std::string_view text(reinterpret_cast<const char*>(t.record.data()) + f.offset,
                                    f.length);
        for (const auto& [type, form, holds] : kStoredForms)
            if (type == f.type && !allBlank(text) && !holds(text))
                problems.add(name, "record " + std::to_string(r) + ": field " + f.name +
                                       " holds \"" + std::string(text) + "\", not " + form);
    }
}

// The field descriptors as stored, beyond what the open checks: a name of 1 to 10 upper-case
// letters, digits and underscores padded with zero bytes, decimals a numeric field can have, and
// the 0x0D after the last.
void checkDescriptors(const std::string& name, int table, Problems& problems) {
    constexpr size_t DescriptorBytes = 32, NameBytes = 11, DecimalsAt = 17;
    constexpr char DescriptorsEnd = 0x0D;
    std::ifstream in(name, std::ios::binary);
    const auto& fields = xb::dbfTable(table)->fields;
    std::string header(DescriptorBytes * (fields.size() + 1) + 1, '\0');
    if (!in.read(header.data(), std::streamsize(header.size()))) return; // the open read it
    if (header.back() != DescriptorsEnd)
        problems.add(name, "the field descriptors do not end with 0x0D");
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string_view stored(header.data() + DescriptorBytes * (i + 1), DescriptorBytes);
        const std::string_view nameBytes = stored.substr(0, NameBytes);
        const size_t end = std::min(nameBytes.find('\0'), NameBytes);
        const bool sound =
            end >= 1 && end < NameBytes &&
            std::all_of(nameBytes.begin(), nameBytes.begin() + ptrdiff_t(end),
                        [](char c) {
                            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                        }) &&
            nameBytes.find_first_not_of('\0', end) == std::string_view::npos;
        const std::string which = "field " + std::to_string(i + 1) + " (" + fields[i].name + ")";
        if (!sound) problems.add(name, which + ": its name is not 1 to 10 letters, digits or _");
        const uint8_t decimals = uint8_t(stored[DecimalsAt]);
        if ((fields[i].type == 'N' || fields[i].type == 'F') && decimals > 0 &&
            (decimals > 15 || decimals + 2 > fields[i].length))
            problems.add(name, which + ": " + std::to_string(decimals) +
                                   " decimals in a field of " + std::to_string(fields[i].length));
    }
}

// The memo file beside a table with memo fields; -1 (and named) when it cannot be opened.
int openMemos(const std::string& table, Problems& problems) {
    const std::string name = memoName(table);
    int memo = -1;
    if (xb::failed(xb::dbtOpen(name, xb::openflag::ReadOnly, memo)))
        problems.add(name, "missing or unreadable");
    return memo;
}

// The block memo field f of the current record names: 0 for none (blanks), nothing (and named)
// when the field holds anything but a block number, which the engine would read as some
// other block or none.
std::optional<uint32_t> memoBlock(const std::string& table, int handle, int f, uint32_t r,
                                  Problems& problems) {
    const std::string text = fieldText(handle, f);
    if (text.empty()) return 0;
    const char* end = text.data() + text.size();
    uint32_t block = 0;
    if (text.find_first_not_of("0123456789") == std::string::npos &&
        std::from_chars(text.data(), end, block).ptr == end)
        return block;
    problems.add(table, "record " + std::to_string(r) + ": memo field " +
                            xb::dbfTable(handle)->fields[size_t(f)].name + " holds \"" + text +
                            "\", no block number");
    return std::nullopt;
}

// The text of memo field f of the current record r; empty for no memo or one that is unreadable
// (named).
std::string memoText(const std::string& table, int handle, int memo, int f, uint32_t r,
                     Problems& problems) {
    const std::optional<uint32_t> block = memoBlock(table, handle, f, r, problems);
    std::string_view text;
    if (!block || *block == 0 || memo < 0) return {};
    if (xb::failed(xb::dbtRead(memo, *block, xb::MemoAsStored, text))) {
        problems.add(memoName(table), "memo of record " + std::to_string(r) + " unreadable");
        return {};
    }
    return std::string(text);
}

// The key an entry stores for a value of ndxKeyOf: text padded or cut to the key length, a
// number as its 8 bytes.
std::string storedKey(const xb::NdxInfo& info, const xb::KeyValue& key) {
    if (key.type != 'C') {
        std::string bytes(sizeof key.number, '\0');
        std::memcpy(bytes.data(), &key.number, sizeof key.number);
        return bytes;
    }
    // For a key length of 10, "SMITH" gains five blanks; a longer text loses its end. Without
    // this, a comparison with the stored entry would fail on length alone.
    std::string text = key.text;
    text.resize(info.keyLength, ' ');
    return text;
}

// The header values the open lets pass: the keys per page a new index with these items has,
// and a numeric key of 8 bytes.
void checkIndexHeader(const std::string& name, const xb::NdxInfo& info, Problems& problems) {
    constexpr uint16_t NumberBytes = 8;
    if (info.keysPerPage != xb::keysPerPageFor(info.itemSize))
        problems.add(name, "the header's " + std::to_string(info.keysPerPage) +
                               " keys per page do not fit items of " +
                               std::to_string(info.itemSize) + " bytes");
    if (info.numeric && info.keyLength != NumberBytes)
        problems.add(name, "a numeric key of " + std::to_string(info.keyLength) + " bytes");
}

void closeIndex(const std::string& name, int index, Problems& problems) {
    if (xb::failed(xb::ndxClose(index))) problems.add(name, "cannot be closed");
}

// Every live record must have its entry, and every entry must be that of a live record.
void checkIndex(const std::string& name, int table, uint32_t records, Problems& problems) {
    int index = -1;
    const xb::Result opened = xb::ndxOpen(name, xb::openflag::ReadOnly, index);
    if (xb::failed(opened)) {
        problems.add(name, "cannot be opened: " + std::string(xb::errorMessage(opened)));
        return;
    }
    if (opened == xb::code::SizeMismatch)
        problems.add(name, "file size disagrees with the page count of its header");
    xb::NdxInfo info;
    if (const xb::Result r = xb::ndxInfo(index, info); xb::failed(r)) {
        problems.add(name, "cannot be read: " + std::string(xb::errorMessage(r)));
        closeIndex(name, index, problems);
        return;
    }
    checkIndexHeader(name, info, problems);
    uint64_t entries = 0;
    if (xb::failed(xb::ndxCheck(index, entries))) problems.add(name, "tree out of order");
    uint64_t live = 0;
    for (uint32_t r = 1; r <= records; ++r) {
        if (xb::dbfRead(table, r) != xb::code::Ok) continue;
        ++live;
        xb::KeyValue key;
        if (xb::failed(xb::ndxKeyOf(index, table, key))) {
            problems.add(name, "its expression does not fit the table");
            closeIndex(name, index, problems);
            return;
        }
        uint32_t found = r;
        const xb::Result s = xb::ndxSeek(index, xb::SeekMode::KeyAndRecord, key, found);
        xb::NdxEntry entry;
        if ((s != xb::code::Ok && s != xb::code::GreaterKey) ||
            xb::failed(xb::ndxCurrent(index, entry)))
            entry.record = 0;
        if (entry.record != r || entry.key != storedKey(info, key))
            problems.add(name, "no entry for record " + std::to_string(r));
    }
    uint32_t r = 0;
    for (xb::Result s = xb::ndxFirst(index, r); s == xb::code::Ok; s = xb::ndxNext(index, r)) {
        xb::NdxEntry entry;
        if (xb::failed(xb::ndxCurrent(index, entry))) break;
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
    closeIndex(name, index, problems);
}

// A memo as the table's M fields name it.
struct MemoUse {
    uint32_t block;
    uint32_t record;
};

constexpr char MemoEnd = 0x1A;
constexpr uint64_t MaxMemoBytes = 128 * xb::MemoBlockSize; // what a memo read takes at most

// The memo file as the format lets it be checked against the memos the table names: the next
// free block fits the file, and every memo starts before it, ends with 0x1A 0x1A before it and
// lies in blocks of its own.
void checkMemoFile(const std::string& table, std::vector<MemoUse> uses, Problems& problems) {
    const std::string name = memoName(table);
    std::ifstream in(name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < xb::MemoBlockSize) return; // the engine refused to open it: named
    const uint64_t size = bytes.size();
    const uint32_t nextFree = getLe32(reinterpret_cast<const uint8_t*>(bytes.data()));
    // Memos are appended at the next free block; an append cut off before its header write
    // leaves unused bytes past it, which the next append overwrites.
    const bool nextFreeFits = nextFree >= 1 && uint64_t(nextFree - 1) * xb::MemoBlockSize < size;
    const std::string free = "the next free block " + std::to_string(nextFree);
    if (!nextFreeFits)
        problems.add(name, free + " does not fit a file of " + std::to_string(size) + " bytes");
    std::sort(uses.begin(), uses.end(),
              [](const MemoUse& a, const MemoUse& b) { return a.block < b.block; });
    const MemoUse* previous = nullptr;
    uint64_t previousEnd = 0; // the block after the previous memo's
    for (const MemoUse& use : uses) {
        const std::string at = "memo of record " + std::to_string(use.record) + " at block " +
                               std::to_string(use.block);
        if (previous && use.block == previous->block) {
            problems.add(name,
                         at + " is also the memo of record " + std::to_string(previous->record));
            continue;
        }
        if (previous && use.block < previousEnd)
            problems.add(name, at + " begins inside the memo of record " +
                                   std::to_string(previous->record));
        const uint64_t start = uint64_t(use.block) * xb::MemoBlockSize;
        if (nextFreeFits && use.block >= nextFree)
            problems.add(name, at + " lies at or past " + free);
        if (start >= size) {
            problems.add(name, at + " lies beyond the end of the file");
            continue;
        }
        const size_t end = bytes.find(MemoEnd, size_t(start));
        if (end == std::string::npos || end - start >= MaxMemoBytes) {
            problems.add(name, at + " has no end within 64 KB and the file");
            continue;
        }
        if (end + 1 >= size || bytes[end + 1] != MemoEnd)
            problems.add(name, at + " does not end with 0x1A 0x1A");
        if (std::string_view(bytes).substr(size_t(start), end - size_t(start)).find('\0') !=
            std::string_view::npos)
            problems.add(name, at + " holds zero bytes, which no memo text has");
        previous = &use;
        previousEnd = use.block + (end - start + 2) / xb::MemoBlockSize + 1;
        if (nextFreeFits && previousEnd > nextFree) problems.add(name, at + " runs past " + free);
    }
}

void checkMemos(const std::string& table, int handle, uint32_t records, Problems& problems) {
    const int memo = openMemos(table, problems);
    if (memo < 0) return;
    if (xb::failed(xb::dbtClose(memo))) problems.add(memoName(table), "cannot be closed");
    const auto& fields = xb::dbfTable(handle)->fields;
    std::vector<MemoUse> uses;
    for (uint32_t r = 1; r <= records; ++r) {
        if (xb::failed(xb::dbfRead(handle, r))) continue;
        for (size_t f = 0; f < fields.size(); ++f)
            if (fields[f].type == 'M')
                if (const auto block = memoBlock(table, handle, int(f), r, problems);
                    block && *block)
                    uses.push_back({*block, r});
    }
    checkMemoFile(table, std::move(uses), problems);
}

} // namespace

// Damage found while dumping goes to stderr, beside the rows shown, and makes the exit 1.
int dumpDbf(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    const bool csv = args.size() > 1 && args[1] == "--csv";
    const std::string name = tableName(args[0]);
    Session session;
    int table = -1;
    // A table whose size disagrees with its header can still open, with SizeMismatch;
    // recordsToRead then names the disagreement and limits the loop.
    const xb::Result opened = xb::dbfOpen(name, xb::openflag::ReadOnly, table);
    if (xb::failed(opened)) return fail(name, opened);
    Problems problems{stderr};
    const uint32_t count = recordsToRead(name, table, opened == xb::code::SizeMismatch, problems);
    // The handle is -1 both for a table without memo fields and for a memo file that cannot be
    // opened. In the second case the rows are still printed, with empty memo cells, so the columns
    // stay in line.
    const int memo = hasMemoFields(table) ? openMemos(name, problems) : -1;
    const auto& fields = xb::dbfTable(table)->fields;
    std::vector<std::string> cells;
    for (const xb::DbfField& f : fields) cells.push_back(f.name);
    printRow(cells, csv);
    for (uint32_t r = 1; r <= count; ++r) {
        if (!readLive(name, table, r, problems)) continue;
        cells.clear();
        for (size_t f = 0; f < fields.size(); ++f)
            cells.push_back(fields[f].type == 'M'
                                ? memoText(name, table, memo, static_cast<int>(f), r, problems)
                                : fieldText(table, static_cast<int>(f)));
        printRow(cells, csv);
    }
    if (memo >= 0 && xb::failed(xb::dbtClose(memo)))
        problems.add(name, "memo file cannot be closed");
    if (const xb::Result r = xb::dbfClose(table); xb::failed(r)) return fail(name, r);
    return problems.count == 0 ? 0 : 1;
}

int checkDbf(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    const std::string name = tableName(args[0]);
    Session session;
    int table = -1;
    const xb::Result opened = xb::dbfOpen(name, xb::openflag::ReadOnly, table);
    if (xb::failed(opened)) return fail(name, opened);
    Problems problems;
    checkDescriptors(name, table, problems);
    const uint32_t count = recordsToRead(name, table, opened == xb::code::SizeMismatch, problems);
    for (uint32_t r = 1; r <= count; ++r)
        if (readLive(name, table, r, problems)) checkFields(name, table, r, problems);
    for (const std::string& index : indexesBeside(name)) checkIndex(index, table, count, problems);
    if (hasMemoFields(table)) checkMemos(name, table, count, problems);
    if (const xb::Result r = xb::dbfClose(table); xb::failed(r)) return fail(name, r);
    if (problems.count == 0) std::printf("%s: consistent, %u records\n", name.c_str(), count);
    return problems.count == 0 ? 0 : 1;
}

int rebuildDbf(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    const std::string name = tableName(args[0]);
    Session session;
    int table = -1;
    // Opened without the read-only flag, because the record count may be corrected.
    if (const xb::Result r = xb::dbfOpen(name, 0, table); xb::failed(r)) return fail(name, r);
    const uint32_t counted = xb::dbfTable(table)->header.recordCount;
    // The count is settled before the indexes, since ndxBuild makes them from the table's records.
    uint32_t count = counted;
    if (const xb::Result r = xb::dbfRepairCount(table, count); xb::failed(r)) {
        static_cast<void>(xb::dbfClose(table)); // the repair's error is the one to tell
        return fail(name, r);
    }
    if (count != counted)
        std::printf("%s: record count %u, was %u\n", name.c_str(), count, counted);
    int status = 0;
    for (const std::string& file : indexesBeside(name)) {
        int index = -1;
        xb::Result r = xb::ndxOpen(file, 0, index);
        if (!xb::failed(r)) r = xb::ndxBuild(table, index);
        // The close runs in the if's initializer, so an index that was opened is closed even after
        // a failed build. Its error is kept only when nothing failed earlier, so the first cause
        // is reported.
        if (index >= 0)
            if (const xb::Result closed = xb::ndxClose(index); !xb::failed(r)) r = closed;
        // One index that fails does not stop the others; status keeps the 1 until the end.
        if (xb::failed(r))
            status = fail(file, r);
        else
            std::printf("%s: rebuilt\n", file.c_str());
    }
    if (const xb::Result r = xb::dbfClose(table); xb::failed(r)) return fail(name, r);
    return status;
}

} // namespace qz::qzdata
