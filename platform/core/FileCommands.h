#pragma once
#include "platform/core/Declarations.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The file commands the application calls. Each clears the error state, packs its argument
// list and calls the file's driver entry function; afterwards rt::errorCode() and
// rt::errorText() describe this call (0 when it succeeded).
namespace qz::files {

void open(FileDeclaration& file, uint16_t accessMode);
void create(FileDeclaration& file);
// Rebuilds all keys.
void build(FileDeclaration& file);
void close(FileDeclaration& file);
// Removes every record; the file must be open exclusively.
void empty(FileDeclaration& file);

// Sequence starts: at the start of a key, at the key value in the record buffer, or in
// record order from the first record.
void setKey(FileDeclaration& file, KeyDescriptor& key);
void setKeyValue(FileDeclaration& file, KeyDescriptor& key);
void setFile(FileDeclaration& file);
void next(FileDeclaration& file);
void previous(FileDeclaration& file);

// Reads the record whose key value the record buffer holds, or the record at a pointer.
void get(FileDeclaration& file, KeyDescriptor& key);
void getByPointer(FileDeclaration& file, int32_t pointer);
void add(FileDeclaration& file);
void put(FileDeclaration& file);
void erase(FileDeclaration& file); // deletes the current record
// True when the record buffer would duplicate the value of a key that allows no duplicates.
bool duplicate(FileDeclaration& file);

// The storage position of the current record (a driver-defined text), a sequence start at a
// position, and the record at a position.
std::string position(FileDeclaration& file);
void reset(FileDeclaration& file, std::string_view position);
void getByPosition(FileDeclaration& file, std::string_view position);
// The same in the order of a key: the position of the current record in the key, a sequence
// start at such a position, and the record at such a position.
std::string keyPosition(FileDeclaration& file, KeyDescriptor& key);
void resetKey(FileDeclaration& file, KeyDescriptor& key, std::string_view position);
void getByKeyPosition(FileDeclaration& file, KeyDescriptor& key, std::string_view position);

int32_t records(FileDeclaration& file);
std::string name(FileDeclaration& file);
// The record length, or records x record length when no record is current.
int32_t bytes(FileDeclaration& file);
// Sends a command text to the file's driver; returns its text reply (value gets the number).
std::string send(FileDeclaration& file, std::string_view command, int32_t* value = nullptr);

// A transaction over several files: takes each file's lock, waiting at most timeoutSeconds,
// then begins the transaction on each. On a failure part-way whatever was taken is given
// back and the first error stays posted. Each returns the error code (0 = success).
int beginTransaction(std::span<FileDeclaration* const> files, uint16_t timeoutSeconds);
// Ends the transaction on every file and releases the locks; the first error stays posted.
int commit(std::span<FileDeclaration* const> files);
int rollback(std::span<FileDeclaration* const> files);

} // namespace qz::files
