#pragma once
#include "drivers/stormbay/TableDef.h"

#include <span>
#include <string>
#include <vector>

// The values of a Stormbay record as text, field by field through the table's definition:
// numbers in decimal, strings without their padding, the elements of an array separated by
// ";", and each memo's text. Groups and fields lying over others are left out. Long fields
// holding dates or times show as ISO 8601 dates (YYYY-MM-DD) and times (hh:mm:ss[.cc]), blank
// for no date or time, unless raw asks for the stored serials.
namespace qz::qzdata {

std::vector<std::string> columnNames(const sby::SbyTableDef& def);
std::vector<std::string> recordCells(const sby::SbyTableDef& def, std::span<const uint8_t> record,
                                     bool raw);

} // namespace qz::qzdata
