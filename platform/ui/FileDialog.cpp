/*
 * Lets a procedure wait for a file or folder dialog without blocking the event loop. The public
 * functions convert their Windows-1252 arguments, fill a FileDialogAwaiter and await it.
 * Suspending holds the input of the owning window and shows the dialog; its finished signal stores
 * the choice and schedules the waiting coroutine. Resuming gives the input back and returns the
 * choice, whose chosen flag stays false after a cancel.
 */
#include "platform/ui/FileDialog.h"

#include "platform/ui/Ansi.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace qz::ui {

namespace {

// "Text Files (*.txt)|*.TXT" becomes "Text Files (*.TXT *.txt)": file names on this system keep
// their case, so each pattern matches both cases.
QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts come in pairs of description and patterns; a last part without a partner is ignored,
    // and an empty filter gives no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // The description's own pattern list is dropped, since a new one is appended below.
        if (description.endsWith(QLatin1Char(')')))
            description = description.left(description.lastIndexOf(QLatin1Char('('))).trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << p.trimmed();
            // A pattern already in lower case is added once: "*.TXT;*.dbf" becomes "*.TXT *.txt
            // *.dbf".
            if (p.trimmed().toLower() != p.trimmed()) patterns << p.trimmed().toLower();
        }
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out;
}

// A file below the current directory is shown relative to it: from /work, /work/in/a.txt becomes
// in/a.txt. One outside it keeps the absolute path.
QString shownName(const QString& absolute) {
    const QString relative = QDir::current().relativeFilePath(absolute);
    return relative.startsWith(QStringLiteral("..")) ? absolute : relative;
}

// The finished handler keeps a pointer to this object, so it must stay in place until the
// coroutine resumes; as a named local it lives in the coroutine's frame.
struct FileDialogAwaiter {
    QString title, filter, initialName, suffix;
    QFileDialog::FileMode mode;
    FileChoice choice;
    Window* owner = nullptr;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        owner = detail::holdInput();
        QWidget* parent = owner ? owner->placementWidget() : nullptr;
        const QString directory = initialName.trimmed().isEmpty()
                                      ? QDir::currentPath()
                                      : QFileInfo(initialName.trimmed()).absolutePath();
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title, directory);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::NonModal);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // A folder may be made new in the dialog; files are only picked.
        const bool folder = mode == QFileDialog::Directory;
        dialog->setOption(folder ? QFileDialog::ShowDirsOnly : QFileDialog::ReadOnly);
        dialog->setFileMode(mode);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        const QStringList filters = nameFilters(filter);
        if (!filters.isEmpty()) dialog->setNameFilters(filters);
        if (!suffix.isEmpty()) dialog->setDefaultSuffix(suffix);
        // Taken while the waiting procedure is still running, because the handler is called later,
        // from the event loop.
        ProcThread* thread = currentThread();
        QObject::connect(dialog, &QFileDialog::finished, dialog,
                         [this, dialog, waiter, thread](int result) {
                             // The selection is read inside the handler, as the dialog deletes
                             // itself after closing.
                             const QStringList files = dialog->selectedFiles();
                             if (result == QDialog::Accepted && !files.isEmpty()) {
                                 choice.chosen = true;
                                 choice.path = toAnsi(shownName(files.front()));
                             }
                             resumeLater(waiter, thread);
                         });
        dialog->show();
    }
    FileChoice await_resume() {
        // The owner saved on suspending gets its input back before it is made active again.
        detail::releaseInput(owner);
        detail::reactivate(owner);
        return std::move(choice);
    }
};

} // namespace

Task<FileChoice> chooseExistingFile(std::string title, std::string filter, std::string initialName,
                                    std::string defaultExtension, bool several) {
    // A named awaiter: g++ 12 destroys temporaries of a co_await expression twice.
    FileDialogAwaiter awaiter{fromAnsi(title),
                              fromAnsi(filter),
                              fromAnsi(initialName),
                              fromAnsi(defaultExtension),
                              several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile,
                              {}};
    co_return co_await awaiter;
}

Task<FileChoice> chooseFolder(std::string title, std::string initialFolder) {
    // The added "/." makes absolutePath return the folder itself: "/data/in/." gives /data/in,
    // where "/data/in" would give /data.
    FileDialogAwaiter awaiter{
        fromAnsi(title),        {}, fromAnsi(initialFolder) + QStringLiteral("/."), {},
        QFileDialog::Directory, {}};
    co_return co_await awaiter;
}

} // namespace qz::ui
