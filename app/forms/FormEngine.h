#pragma once
#include "app/data/PackedValues.h"
#include "platform/core/Declarations.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Events.h"
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::ui {
class Window;
}

// The update form engine: one run of a form inserts, changes or deletes one record of its file
// on behalf of its caller. The request comes from CallRequest (1 insert, 2 change, 3 delete),
// the record from the file's record buffer; the outcome goes to CallResponse (1 completed,
// 2 cancelled). Each form is a definition: its window, its variables, its files, the checks
// of its fields and the hooks of its buttons.
namespace qz::app {

// A variable an entry, check box, option or text of the form shows.
struct FormVariable {
    enum class Kind : uint8_t { Field, Byte, Long, Real, Choice };
    int control;
    Kind kind;
    void* data;
    size_t width;                           // Field, Choice: bytes
    std::span<const char* const> choices{}; // Choice: the texts of the option's radios, in order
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
inline FormVariable formReal(int control, Real& value) {
    return {control, FormVariable::Kind::Real, &value, sizeof value};
}
// An option whose chosen radio's text is the field's value.
template <size_t N>
FormVariable formChoice(int control, uint8_t (&field)[N], std::span<const char* const> texts) {
    return {control, FormVariable::Kind::Choice, field, N, texts};
}

// What the hooks of a form see of it while it runs.
class FormHandle {
public:
    virtual ~FormHandle() = default;
    virtual ui::Window& window() = 0;
    virtual int request() const = 0;
    // The record buffers into the controls, and typed text back into the buffers.
    virtual void redisplay() = 0;
    virtual void acceptTyping() = 0;
};

// A hook runs with the record buffers up to date with the window; false stops what the
// event would have gone on to do (a field check shows its own message first).
using FormHook = ui::Task<bool> (*)(FormHandle& form);

struct FieldCheck {
    int control;
    FormHook check; // runs when the field is accepted and on OK; false refuses the value
};

struct ButtonHook {
    int control;
    FormHook press; // the window is redisplayed afterwards
};

struct FormDefinition {
    const ui::WindowResource* window;
    const char* placementSection;
    FileDeclaration* file;                             // the file the form updates
    std::span<FileDeclaration* const> otherFiles = {}; // opened for the form's life (look-ups)
    std::span<const FormVariable> variables = {};
    int firstEntry;
    int okButton;
    int cancelButton;
    int actionMessage; // the text control of the bottom line
    // The keys that message 24 names when an add duplicates them, in the order tested; any
    // other add error, a duplicate of another key included, shows message 14.
    std::span<KeyDescriptor* const> uniqueKeys = {};
    // Prepares the record buffer of an insert (nullptr: the buffer stays as the caller made it).
    void (*prime)() = nullptr;
    std::span<const FieldCheck> checks = {};
    std::span<const ButtonHook> buttons = {};
    FormHook onOk = nullptr;     // before the validation
    FormHook onCancel = nullptr; // before the close; false keeps the form open
    // An insert whose record must exist while the form is open (a numbered placeholder that
    // records of other files refer to): adds the primed record at once, false when it gives up
    // and the form closes cancelled. Completing then rewrites that record; a cancelled insert
    // deletes it again.
    ui::Task<bool> (*addAtOnce)() = nullptr;
};

// What a form adds beyond its definition, for a form that embeds a paged list: its own
// bindings in the window, a look at the window once it is built, and the events the engine
// does not handle itself (the list's), besides the window's opening and regaining the focus
// after the engine's own redisplay.
class FormExtension {
public:
    virtual ~FormExtension() = default;
    virtual std::vector<ui::Binding> bindings() = 0;
    virtual void attach(FormHandle& form) = 0;
    virtual ui::Task<void> onEvent(FormHandle& form, const ui::Event& ev) = 0;
};

ui::Task<void> runUpdateForm(const FormDefinition& form, FormExtension* extension = nullptr);

} // namespace qz::app
