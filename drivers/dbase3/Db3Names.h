#pragma once
#include <string>
#include <string_view>

// File names of the driver: paths relative to the current directory, with a default
// extension added in upper case.
namespace qz::db3 {

inline constexpr std::string_view kTableExtension = ".DBF";
inline constexpr std::string_view kIndexExtension = ".NDX";
inline constexpr std::string_view kMemoExtension = ".DBT";
inline constexpr size_t kMaxDeclaredName = 143;

// The name with extension added when it has none: 0, 45 for an empty name or one of 144
// characters or more, 3 for a completed path the system cannot take.
int completeName(std::string_view name, std::string_view extension, std::string& out);

bool hasExtension(std::string_view name);
// The name with its extension replaced (or added).
std::string withExtension(std::string_view name, std::string_view extension);
// The directory part of a name, with its closing '/'; empty for none.
std::string directoryOf(std::string_view name);
std::string baseNameOf(std::string_view name);
// Whether a name is an existing directory.
bool isDirectory(const std::string& name);

} // namespace qz::db3
