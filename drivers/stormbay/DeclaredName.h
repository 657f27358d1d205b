#pragma once
#include "platform/core/Result.h"

#include <string>
#include <string_view>

// A declared name names a table inside a Stormbay DOS file: "WRKORDR\!WORKDTL" is the table
// WORKDTL of WRKORDR.SBY. The file part is completed to the full path that the open-file
// list shares physical files by.
namespace qz::sby {

// Separates the file part from the table part.
inline constexpr std::string_view TableSeparator = "\\!";
inline constexpr std::string_view DefaultTableName = "UNNAMED";
inline constexpr std::string_view DefaultExtension = ".SBY";
// A declared name of this many characters or more is refused.
inline constexpr size_t MaxDeclaredName = 144;

struct SbyDeclaredName {
    std::string file;  // as declared, without the table part
    std::string table; // upper case; DefaultTableName when none is declared
};

// Splits at the first separator.
SbyDeclaredName SplitDeclaredName(std::string_view declared);
bool HasTablePart(std::string_view declared);

// The full path of a DOS file name: a relative name lies under the current directory, the
// default extension is added in upper case when the last component has none; directories
// and the file name keep their case. 0, 45 (declared name too long or empty) or 3 (no
// current directory, no file name, or a completed path longer than PATH_MAX).
Result CompleteFileName(std::string_view name, std::string& fullPath);

// Split and completion together: the file part becomes the full path.
Result ResolveDeclaredName(std::string_view declared, SbyDeclaredName& out);

} // namespace qz::sby
