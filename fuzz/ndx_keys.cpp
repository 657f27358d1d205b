// Builds index keys from the key expression an index header stores. Input: a 16-bit length
// (little-endian), that many bytes of a table, then the index's header page; the index gets one
// empty page after it. Every record of the table gets its key through the stored expression,
// the expression's shape and fields are taken from the table's fields, and the index is
// rebuilt from the table and checked.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxIndex.h"
#include "fuzz/InputFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qz::xb;

constexpr uint32_t MaxRecords = 64;

const std::string& pathOf(const char* extension) {
    static const std::string base = qz::fuzz::scratchPath("keys");
    static const std::string table = base + ".DBF", index = base + ".NDX";
    return extension[0] == 'D' ? table : index;
}

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void buildKeys(int table, int index) {
    NdxInfo info;
    if (failed(ndxInfo(index, info))) return;
    const DbfTable& t = *dbfTable(table);
    std::vector<ExprField> fields;
    for (const DbfField& f : t.fields) {
        ExprField e;
        std::memcpy(e.name, f.name, sizeof e.name);
        e.name[sizeof e.name - 1] = '\0';
        e.type = char(f.type);
        e.length = f.length;
        e.decimals = f.decimals;
        fields.push_back(e);
    }
    ExprShape shape;
    static_cast<void>(KeyShape(fields, info.expression, shape));
    std::vector<size_t> named;
    if (fieldsNamedBy(fields, info.expression, named) == 0)
        for (size_t n : named) require(n < fields.size());
    uint32_t count = 0;
    static_cast<void>(dbfRecordCount(table, count));
    for (uint32_t r = 1; r <= count && r <= MaxRecords; ++r) {
        if (failed(dbfRead(table, r))) break;
        KeyValue key;
        if (failed(ndxKeyOf(index, table, key))) continue;
        require(key.type == 'C' || key.type == 'N');
    }
    if (count <= MaxRecords && !failed(ndxBuild(table, index))) {
        uint64_t entries = 0;
        static_cast<void>(ndxCheck(index, entries));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        acquireContext();
        return true;
    }();
    (void)ready;
    if (size < 2) return 0;
    const size_t tableBytes = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    qz::fuzz::writeInputFile(pathOf("DBF"), data + 2, tableBytes);
    const size_t headerBytes = std::min<size_t>(size - 2 - tableBytes, NdxPageSize);
    qz::fuzz::writeInputFile(pathOf("NDX"), data + 2 + tableBytes, headerBytes, 2 * NdxPageSize);
    int table = -1;
    if (!failed(dbfOpen(pathOf("DBF"), 0, table))) {
        int index = -1;
        if (!failed(ndxOpen(pathOf("NDX"), 0, index))) {
            buildKeys(table, index);
            static_cast<void>(ndxClose(index));
        }
        static_cast<void>(dbfClose(table));
    }
    std::remove(pathOf("DBF").c_str());
    std::remove(pathOf("NDX").c_str());
    return 0;
}
