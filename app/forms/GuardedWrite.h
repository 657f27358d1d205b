#pragma once
#include "platform/core/Declarations.h"
#include "platform/ui/Task.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The guarded writes of the update forms. Each runs inside a transaction begun with a wait of
// at most 2 seconds and reports its failures with the numbered warnings itself.
namespace qz::app {

// Where the file's current record stands in the key the guarded writes find it by, blank when
// there is none. A form takes it while its record is current: while the form waits, other
// windows on the same file read other records.
std::string recordPosition(FileDeclaration& file);
// Reads the record at that position into the record buffer, making it the current one again.
void rereadRecord(FileDeclaration& file, std::string_view position);

// Rewrites the record at the position (the record buffer holds the edited record) only if the
// stored record still equals the reference copy: the record as first read, followed by the
// file's memos (RecordImage.h), `length` bytes in all. 0 saved, 1 not saved; after a record
// changed by another station the record buffer holds the stored version.
ui::Task<int> GuardedUpdate(FileDeclaration& file, std::string position, const uint8_t* reference,
                            size_t length);

// Deletes the record at the position, applying the file's referential rule inside the same
// transaction. 0 deleted, 1 not deleted.
ui::Task<int> GuardedDelete(FileDeclaration& file, std::string position);

} // namespace qz::app
