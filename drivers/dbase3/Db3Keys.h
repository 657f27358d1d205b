#pragma once
#include "drivers/dbase3/Dbase3.h"
#include "drivers/dbase3/Expr.h"
#include "drivers/dbase3/NdxIndex.h"

#include <cstdint>
#include <string>

// Keys of the driver: each declared key is one NDX file beside the table. Key values are
// those the index's expression gives over a DBF record, but for a dynamic index with a
// descending component, whose key values the driver builds itself. Results are engine results
// or driver error codes.
namespace qz::db3 {

// The index file name, and the type and expression the key's name text declares.
int nameIndex(const Db3File& file, Db3Key& key);
// The expression (generated from the components when none was declared), the composed mark,
// and the type and length from the expression's shape when not known yet.
int shapeKey(const Db3File& file, Db3Key& key);
// Forgets what open derived (index name, expression, type, length).
void forgetIndex(Db3Key& key);

// Index files. Open: 46 when missing, 47 when its expression or key length differs.
int createIndex(const Db3Key& key);
int openIndex(const Db3File& file, Db3Key& key);
int closeIndex(Db3Key& key);
// Rebuilds the key's index from the table and leaves it open.
int rebuildIndex(const Db3File& file, Db3Key& key);

// The key value of the record buffer, and of the table's current DBF record.
int bufferKeyValue(Db3File& file, const Db3Key& key, xb::KeyValue& value);
int recordKeyValue(const Db3File& file, const Db3Key& key, xb::KeyValue& value);
// Whether the key's fields of the table's current record equal those of the record buffer.
bool sameComponents(const Db3File& file, const Db3Key& key);

int addEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t record);
// An entry that is not there is no error.
int removeEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t record);

// Index positions: 0 on an entry (record set), 203 past either end, 202 empty. seekEntry
// gives 0 on an entry with the whole key equal, 204 on the first greater one; seekAfter
// places the index on (value, record) or the entry after it, giving that entry's record.
int seekEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t& record);
int seekAfter(const Db3Key& key, const xb::KeyValue& value, uint32_t& record);
int firstEntry(const Db3Key& key, int direction, uint32_t& record); // first or last
int stepEntry(const Db3Key& key, int direction, uint32_t& record);  // next or previous
// Whether the index's current entry is (value, record).
bool atEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t record);
// Whether two values are the same key of this index.
bool sameValue(const Db3Key& key, const xb::KeyValue& a, const xb::KeyValue& b);

int lockIndex(Db3Key& key);
int unlockIndex(Db3Key& key);
int flushIndex(const Db3Key& key);

} // namespace qz::db3
