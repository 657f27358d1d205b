// Opens arbitrary bytes as a table and reads every record and field, in both buffer modes.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "fuzz/InputFiles.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& tablePath() {
    static const std::string path = qz::fuzz::scratchPath("dbf") + ".DBF";
    return path;
}

void readAll(const std::string& path, uint16_t flags) {
    using namespace qz::xb;
    int h = -1;
    if (failed(dbfOpen(path, flags, h))) return;
    const DbfTable* t = dbfTable(h);
    std::vector<uint8_t> unpacked(unpackedRecordSize(*t));
    std::vector<char> text(size_t(t->largestField) + 1);
    std::vector<uint8_t> value(size_t(t->largestField) + 16);
    uint32_t count = 0;
    static_cast<void>(dbfRecordCount(h, count));
    // A damaged count may claim billions of records; the reads past the end fail quickly,
    // but the walk is bounded to keep each input short.
    for (uint32_t r = 1; r <= count && r <= 4096; ++r) {
        if (failed(dbfRead(h, r, unpacked.data()))) break;
        for (size_t f = 0; f < t->fields.size(); ++f) {
            static_cast<void>(dbfFieldGetText(h, int(f), text.data()));
            static_cast<void>(dbfFieldGet(h, int(f), value.data()));
        }
    }
    static_cast<void>(dbfClose(h));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        qz::xb::acquireContext();
        return true;
    }();
    (void)ready;
    if (!qz::fuzz::writeInputFile(tablePath(), data, size)) return 0;
    readAll(tablePath(), qz::xb::openflag::ReadOnly);
    readAll(tablePath(), qz::xb::openflag::ReadOnly | qz::xb::openflag::SingleRecord);
    std::remove(tablePath().c_str());
    return 0;
}
