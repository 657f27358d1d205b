/*
 * Settles the current directory on the data folder before the frame opens. A remembered folder
 * that can still be entered is taken without a question. Otherwise a loop asks, creates and enters
 * the folder of the answer, and asks again until a folder works or the user cancels. A folder is
 * written to the settings after it has been entered, so a failed choice is not remembered.
 */
#include "app/shell/MenuDataFolder.h"

#include "app/procedures/Placement.h"

#include "platform/ui/Ansi.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Ini.h"
#include "platform/ui/MessageBox.h"

#include <QDir>

namespace qz::app {

namespace {

const QString kIni = QString::fromLatin1(kIniFile);
const QString kSection = QString::fromLatin1(kDataSection);
const QString kEntry = QString::fromLatin1(kDataFolderEntry);
constexpr char kCaption[] = "JOBLYNX";

QString offerText(const QString& unusable) {
    const QString offer =
        QStringLiteral("JOBLYNX keeps its data files in one folder, which several desktops may "
                       "share.\n\nCreate the folder %1 for them?\n\nYes: create it.  No: choose "
                       "another folder, for example on a network share.  Cancel: end JOBLYNX.")
            .arg(QDir::toNativeSeparators(offeredDataFolder()));
    // Empty means that no folder has failed yet, so the offer stands alone.
    if (unusable.isEmpty()) return offer;
    return QStringLiteral("The data folder %1 cannot be opened.\n\n").arg(unusable) + offer;
}

} // namespace

QString offeredDataFolder() {
    return QDir::home().filePath(QStringLiteral("JOBLYNX"));
}

ui::Task<bool> enterMenuDataFolder() {
    QString folder = ui::readIniEntry(kSection, kEntry, QString(), kIni);
    if (!folder.isEmpty() && QDir::setCurrent(folder)) co_return true;
    QString unusable = QDir::toNativeSeparators(folder);
    for (;;) {
        const int answer = co_await ui::message(
            ui::toAnsi(offerText(unusable)), kCaption, ui::Icon::Question,
            ui::button::Yes | ui::button::No | ui::button::Cancel, ui::button::Yes);
        if (answer == ui::button::Yes) {
            folder = offeredDataFolder();
        } else if (answer == ui::button::No) {
            const ui::FileChoice choice =
                co_await ui::chooseFolder("JOBLYNX data folder", ui::toAnsi(QDir::homePath()));
            // Cancelling the folder dialog asks again rather than ending.
            if (!choice.chosen) continue;
            // A relative path is resolved against the current directory; an absolute one passes
            // unchanged.
            folder = QDir::current().absoluteFilePath(ui::fromAnsi(choice.path));
        } else {
            co_return false;
        }
        // mkpath() also succeeds for a folder that exists, so creating and joining a shared folder
        // take the same route.
        if (QDir().mkpath(folder) && QDir::setCurrent(folder)) break;
        // The next question then names the folder that failed.
        unusable = QDir::toNativeSeparators(folder);
    }
    ui::writeIniEntry(kSection, kEntry, QDir::currentPath(), kIni);
    co_return true;
}

} // namespace qz::app
