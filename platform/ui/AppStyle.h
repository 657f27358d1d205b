#pragma once

// The application's style: the toolkit's own, except that the icons of a window's title bar
// and system menu are read from the style's image files once, not again for every MDI child,
// and that a long scroll bar is painted in bands the painter fills without its thread pool.
namespace qz::ui {

// Puts the style in place of the application's. Needs the QApplication.
void installAppStyle();

} // namespace qz::ui
