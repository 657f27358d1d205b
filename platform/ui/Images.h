#pragma once
#include <QRect>
#include <string>

class QPainter;

// The pictures window resources name for their image controls; each draws itself into a box.
namespace qz::ui {

using ImagePainter = void (*)(QPainter& painter, const QRect& box);
void registerImage(const std::string& name, ImagePainter painter);
// Draws the named picture, or the page image in the file of that name; anything else leaves
// the box empty.
void paintImage(const std::string& name, QPainter& painter, const QRect& box);

} // namespace qz::ui
