/*
 * Completes a file and table name, reads the definition stored for that table and exchanges it for
 * the one in the record buffer. importFile leads the way: it asks for a file only when the name is
 * empty and for a table only when the name has no table part, then readStoredDefinition opens the
 * file by the finished name. Both openings go through ImportFile, which ties access to the file to
 * its own lifetime.
 */
#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/DeclaredName.h"
#include "drivers/stormbay/OpenFileList.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <cstring>
#include <vector>

// IMPORTFILE: the user picks a Stormbay file and one of its tables, and the table's stored
// definition takes the place of the declared fields, memos and keys, so that a declaration
// without a layout works with any table.
namespace qz::sby {
namespace {

constexpr size_t ChosenNameBytes = 144;
constexpr const char* ChooserTitle = "Open Stormbay File";
constexpr const char* ChooserExtension = "SBY";
constexpr const char* ChooserFilter = "Stormbay Files (*.sby)|*.SBY|All Files (*.*)|*.*";
constexpr const char* PickTitle = "Select Stormbay Table";
constexpr const char* PickPrompt = "Table &Name";
constexpr uint16_t ListAccess = access::Read | access::DenyNone;
constexpr uint16_t DefinitionAccess = access::ReadWrite | access::DenyNone;

// A DOS file opened for the import, given back when this goes.
class ImportFile {
public:
    // A nonzero result means that the opening or the start of access failed, and file_ may then be
    // null, so callers test result() before they use file().
    ImportFile(const std::string& path, std::string_view owner, uint16_t mode) {
        result_ = openFiles().Open(path, owner, mode, file_);
        if (result_ == 0) result_ = BeginAccess(*file_);
    }
    ~ImportFile() {
        if (!file_) return;
        // Access ends while the file is still ours, before the release gives it up.
        EndUnchanged(*file_);
        openFiles().Release(*file_);
    }
    ImportFile(const ImportFile&) = delete;
    ImportFile& operator=(const ImportFile&) = delete;
    int result() const { return result_; }
    SbyOpenFile& file() { return *file_; }

private:
    SbyOpenFile* file_ = nullptr;
    int result_ = 0;
};

int chooseFileName(std::string& chosen) {
    char name[ChosenNameBytes + 1] = {};
    rt::FileRequest request{
        0, ChooserTitle, name, sizeof name, ChooserExtension, ChooserFilter, nullptr,
        0, nullptr,      0};
    const int rc = rt::chooseFile(request);
    // strnlen stops at the end of the buffer even if no terminator was written there.
    chosen = std::string(clip(std::string_view(name, strnlen(name, sizeof name))));
    return rc;
}

int tableNames(const std::string& path, std::string_view owner, std::vector<std::string>& out) {
    ImportFile file(path, owner, ListAccess);
    if (file.result()) return file.result();
    // Starts from the empty name and asks for the name after the last one found, so the names come
    // in key order until an empty answer ends the list.
    for (std::string name = nextTableName(file.file(), ""); !name.empty();
         name = nextTableName(file.file(), name))
        out.push_back(name);
    return 0;
}

std::string pickTable(const std::vector<std::string>& names) {
    std::string items;
    // Names A, B and C become "A|B|C".
    for (const std::string& name : names) items += (items.empty() ? "" : "|") + name;
    char picked[ChosenNameBytes + 1] = {};
    rt::PickRequest request{PickTitle, PickPrompt, picked, sizeof picked, items.c_str()};
    rt::pickItem(request);
    return std::string(clip(std::string_view(picked, strnlen(picked, sizeof picked))));
}

// Chooses the table of a name without a table part: the only one, or the one the user picks
// among several. False when the user cancelled.
bool chooseTable(std::string& name, std::string_view owner, int& error) {
    SbyDeclaredName split;
    // False is kept for a cancelled choice, so a failure returns true with error set.
    if ((error = ResolveDeclaredName(name, split)) != 0) return true;
    std::vector<std::string> names;
    if ((error = tableNames(split.file, owner, names)) != 0) return true;
    // A single table is taken without asking. With no tables the name stays as it is, and the
    // lookup in readStoredDefinition decides.
    std::string table = names.size() == 1 ? names.front() : std::string();
    if (names.size() > 1 && (table = pickTable(names)).empty()) return false;
    if (!table.empty() && table != DefaultTableName) name += std::string(TableSeparator) + table;
    return true;
}

int readStoredDefinition(SbyFileRecord& rec, SbyTableDef& def) {
    SbyDeclaredName split;
    if (const int rc = ResolveDeclaredName(rec.name, split)) return rc;
    ImportFile file(split.file, rec.owner, DefinitionAccess);
    if (file.result()) return file.result();
    const auto named = file.file().tree->Find(asKey(tableNameKey(split.table)));
    // The size must match exactly, since the copy below reads a whole SbyId.
    if (!named || named->data().size() != sizeof(SbyId)) return err::NotFound;
    SbyId number;
    std::memcpy(number.data(), named->data().data(), number.size());
    // An empty definition is enough here, as the table only serves to read the stored one.
    SbyTable table(*file.file().tree, *file.file().control, SbyTableDef{}, number,
                   charsetOf(rec.declaration->attributes));
    return ReadDefinition(table, def);
}

} // namespace

int importFile(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    std::string chosen = rec.name;
    if (chosen.empty()) {
        const int rc = chooseFileName(chosen);
        if (chosen.empty()) return rc;
    }
    rec.name = chosen;
    if (!HasTablePart(chosen)) {
        int error = 0;
        // A cancelled table choice answers 0 and leaves the definition alone.
        if (!chooseTable(rec.name, rec.owner, error)) return 0;
        if (error) return error;
    }
    SbyTableDef def;
    if (const int rc = readStoredDefinition(rec, def)) return rc;
    // Each memo buffer gets its full size in blanks; a size of 10 gives ten spaces.
    for (SbyMemo& memo : def.memos) memo.buffer.assign(memo.size, ' ');
    // The descriptors are unbound before the definition they belong to is replaced, and bound
    // again to the new one. The failures above return before this point, so they leave the old
    // definition in place.
    unbindDescriptors(rec);
    rec.def = std::move(def);
    bindDescriptors(rec);
    return 0;
}

} // namespace qz::sby
