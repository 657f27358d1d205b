#pragma once
#include "app/data/PackedValues.h"
#include "platform/core/Declarations.h"
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The update form engine: one run of a form inserts, changes or deletes one record of its file
// on behalf of its caller. The request comes from CallRequest (1 insert, 2 change, 3 delete),
// the record from the file's record buffer; the outcome goes to CallResponse (1 completed,
// 2 cancelled). Each form is a definition: its window, its variables and its file.
namespace qz::app {

// A variable an entry, check box or text of the form shows.
struct FormVariable {
    enum class Kind : uint8_t { Field, Byte, Long };
    int control;
    Kind kind;
    void* data;
    size_t width; // Field: bytes
};

inline FormVariable formField(int control, uint8_t* field, size_t width) {
    return {control, FormVariable::Kind::Field, field, width};
}
template <size_t N> FormVariable formField(int control, uint8_t (&field)[N]) {
    return formField(control, field, N);
}
inline FormVariable formByte(int control, uint8_t& value) {
    return {control, FormVariable::Kind::Byte, &value, 1};
}
inline FormVariable formLong(int control, Long& value) {
    return {control, FormVariable::Kind::Long, &value, sizeof value};
}

struct FormDefinition {
    const ui::WindowResource* window;
    const char* placementSection;
    FileDeclaration* file;
    std::span<const FormVariable> variables;
    int firstEntry;
    int okButton;
    int cancelButton;
    int actionMessage; // the text control of the bottom line
    // The key that message 24 names when an added record would duplicate a unique key.
    const KeyDescriptor* uniqueKey;
    // Prepares the record buffer of an insert (nullptr: the buffer stays as the caller made it).
    void (*prime)();
};

ui::Task<void> runUpdateForm(const FormDefinition& form);

} // namespace qz::app
