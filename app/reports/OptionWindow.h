#pragma once
#include "platform/core/Declarations.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <cstdint>
#include <span>

// The option window of a report: its controls edit the shared criteria directly; OK runs the
// report and shows the window again for another run; Cancel ends it. A range with a check box
// shows its prompt and its two entries only while the box is on; switching it off puts the
// range back to the values that select everything.
namespace qz::app {

struct SwitchedRange {
    int check;              // the check box, bound to the range's flag
    int prompt, start, end; // shown while the box is on
    void (*switchOff)();    // the range's select-all values; nullptr leaves them
    const uint8_t* flag;
};

struct OptionWindowDefinition {
    const ui::WindowResource* window;
    const char* placementSection; // its section in JOBLYNX.INI
    std::span<const ui::Binding> bindings;
    std::span<const SwitchedRange> ranges;
    int okButton;
    int cancelButton;
    // Kept open (through its use count) while the window is open; nullptr for none.
    FileDeclaration* keptOpen;
    ui::Task<void> (*report)();
};

ui::Task<void> runOptionWindow(const OptionWindowDefinition& definition);

} // namespace qz::app
