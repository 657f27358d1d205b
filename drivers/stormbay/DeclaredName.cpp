/*
 * Turns a declared name into a full file path and a table name. ResolveDeclaredName checks the
 * length of the whole text, splits it and completes the file part; its output is written only when
 * all of that succeeds. The one thing asked of the system is the current directory, and only for a
 * relative name.
 */
#include "drivers/stormbay/DeclaredName.h"

#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <climits>
#include <filesystem>
#include <system_error>

namespace qz::sby {

bool HasTablePart(std::string_view declared) {
    return declared.find(TableSeparator) != std::string_view::npos;
}

SbyDeclaredName SplitDeclaredName(std::string_view declared) {
    const size_t at = declared.find(TableSeparator);
    if (at == std::string_view::npos) return {std::string(declared), std::string(DefaultTableName)};
    return {std::string(declared.substr(0, at)),
            upper(declared.substr(at + TableSeparator.size()))};
}

Result CompleteFileName(std::string_view name, std::string& fullPath) {
    if (name.empty() || name.size() >= MaxDeclaredName) return err::BadName;
    std::filesystem::path path{std::string(name)};
    if (!path.has_filename()) return err::PathInvalid;
    if (path.is_relative()) {
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        if (ec) return err::PathInvalid;
        path = here / path;
    }
    // Works on the text alone, so two spellings such as /a/b/../C and /a/C give one path without a
    // look at the disk.
    path = path.lexically_normal();
    // Normalizing can take the file name away: /a/b/.. becomes /a/.
    if (!path.has_filename()) return err::PathInvalid;
    // "NAME." declares a name without extension (the file NAME); a leading dot starts none.
    std::string file = path.filename().string();
    if (file.size() > 1 && file.back() == '.') {
        file.pop_back();
        path.replace_filename(file);
    } else if (file.find('.', 1) == std::string::npos) {
        path += std::string(DefaultExtension);
    }
    fullPath = path.string();
    if (fullPath.size() >= PATH_MAX) return err::PathInvalid;
    return 0;
}

Result ResolveDeclaredName(std::string_view declared, SbyDeclaredName& out) {
    if (declared.size() >= MaxDeclaredName) return err::BadName;
    SbyDeclaredName split = SplitDeclaredName(declared);
    // split.file is both input and output; the name is copied into a path before the string is
    // assigned.
    if (const int rc = CompleteFileName(split.file, split.file)) return rc;
    out = std::move(split);
    return 0;
}

} // namespace qz::sby
