#pragma once
#include "drivers/stormbay/TableDef.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A Stormbay table laid out as a dBase III table: one DBF field per stored field (one per
// element of an array), in order, then one M field per memo; each key over the same fields.
// Whole numbers become N fields wide enough for their type; reals N fields as wide and with as
// many decimals as the table's values need (at least the usual 9.2, at most 19 characters and
// 15 decimals); strings C fields of their length.
namespace qz::qzdata {

struct ExportColumn {
    enum class Kind : uint8_t { Integer, Real, Text, Memo };
    Kind kind = Kind::Text;
    std::string name;  // the DBF field's name
    uint8_t type = 0;  // the Stormbay field's type code
    uint16_t from = 0; // the value's offset in the Stormbay record
    uint16_t size = 0; // the value's bytes in the Stormbay record
    size_t memo = 0;   // Memo: its place among the table's memos
    uint16_t length = 0;
    uint16_t decimals = 0;
    uint16_t integerDigits = 0; // Real: the most any value needs before its point, sign included
};

// The columns of a table's definition. 0, or the error for the field named in `field`: 79 for
// a type a DBF cannot hold, 47 for a string of 255 characters or more.
int planColumns(const sby::SbyTableDef& def, std::vector<ExportColumn>& out, std::string& field);

// Widens the real columns so that they hold this record's values as the dump shows them.
void fitValues(std::vector<ExportColumn>& columns, std::span<const uint8_t> record);

// The keys that get an index: all but the dynamic ones.
std::vector<const sby::SbyKey*> exportedKeys(const sby::SbyTableDef& def);

// The dBase III declaration of the columns, owning every text, descriptor and buffer it points
// at; it gives back what the driver keeps for it when it goes.
class DbfExportDeclaration {
public:
    // name: the DBF file; indexNames: the index file of each exported key, in order. 0, or 75
    // when a key names a field that has no column.
    int build(const std::string& name, const std::vector<ExportColumn>& columns,
              const sby::SbyTableDef& def, const std::vector<std::string>& indexNames);
    ~DbfExportDeclaration();

    // Fills the record buffer and the memo buffers from a Stormbay record and its memos.
    void copyRecord(const std::vector<ExportColumn>& columns, const sby::SbyTableDef& def,
                    std::span<const uint8_t> record);

    FileDeclaration decl{};

private:
    std::string name_;
    std::vector<uint8_t> descriptor_;
    std::vector<uint8_t> record_;
    std::vector<uint16_t> offsets_; // of each column in record_
    std::deque<std::string> texts_; // stable: the descriptors point into them
    std::vector<std::vector<int16_t>> components_;
    std::vector<std::unique_ptr<KeyDescriptor>> keys_;
    std::vector<KeyDescriptor*> keyList_;
    std::vector<std::unique_ptr<MemoDescriptor>> memos_;
    std::vector<MemoDescriptor*> memoList_;
};

} // namespace qz::qzdata
