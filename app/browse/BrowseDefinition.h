#pragma once
#include "platform/core/Declarations.h"
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What makes one browse window of the application: the file and key it pages through, the
// columns and fields of a row, its locator, its range, its update form and its extra button.
// The engine (BrowseEngine.h) does everything else the same way for every browse.
namespace qz::app {

// The controls every browse window has, by number.
namespace browse {
inline constexpr int List = 1;
inline constexpr int Insert = 2;
inline constexpr int Change = 3;
inline constexpr int Delete = 4;
inline constexpr int Select = 5;
inline constexpr int Close = 6;
inline constexpr int Extra = 7;
} // namespace browse

// ValidateRecord's verdict on the record just read.
enum class RecordStatus : uint8_t { InRange = 0, OutOfRange = 1, Filtered = 2 };

// A field of the record buffer that a row keeps and gives back (hidden fields, plain columns).
struct RowField {
    uint8_t* field;
    size_t width;
};

struct LocatorDef {
    enum class Kind : uint8_t { None, Incremental, SingleCharacter };
    Kind kind = Kind::None;
    uint8_t* field = nullptr; // the browse key's first field
    size_t width = 0;
    bool numeric = false; // a single character sets a long field to its character code
};

struct ExtraButtonDef {
    const char* procedure = nullptr; // started on a new thread; the button is off without it
    void (*handOver)() = nullptr;    // runs with the highlighted row in the record buffer
};

struct BrowseDefinition {
    const ui::WindowResource* window;
    const char* placementSection;
    FileDeclaration* file;
    KeyDescriptor* key;
    std::span<FileDeclaration* const> files; // opened for the window's life
    // The displayed columns of the record in the buffer, in the order of the list's columns.
    void (*buildColumns)(std::vector<std::string>& cells);
    std::span<const RowField> rowFields;
    LocatorDef locator;
    std::span<const int> alertKeys;
    RecordStatus (*validate)();            // nullptr: every record is in range
    void (*positionAtStart)(bool forward); // nullptr: the start of the key
    void (*primeInsert)();                 // nullptr: a new record starts cleared
    ui::Task<void> (*updateForm)();
    ExtraButtonDef extra;
};

} // namespace qz::app
