#pragma once
#include <span>
#include <string>
#include <string_view>

// The commands of the data tool. Each family of commands (DBF tables, Stormbay files) lives in
// a file of its own and adds its rows to the command table in QzdataMain.cpp.
namespace qz::qzdata {

// A command's arguments after its name; it returns the exit status.
using Command = int (*)(std::span<const std::string_view> args);

// The kind of file a command works on, told by the name it is given (FileKinds.cpp).
enum class FileKind { Any, Dbf, Stormbay };
FileKind kindOf(std::string_view name);
// The name in the declaration form "FILE\!TABLE" when it plainly names a Stormbay table as
// "FILE!TABLE" or "FILE.SBY!TABLE"; otherwise the name as given.
std::string declaredForm(std::string_view name);

struct CommandRow {
    std::string_view name;
    std::string_view usage;
    FileKind kind;
    Command run;
};

// DbfCommands.cpp
int dumpDbf(std::span<const std::string_view> args);
int checkDbf(std::span<const std::string_view> args);
int rebuildDbf(std::span<const std::string_view> args);

// SbyCommands.cpp
int tablesSby(std::span<const std::string_view> args);
int dumpSby(std::span<const std::string_view> args);
int checkSby(std::span<const std::string_view> args);
int rebuildSby(std::span<const std::string_view> args);
// SeedCommand.cpp
int seedSby(std::span<const std::string_view> args);

} // namespace qz::qzdata
