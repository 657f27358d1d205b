/*
 * Sets up the one QApplication that the window tests share and gives them helpers to wait, type,
 * press keys and answer message boxes. A global test environment redirects folders and display
 * before the application is created, and destroys it after the last test. The helpers run on the
 * test's own thread: the program under test advances while they process events, so a test has to
 * pump before it looks for a result.
 */
#include "tests/ui/UiTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace qz::uitest {

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Offscreen unless a test is run on a real display server on purpose.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Placements and sockets of the program under test stay inside the test's own folder.
        config_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", config_->filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", config_->path().toLocal8Bit());
        // The single-instance socket is named after the display; a real one stays as it is.
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
            qputenv("DISPLAY", QByteArray(":qz-test-") +
                                   QByteArray::number(QCoreApplication::applicationPid()));
        QDir().mkpath(config_->filePath(QStringLiteral("config")));
        // Comes after the variables above, because Qt picks its platform plugin while the
        // application is being constructed.
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setApplicationName(QStringLiteral("JOBLYNX"));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps referring to argc and argv for as long as it lives, so they are members
    // and not locals of SetUp.
    int argc_ = 1;
    char name_[16] = "ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        // Gives up after 20 seconds. The condition is tested first, so one that already holds
        // returns without processing any event.
        if (guard.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle() {
    // Handling one event can queue another, so a single pass might stop halfway through a chain.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

QMessageBox* shownMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

bool answerMessageBox(QMessageBox::StandardButton button) {
    if (!pumpUntil([] { return shownMessageBox() != nullptr; })) return false;
    QAbstractButton* b = shownMessageBox()->button(button);
    // The box may be shown without the requested button, which counts as a failure and leaves the
    // box open.
    if (!b) return false;
    b->click();
    return true;
}

void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

void typeInto(QWidget* widget, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(widget);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    edit->insert(text); // sets the modified flag as typing does
    emit edit->editingFinished();
}

} // namespace qz::uitest
