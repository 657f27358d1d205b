#include "drivers/stormbay/DeferredInserts.h"

#include "drivers/stormbay/InternalError.h"
#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/Tree.h"

#include <algorithm>
#include <exception>

namespace qz::sby {

namespace {
// The newest entries of a range wait as they came in at most this much (and an eighth of the
// share), before they are sorted and compressed into a run. A run is read back one chunk at a
// time when they go in, so runs of this size keep what their chunks then take small.
constexpr size_t NewestBytes = size_t{256} << 10;
// A run's chunks: pages of about this size estimate (and a quarter of the newest's room).
constexpr uint32_t ChunkEstimate = 8192;

// The bytes of key from `from` on, as a big-endian number: sorted as the keys are.
uint64_t orderOf(std::string_view key, size_t from) {
    uint64_t order = 0;
    for (size_t i = 0; i < sizeof order; ++i)
        order = order << 8 | (from + i < key.size() ? uint8_t(key[from + i]) : 0);
    return order;
}

// Makes room in buffer for more elements, doubling it within room bytes (less what it
// grows by); false when they do not fit.
template <class Buffer> bool roomFor(Buffer& buffer, size_t more, size_t& room) {
    using Element = typename Buffer::value_type;
    const size_t needed = buffer.size() + more;
    if (needed <= buffer.capacity()) return true;
    const size_t grown = std::max({buffer.capacity() * 2, needed, size_t{256}});
    const size_t capacity = std::min(grown, buffer.capacity() + room / sizeof(Element));
    if (capacity < needed) return false;
    room -= (capacity - buffer.capacity()) * sizeof(Element);
    buffer.reserve(capacity);
    return true;
}
} // namespace

size_t SbyDeferredInserts::newestRoom(size_t share) {
    return std::min(NewestBytes, share / 8);
}

SbyDeferredInserts::SbyDeferredInserts(SbyFileTree& tree, std::string prefix, std::string dependent,
                                       SbyCursor& cursor, std::function<void(size_t)> applied)
    : tree_(tree), prefix_(std::move(prefix)), dependent_(std::move(dependent)), cursor_(cursor),
      applied_(std::move(applied)) {
    tree_.deferrals_.push_back(this);
}

SbyDeferredInserts::~SbyDeferredInserts() {
    // Not while a failed check unwinds (as a test harness makes it): the tree is not to be
    // trusted then.
    if (count_ != 0 && std::uncaught_exceptions() == 0) tree_.apply(*this, true);
    std::erase(tree_.deferrals_, this);
    tree_.noteDeferredBytes();
}

size_t SbyDeferredInserts::newestBytes() const {
    return bytes_.capacity() + entries_.capacity() * sizeof(Entry);
}

size_t SbyDeferredInserts::bytes() const {
    return newestBytes() + runBytes_;
}

bool SbyDeferredInserts::add(SbyRecordView record, size_t room) {
    if (!roomFor(bytes_, record.bytes.size(), room) || !roomFor(entries_, 1, room)) return false;
    entries_.push_back({orderOf(record.key(), prefix_.size()), uint32_t(bytes_.size()),
                        uint16_t(record.bytes.size()), record.keyLength});
    bytes_.insert(bytes_.end(), record.bytes.begin(), record.bytes.end());
    const std::string_view key = record.key();
    if (count_ == 0 || compareKeys(key, lowest_) < 0) lowest_.assign(key);
    if (count_ == 0 || compareKeys(key, highest_) > 0) highest_.assign(key);
    ++count_;
    return true;
}

void SbyDeferredInserts::seal(size_t share) {
    if (entries_.empty()) return;
    std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
        if (a.order != b.order) return a.order < b.order;
        return compareKeys(keyOf(a), keyOf(b)) < 0;
    });
    Run& run = runs_.emplace_back();
    SbyRecordList chunk;
    std::vector<uint8_t> image;
    const auto close = [&] {
        if (const int rc = serializePage(0, estimateOf(chunk, 0), chunk, image)) internalError(rc);
        runBytes_ += image.size();
        run.emplace_back(image.begin(), image.end());
        chunk.clear();
    };
    const auto chunkEstimate = uint32_t(std::min<size_t>(ChunkEstimate, newestRoom(share) / 4));
    uint32_t estimate = PageHeaderBytes;
    for (const Entry& entry : entries_) {
        const uint32_t size = entry.length + LeafRecordExtra;
        if (!chunk.empty() && estimate + size > chunkEstimate) {
            close();
            estimate = PageHeaderBytes;
        }
        chunk.push_back({{bytes_.data() + entry.at, entry.length}, entry.keyLength, 0});
        estimate += size;
    }
    close();
    runBytes_ += run.capacity() * sizeof(std::vector<uint8_t>);
    bytes_.clear();
    entries_.clear();
}

void SbyDeferredInserts::drain(size_t share, const std::function<void(SbyRecordView)>& take) {
    seal(share);
    // Taken out first: whatever take meets, nothing is left to go in twice.
    std::vector<Run> runs = std::move(runs_);
    runs_.clear();
    runBytes_ = 0;
    count_ = 0;
    // One chunk of each run decoded at a time; the run whose record comes first goes next.
    struct Reader {
        Run* run = nullptr;
        size_t chunk = 0;
        size_t at = 0;
        PageContent page;
    };
    std::vector<Reader> readers;
    readers.reserve(runs.size());
    const auto load = [](Reader& reader) {
        std::vector<uint8_t>& image = (*reader.run)[reader.chunk];
        if (const int rc = parsePage(image, reader.page)) internalError(rc);
        std::vector<uint8_t>().swap(image); // read: its memory goes now
    };
    for (Run& run : runs) {
        Reader& reader = readers.emplace_back();
        reader.run = &run;
        load(reader);
    }
    const auto later = [&](size_t a, size_t b) {
        return compareKeys(readers[a].page.records.key(readers[a].at),
                           readers[b].page.records.key(readers[b].at)) > 0;
    };
    std::vector<size_t> heap(readers.size());
    for (size_t i = 0; i < heap.size(); ++i) heap[i] = i;
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Reader& reader = readers[heap.back()];
        take(reader.page.records[reader.at]);
        if (++reader.at == reader.page.records.size()) {
            reader.at = 0;
            if (++reader.chunk == reader.run->size()) {
                heap.pop_back();
                continue;
            }
            load(reader);
        }
        std::push_heap(heap.begin(), heap.end(), later);
    }
}

void SbyDeferredInserts::clear(bool release) {
    bytes_.clear();
    entries_.clear();
    runs_.clear();
    runBytes_ = 0;
    count_ = 0;
    if (release) {
        std::vector<char>().swap(bytes_);
        std::vector<Entry>().swap(entries_);
        std::vector<Run>().swap(runs_);
    }
}

} // namespace qz::sby
