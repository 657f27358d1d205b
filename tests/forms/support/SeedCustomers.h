#pragma once
#include "platform/core/Declarations.h"

#include <cstdint>

// Fills a customer file with count customers K000000.. whose last names N000000.. come in a
// scattered order, added in one batch. The file is open; 0, or the first error.
namespace qz::test {

int seedCustomers(FileDeclaration& customers, int32_t count);

} // namespace qz::test
