// Takes arbitrary bytes for a whole Stormbay file and runs the data tool's commands on it:
// the check (header, regions, every page, the tree's walk, each table's definition, keys and
// counts), the dump of each table through the driver, the rebuild, and a rebuild cut off by a
// power loss after a number of writes, whose log the next opener completes or discards.
#include "drivers/stormbay/Commit.h"
#include "fuzz/InputFiles.h"
#include "platform/core/FaultFileIo.h"
#include "platform/core/Runtime.h"
#include "tools/qzdata/Commands.h"
#include "tools/qzdata/SbyFileAccess.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qz;

// The engines end the process on a damaged page; the data tool reports it and exits 1. Here
// the input ends: the handler unwinds to the harness, closing what the command had open.
struct Damaged {};
void endInput(const char*) {
    throw Damaged{};
}

// Dumps of files with many tables stop here, to keep each input short.
constexpr size_t MaxDumpedTables = 4;

const std::string& folder() {
    static const std::string path = qz::fuzz::scratchPath("sby", true);
    return path;
}

std::string filePath() {
    return folder() + "/FUZZ.SBY";
}

void run(qzdata::Command command, const std::string& name) {
    const std::string_view args[] = {name};
    try {
        static_cast<void>(command(args));
    } catch (const Damaged&) {
    }
}

std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    try {
        std::unique_ptr<sby::SbyOpenFile> file;
        if (qzdata::openStormbay(filePath(), access::Read | access::DenyNone, file) != 0)
            return names;
        for (const qzdata::SbyFileTable& table : qzdata::tablesOf(*file))
            if (names.size() < MaxDumpedTables) names.push_back(table.name);
        sby::EndUnchanged(*file);
    } catch (const Damaged&) {
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        rt::services().fatal = &endInput;
        return true;
    }();
    (void)ready;
    qz::fuzz::writeInputFile(filePath(), data, size);
    run(&qzdata::checkSby, filePath());
    for (const std::string& table : tableNames())
        run(&qzdata::dumpSby, folder() + "/FUZZ\\!" + table);
    run(&qzdata::rebuildSby, filePath());
    run(&qzdata::checkSby, filePath());
    // The power fails after the first few writes of a rebuild of the input: the log it leaves
    // is completed or discarded by the check that opens the file next.
    qz::fuzz::writeInputFile(filePath(), data, size);
    FaultFileIo fault;
    setFileIo(&fault);
    fault.cutPowerAfterWrite(size % 7 + 1);
    run(&qzdata::rebuildSby, filePath());
    setFileIo(nullptr);
    run(&qzdata::checkSby, filePath());
    std::remove(filePath().c_str());
    return 0;
}
