#include "app/data/DataFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qz::app {

int enterDataFolder(const char* program, const char* dir) {
    // A missing folder is refused, not created: a mistyped name would otherwise look like a
    // data set whose files were all lost.
    if (::chdir(dir) == 0) return 0;
    std::fprintf(stderr, "%s: data folder %s: %s\n", program, dir, std::strerror(errno));
    return 2;
}

} // namespace qz::app
