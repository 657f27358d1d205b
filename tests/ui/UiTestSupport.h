#pragma once
#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// Window tests run on Qt's offscreen platform; one QApplication per test program, created by a
// global test environment. The helpers turn the event loop until the program under test
// reaches the state a test waits for.
namespace qz::uitest {

// Turns the event loop until done() holds; false when it never does (a stuck program).
bool pumpUntil(const std::function<bool()>& done);
// Lets every queued event and resumption run.
void settle();
// The message box on the screen, or nullptr.
QMessageBox* shownMessageBox();
// Clicks the message box's standard button once it is shown.
bool answerMessageBox(QMessageBox::StandardButton button);
// Sends a key press and release to the widget.
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = {});
// Replaces an entry's text as typing would and leaves the field (editingFinished).
void typeInto(QWidget* lineEdit, const QString& text);

} // namespace qz::uitest
