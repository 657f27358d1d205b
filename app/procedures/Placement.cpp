/*
 * Connects the window layer to the INI placement code, passing on a window's placement widget, its
 * pixels per unit, the section name and the common file name.
 */
#include "app/procedures/Placement.h"

#include "app/procedures/WindowPlacement.h"

#include <QWidget>

namespace qz::app {

namespace {
PlacementScale scaleOf(const ui::Window& window) {
    const QSizeF perUnit = window.pixelsPerUnit();
    return {perUnit.width(), perUnit.height()};
}
// The view need not end in a zero byte, so its length is passed as well.
QString sectionName(std::string_view section) {
    return QString::fromLatin1(section.data(), qsizetype(section.size()));
}
} // namespace

void restorePlacement(const ui::Window& window, std::string_view section) {
    // A window without a placement widget is passed over and the INI file is not read.
    if (QWidget* widget = window.placementWidget())
        RestoreWindowPlacement(*widget, QString::fromLatin1(kIniFile), sectionName(section),
                               scaleOf(window));
}

void savePlacement(const ui::Window& window, std::string_view section) {
    if (QWidget* widget = window.placementWidget())
        SaveWindowPlacement(*widget, QString::fromLatin1(kIniFile), sectionName(section),
                            scaleOf(window));
}

} // namespace qz::app
