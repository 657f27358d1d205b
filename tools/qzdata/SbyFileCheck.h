#pragma once
#include "tools/qzdata/SbyFileAccess.h"

#include <string>
#include <vector>

// The consistency check of a Stormbay file: every page of the tree decodes, the tree is in
// order, and each table's key entries, records, counts and marks agree. Findings are texts
// naming what is wrong; none means the file is sound.
namespace qz::qzdata {

// Reports the error of opening the file at path: for 36, what makes its header invalid when
// it carries the signature ("FILE: damaged: header: ..."). Returns 1.
int reportOpenError(const std::string& path, int code);

// The part of the check the tables stand on: every page decodes and the tree's links and
// order hold. A file with findings here is not one the tables can be read or rebuilt from.
std::vector<std::string> checkStructure(sby::SbyOpenFile& file);

std::vector<std::string> checkStormbay(sby::SbyOpenFile& file, const SbyFileTarget& target,
                                       size_t& tablesChecked);

} // namespace qz::qzdata
