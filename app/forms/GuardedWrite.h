#pragma once
#include "platform/core/Declarations.h"
#include "platform/ui/Task.h"

#include <cstddef>
#include <cstdint>

// The guarded writes of the update forms. Each runs inside a transaction begun with a wait of
// at most 2 seconds and reports its failures with the numbered warnings itself.
namespace qz::app {

// Rewrites the file's record (its record buffer holds the edited record) only if the stored
// record still equals the reference copy: the record as first read, followed by the file's
// memos (RecordImage.h), `length` bytes in all. 0 saved, 1 not saved; after a record changed
// by another station the record buffer holds the stored version.
ui::Task<int> GuardedUpdate(FileDeclaration& file, const uint8_t* reference, size_t length);

// Deletes the record the file's record buffer holds, applying the file's referential rule
// inside the same transaction. 0 deleted, 1 not deleted.
ui::Task<int> GuardedDelete(FileDeclaration& file);

} // namespace qz::app
