#pragma once

class QWidget;

// The help window the frame's Help items open: the help file (Markdown) rendered in a window of
// the program itself, so that help needs no viewer of the desktop. One at a time: asking for
// help again brings it to the front. Escape closes it.
namespace qz::ui {

// Shows the help file (helpFile()); nothing when there is none or it cannot be read.
void showHelp(QWidget* owner);
// The help window while it is open, else nullptr.
QWidget* helpWindow();

} // namespace qz::ui
