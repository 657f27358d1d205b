#pragma once
#include "drivers/stormbay/TableDef.h"
#include "platform/core/Result.h"

#include <string_view>
#include <vector>

// The component text of a dynamic index: field names separated by commas, each optionally
// preceded by blanks and a '+' (ascending, the default) or '-' (descending), for example
// "+CUS:LASTNAME, -CUS:CITY". Names compare without regard to case; the blanks that end a
// name before its comma do not count, as with every declared text.
namespace qz::sby {

// Fills parts with the text's components in order. Returns 0; 76 when a name matches no
// field of def (an empty name included); 75 when it names an array field or one that does not
// lie inside the record. parts is left unchanged on failure.
Result parseDynamicKeyText(const SbyTableDef& def, std::string_view text,
                           std::vector<SbyKeyPart>& parts);

} // namespace qz::sby
