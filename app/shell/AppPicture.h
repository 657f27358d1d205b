#pragma once
#include <QIcon>
#include <QPainter>

// The application's picture (the About window's image JOBLNK_WMF and the window icon).
namespace qz::app {

inline constexpr char kAppPictureName[] = "JOBLNK_WMF";

void paintAppPicture(QPainter& painter, const QRect& box);
// Registers the picture with the window layer under its name.
void registerAppPicture();
QIcon appIcon();

} // namespace qz::app
