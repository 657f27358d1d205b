#pragma once
#include <QString>
#include <array>
#include <string_view>

class QWidget;

// Where each window the user works in stood, how large it was and whether it was maximized,
// kept in an INI file with one section per window and the entries "Maximize" ("Yes"/"No"),
// "XPosit", "YPosit", "Width" and "Height". A procedure restores its window right after opening
// it and saves it right before closing it.
//
// The window is the widget whose geometry is the window's placement: a top-level window or an
// MDI sub-window. A window has a sizing frame unless it (or an MDI sub-window's content) has a
// fixed size.
namespace qz::app {

// Positions and sizes are saved in the units the window resources are declared in: dialog
// units. The window layer supplies how many pixels one unit is; for dialog units that is a
// quarter of the window font's average character width and an eighth of its height. Both
// values are positive.
struct PlacementScale {
    double pixelsPerUnitX = 1.0;
    double pixelsPerUnitY = 1.0;
};

struct PlacementSection {
    std::string_view procedure;
    std::string_view section;
};

// The section of every procedure whose window takes part.
extern const std::array<PlacementSection, 24> kPlacementSections;

// The section of a procedure's window; empty when the window does not take part.
std::string_view placementSection(std::string_view procedure);

// A section whose "XPosit" is 0 or missing restores nothing. Otherwise the saved geometry is
// applied unless the window is maximized or a saved position or size is 0 (a fixed-size window
// takes only the position), and then the window is maximized when "Maximize" is "Yes", else
// set to not maximized. Nothing is reported.
void RestoreWindowPlacement(QWidget& window, const QString& file, const QString& section,
                            PlacementScale scale);

// Writes "Maximize" and the normal geometry, and leaves the window not maximized. Nothing is
// reported.
void SaveWindowPlacement(QWidget& window, const QString& file, const QString& section,
                         PlacementScale scale);

} // namespace qz::app
