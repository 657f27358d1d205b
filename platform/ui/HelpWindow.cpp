/*
 * Renders the Markdown help file in a window and keeps a guarded pointer to it, so that showHelp
 * builds a window only when none is open and otherwise brings the open one forward. An unset or
 * unreadable file opens nothing.
 */
#include "platform/ui/HelpWindow.h"

#include "platform/ui/Window.h"

#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>

namespace qz::ui {

namespace {

class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            close();
        else
            QTextBrowser::keyPressEvent(event);
    }
};

// Turns null when the closed browser deletes itself, which lets the next showHelp build a new one.
QPointer<QTextBrowser> shownHelp;

// Room for lines of about 90 characters and 36 of them.
constexpr int kColumns = 90;
constexpr int kRows = 36;

} // namespace

void showHelp(QWidget* owner) {
    if (!shownHelp) {
        QFile file(QString::fromStdString(helpFile()));
        if (helpFile().empty() || !file.open(QIODevice::ReadOnly)) return;
        auto* browser = new HelpBrowser(owner);
        // A widget with a parent is embedded in it by default; this flag makes it a separate
        // window that is still destroyed with owner.
        browser->setWindowFlags(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setWindowTitle(QStringLiteral("JOBLYNX Help"));
        browser->setOpenExternalLinks(true);
        browser->setMarkdown(QString::fromUtf8(file.readAll()));
        const QFontMetrics metrics(browser->font());
        browser->resize(metrics.averageCharWidth() * kColumns, metrics.lineSpacing() * kRows);
        shownHelp = browser;
    }
    shownHelp->show();
    shownHelp->raise();
    shownHelp->activateWindow();
}

QWidget* helpWindow() {
    return shownHelp;
}

} // namespace qz::ui
