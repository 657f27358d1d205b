#include "drivers/dbase3/Db3Import.h"

#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/Dbase3.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxIndex.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qz::db3 {
namespace {

constexpr size_t kNameSize = 145;
constexpr size_t kOptionsSize = 256;
constexpr size_t kIndexListSize = 4096;

// The declared name of a field imported from a DBF field, by its type.
std::string importedName(const xb::DbfField& field) {
    char text[32];
    switch (field.type) {
    case 'N':
    case 'F':
        std::snprintf(text, sizeof text, "%s=%c(%u.%u)", field.name, field.type,
                      unsigned{field.length}, unsigned{field.decimals});
        return text;
    case 'M':
        return std::string(field.name) + "_PTR";
    case 'L':
        return std::string(field.name) + "=L";
    default:
        return field.name;
    }
}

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

// The dialog's list of chosen indexes: the directory, then the names, separated by NULs (or
// one full path).
std::vector<std::string> chosenFiles(const char* list, size_t size) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < size && list[at];) {
        const std::string part(list + at);
        parts.push_back(part);
        at += part.size() + 1;
    }
    if (parts.size() <= 1) return parts;
    std::string dir = parts.front();
    if (dir.back() != '/') dir += '/';
    std::vector<std::string> files;
    for (size_t i = 1; i < parts.size(); ++i) files.push_back(dir + parts[i]);
    return files;
}

bool nameTaken(const Db3File& file, const std::string& name) {
    for (const frame::FieldInfo& f : file.entries)
        if (upper(f.name) == upper(name)) return true;
    return false;
}

int importIndexes(Db3File& file, std::vector<std::string>& keyNames) {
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
    if (rt::chooseFile(request) != err::None) return err::None;
    for (const std::string& name : chosenFiles(list, sizeof list)) {
        int handle = -1;
        if (const xb::Result r = xb::ndxOpen(name, xb::openflag::ReadOnly, handle); stops(r))
            return r;
        xb::NdxInfo info;
        const xb::Result r = xb::ndxInfo(handle, info);
        xb::ndxClose(handle);
        if (stops(r)) return r;
        std::string keyName = name + "=" + (info.numeric ? "N" : "C") + "[" + info.expression + "]";
        while (nameTaken(file, keyName)) keyName = "KEY_" + keyName;
        keyNames.push_back(keyName);
    }
    return err::None;
}

int importTable(Db3File& file) {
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
    file.fileName = name;
    file.options = options;
    int handle = -1;
    if (const xb::Result r = xb::dbfOpen(file.fileName, xb::openflag::ReadOnly, handle); stops(r))
        return r;
    std::vector<frame::FieldInfo> entries;
    uint32_t offset = 0;
    for (const xb::DbfField& field : xb::dbfTable(handle)->fields) {
        entries.push_back(importedField(field, offset));
        offset += entries.back().elementSize;
    }
    xb::dbfClose(handle);
    file.entries = std::move(entries);
    file.recordLength = static_cast<uint16_t>(std::min<uint32_t>(offset, 0xFFFF));
    std::vector<std::string> keyNames;
    return importIndexes(file, keyNames);
}

} // namespace

int importFile(frame::Call& call) {
    if (call.isOpen()) return err::NotOpen;
    Db3File& file = call.record<Db3File>();
    call.requestRelease();
    xb::acquireContext();
    const int result = importTable(file);
    xb::releaseContext();
    return report(call, file, result);
}

} // namespace qz::db3
