#pragma once
#include <string>

namespace qz::xb {

// The names a pack works with: NAME<backup extension> beside the file, and the first free
// DIR/<n><temporary extension> to build the packed copy in.
struct PackNames {
    std::string backup;
    std::string temporary;
};

PackNames packNames(const std::string& file, const char* backupExtension,
                    const char* temporaryExtension);

} // namespace qz::xb
