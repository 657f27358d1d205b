#include "tools/qzdata/Commands.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace qz::qzdata {
namespace {

constexpr CommandRow kCommands[] = {
    {"dump", "dump NAME [--csv]", &dumpDbf},
    {"check", "check NAME", &checkDbf},
    {"rebuild", "rebuild NAME", &rebuildDbf},
};

int usage() {
    std::fprintf(stderr, "usage:\n");
    for (const CommandRow& row : kCommands)
        std::fprintf(stderr, "  qzdata %.*s\n", static_cast<int>(row.usage.size()),
                     row.usage.data());
    return 2;
}

} // namespace
} // namespace qz::qzdata

int main(int argc, char** argv) {
    using namespace qz::qzdata;
    if (argc < 2) return usage();
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    for (const CommandRow& row : kCommands)
        if (row.name == argv[1]) return row.run(args);
    return usage();
}
