#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxInternal.h"
#include "drivers/dbase3/SharedOpen.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <queue>

namespace qz::xb {
namespace ndx {
namespace {

constexpr size_t PreferredSortArea = 65000;
constexpr size_t SortAreaStep = 512;
constexpr size_t SmallestSortArea = 2049;
constexpr size_t TableReadBytes = 32767;
constexpr size_t RunReadItems = 256;

// DIR/STKS<n>.$$$ beside the index, the first that does not exist.
std::string temporaryName(const std::string& index) {
    const size_t slash = index.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : index.substr(0, slash + 1);
    for (unsigned n = 0;; ++n) {
        std::string name = dir + "STKS" + std::to_string(n) + ".$$$";
        if (!fileIo().exists(name)) return name;
    }
}

// Sort items: the key, then the record number.
struct SortOrder {
    const NdxIndex& x;
    int compare(const uint8_t* a, const uint8_t* b, bool withRecord) const {
        int c = 0;
        if (x.numeric) {
            double p = 0, q = 0;
            std::memcpy(&p, a, std::min<size_t>(8, x.keyLength));
            std::memcpy(&q, b, std::min<size_t>(8, x.keyLength));
            c = p < q ? -1 : (q < p ? 1 : 0);
        } else {
            c = std::memcmp(a, b, x.keyLength);
        }
        if (c != 0 || !withRecord) return c;
        const uint32_t r = getLe32(a + x.keyLength), s = getLe32(b + x.keyLength);
        return r < s ? -1 : (r > s ? 1 : 0);
    }
};

struct Run {
    uint64_t offset;
    uint64_t count;
};

// Writes each full sort area to the temporary file as one sorted run.
class RunWriter {
public:
    RunWriter(const NdxIndex& x, FileId file) : order_{x}, file_(file), item_(x.keyLength + 4u) {}

    Result allocate() {
        for (size_t size = PreferredSortArea; size >= SmallestSortArea; size -= SortAreaStep) {
            area_.reset(new (std::nothrow) uint8_t[size]);
            if (!area_) continue;
            capacity_ = size / item_;
            return capacity_ > 0 ? code::Ok : code::MemoryAllocation;
        }
        return code::MemoryAllocation;
    }

    Result add(const std::string& key, uint32_t record) {
        uint8_t* to = &area_[used_ * item_];
        std::memcpy(to, key.data(), key.size());
        putLe32(to + key.size(), record);
        return ++used_ == capacity_ ? writeRun() : code::Ok;
    }

    Result writeRun() {
        if (used_ == 0) return code::Ok;
        std::vector<uint32_t> sorted(used_);
        for (size_t i = 0; i < used_; ++i) sorted[i] = uint32_t(i);
        std::sort(sorted.begin(), sorted.end(), [this](uint32_t a, uint32_t b) {
            return order_.compare(&area_[a * item_], &area_[b * item_], true) < 0;
        });
        std::vector<uint8_t> out(used_ * item_);
        for (size_t i = 0; i < used_; ++i)
            std::memcpy(&out[i * item_], &area_[sorted[i] * item_], item_);
        if (const Result e = writeAll(file_, end_, out.data(), out.size())) return e;
        runs_.push_back({end_, used_});
        end_ += out.size();
        used_ = 0;
        return code::Ok;
    }

    const std::vector<Run>& runs() const { return runs_; }

private:
    SortOrder order_;
    FileId file_;
    size_t item_;
    std::unique_ptr<uint8_t[]> area_;
    size_t capacity_ = 0;
    size_t used_ = 0;
    uint64_t end_ = 0;
    std::vector<Run> runs_;
};

// Reads one sorted run back a buffer at a time.
class RunReader {
public:
    RunReader(FileId file, Run run, size_t item) : file_(file), run_(run), item_(item) {}

    // Loads the next item; false at the end of the run or on error (e is set then).
    bool next(Result& e) {
        if (++at_ < loaded_) return true;
        if (run_.count == 0) return false;
        const size_t n = size_t(std::min<uint64_t>(RunReadItems, run_.count));
        buffer_.resize(n * item_);
        e = readExact(file_, run_.offset, buffer_.data(), buffer_.size());
        if (e) return false;
        run_.offset += buffer_.size();
        run_.count -= n;
        loaded_ = n;
        at_ = 0;
        return true;
    }
    const uint8_t* item() const { return &buffer_[at_ * item_]; }

private:
    FileId file_;
    Run run_;
    size_t item_;
    std::vector<uint8_t> buffer_;
    size_t loaded_ = 0;
    size_t at_ = 0;
};

// Writes the tree bottom-up as entries arrive in order. Each level fills whole pages and keeps
// up to two pages of items back, so that the last two pages of a level can share what is left
// and no page but the root holds fewer than half of keys per page.
class TreeWriter {
public:
    explicit TreeWriter(NdxIndex& x) : x_(x) {}

    Result addEntry(const uint8_t* key, uint32_t record) {
        return add(0, makeItem(x_, 0, record, key).data());
    }

    Result finish(uint32_t& root, uint32_t& pageCount) {
        for (size_t level = 0;; ++level) {
            const size_t n = levels_[level].pending.count();
            if (levels_[level].emitted == 0 && n <= capacity(level)) {
                const Result e = emit(level, n, false, root);
                pageCount = next_ + 1;
                return e;
            }
            uint32_t page = 0;
            if (const Result e = emit(level, n - n / 2, true, page)) return e;
            if (const Result e = emit(level, n / 2, true, page)) return e;
        }
    }

private:
    struct Level {
        explicit Level(size_t itemSize) : pending(itemSize) {}
        Items pending;
        uint32_t emitted = 0;
    };

    size_t capacity(size_t level) const {
        return level == 0 ? x_.keysPerPage : x_.maxInterior + 1u;
    }

    Result add(size_t level, const uint8_t* item) {
        if (levels_.size() == level) levels_.emplace_back(x_.itemSize);
        Items& pending = levels_[level].pending;
        pending.append(item);
        if (pending.count() < 2 * capacity(level) + 1) return code::Ok;
        uint32_t page = 0;
        return emit(level, capacity(level), true, page);
    }

    // Writes the first n pending items of level as the next page; with up, its largest entry
    // goes to the level above.
    Result emit(size_t level, size_t n, bool up, uint32_t& number) {
        Level& l = levels_[level];
        Page p;
        if (next_ == UINT32_MAX / NdxPageSize) return code::FileWriteFailure;
        p.number = number = ++next_;
        l.pending.fill(x_, p, 0, n, level == 0);
        if (const Result e =
                writeAll(x_.file, uint64_t(p.number) * NdxPageSize, p.bytes.data(), p.bytes.size()))
            return e;
        ++l.emitted;
        std::vector<uint8_t> separator;
        if (up && n > 0) {
            const uint8_t* last = l.pending.at(n - 1);
            separator = separatorFor(x_, p.number, last);
        }
        for (size_t i = 0; i < n; ++i) l.pending.erase(0);
        return separator.empty() ? code::Ok : add(level + 1, separator.data());
    }

    NdxIndex& x_;
    std::vector<Level> levels_{Level(x_.itemSize)};
    uint32_t next_ = 0; // the last page written
};

// Evaluates the key of every live record of the table into sorted runs. Deleted records get
// no entry, as the driver removes theirs: a deleted record would otherwise hold a unique key's
// one entry that a live record with the same value needs.
Result writeRuns(NdxIndex& x, int tableHandle, RunWriter& runs) {
    if (const Result e = dbfFlush(tableHandle); failed(e)) return e;
    uint32_t count = 0;
    if (const Result e = dbfRecordCount(tableHandle, count); failed(e)) return e;
    const DbfTable& t = *dbfTable(tableHandle);
    const std::vector<ExprField> fields = exprFieldsOf(t);
    const size_t length = t.header.recordLength;
    const uint32_t chunk = uint32_t(std::max<size_t>(1, TableReadBytes / length));
    std::vector<uint8_t> records(chunk * length);
    std::string key;
    for (uint32_t first = 1; first <= count; first += chunk) {
        const uint32_t n = std::min(chunk, count - first + 1);
        const uint64_t offset = t.header.headerLength + uint64_t(first - 1) * length;
        if (const Result e = readExact(t.file, offset, records.data(), n * length)) return e;
        for (uint32_t i = 0; i < n; ++i) {
            const std::span<const uint8_t> record(&records[i * length], length);
            if (record[0] == dbf::Deleted) continue;
            KeyValue value;
            if (const int e = MakeKey({fields, record}, x.expression, value)) return e;
            if (const Result e = storedKey(x, value, key)) return e;
            if (const Result e = runs.add(key, first + i)) return e;
        }
    }
    return runs.writeRun();
}

// Merges every run into the tree; a unique index keeps the first entry of a key.
Result mergeRuns(NdxIndex& x, FileId file, const std::vector<Run>& runs, uint32_t& root,
                 uint32_t& pageCount) {
    const size_t item = x.keyLength + 4u;
    const SortOrder order{x};
    std::vector<RunReader> readers;
    for (const Run& run : runs) readers.emplace_back(file, run, item);
    const auto later = [&](size_t a, size_t b) {
        return order.compare(readers[a].item(), readers[b].item(), true) > 0;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
    Result e = code::Ok;
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].next(e)) heap.push(i);
    if (e) return e;

    TreeWriter tree(x);
    std::vector<uint8_t> previous;
    while (!heap.empty()) {
        const size_t i = heap.top();
        heap.pop();
        const uint8_t* at = readers[i].item();
        if (!x.unique || previous.empty() || order.compare(previous.data(), at, false) != 0) {
            if (const Result w = tree.addEntry(at, getLe32(at + x.keyLength))) return w;
            previous.assign(at, at + item);
        }
        if (readers[i].next(e)) heap.push(i);
        if (e) return e;
    }
    return tree.finish(root, pageCount);
}

Result build(NdxIndex& x, int tableHandle) {
    if (const Result e = dropPages(x)) return e;
    x.freed.clear();
    const std::string name = temporaryName(x.name);
    FileId file = NoFile;
    if (const Result e = createExclusive(name, file)) return e;
    RunWriter runs(x, file);
    uint32_t root = 0, pageCount = 0;
    Result r = runs.allocate();
    if (!r) r = writeRuns(x, tableHandle, runs);
    if (!r) r = mergeRuns(x, file, runs.runs(), root, pageCount);
    fileIo().close(file);
    fileIo().remove(name);
    if (r) return r;
    if (fileIo().truncate(x.file, uint64_t(pageCount) * NdxPageSize) != 0)
        return code::FileWriteFailure;
    x.pageCount = pageCount;
    putLe32(&x.header[4], pageCount);
    x.root = root;
    putLe32(&x.header[0], root);
    x.headerDirty = true;
    return writeCounts(x);
}

} // namespace
} // namespace ndx

Result ndxBuild(int tableHandle, int indexHandle) {
    if (!context()) return code::TaskLookupFailed;
    ndx::NdxIndex* x = ndx::selectIndex(indexHandle);
    if (!x || !dbfTable(tableHandle)) return setError(code::InvalidHandle);
    bool lockedHere = false;
    Result r = ndx::beginChange(*x, lockedHere);
    if (r) return setError(r);
    r = ndx::build(*x, tableHandle);
    return setError(ndx::endChange(*x, lockedHere, r));
}

} // namespace qz::xb
