#pragma once
#include "platform/core/Declarations.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A driver built on the driver frame that keeps its tables in memory, shared by every
// declaration of the same name (so a second declaration is "another station"): keys in order
// with positions, sets at a key's start, at a value and at a position, reads both ways, adds,
// changes with the watch check, deletes, duplicate tests, record counts, locks, transactions
// with rollback, and a count of every operation it was called with.
namespace qz::test {

struct MemoryTable {
    uint16_t recordLength = 0;
    uint32_t nextId = 1;
    std::map<uint32_t, std::vector<uint8_t>> records;
    // Per key: (encoded value, record id), in order.
    std::vector<std::set<std::pair<std::string, uint32_t>>> keys;
    const FileDeclaration* lockedBy = nullptr;
};

struct MemoryWorld {
    std::map<std::string, MemoryTable> tables;
    std::map<uint16_t, long> calls; // by operation code
    long reads() const;             // next and previous
};
MemoryWorld& memoryWorld();
void resetMemoryWorld();

int32_t MEMORYDRIVER(uint16_t op, FileDeclaration* file, const uint8_t* args);

} // namespace qz::test
