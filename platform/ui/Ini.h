#pragma once
#include <QString>

// The run time's INI files, kept by QSettings in INI format: one section per group, entries as
// plain text. A file name without a directory lives in the user's configuration folder
// (QStandardPaths::AppConfigLocation, so the program sets its application name first); any
// other name is a path as given. Section and entry names are used exactly as given (case
// matters) and must not contain '/' or '\'.
namespace qz::ui {

QString iniFilePath(const QString& file);

// The entry's text; defaultValue when the file, the section or the entry is missing.
QString readIniEntry(const QString& section, const QString& entry, const QString& defaultValue,
                     const QString& file);

// Writes the entry to the file at once. 0 when written, else 1 (the file could not be
// written) or 2 (the file is not an INI file).
int writeIniEntry(const QString& section, const QString& entry, const QString& value,
                  const QString& file);

} // namespace qz::ui
