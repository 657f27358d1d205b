/*
 * Reads and writes single INI entries through a QSettings object opened for each call. Both
 * directions resolve the file name and build the key alike, so a written entry is found again.
 */
#include "platform/ui/Ini.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace qz::ui {
namespace {

// QSettings takes the text before the slash as the group: section Print and entry Tray give
// Print/Tray.
QString key(const QString& section, const QString& entry) {
    return section + u'/' + entry;
}

} // namespace

QString iniFilePath(const QString& file) {
    if (file.contains(u'/')) return file;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/' + file;
}

QString readIniEntry(const QString& section, const QString& entry, const QString& defaultValue,
                     const QString& file) {
    const QSettings settings(iniFilePath(file), QSettings::IniFormat);
    const QVariant value = settings.value(key(section, entry));
    // A missing entry gives an invalid QVariant; one present with empty text is valid and is
    // returned empty, not replaced by the default.
    if (!value.isValid()) return defaultValue;
    // An unquoted value with commas reads as a list; the entry is the whole text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

int writeIniEntry(const QString& section, const QString& entry, const QString& value,
                  const QString& file) {
    const QString path = iniFilePath(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key(section, entry), value);
    // QSettings would otherwise write later, and status could not yet tell whether writing worked.
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        return 0;
    case QSettings::AccessError:
        return 1;
    case QSettings::FormatError:
        return 2;
    }
    return 1;
}

} // namespace qz::ui
