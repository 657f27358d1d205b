#include "app/data/DataFolder.h"
#include "platform/core/Runtime.h"
#include "tools/qzdata/Commands.h"
#include "tools/qzdata/ExportCommand.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace qz::qzdata {
namespace {

constexpr CommandRow kCommands[] = {
    {"dump", "dump NAME [--csv]", FileKind::Dbf, &dumpDbf},
    {"check", "check NAME", FileKind::Dbf, &checkDbf},
    {"rebuild", "rebuild NAME", FileKind::Dbf, &rebuildDbf},
    {"tables", "tables FILE.SBY", FileKind::Stormbay, &tablesSby},
    {"dump", "dump FILE.SBY|FILE\\!TABLE [--csv] [--raw]", FileKind::Stormbay, &dumpSby},
    {"check", "check FILE.SBY|FILE\\!TABLE", FileKind::Stormbay, &checkSby},
    {"rebuild", "rebuild FILE.SBY|FILE\\!TABLE", FileKind::Stormbay, &rebuildSby},
    {"export", "export FILE.SBY|FILE\\!TABLE FILE.DBF [--force]", FileKind::Stormbay, &exportSby},
    {"seed", "seed DIR [--customers N] [--employees N] [--orders N] [--seed N]", FileKind::Any,
     &seedSby},
};

// The file the command names, for the report of damage the engine cannot go past.
std::string_view namedFile = "qzdata";

// A damaged page is a fatal error inside the engines; here it is damage of the named file,
// reported as such, and the command ends with 1 instead of an abort.
void reportDamage(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s: damaged: %s\n", static_cast<int>(namedFile.size()),
                 namedFile.data(), message);
    std::fflush(stderr);
    std::_Exit(1);
}

int usage() {
    std::fprintf(stderr, "usage: qzdata [--data DIR] COMMAND ...\n");
    for (const CommandRow& row : kCommands)
        std::fprintf(stderr, "  qzdata %.*s\n", static_cast<int>(row.usage.size()),
                     row.usage.data());
    return 2;
}

} // namespace
} // namespace qz::qzdata

int main(int argc, char** argv) {
    using namespace qz::qzdata;
    // "--data DIR" before the command: names are then relative to DIR, as the program's are.
    if (argc >= 3 && std::string_view(argv[1]) == "--data") {
        if (int status = qz::app::enterDataFolder("qzdata", argv[2])) return status;
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) return usage();
    const std::vector<std::string_view> given(argv + 2, argv + argc);
    // The commands on a named file see its name in the declaration form; seed sees its folder.
    const std::string named = given.empty() ? std::string() : declaredForm(given[0]);
    std::vector<std::string_view> args = given;
    if (!args.empty()) args[0] = named;
    const FileKind kind = args.empty() ? FileKind::Any : kindOf(args[0]);
    if (!given.empty()) namedFile = given[0];
    qz::rt::services().fatal = &reportDamage;
    for (const CommandRow& row : kCommands)
        if (row.name == argv[1] && (row.kind == FileKind::Any || row.kind == kind))
            return row.run(row.kind == FileKind::Any ? given : args);
    return usage();
}
