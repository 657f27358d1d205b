/*
 * Builds a file's definition from a table on disk and the indexes the user picks for it.
 * importFile turns away a file that is already open, then importTable asks for the table and turns
 * its columns into fields, and importIndexes asks for the indexes and turns each into a key. All
 * of it is gathered in one Imported value, and takeOver moves that into the Db3File only when
 * every step succeeded, so a failed import leaves the old definition in place. The table and index
 * calls run between acquireContext and releaseContext.
 */
#include "drivers/dbase3/Db3Import.h"

#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/Dbase3.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxIndex.h"
#include "drivers/frame/DeclarationParts.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qz::db3 {
namespace {

constexpr size_t kNameSize = 145;
constexpr size_t kOptionsSize = 256;
constexpr size_t kIndexListSize = 4096;
// A memo of an imported table may hold the largest text a record's memo can carry.
constexpr uint16_t kImportedMemoSize = 64000;

// What the import builds before it replaces the declared records.
struct Imported {
    std::string name;
    std::string options;
    // entries, columns and exprFields run in parallel: addColumn appends one element to each for
    // every DBF field, so one position finds the same field in all three. importKey depends on
    // this when it uses a position in exprFields as a component's field number.
    std::vector<frame::FieldInfo> entries;
    std::vector<xb::DbfFieldDef> columns;
    std::vector<xb::ExprField> exprFields;
    std::vector<std::unique_ptr<Db3Key>> keys;
    std::vector<std::string> memoNames;
    // The sum of the fields' sizes in the program's record, not of their widths in the DBF. It has
    // 32 bits so that an oversized table is noticed before takeOver narrows the length to 16.
    uint32_t recordLength = 0;
};

// The declared name of a field imported from a DBF field, by its type.
std::string importedName(const xb::DbfField& field) {
    char text[32];
    switch (field.type) {
    case 'N':
    case 'F':
        // The width and decimals go into the name: a field AMOUNT of type N, 8 wide with 2
        // decimals, becomes "AMOUNT=N(8.2)".
        std::snprintf(text, sizeof text, "%s=%c(%u.%u)", field.name, field.type,
                      unsigned{field.length}, unsigned{field.decimals});
        return text;
    case 'M':
        // The suffix keeps this field, which holds the memo's number, apart from the memo itself,
        // which takes the plain field name in takeOver.
        return std::string(field.name) + "_PTR";
    case 'L':
        return std::string(field.name) + "=L";
    default:
        return field.name;
    }
}

// The element size is that of the run-time type, which can differ from the DBF width: a number
// takes 8 bytes as a real however many digits it has, and a date or a memo number takes 4. Only
// text keeps its DBF length.
frame::FieldInfo importedField(const xb::DbfField& field, uint32_t offset) {
    frame::FieldInfo info;
    info.name = importedName(field);
    info.offset = offset;
    switch (field.type) {
    case 'N':
    case 'F':
        info.type = ftype::Real;
        info.elementSize = 8;
        break;
    case 'M':
        info.type = ftype::Long;
        info.elementSize = 4;
        break;
    case 'D':
        info.type = ftype::Date;
        info.elementSize = 4;
        break;
    case 'L':
        info.type = ftype::String;
        info.elementSize = info.declaredLength = 1;
        break;
    default:
        info.type = ftype::String;
        info.elementSize = info.declaredLength = field.length;
        break;
    }
    return info;
}

void addColumn(Imported& imported, const xb::DbfField& field) {
    // The field starts where the record ends so far, so the length may grow only after the entry
    // is made. A C field of 10 followed by an N field of 8 gives offsets 0 and 10 and a record
    // length of 18.
    imported.entries.push_back(importedField(field, imported.recordLength));
    imported.recordLength += imported.entries.back().elementSize;
    imported.columns.push_back({field.name, field.type, field.length, field.decimals});
    xb::ExprField e;
    std::memcpy(e.name, field.name, sizeof e.name);
    e.type = field.type;
    e.length = field.length;
    e.decimals = field.decimals;
    imported.exprFields.push_back(e);
    if (field.type == 'M') imported.memoNames.emplace_back(field.name);
}

// The dialog's list of chosen indexes: the directory, then the names, separated by NULs (or
// one full path).
std::vector<std::string> chosenFiles(const char* list, size_t size) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < size && list[at];) {
        const std::string part(list + at, strnlen(list + at, size - at));
        parts.push_back(part);
        at += part.size() + 1;
    }
    // A single part is already a full path, and an empty list means nothing was chosen. Otherwise
    // "/data", "A.NDX", "B.NDX" becomes "/data/A.NDX" and "/data/B.NDX".
    if (parts.size() <= 1) return parts;
    std::string dir = parts.front();
    if (dir.back() != '/') dir += '/';
    std::vector<std::string> files;
    for (size_t i = 1; i < parts.size(); ++i) files.push_back(dir + parts[i]);
    return files;
}

bool nameTaken(const Imported& imported, const std::string& name) {
    for (const frame::FieldInfo& f : imported.entries)
        if (upper(f.name) == upper(name)) return true;
    return false;
}

// One key per chosen index: its name gives the index file, type and expression; its
// components are the fields the expression names, so that puts see when it changes.
int importKey(Imported& imported, const std::string& file) {
    int handle = -1;
    if (const xb::Result r = xb::ndxOpen(file, xb::openflag::ReadOnly, handle); stops(r)) return r;
    xb::NdxInfo info;
    const xb::Result r = xb::ndxInfo(handle, info);
    // The index is closed before either result is looked at, so a failed ndxInfo does not leave
    // the handle open.
    const xb::Result closed = xb::ndxClose(handle);
    if (stops(r)) return r;
    if (stops(closed)) return closed;
    auto key = std::make_unique<Db3Key>();
    // The text has the form readNameText takes apart when the index is named:
    // "/data/cust.ndx=C[NAME]" gives the file, the type C and the expression NAME.
    key->name = file + "=" + (info.numeric ? "N" : "C") + "[" + info.expression + "]";
    while (nameTaken(imported, key->name)) key->name = "KEY_" + key->name;
    key->attributes = info.unique ? 0 : keyattr::Duplicates;
    // Keys are numbered from 0 in the order chosen, which is also their place in the list.
    key->number = static_cast<uint8_t>(imported.keys.size());
    std::vector<size_t> named;
    if (const int e = xb::fieldsNamedBy(imported.exprFields, info.expression, named)) return e;
    for (const size_t column : named)
        key->components.push_back({static_cast<uint32_t>(column), false});
    imported.keys.push_back(std::move(key));
    return err::None;
}

int importIndexes(Imported& imported) {
    char list[kIndexListSize] = {};
    rt::FileRequest request{rt::filerequest::Several,
                            "Open dBase III Indexes",
                            list,
                            sizeof list,
                            "NDX",
                            "dBase III Indexes (*.ndx)|*.NDX|All Files (*.*)|*.*",
                            nullptr,
                            0,
                            nullptr,
                            0};
    // Leaving this dialog without a choice is no error: the table is then imported without keys.
    // In importTable the same result ends the import.
    if (rt::chooseFile(request) != err::None) return err::None;
    const std::vector<std::string> files = chosenFiles(list, sizeof list);
    if (files.size() > kMaxKeysOrMemos) return err::DeclarationMismatch;
    for (const std::string& name : files)
        if (const int e = importKey(imported, name)) return e;
    return err::None;
}

int importTable(Imported& imported) {
    char name[kNameSize] = {};
    char options[kOptionsSize] = {};
    rt::FileRequest request{rt::filerequest::AskOptions,
                            "Open dBase III File",
                            name,
                            sizeof name,
                            "DBF",
                            "dBase III Files (*.dbf)|*.DBF|All Files (*.*)|*.*",
                            nullptr,
                            0,
                            options,
                            sizeof options};
    if (const int e = rt::chooseFile(request)) return e;
    if (name[0] == 0) return err::NotOpen;
    imported.name = name;
    imported.options = options;
    int handle = -1;
    if (const xb::Result r = xb::dbfOpen(imported.name, xb::openflag::ReadOnly, handle); stops(r))
        return r;
    for (const xb::DbfField& field : xb::dbfTable(handle)->fields) addColumn(imported, field);
    // The columns have been copied by now, so nothing refers to the table once it is closed.
    if (const xb::Result r = xb::dbfClose(handle); stops(r)) return r;
    // The limits are checked before takeOver, which narrows the length to 16 bits and can no
    // longer refuse.
    if (imported.recordLength > kMaxRecordLength || imported.memoNames.size() > kMaxKeysOrMemos)
        return err::DeclarationMismatch;
    return importIndexes(imported);
}

// The imported definition takes the place of the declared fields, keys and memos; the
// declaration's own key and memo descriptors are let go.
void takeOver(Db3File& file, Imported& imported) {
    file.fileName = std::move(imported.name);
    file.options = std::move(imported.options);
    file.keys = std::move(imported.keys);
    file.memos.clear();
    file.importedMemos.clear();
    for (const std::string& name : imported.memoNames) {
        auto descriptor = std::make_unique<MemoDescriptor>();
        descriptor->size = kImportedMemoSize;
        auto memo = std::make_unique<Db3Memo>();
        // The descriptor and the memo are both held by unique_ptr, so their addresses stay the
        // same when they move into the file's lists and when those lists grow.
        frame::declareMemo(*descriptor, memo.get(), *memo);
        memo->name = memo->label = name;
        file.importedMemos.push_back(std::move(descriptor));
        file.memos.push_back(std::move(memo));
    }
    file.entries = std::move(imported.entries);
    file.importedFields = std::move(imported.columns);
    const FileDeclaration& declaration = *file.declaration;
    file.importedRecord.clear();
    // The declared record buffer is used when it exists and is long enough. Otherwise the file
    // gets its own buffer, filled with spaces, and file.record points into importedRecord, which
    // must not be resized while that pointer is in use.
    if (declaration.record && declaration.recordLength >= imported.recordLength) {
        file.record = declaration.record;
    } else {
        file.importedRecord.assign(imported.recordLength, ' ');
        file.record = file.importedRecord.data();
    }
    file.recordLength = static_cast<uint16_t>(imported.recordLength);
}

} // namespace

int importFile(frame::Call& call) {
    if (call.isOpen()) return err::NotOpen;
    Db3File& file = call.record<Db3File>();
    Imported imported;
    xb::acquireContext();
    const int result = importTable(imported);
    // The context is released on success and failure alike, since importTable returns here
    // whatever happened. takeOver works only on data already in memory and does not need it.
    xb::releaseContext();
    if (result == err::None)
        takeOver(file, imported);
    else
        call.requestRelease();
    return report(call, file, result);
}

} // namespace qz::db3
