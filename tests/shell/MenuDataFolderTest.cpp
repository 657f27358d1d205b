/*
 * Checks how a start from a desktop menu settles on its data folder, answering the message boxes
 * and the folder dialog through the event loop. A test launches the coroutine with start, answers
 * what appears, waits in finished, and then looks at the result, the current directory and the
 * stored entry together. The last test runs the program itself as a child process.
 */
#include "app/shell/MenuDataFolder.h"
#include "app/procedures/Placement.h"

#include "platform/ui/Ini.h"
#include "platform/ui/Scheduler.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <optional>

using namespace qz;
using qz::uitest::answerMessageBox;
using qz::uitest::pumpUntil;
using qz::uitest::shownMessageBox;

namespace {

const QString kIni = QString::fromLatin1(app::kIniFile);
const QString kSection = QString::fromLatin1(app::kDataSection);
const QString kEntry = QString::fromLatin1(app::kDataFolderEntry);

// A desktop start: the home folder and the configuration are the test's own, and the
// program's directory is "/" as a menu leaves it.
class MenuStart : public testing::Test {
protected:
    void SetUp() override {
        // Home and current directory belong to the whole process, so the old values are saved
        // before they are replaced and put back in TearDown.
        savedHome_ = qgetenv("HOME");
        savedDir_ = QDir::currentPath();
        qputenv("HOME", QByteArray::fromStdString(home_.path()));
        ui::writeIniEntry(kSection, kEntry, QString(), kIni);
        QDir::setCurrent(QStringLiteral("/"));
    }
    void TearDown() override {
        // Runs before home_ and shared_ are destroyed, so the process has left those folders by
        // then.
        QDir::setCurrent(savedDir_);
        qputenv("HOME", savedHome_);
    }

    // Empty while the start is still waiting on the user, then true for a folder entered or false
    // for a cancel.
    std::optional<bool> entered;
    void start() {
        // The lambda is gone when this statement ends, while the coroutine may still be suspended,
        // so the result is reached through a parameter instead of a capture.
        ui::start([](std::optional<bool>& out) -> ui::Task<void> {
            out = co_await app::enterMenuDataFolder();
        }(entered));
    }
    bool finished() {
        return pumpUntil([&] { return entered.has_value(); });
    }
    QString remembered() const { return ui::readIniEntry(kSection, kEntry, QString(), kIni); }

    test::TempDir home_{false};
    test::TempDir shared_{false};

private:
    QByteArray savedHome_;
    QString savedDir_;
};

TEST_F(MenuStart, FirstStartCreatesTheOfferedFolderAndTheNextStartAsksNothing) {
    start();
    ASSERT_TRUE(pumpUntil([] { return shownMessageBox() != nullptr; }));
    EXPECT_TRUE(shownMessageBox()->text().contains(app::offeredDataFolder()));
    ASSERT_TRUE(answerMessageBox(QMessageBox::Yes));
    ASSERT_TRUE(finished());
    EXPECT_TRUE(*entered);
    const QString folder = QString::fromStdString(home_.file("JOBLYNX"));
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_EQ(remembered(), folder);

    QDir::setCurrent(QStringLiteral("/"));
    // Without the reset, finished would return at once on the first start's result.
    entered.reset();
    start();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(*entered);
    EXPECT_EQ(shownMessageBox(), nullptr);
    EXPECT_EQ(QDir::currentPath(), folder);
}

TEST_F(MenuStart, ChosenFolderIsRememberedAndACancelledDialogAsksAgain) {
    start();
    ASSERT_TRUE(answerMessageBox(QMessageBox::No));
    auto dialog = []() -> QFileDialog* {
        // Hidden dialogs are skipped so that the rejected one is not taken for the one that
        // follows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    };
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->fileMode(), QFileDialog::Directory);
    dialog()->reject();
    ASSERT_TRUE(answerMessageBox(QMessageBox::No));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    const QString shared = QString::fromStdString(shared_.path());
    dialog()->setDirectory(shared);
    // accept is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's own version.
    static_cast<QDialog*>(dialog())->accept();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(*entered);
    EXPECT_EQ(QDir::currentPath(), shared);
    EXPECT_EQ(remembered(), shared);
    EXPECT_FALSE(QDir(app::offeredDataFolder()).exists());
}

TEST_F(MenuStart, VanishedFolderIsNamedAndCancelEndsWithoutTouchingTheSetting) {
    // Nothing creates this path, so the remembered folder is missing as it would be with its disk
    // unmounted.
    const QString gone = QString::fromStdString(shared_.file("unmounted"));
    ui::writeIniEntry(kSection, kEntry, gone, kIni);
    start();
    ASSERT_TRUE(pumpUntil([] { return shownMessageBox() != nullptr; }));
    EXPECT_TRUE(shownMessageBox()->text().contains(gone));
    ASSERT_TRUE(answerMessageBox(QMessageBox::Cancel));
    ASSERT_TRUE(finished());
    EXPECT_FALSE(*entered);
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));
    EXPECT_EQ(remembered(), gone);
}

// The real program: a missing --data folder is refused before any window, --help lists the
// options; neither needs a display.
TEST(DataOption, MissingFolderIsRefusedAndHelpNeedsNoDisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With xcb forced and no display, building the GUI application would end the process with an
    // error, so the expected status and text show that the options were handled earlier.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    struct Run {
        QStringList args;
        int status;
        const char* says;
    };
    const test::TempDir dir(false);
    const QString missing = QString::fromStdString(dir.file("no-such-folder"));
    for (const Run& run : {Run{{QStringLiteral("--data"), missing}, 2, "data folder"},
                           Run{{QStringLiteral("--help")}, 0, "--data DIR"}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(JOBLYNX_BINARY), run.args);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), run.status);
        const QString said =
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_TRUE(said.contains(QLatin1String(run.says))) << said.toStdString();
        EXPECT_FALSE(QDir(missing).exists());
    }
}

} // namespace
