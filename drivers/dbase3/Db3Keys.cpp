/*
 * Gives each key of a dBase table its index file: works out the file name, expression, type and
 * length, creates, opens and rebuilds the index, and makes, adds, removes and finds its entries.
 * nameIndex comes first, and shapeKey, which openIndex calls when something is still unknown,
 * fills in the rest; createIndex needs both done. Key values are computed from the table's current
 * record image, which bufferKeyValue and addOwnKeys overwrite for a while and put back. The key's
 * handle and state bits tell whether its index is open and locked.
 */
#include "drivers/dbase3/Db3Keys.h"

#include "drivers/dbase3/Db3Names.h"
#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/Db3Values.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <bit>
#include <cstring>
#include <vector>

namespace qz::db3 {
namespace {

constexpr size_t kMaxIndexName = 255;
constexpr size_t kMaxDeclaredExpression = 254;
// rebuildIndex builds under this extension, so the index in use keeps its name until the new one
// is complete.
constexpr std::string_view kBuildExtension = ".$$$";

xb::ExprField exprField(const xb::DbfField& field) {
    xb::ExprField f;
    std::memcpy(f.name, field.name, sizeof f.name);
    f.type = field.type;
    f.length = field.length;
    f.decimals = field.decimals;
    f.offset = static_cast<uint16_t>(field.offset);
    return f;
}

std::vector<xb::ExprField> tableFields(const Db3File& file) {
    std::vector<xb::ExprField> fields;
    for (const xb::DbfField& f : xb::dbfTable(file.table)->fields) fields.push_back(exprField(f));
    return fields;
}

// Components are given by position in the file's fields, and a field without a DBF column has a
// negative dbfField. Such components are left out here and in ownKeyValue alike, which keeps the
// length of an own key equal to the bytes written for it.
std::vector<xb::ExprField> componentFields(const Db3File& file, const Db3Key& key) {
    const std::vector<xb::DbfField>& columns = xb::dbfTable(file.table)->fields;
    std::vector<xb::ExprField> fields;
    for (const frame::KeyComponent& c : key.components) {
        const int column = file.fields[c.field].dbfField;
        if (column >= 0) fields.push_back(exprField(columns[static_cast<size_t>(column)]));
    }
    return fields;
}

// "FILE", "FILE=T[expression]", "FILE=[expression]" or "FILE=,...".
int readNameText(Db3Key& key) {
    const std::string_view text = key.name;
    const size_t equals = text.find('=');
    const std::string_view base = text.substr(0, equals);
    if (base.size() > kMaxIndexName) return xb::code::BadKeyExpression;
    key.indexName = std::string(base);
    if (equals == std::string_view::npos) return err::None;
    // What follows the equals sign is put in upper case, so "cust.ndx=c[name]" gives the file
    // "cust.ndx", the type C and the expression "NAME". With "[name]" alone the type stays 0 and
    // shapeKey derives it later.
    const std::string rest = upper(text.substr(equals + 1));
    if (rest.empty() || rest[0] == ',') return err::None;
    size_t open = 0;
    if (rest[0] != '[') {
        if (rest.size() < 2 || rest[1] != '[') return xb::code::BadKeyExpression;
        if (rest[0] != 'C' && rest[0] != 'D' && rest[0] != 'N') return xb::code::BadKeyExpression;
        key.type = rest[0];
        open = 1;
    }
    const size_t close = rest.find(']', open);
    // The first closing bracket must also be the last character, so text after it is refused and
    // not ignored.
    if (close == std::string::npos || close + 1 != rest.size()) return xb::code::BadKeyExpression;
    key.expression = rest.substr(open + 1, close - open - 1);
    if (key.expression.size() > kMaxDeclaredExpression) return xb::code::BadKeyExpression;
    return err::None;
}

xb::KeyValue padded(const Db3Key& key, const xb::KeyValue& value) {
    xb::KeyValue v = value;
    // resize works both ways: with a key length of 5, "AB" gains three spaces and "ABCDEFG" is cut
    // to "ABCDE".
    if (v.type == 'C') v.text.resize(key.length, ' ');
    return v;
}

// The driver's own keys (Db3Key::ownKeys): the components in turn, each as bytes whose order
// is its values' order. A text field is its text padded to its length; a number or a date
// (its day number, an empty date after every date) is its real mapped onto an unsigned
// 64-bit order and written as 16 hex digits. A descending component has each byte b written
// as 256 - b, which reverses its order. Texts of the evaluator end at a NUL byte, so no byte
// of the key is 0, which the index would take for the key's end.
constexpr size_t kOwnNumberWidth = 16;

size_t ownWidth(const xb::ExprField& field) {
    return field.type == 'C' ? field.length : kOwnNumberWidth;
}

void appendOwnNumber(double number, std::string& out) {
    // Negative zero equals zero but has other bits, so both are written as plain zero and give the
    // same key.
    uint64_t bits = std::bit_cast<uint64_t>(number == 0 ? 0.0 : number);
    // Positive numbers get the top bit set and negative ones have all bits inverted, so that
    // larger numbers give larger digits. -1 becomes 400FFFFFFFFFFFFF, 0 becomes 8000000000000000
    // and 1 becomes BFF0000000000000. The digits 0 to 9 come before A to F as bytes, so the text
    // sorts in the same order.
    bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
    for (int shift = 60; shift >= 0; shift -= 4) out += "0123456789ABCDEF"[(bits >> shift) & 15];
}

int shapeOwnKey(const Db3File& file, Db3Key& key) {
    size_t length = 0;
    for (const xb::ExprField& field : componentFields(file, key)) {
        if (field.type != 'C' && field.type != 'N' && field.type != 'D')
            return err::BadDynamicComponent;
        // The widths add up to one fixed key length: a text field of 20 and a number give 20 + 16
        // = 36.
        length += ownWidth(field);
    }
    if (length > xb::MaxCharacterKey) return xb::code::InvalidKeyLength;
    // The index sees plain text whatever the components are, even if all of them are numbers.
    key.type = 'C';
    key.length = static_cast<uint16_t>(length);
    return err::None;
}

int ownKeyValue(const Db3File& file, const Db3Key& key, xb::KeyValue& value) {
    const std::vector<xb::ExprField> fields = tableFields(file);
    const xb::ExprTable table{fields, xb::dbfTable(file.table)->record};
    value = {'C', {}, 0};
    for (const frame::KeyComponent& c : key.components) {
        const int column = file.fields[c.field].dbfField;
        if (column < 0) continue;
        const xb::ExprField& field = fields[static_cast<size_t>(column)];
        xb::KeyValue part;
        // A field's name is itself a complete expression, so the evaluator returns that one
        // field's value.
        if (const int e = xb::MakeKey(table, field.name, part)) return e;
        const size_t from = value.text.size();
        if (part.type == 'C') {
            // The full width is restored so that the next component begins at the same byte in
            // every key. Without it, a short text would let the next component's bytes be compared
            // with this one's.
            part.text.resize(field.length, ' ');
            value.text += part.text;
        } else {
            appendOwnNumber(part.number, value.text);
        }
        // Only the bytes this component added, from "from" onward, are reversed. 'A' (65) becomes
        // 191 and 'B' (66) becomes 190, so B now sorts before A.
        if (c.descending)
            for (size_t i = from; i < value.text.size(); ++i)
                value.text[i] = static_cast<char>(256 - static_cast<uint8_t>(value.text[i]));
    }
    return err::None;
}

// The key value of the table's DBF record.
int keyOf(const Db3File& file, const Db3Key& key, xb::KeyValue& value) {
    // Own keys are computed here from the components and need no open index. Other keys are
    // computed by the index from its expression, so key.handle must be open.
    if (key.ownKeys()) return ownKeyValue(file, key, value);
    const xb::Result r = xb::ndxKeyOf(key.handle, file.table, value);
    return stops(r) ? int(r) : err::None;
}

// Adds the key of every record, deleted ones too, as a build from the expression does; a
// unique index keeps the lowest record of a key. The table's current record stays as it was.
int addOwnKeys(const Db3File& file, const Db3Key& key, int handle) {
    xb::DbfTable& table = *xb::dbfTable(file.table);
    // dbfRead replaces the image and the current record number on each pass, so both are kept and
    // put back after the loop, also when it ended early on an error.
    const std::vector<uint8_t> image = table.record;
    const uint32_t current = table.current;
    uint32_t count = 0;
    xb::Result result = xb::dbfRecordCount(file.table, count);
    // Records are numbered from 1. If the count could not be read, result already stops the loop
    // before its first pass.
    for (uint32_t record = 1; record <= count && !stops(result); ++record) {
        result = xb::dbfRead(file.table, record);
        xb::KeyValue value;
        if (!stops(result)) result = ownKeyValue(file, key, value);
        if (!stops(result)) result = xb::ndxAddKey(handle, value, record);
    }
    table.record = image;
    table.current = current;
    return stops(result) ? int(result) : err::None;
}

bool entryEquals(const Db3Key& key, const xb::NdxEntry& entry, const xb::KeyValue& value) {
    if (value.type != 'C') {
        double number = 0;
        // A key too short to hold a double cannot match, and the test keeps the copy within the
        // key's bytes.
        if (entry.key.size() < sizeof number) return false;
        std::memcpy(&number, entry.key.data(), sizeof number);
        return number == value.number;
    }
    return entry.key == padded(key, value).text;
}

} // namespace

int nameIndex(const Db3File& file, Db3Key& key) {
    std::string name;
    if (key.name.empty()) {
        const size_t colon = key.label.find(':');
        // Without a declared name the label serves, less any prefix up to its first colon:
        // "CUS:BYNAME" gives "BYNAME". In this case no type or expression is read.
        name = colon == std::string::npos ? key.label : key.label.substr(colon + 1);
        key.indexName.clear();
    } else {
        if (const int e = readNameText(key)) return e;
        name = key.indexName;
    }
    if (name.empty()) return err::BadName;
    // A name without a directory is placed beside the table, not in the current directory.
    if (directoryOf(name).empty()) name = directoryOf(file.path) + name;
    return completeName(name, kIndexExtension, key.indexName);
}

// The generated expression names the component fields in order and nothing more: an index
// orders its keys ascending, byte by byte, other programs read the index files of declared
// keys through their expressions, and a lookup by a single text field compares the record
// buffer's own bytes, so a descending component of a declared key and a case-insensitive key
// are kept in the key's record but have no form in its index. A dynamic index is a temporary
// file no other program reads: with a descending component it holds the driver's own keys
// and its expression only names their fields.
int shapeKey(const Db3File& file, Db3Key& key) {
    const std::vector<xb::ExprField> components = componentFields(file, key);
    const std::string declared = key.expression;
    const xb::KeyDeclaration declaration{components, key.type, declared};
    xb::GeneratedKey generated;
    if (const int e = xb::KeyExpressionFor(declaration, generated)) return e;
    key.expression = generated.expression;
    // Two or more components count as composed even when the generator does not say so. The bit is
    // only set here; forgetIndex clears it.
    if (generated.composed || key.components.size() >= 2) key.state |= keystate::Composed;
    if (key.ownKeys()) return shapeOwnKey(file, key);
    const std::vector<xb::ExprField> fields = tableFields(file);
    xb::ExprShape shape;
    if (const int e = xb::KeyShape(fields, key.expression, shape)) return e;
    // A type given in the key's name is kept. Without one, a result that is neither text nor a
    // date is treated as a number.
    if (key.type == 0) key.type = shape.type == 'C' ? 'C' : (shape.type == 'D' ? 'D' : 'N');
    // Dates and numbers are both stored as 8-byte reals, so only a text key takes its length from
    // the expression.
    key.length = static_cast<uint16_t>(key.type == 'C' ? shape.length : 8);
    return err::None;
}

// Clears what nameIndex and shapeKey worked out, so that the key can be named and shaped anew. The
// handle and the Open bit stay, so this does not close an index; closeIndex does that.
void forgetIndex(Db3Key& key) {
    key.indexName.clear();
    key.expression.clear();
    key.type = 0;
    key.length = 0;
    key.state &= static_cast<uint8_t>(~(keystate::Composed | keystate::Locked));
}

int createIndex(const Db3Key& key) {
    if (key.type != 'C' && key.type != 'D' && key.type != 'N') return err::DeclarationMismatch;
    uint8_t letter = static_cast<uint8_t>(key.type);
    // The type letter and the unique flag share one byte, so a key without duplicates passes its
    // letter with the flag added.
    if (!key.allowsDuplicates()) letter |= xb::UniqueKeyFlag;
    return xb::ndxCreate(key.indexName, letter, key.length, key.expression);
}

int openIndex(const Db3File& file, Db3Key& key) {
    int handle = -1;
    const xb::Result r = xb::ndxOpen(key.indexName, file.openFlags, handle);
    // A missing index file is reported as keys that need a rebuild, because rebuildIndex can make
    // it from the table.
    if (r == xb::code::FileNotFound) return err::KeysNeedRebuild;
    if (stops(r)) return r;
    // The handle is recorded before the checks below. When one of them fails the index is still
    // open, and the caller has to call closeIndex, as rebuildIndex does.
    key.handle = handle;
    key.state |= keystate::Open;
    // The buffer count is a wish: an index that cannot take it (a one-record index, too few
    // pages) keeps its own cache and opens all the same.
    if (file.buffers != 0) static_cast<void>(xb::ndxSetBuffers(handle, file.buffers));
    xb::NdxInfo info;
    if (const xb::Result e = xb::ndxInfo(handle, info); stops(e)) return e;
    std::string stored;
    if (!key.expression.empty()) {
        // The declared text is normalised before it is compared with the stored expression, so
        // that a mere difference in writing is not taken for a mismatch.
        if (const int e = xb::normalizeKeyExpression(key.expression, stored)) return e;
        if (stored != info.expression) return err::DeclarationMismatch;
    }
    // A key with neither expression nor components has nothing of its own to go by and takes the
    // expression stored in the index.
    if (key.expression.empty() && key.components.empty()) key.expression = info.expression;
    if (key.expression.empty() || key.type == 0 || key.length == 0) {
        const char declaredType = key.type;
        if (const int e = shapeKey(file, key)) return e;
        if (declaredType != 0) key.type = declaredType;
    }
    if (info.keyLength != key.length) return err::DeclarationMismatch;
    if (key.type != 'C' && key.type != 'D' && key.type != 'N') return err::DeclarationMismatch;
    return err::None;
}

int closeIndex(Db3Key& key) {
    if (key.handle < 0) return err::None;
    const xb::Result r = xb::ndxClose(key.handle);
    // The key forgets its handle and its lock even if closing failed, so a second call does
    // nothing and returns None.
    key.handle = -1;
    key.state &= static_cast<uint8_t>(~(keystate::Open | keystate::Locked));
    return r;
}

int rebuildIndex(const Db3File& file, Db3Key& key) {
    if (key.indexName.empty())
        if (const int e = nameIndex(file, key)) return e;
    closeIndex(key);
    // This trial open lets the existing index supply an expression, type or length the key lacks.
    // If it fails, the shape comes from the declaration, and closeIndex is still needed because
    // openIndex may have failed after storing a handle.
    if (openIndex(file, key) == err::None) {
        closeIndex(key);
    } else {
        closeIndex(key);
        if (const int e = shapeKey(file, key)) return e;
    }
    // A lasting index "cust.ndx" is built as "cust.$$$" and takes its place only after success, so
    // a failed build leaves the old file there. A dynamic index is built under its own name at
    // once.
    const std::string target =
        key.dynamic() ? key.indexName : withExtension(key.indexName, kBuildExtension);
    const std::string finalName = key.indexName;
    // createIndex takes the file name from the key, so the build name is put there for that one
    // call and the final name is restored before its result is looked at.
    key.indexName = target;
    int result = createIndex(key);
    key.indexName = finalName;
    int handle = -1;
    if (!stops(result)) result = xb::ndxOpen(target, 0, handle);
    if (!stops(result))
        result =
            key.ownKeys() ? addOwnKeys(file, key, handle) : int(xb::ndxBuild(file.table, handle));
    // The new file is closed after a failed build too. A closing error counts only when nothing
    // failed earlier, so the first error is the one returned.
    if (handle >= 0)
        if (const xb::Result closed = xb::ndxClose(handle); !stops(result)) result = closed;
    if (stops(result)) return result;
    if (!key.dynamic()) {
        // The old file makes room for the rename. Its result is not looked at, as there may be no
        // old file on a first build.
        fileIo().remove(key.indexName);
        if (const int e = fileIo().rename(target, key.indexName)) return e;
    }
    return openIndex(file, key);
}

int bufferKeyValue(Db3File& file, const Db3Key& key, xb::KeyValue& value) {
    std::vector<uint8_t>& image = xb::dbfTable(file.table)->record;
    // writeFields works on the table's own record image, from which keyOf then takes the value.
    // The saved image goes back on success and failure alike, so the table's record is as it was
    // before the call.
    const std::vector<uint8_t> saved = image;
    int result = writeFields(file);
    if (!stops(result)) result = keyOf(file, key, value);
    image = saved;
    return stops(result) ? int(result) : err::None;
}

int recordKeyValue(const Db3File& file, const Db3Key& key, xb::KeyValue& value) {
    return keyOf(file, key, value);
}

// Compares the components in the table's record with those in the program's record buffer, byte by
// byte in their run-time form. A field that cannot be read counts as changed, and one without a
// DBF column is passed over.
bool sameComponents(const Db3File& file, const Db3Key& key) {
    std::vector<uint8_t> stored;
    for (const frame::KeyComponent& c : key.components) {
        const frame::FieldInfo& entry = file.entries[c.field];
        if (file.fields[c.field].dbfField < 0) continue;
        stored.assign(entry.totalSize(), 0);
        if (readField(file, c.field, stored.data()) != err::None) return false;
        if (std::memcmp(stored.data(), file.record + entry.offset, stored.size()) != 0)
            return false;
    }
    return true;
}

int addEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t record) {
    return xb::ndxAddKey(key.handle, value, record);
}

int removeEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t record) {
    const xb::Result r = xb::ndxRemoveKey(key.handle, value, record);
    // Results that are not failures are turned into None here, whereas addEntry hands back the
    // index's result unchanged.
    return xb::failed(r) ? int(r) : err::None;
}

int seekEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t& record) {
    const xb::Result r = xb::ndxSeek(key.handle, xb::SeekMode::Key, padded(key, value), record);
    if (r != 0) return r;
    xb::NdxEntry entry;
    if (const xb::Result e = xb::ndxCurrent(key.handle, entry); xb::failed(e)) return e;
    // A seek that reports success is checked against the entry it stopped on, and 0 is returned
    // only when the whole padded key is equal. Otherwise the caller gets GreaterKey, with the
    // index still on that entry.
    return entryEquals(key, entry, value) ? 0 : int(xb::code::GreaterKey);
}

// The record number goes in as part of the position sought and comes out as the record of the
// entry found. Both an exact hit and a greater entry return 0: if a seek for record 5 stops with
// GreaterKey on the entry of record 7, record becomes 7. If there is no entry to read, the result
// is PastEnd.
int seekAfter(const Db3Key& key, const xb::KeyValue& value, uint32_t& record) {
    const uint32_t wanted = record;
    record = wanted;
    xb::NdxEntry entry;
    const xb::Result r =
        xb::ndxSeek(key.handle, xb::SeekMode::KeyAndRecord, padded(key, value), record);
    if (r == 0 || r == xb::code::GreaterKey) {
        if (stops(xb::ndxCurrent(key.handle, entry))) return xb::code::PastEnd;
        record = entry.record;
        return 0;
    }
    return r;
}

// A direction above 0 starts at the first entry, and anything else, 0 included, starts at the
// last. stepEntry reads the direction in the same way.
int firstEntry(const Db3Key& key, int direction, uint32_t& record) {
    return direction > 0 ? xb::ndxFirst(key.handle, record) : xb::ndxLast(key.handle, record);
}

// Moves from the index's current entry, so an earlier seek or firstEntry must have set the
// position.
int stepEntry(const Db3Key& key, int direction, uint32_t& record) {
    return direction > 0 ? xb::ndxNext(key.handle, record) : xb::ndxPrevious(key.handle, record);
}

bool atEntry(const Db3Key& key, const xb::KeyValue& value, uint32_t record) {
    xb::NdxEntry entry;
    if (stops(xb::ndxCurrent(key.handle, entry))) return false;
    // Both parts must agree: with duplicates allowed, the same key can stand for several records,
    // so the key alone would not identify the entry.
    return entry.record == record && entryEquals(key, entry, value);
}

bool sameValue(const Db3Key& key, const xb::KeyValue& a, const xb::KeyValue& b) {
    if (a.type != b.type) return false;
    // Texts are compared as the index holds them, so trailing spaces make no difference, nor do
    // characters beyond the key's length.
    return a.type == 'C' ? padded(key, a).text == padded(key, b).text : a.number == b.number;
}

int lockIndex(Db3Key& key) {
    // Locks are not counted: a second call does nothing, and one unlockIndex ends the lock however
    // often lockIndex was called.
    if (key.handle < 0 || (key.state & keystate::Locked)) return err::None;
    if (const xb::Result r = xb::indexLock(key.handle); stops(r)) return r;
    key.state |= keystate::Locked;
    return err::None;
}

int unlockIndex(Db3Key& key) {
    if (key.handle < 0 || !(key.state & keystate::Locked)) return err::None;
    // The bit is cleared before the call, so the key counts as unlocked even when indexUnlock
    // reports an error.
    key.state &= static_cast<uint8_t>(~keystate::Locked);
    return xb::indexUnlock(key.handle);
}

int flushIndex(const Db3Key& key) {
    // A closed index has nothing to write and counts as success, so callers need not check for
    // one.
    return key.handle < 0 ? err::None : int(xb::ndxFlush(key.handle));
}

} // namespace qz::db3
