#pragma once
#include "tools/qzdata/SbyFileAccess.h"

#include <string>
#include <vector>

// The consistency check of a Stormbay file: every page of the tree decodes, the tree is in
// order, and each table's key entries, records, counts and marks agree. Findings are texts
// naming what is wrong; none means the file is sound.
namespace qz::qzdata {

std::vector<std::string> checkStormbay(sby::SbyOpenFile& file, const SbyFileTarget& target,
                                       size_t& tablesChecked);

} // namespace qz::qzdata
