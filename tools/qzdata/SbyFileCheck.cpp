#include "tools/qzdata/SbyFileCheck.h"

#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/TreeCheck.h"
#include "platform/core/FileIo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>

namespace qz::qzdata {
namespace {

using namespace qz::sby;

constexpr struct {
    RegionFault fault;
    const char* text;
} kRegionFaults[] = {
    {RegionFault::OutOfRange, "lies outside the offsets a header can hold"},
    {RegionFault::Reversed, "ends before it starts"},
    {RegionFault::PartSlot, "holds part of a slot"},
    {RegionFault::Overlap, "begins inside the region below it"},
};

std::optional<std::string> regionDamage(const SbyHeader& header) {
    const RegionCheck found = header.checkRegions();
    for (const auto& [fault, text] : kRegionFaults)
        if (fault == found.fault)
            return "header: region " + std::to_string(found.cls) + " [" +
                   std::to_string(header.regionStart[found.cls]) + ", " +
                   std::to_string(header.regionEnd[found.cls]) + ") " + text;
    return std::nullopt;
}

// The damage of the region table of the header at path, read as it is stored.
std::optional<std::string> headerDamage(const std::string& path) {
    FileId id = NoFile;
    if (fileIo().open(path, access::Read | access::DenyNone, false, false, id)) return std::nullopt;
    std::array<uint8_t, SbyHeader::Bytes> image{};
    size_t got = 0;
    const int rc = fileIo().read(id, 0, image.data(), image.size(), got);
    // Only looked at, so a close error changes nothing.
    (void)fileIo().close(id);
    SbyHeader header;
    if (rc != 0 || got != image.size() || !SbyHeader::decodeFields(image, header))
        return std::nullopt;
    return regionDamage(header);
}

// Reads every page of the tree from its slot and decodes it without the page cache, which
// treats a page that does not decode as an internal error.
class DecodeWalk {
public:
    explicit DecodeWalk(SbyPhysicalFile& file) : file_(file) {}

    std::vector<std::string> run() {
        const SbyHeader& header = file_.header();
        if (header.root != NoRoot) visit(header.root, AboveRoot);
        uint64_t size = 0;
        if (fileIo().size(file_.handle(), size) == 0 && header.LogicalLength() > size)
            findings_.push_back("header: the regions end at offset " +
                                std::to_string(header.LogicalLength()) + ", the file at " +
                                std::to_string(size));
        return findings_;
    }
    size_t pages() const { return seen_.size(); }

private:
    static constexpr int AboveRoot = 256; // higher than any stored level

    // Only a child one level down is followed, so the walk's depth is bounded by the root's
    // level; the tree check reports the wrong levels.
    void visit(PageRef ref, int parentLevel) {
        const std::string at = "page " + std::to_string(ref) + ": ";
        if (!seen_.insert(ref).second) return; // the tree check reports pages reached twice
        const int cls = file_.header().classOf(ref);
        if (cls == 0) {
            findings_.push_back(at + "lies in no region");
            return;
        }
        uint64_t offset = homeOffset(ref);
        if (const auto logged = file_.logMap().find(offset); logged != file_.logMap().end())
            offset = logged->second;
        std::vector<uint8_t> slot(size_t(cls) * UnitBytes);
        PageContent content;
        if (!file_.ReadBlock(offset, slot.size(), slot.data())) {
            findings_.push_back(at + "lies beyond the end of the file");
            return;
        }
        if (const int rc = parsePage(slot, content)) {
            findings_.push_back(at + "does not decode (check " + std::to_string(rc) + ")");
            return;
        }
        const PageFields fields = readPageFields(slot);
        if (fields.home != homeOffset(ref))
            findings_.push_back(at + "names its home offset " + std::to_string(fields.home) +
                                ", its slot lies at " + std::to_string(homeOffset(ref)));
        const auto padding = std::find_if(slot.begin() + fields.storedSize, slot.end(),
                                          [](uint8_t b) { return b != PaddingByte; });
        if (padding != slot.end())
            findings_.push_back(at + "padding damaged at byte " +
                                std::to_string(padding - slot.begin()));
        if (content.level > 0 && content.level < parentLevel)
            for (const SbyRecordView separator : content.records)
                visit(separator.child, content.level);
    }

    SbyPhysicalFile& file_;
    std::set<PageRef> seen_;
    std::vector<std::string> findings_;
};

void addAll(std::vector<std::string>& to, const std::string& prefix,
            const std::vector<std::string>& from) {
    for (const std::string& finding : from) to.push_back(prefix + finding);
}

// Every record before the table names belongs to a table the file names: a damaged name leaves
// the records of its table where no one reads them. One step a table.
void checkNamedTables(SbyOpenFile& file, const std::vector<SbyFileTable>& tables,
                      std::vector<std::string>& findings) {
    std::set<SbyId> named;
    for (const SbyFileTable& table : tables) {
        if (!named.insert(table.number).second)
            findings.push_back("table " + table.name + ": its number " +
                               std::to_string(idValue(table.number)) + " names another table too");
    }
    SbyFileTree& tree = *file.tree;
    for (auto record = tree.After(""); record && uint8_t(record->key()[0]) < kind::TableName;) {
        SbyId table{};
        if (record->key().size() <= table.size()) {
            findings.push_back("a record of no kind lies among the tables' records");
            record = tree.After(record->key());
            continue;
        }
        std::copy_n(record->key().begin(), table.size(), table.begin());
        if (!named.contains(table))
            findings.push_back("records of table number " + std::to_string(idValue(table)) +
                               ", which no table name names");
        record = tree.AtOrAfter(asKey(tableEnd(table)));
    }
}

} // namespace

int reportOpenError(const std::string& path, int code) {
    if (code != SbyPhysicalFile::InvalidFile) return reportError(path, code);
    const std::optional<std::string> damage = headerDamage(path);
    if (!damage) return reportError(path, code);
    std::fprintf(stderr, "%s: damaged: %s\n", path.c_str(), damage->c_str());
    return 1;
}

std::vector<std::string> checkStructure(SbyOpenFile& file) {
    DecodeWalk walk(file.file());
    std::vector<std::string> findings = walk.run();
    // The tree's own walk loads pages through the cache: only when every page decodes.
    if (findings.empty()) addAll(findings, "tree: ", CheckTree(file.file()));
    // Regions are dense: in a sound tree every slot holds one of its pages.
    const SbyHeader& header = file.file().header();
    size_t slots = 0;
    for (int c = 1; c <= MaxClass; ++c) slots += size_t(header.slotCount(c));
    if (findings.empty() && slots != walk.pages())
        findings.push_back("header: the regions hold " + std::to_string(slots) +
                           " slots, the tree " + std::to_string(walk.pages()) + " pages");
    return findings;
}

std::vector<std::string> checkStormbay(SbyOpenFile& file, const SbyFileTarget& target,
                                       size_t& tablesChecked) {
    tablesChecked = 0;
    std::vector<std::string> findings = checkStructure(file);
    // The tables' walks go through the tree: only through one whose links hold.
    if (!findings.empty()) return findings;
    const std::vector<SbyFileTable> tables = targetTables(file, target);
    if (target.table && tables.empty()) findings.push_back("table " + *target.table + ": missing");
    if (!target.table) checkNamedTables(file, tables, findings);
    for (const SbyFileTable& table : tables) {
        const std::string name = "table " + table.name + ": ";
        std::unique_ptr<SbyTable> attached;
        if (const int rc = attachTable(file, table, attached)) {
            findings.push_back(name + "definition unreadable (error " + std::to_string(rc) + ")");
            continue;
        }
        addAll(findings, name, CheckTable(*attached));
        ++tablesChecked;
    }
    return findings;
}

} // namespace qz::qzdata
