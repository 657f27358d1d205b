#pragma once
#include "platform/ui/MessageBox.h"

#include <array>
#include <string>
#include <string_view>

// The application's numbered warning messages as data: caption, icon, buttons, default button,
// the text with its parts, and what happens after the box is closed.
namespace qz::app {

enum class AfterWarning : uint8_t {
    Return,
    EndApplication, // the application ends once the box is closed
    EndUnlessYes,   // No ends the application; otherwise the answer is Yes
};

struct WarningText {
    int number = 0; // 0 when the application has no such message
    std::string caption;
    std::string text;
    ui::Icon icon = ui::Icon::None;
    int buttons = ui::button::Ok;
    int defaultButton = 0;
    AfterWarning after = AfterWarning::Return;
};

// The current error as messages show it: the driver's own text and code for a file system
// error (90), else the run time's text and the code, each without trailing blanks.
std::string currentErrorText();

// The message with its texts filled in from the current error and the texts passed (trailing
// blanks removed).
WarningText warningText(int number, const std::array<std::string_view, 3>& texts);

} // namespace qz::app
