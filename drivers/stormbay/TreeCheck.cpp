#include "drivers/stormbay/TreeCheck.h"

#include "drivers/stormbay/KeyMaintenance.h"
#include "drivers/stormbay/PageCodec.h"

#include <optional>
#include <set>
#include <sstream>

namespace qz::sby {
namespace {

// The cast to uint8_t keeps bytes from 0x80 up from counting as negative: 0xE4 gives "E4".
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 15];
    }
    return out.empty() ? "(empty)" : out;
}

struct SeparatorCopy {
    std::string key;
    PageRef child;
};

class TreeWalk {
public:
    explicit TreeWalk(SbyPhysicalFile& file) : file_(file) {}

    std::vector<std::string> run() {
        if (!file_.headerValid()) {
            report("the header is not valid");
            return findings_;
        }
        const PageRef root = file_.header().root;
        const SbyPage& page = file_.LoadPage(root);
        if (page.records.empty() || page.records.front().keyLength != 0)
            report("the root does not begin with the empty record");
        // The root's own level sets what is expected below it, and its range is open: from the
        // empty key upwards without a bound.
        visit(root, page.level, "", std::nullopt);
        return findings_;
    }

private:
    void report(const std::string& text) { findings_.push_back(text); }

    void visit(PageRef ref, int level, const std::string& separator,
               const std::optional<std::string>& bound) {
        std::ostringstream at;
        at << "page " << ref << ": ";
        if (!seen_.insert(ref).second) {
            report(at.str() + "reached twice");
            return;
        }
        if (ref >= 0 && file_.header().classOf(ref) == 0) report(at.str() + "lies in no region");
        SbyPage& page = file_.LoadPage(ref);
        if (page.level != level) {
            report(at.str() + "level " + std::to_string(page.level) + ", expected " +
                   std::to_string(level));
            return;
        }
        if (page.records.empty()) {
            if (ref != file_.header().root) report(at.str() + "is empty");
            return;
        }
        if (page.sizeEstimate != estimateOf(page.records, page.level))
            report(at.str() + "size estimate " + std::to_string(page.sizeEstimate) +
                   ", records need " + std::to_string(estimateOf(page.records, page.level)));
        for (size_t i = 1; i < page.records.size(); ++i)
            if (compareKeys(page.records[i - 1].key(), page.records[i].key()) >= 0)
                report(at.str() + "key " + hex(page.records[i].key()) + " out of order");
        if (compareKeys(page.records.front().key(), separator) < 0)
            report(at.str() + "first key " + hex(page.records.front().key()) +
                   " below its separator " + hex(separator));
        if (bound && compareKeys(page.records.back().key(), *bound) >= 0)
            report(at.str() + "last key " + hex(page.records.back().key()) +
                   " not below the next separator " + hex(*bound));
        if (!page.isBranch()) return;
        // Children may push this page out of the cache: work from a copy.
        std::vector<SeparatorCopy> separators;
        for (const SbyRecordView r : page.records)
            separators.push_back({std::string(r.key()), r.child});
        for (size_t i = 0; i < separators.size(); ++i) {
            const auto next = i + 1 < separators.size()
                                  ? std::optional<std::string>(separators[i + 1].key)
                                  : bound;
            visit(separators[i].child, level - 1, separators[i].key, next);
        }
    }

    SbyPhysicalFile& file_;
    std::set<PageRef> seen_;
    std::vector<std::string> findings_;
};

bool startsWith(std::string_view key, const Bytes& prefix) {
    return key.substr(0, prefix.size()) == asKey(prefix);
}

std::string recordText(const SbyId& record) {
    return "record " + std::to_string(idValue(record));
}

// Tests both ways: each maintained record must have its entry, and each entry of such a record
// must be the expected one. The data keys must end in the four-byte record number, which
// CheckTable ensures by checking their length.
void checkKey(SbyTable& table, const SbyKey& key, const std::vector<SbyRecord>& data,
              std::vector<std::string>& findings) {
    const std::string name = "key " + std::to_string(key.number) + ": ";
    SbyOrderedSet& entries = table.entriesOf(key);
    const auto count = RecordCount(table, key.number);
    if (!count) {
        findings.push_back(name + "no record count");
        return;
    }
    const uint32_t mark = count->outOfDateMark;
    // With a mark of 50, record 49 is checked and record 50 is not; a mark of 0 covers all
    // records.
    const auto maintained = [&](const SbyId& r) { return mark == 0 || idValue(r) < mark; };
    std::set<std::string> expected;
    for (const SbyRecord& d : data) {
        SbyId record{};
        std::copy_n(d.key().end() - 4, 4, record.begin());
        if (!maintained(record)) continue;
        const Bytes image = storedImage(table, d.data());
        if (const auto entry = BuildEntry(table, key, image, record)) {
            SbyRecord r = makeRecord(entry->key, entry->data);
            // Key and data together, so the second pass also reports an entry whose data differ.
            expected.insert(r.bytes);
            const auto stored = entries.Find(r.key());
            if (!stored || stored->bytes != r.bytes)
                findings.push_back(name + recordText(record) + " has no entry");
        }
    }
    const Bytes prefix = keyEntryPrefix(table.number, key.number);
    uint32_t stored = 0;
    for (auto entry = entries.AtOrAfter(asKey(prefix)); entry && startsWith(entry->key(), prefix);
         entry = entries.After(entry->key())) {
        // Counted before the tests, as the stored count is compared with all entries, including
        // those of records that are not maintained.
        ++stored;
        const auto target = entryTarget(key, *entry);
        if (!target) {
            findings.push_back(name + "entry " + hex(entry->key()) + " names no record");
            continue;
        }
        if (maintained(*target) && !expected.count(entry->bytes))
            findings.push_back(name + "entry " + hex(entry->key()) + " of " + recordText(*target) +
                               " is not that record's entry");
    }
    if (stored != count->entries)
        findings.push_back(name + "count " + std::to_string(count->entries) + ", entries " +
                           std::to_string(stored));
}

} // namespace

std::vector<std::string> CheckTree(SbyPhysicalFile& file) {
    return TreeWalk(file).run();
}

std::vector<std::string> CheckTable(SbyTable& table) {
    std::vector<std::string> findings;
    std::vector<SbyRecord> data;
    const Bytes dataStart = kindStart(table.number, kind::Data);
    for (auto d = table.tree.AtOrAfter(asKey(dataStart)); d && startsWith(d->key(), dataStart);
         d = table.tree.After(d->key())) {
        // Misshapen records stay out of data, so they can also show up as a difference in the data
        // count.
        if (d->key().size() != dataStart.size() + 4 || d->data().size() != table.def.recordLength)
            findings.push_back("data record " + hex(d->key()) + " has the wrong shape");
        else
            data.push_back(*d);
    }
    const auto count = RecordCount(table, kind::Data);
    if (!count)
        findings.push_back("no data record count");
    else if (count->entries != data.size())
        findings.push_back("data count " + std::to_string(count->entries) + ", records " +
                           std::to_string(data.size()));
    for (const SbyKey& key : table.def.keys) checkKey(table, key, data, findings);
    const Bytes memoStart = kindStart(table.number, kind::Memo);
    for (auto m = table.tree.AtOrAfter(asKey(memoStart)); m && startsWith(m->key(), memoStart);
         m = table.tree.After(m->key())) {
        // The record number is used only after the key has proved to be a memo key.
        const SbyRecordKeyInfo info = parseRecordKey(asBytes(m->key()));
        if (info.kind != SbyRecordKind::Memo ||
            !table.tree.Find(asKey(dataRecordKey(table.number, info.record))))
            findings.push_back("memo chunk " + hex(m->key()) + " belongs to no record");
    }
    return findings;
}

} // namespace qz::sby
