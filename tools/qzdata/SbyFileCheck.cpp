#include "tools/qzdata/SbyFileCheck.h"

#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/TreeCheck.h"

#include <set>

namespace qz::qzdata {
namespace {

using namespace qz::sby;

// Reads every page of the tree from its slot and decodes it without the page cache, which
// treats a page that does not decode as an internal error.
class DecodeWalk {
public:
    explicit DecodeWalk(SbyPhysicalFile& file) : file_(file) {}

    std::vector<std::string> run() {
        if (file_.header().root != NoRoot) visit(file_.header().root, AboveRoot);
        return findings_;
    }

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
        if (content.level > 0 && content.level < parentLevel)
            for (const SbyRecord& separator : content.records)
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

} // namespace

std::vector<std::string> checkStormbay(SbyOpenFile& file, const SbyFileTarget& target,
                                       size_t& tablesChecked) {
    tablesChecked = 0;
    std::vector<std::string> findings = DecodeWalk(file.file()).run();
    // The tree's own walk loads pages through the cache: only when every page decodes.
    if (!findings.empty()) return findings;
    addAll(findings, "tree: ", CheckTree(file.file()));
    // The tables' walks go through the tree: only through one whose links hold.
    if (!findings.empty()) return findings;
    const std::vector<SbyFileTable> tables = targetTables(file, target);
    if (target.table && tables.empty()) findings.push_back("table " + *target.table + ": missing");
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
