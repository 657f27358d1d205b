#pragma once
// A small table for tests and benchmarks of tables and commits: a record of a number (4 bytes)
// and a name (20), a unique key on the number, a key with duplicates on the name, one memo.
#include "drivers/stormbay/TableDef.h"

#include <cstdint>

namespace qz::sby::test {

inline constexpr uint16_t NumberNameRecordBytes = 24;

inline SbyTableDef numberNameTable(uint16_t memoBytes) {
    SbyTableDef def;
    def.recordLength = NumberNameRecordBytes;
    SbyField number;
    number.type = 7;
    number.name = "NUMBER";
    number.totalSize = 4;
    SbyField name;
    name.type = 18;
    name.offset = 4;
    name.name = "NAME";
    name.totalSize = 20;
    name.declaredLength = 20;
    name.number = 1;
    def.fields = {number, name};
    SbyMemo memo;
    memo.name = "NOTES";
    memo.size = memoBytes;
    memo.buffer.assign(memoBytes, ' ');
    def.memos = {memo};
    SbyKey byNumber;
    byNumber.name = "BYNUMBER";
    byNumber.parts = {{0, false}};
    SbyKey byName;
    byName.name = "BYNAME";
    byName.parts = {{1, false}};
    byName.attributes = sbykey::Duplicates;
    byName.number = 1;
    def.keys = {byNumber, byName};
    return def;
}

} // namespace qz::sby::test
