#pragma once
// A two-level page tree for tests of the page layer: a root branch whose separators name
// leaf pages, with a plain model of what every leaf holds. It changes pages the way the tree
// does and commits by writing every changed page at its home.
#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/PhysicalFile.h"
#include "drivers/stormbay/SlotAllocator.h"
#include "platform/core/FileIo.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qz::sby::test {

// Both modes deny nothing, so verify can open a file that a test still holds open for writing.
inline constexpr uint16_t WriteMode = access::ReadWrite | access::DenyNone;
inline constexpr uint16_t ReadMode = access::Read | access::DenyNone;

// A failed open is recorded but does not stop the test, so a caller has to check the pointer
// before using it.
inline std::unique_ptr<SbyPhysicalFile> openFile(const std::string& name, uint16_t mode,
                                                 const std::string& owner = "") {
    std::unique_ptr<SbyPhysicalFile> file;
    const int rc = SbyPhysicalFile::OpenPhysical(name, owner, mode, file);
    EXPECT_EQ(rc, 0) << name;
    return file;
}

// Key and data lie in one string and keyLength marks where the key ends. It is set before the key
// is moved from.
inline SbyRecord record(std::string key, std::string data = "") {
    SbyRecord r;
    r.keyLength = uint16_t(key.size());
    r.bytes = std::move(key) + data;
    return r;
}

// The records as a page holds them, and back.
inline SbyRecordList listOf(const std::vector<SbyRecord>& records) {
    SbyRecordList list;
    for (const SbyRecord& r : records) list.push_back(r);
    return list;
}
inline std::vector<SbyRecord> recordsOf(const SbyRecordList& list) {
    std::vector<SbyRecord> records;
    for (const SbyRecordView r : list) records.emplace_back(r);
    return records;
}

// The high byte goes first so that the order of keys is the order of numbers: 255 is 00 00 00 FF
// and 256 is 00 00 01 00. verify counts on this when it walks separators and model side by side.
inline std::string leafKey(uint32_t id) {
    return {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
}

// Writes every changed page at its home and then the header: enough for tests of this layer.
inline void commitAtHome(SbyPhysicalFile& file) {
    // Both steps run before any write, since a page's place has to be final when it is written at
    // its home.
    PlaceChangedPages(file);
    CompactRegions(file);
    for (SbyPage* page : file.changedPages())
        file.WritePage(*page, SbyPhysicalFile::WriteMode::Home);
    // Raised before the header is written, so that the file carries the new count.
    ++file.header().changeCounter;
    file.WriteHeader();
    file.setDirty(false);
}

class PageTree {
public:
    // Turns the root into an empty branch. What the root held is dropped and no leaves are freed,
    // so this is meant for a file that has none yet.
    explicit PageTree(SbyPhysicalFile& file) : file_(file) {
        SbyPage& root = file_.LoadPage(file_.header().root);
        file_.MarkChanged(root);
        root.level = 1;
        root.records.clear();
        root.sizeEstimate = estimateOf(root.records, 1);
    }

    void addLeaf(uint32_t id, std::vector<SbyRecord> records) {
        SbyPage& leaf = file_.NewPage(0);
        leaf.records = listOf(records);
        leaf.sizeEstimate = estimateOf(leaf.records, 0);
        const PageRef ref = leaf.ref;
        SbyPage& root = changedRoot();
        SbyRecord sep = record(leafKey(id));
        sep.child = ref;
        root.records.insert(separatorAt(root, id), sep);
        root.sizeEstimate = estimateOf(root.records, 1);
        model_[id] = std::move(records);
    }

    void replaceLeaf(uint32_t id, std::vector<SbyRecord> records) {
        SbyPage& leaf = file_.LoadPage(refOf(id));
        file_.MarkChanged(leaf);
        leaf.records = listOf(records);
        leaf.sizeEstimate = estimateOf(leaf.records, 0);
        model_[id] = std::move(records);
    }

    void removeLeaf(uint32_t id) {
        SbyPage& root = changedRoot();
        const size_t sep = separatorAt(root, id);
        const PageRef child = root.records.child(sep);
        root.records.erase(sep);
        root.sizeEstimate = estimateOf(root.records, 1);
        FreeSlot(file_, child);
        model_.erase(id);
    }

    PageRef refOf(uint32_t id) {
        SbyPage& root = rootPage();
        return root.records.child(separatorAt(root, id));
    }
    const std::map<uint32_t, std::vector<SbyRecord>>& model() const { return model_; }

    // Reads the file through a fresh opener and checks every page and the slot layout.
    void verify(const std::string& name, const std::string& owner) const {
        auto reader = openFile(name, ReadMode, owner);
        ASSERT_TRUE(reader);
        const SbyHeader& h = reader->header();
        std::map<int, std::set<PageRef>> byClass;
        byClass[h.classOf(h.root)].insert(h.root);
        std::vector<std::pair<std::string, PageRef>> separators;
        {
            const SbyPage& root = reader->LoadPage(h.root);
            ASSERT_EQ(root.level, 1);
            for (const SbyRecordView r : root.records) separators.emplace_back(r.bytes, r.child);
        }
        ASSERT_EQ(separators.size(), model_.size());
        auto expected = model_.begin();
        for (const auto& [key, child] : separators) {
            ASSERT_EQ(key, leafKey(expected->first));
            const SbyPage& leaf = reader->LoadPage(child);
            ASSERT_EQ(leaf.records.size(), expected->second.size()) << "leaf " << expected->first;
            for (size_t i = 0; i < leaf.records.size(); ++i) {
                ASSERT_EQ(leaf.records[i].bytes, expected->second[i].bytes);
                ASSERT_EQ(leaf.records[i].keyLength, expected->second[i].keyLength);
            }
            const int cls = h.classOf(child);
            ASSERT_NE(cls, 0) << "leaf " << expected->first << " lies in no region";
            ASSERT_TRUE(byClass[cls].insert(child).second);
            ++expected;
        }
        checkRegions(h, byClass);
    }

    // Regions ascend, hold whole slots, and every slot holds exactly one live page.
    static void checkRegions(const SbyHeader& h, const std::map<int, std::set<PageRef>>& pages) {
        PageRef highestEnd = h.regionEnd[0];
        for (int c = 1; c <= MaxClass; ++c) {
            const PageRef s = h.regionStart[c], e = h.regionEnd[c];
            ASSERT_LE(h.regionEnd[c - 1], s) << "class " << c;
            ASSERT_LE(s, e);
            // A slot of class c is c units long: a class 3 region from 10 to 19 has slots at 10,
            // 13 and 16.
            ASSERT_EQ((e - s) % c, 0) << "class " << c;
            std::set<PageRef> slots;
            for (PageRef r = s; r < e; r += c) slots.insert(r);
            const auto found = pages.find(c);
            // Equal sets rule out both an empty slot and a page that lies off the slot grid. A
            // class without pages must have an empty region.
            ASSERT_EQ(slots, found == pages.end() ? std::set<PageRef>{} : found->second)
                << "class " << c;
            // A gap may be left only to align a region, so below class 3 it is at most 2 units.
            // Class 1 is not held to this.
            if (c >= 2) {
                ASSERT_LT(s - h.regionEnd[c - 1], c) << "gap below class " << c;
            }
            // Empty regions do not count towards the length, wherever they start.
            if (e > s) highestEnd = e;
        }
        ASSERT_EQ(h.LogicalLength(), HeaderBytes + uint64_t(UnitBytes) * uint64_t(highestEnd));
    }

private:
    SbyPage& rootPage() { return file_.LoadPage(file_.header().root); }
    SbyPage& changedRoot() {
        SbyPage& root = rootPage();
        file_.MarkChanged(root);
        return root;
    }
    static size_t separatorAt(const SbyPage& root, uint32_t id) {
        return root.records.lowerBound(leafKey(id));
    }

    SbyPhysicalFile& file_;
    std::map<uint32_t, std::vector<SbyRecord>> model_;
};

} // namespace qz::sby::test
