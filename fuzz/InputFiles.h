// Files the fuzz targets make of their inputs, in places of the running process's own, so two
// fuzzers side by side never share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::fuzz {

// "/tmp/qz-fuzz-NAME-PID", made as a folder when asked for one.
inline std::string scratchPath(const char* name, bool folder = false) {
    std::string path = std::string("/tmp/qz-fuzz-") + name + "-" + std::to_string(getpid());
    if (folder) mkdir(path.c_str(), 0700);
    return path;
}

// Writes the bytes to path, padded with zero bytes up to padTo; false when it cannot.
inline bool writeInputFile(const std::string& path, const uint8_t* data, size_t size,
                           size_t padTo = 0) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(data, 1, size, out);
    for (size_t n = size; n < padTo; ++n) std::fputc(0, out);
    std::fclose(out);
    return true;
}

} // namespace qz::fuzz
