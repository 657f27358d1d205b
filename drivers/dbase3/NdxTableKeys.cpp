/*
 * Links tables to their indexes: it describes a table's fields to the expression evaluator,
 * computes an index key from the table's record buffer, and turns key values into the bytes an
 * index stores.
 */
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxInternal.h"

#include <cstring>

namespace qz::xb {
namespace ndx {

std::vector<ExprField> exprFieldsOf(const DbfTable& t) {
    std::vector<ExprField> fields(t.fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const DbfField& f = t.fields[i];
        std::memcpy(fields[i].name, f.name, sizeof fields[i].name);
        fields[i].type = f.type;
        fields[i].length = f.length;
        fields[i].decimals = f.decimals;
        fields[i].offset = static_cast<uint16_t>(f.offset);
    }
    return fields;
}

// Asks for the full form, so text is padded to the key length; out changes only on success.
Result storedKey(const NdxIndex& x, const KeyValue& key, std::string& out) {
    SearchKey search;
    if (const Result e = searchKeyFor(x, key, true, search)) return e;
    out = std::move(search.bytes);
    return code::Ok;
}

} // namespace ndx

Result ndxKeyOf(int indexHandle, int tableHandle, KeyValue& key) {
    if (!context()) return code::TaskLookupFailed;
    const ndx::NdxIndex* x = ndx::selectIndex(indexHandle);
    const DbfTable* t = dbfTable(tableHandle);
    if (!x || !t) return setError(code::InvalidHandle);
    const std::vector<ExprField> fields = ndx::exprFieldsOf(*t);
    if (const int e = MakeKey({fields, t->record}, x->expression, key)) return setError(e);
    // A numeric index accepts only an 'N' result and a character index refuses it. The check
    // follows MakeKey, so key is already filled when this fails.
    if ((key.type == 'N') != x->numeric) return setError(code::InvalidKeyType);
    return setError(code::Ok);
}

} // namespace qz::xb
