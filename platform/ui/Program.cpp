/*
 * Thin wrappers over Qt that start detached programs, search for executables and hold an override
 * cursor for a scope.
 */
#include "platform/ui/Program.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace qz::ui {

bool runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args);
}

// Order is preference: the first hit wins and comes back as the path Qt found, not as the bare
// name.
std::string findProgram(const std::vector<std::string>& candidates) {
    for (const auto& name : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromStdString(name));
        if (!path.isEmpty()) return path.toStdString();
    }
    return {};
}

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}
// Qt stacks override cursors, so this pops the one the constructor pushed and nested objects work.
WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace qz::ui
