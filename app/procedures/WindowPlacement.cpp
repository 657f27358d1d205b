/*
 * Converts a window's geometry between Qt pixels and the INI entries, which hold units, so a
 * placement saved at one font scale can be restored at another. Both directions work through a
 * short-lived Saved, which knows the file, the section and the scale. Restoring reads the values
 * it needs before it moves the window and sets the maximized state last; saving notes the normal
 * geometry, takes the window out of the maximized state and then writes. A value of 0 stands for a
 * missing or unusable entry throughout.
 */
#include "app/procedures/WindowPlacement.h"

#include "platform/ui/Ini.h"

#include <QMdiSubWindow>
#include <QRect>
#include <QWidget>
#include <cmath>

namespace qz::app {

// The row count is part of the type declared in the header, so a new window means raising it in
// both places.
const std::array<PlacementSection, 24> kPlacementSections = {{
    {"MAIN", "Main"},
    {"UPDTCUSTOMER", "UpdtCustomer"},
    {"UPDTEMPLOYEE", "UpdtEmployee"},
    {"UPDTPROC", "UpdtProc"},
    {"UPDTWODETAIL", "UpdtWODetail"},
    {"UPDTWORCMND", "UpdtWORcmnd"},
    {"UPDTWORKORDERS", "UpdtWorkOrders"},
    {"SCRNCUSTLIST", "ScrnCustList"},
    {"SCRNCUSTLBLS", "ScrnCustLbls"},
    {"SCRNACCTRCVBL", "ScrnAcctRcvbl"},
    {"SCRNWOSMMRY", "ScrnWOSmmry"},
    {"SCRNWODETAIL", "ScrnWODetail"},
    {"SCRNWORKCMPLTD", "ScrnWorkCmpltd"},
    {"SCRNWOTECHRPRT", "ScrnWOTechRprt"},
    {"SCRNMERGE", "ScrnMerge"},
    {"BRWSPROC", "BrwsProc"},
    {"BRWSEWORCMND", "BrwseWORcmnd"},
    {"BRWSEWOSCHEDDATE", "BrwseWOSchedDate"},
    {"BRWSEMPLOYEE", "BrwsEmployee"},
    {"BRWSCUSTID", "BrwsCustID"},
    {"BRWSECUSTNAME", "BrwseCustName"},
    {"BRWSEWONUMBER", "BrwseWONumber"},
    {"BRWSCUSTWO", "BrwsCustWO"},
    {"BRWSOPENWO", "BrwsOpenWO"},
}};

namespace {

const QString kMaximize = QStringLiteral("Maximize");
const QString kXPosit = QStringLiteral("XPosit");
const QString kYPosit = QStringLiteral("YPosit");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
// What "Maximize" is read into; the rest of a longer text is not looked at.
constexpr int kMaximizeTextLength = 20;
// The largest coordinate a window takes; a larger saved value is not a usable number.
constexpr double kLargestPixels = QWIDGETSIZE_MAX;

// The file and section are held by reference, so a Saved must not outlive the strings it was made
// from; both users keep it in a local variable.
struct Saved {
    const QString& file;
    const QString& section;
    PlacementScale scale;

    QString text(const QString& entry) const {
        return ui::readIniEntry(section, entry, QString(), file);
    }
    // The entry as a whole number of units; 0 when empty, missing, not a number or out of range.
    long units(const QString& entry, double pixelsPerUnit) const {
        bool ok = false;
        const double value = text(entry).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::fabs(value * pixelsPerUnit) > kLargestPixels)
            return 0;
        // A fraction is rounded, so 0.4 becomes 0 and counts as not saved.
        return std::lround(value);
    }
    void write(const QString& entry, const QString& value) const {
        ui::writeIniEntry(section, entry, value, file);
    }
};

int toPixels(long units, double pixelsPerUnit) {
    return static_cast<int>(std::lround(units * pixelsPerUnit));
}
// Rounding to whole units can shift a window slightly: at 1.75 pixels per unit, 175 pixels become
// 100 units and return as 175, but 176 become 101 units and return as 177.
long toUnits(int pixels, double pixelsPerUnit) {
    return std::lround(pixels / pixelsPerUnit);
}

// Equal minimum and maximum sizes mean a fixed size. The content of an MDI sub-window is tested
// too, because the sub-window around a fixed content may have no fixed size itself.
bool hasSizingFrame(const QWidget& window) {
    const auto fixed = [](const QWidget& w) { return w.minimumSize() == w.maximumSize(); };
    if (fixed(window)) return false;
    const auto* sub = qobject_cast<const QMdiSubWindow*>(&window);
    return !(sub && sub->widget() && fixed(*sub->widget()));
}

// Changes the maximized flag alone, so a minimized or full-screen flag is kept.
void setMaximized(QWidget& window, bool maximized) {
    const Qt::WindowStates state = window.windowState();
    window.setWindowState(maximized ? state | Qt::WindowMaximized : state & ~Qt::WindowMaximized);
}

// The geometry the window has when not maximized.
QRect restoredGeometry(const QWidget& window) {
    return window.isWindow() && window.isMaximized() ? window.normalGeometry() : window.geometry();
}

// The saved position and, for a window with a sizing frame, the saved size, unless one of them
// is 0.
void applySavedGeometry(QWidget& window, const Saved& saved) {
    const PlacementScale scale = saved.scale;
    const long x = saved.units(kXPosit, scale.pixelsPerUnitX);
    // Each early return comes before setGeometry, so one unusable entry leaves the whole geometry
    // as it was instead of applying half of it.
    if (x == 0) return;
    const long y = saved.units(kYPosit, scale.pixelsPerUnitY);
    if (y == 0) return;
    // Starting from the current geometry lets a fixed-size window keep its own size.
    QRect target = window.geometry();
    if (hasSizingFrame(window)) {
        const long w = saved.units(kWidth, scale.pixelsPerUnitX);
        if (w == 0) return;
        const long h = saved.units(kHeight, scale.pixelsPerUnitY);
        if (h == 0) return;
        target.setSize(QSize(toPixels(w, scale.pixelsPerUnitX), toPixels(h, scale.pixelsPerUnitY)));
    }
    // moveTo keeps the size just set; setX or setY would move one edge and change the size.
    target.moveTo(toPixels(x, scale.pixelsPerUnitX), toPixels(y, scale.pixelsPerUnitY));
    window.setGeometry(target);
}

} // namespace

std::string_view placementSection(std::string_view procedure) {
    for (const PlacementSection& entry : kPlacementSections) {
        // The match is exact, case included: "BRWSPROC" finds "BrwsProc", but "BrwsProc" finds
        // nothing.
        if (entry.procedure == procedure) return entry.section;
    }
    return {};
}

void RestoreWindowPlacement(QWidget& window, const QString& file, const QString& section,
                            PlacementScale scale) {
    const Saved saved{file, section, scale};
    // A horizontal position of 0 means that nothing was saved.
    if (saved.units(kXPosit, scale.pixelsPerUnitX) == 0) return;
    if (!window.isMaximized()) applySavedGeometry(window, saved);
    // Set after the geometry, so that the saved rectangle is what the window returns to when it
    // leaves the maximized state. Text other than exactly "Yes", such as "yes" or an empty entry,
    // clears the state.
    setMaximized(window, saved.text(kMaximize).left(kMaximizeTextLength) == QStringLiteral("Yes"));
}

void SaveWindowPlacement(QWidget& window, const QString& file, const QString& section,
                         PlacementScale scale) {
    const Saved saved{file, section, scale};
    // Read before the state is cleared below; afterwards the answer would be lost.
    const bool maximized = window.isMaximized();
    // A top-level window may take its normal geometry back only later, so it is noted first.
    const QRect normal = restoredGeometry(window);
    setMaximized(window, false);
    // A sub-window is measured after it has left the maximized state, since its geometry until
    // then is the maximized one; a top-level window uses the rectangle noted beforehand.
    const QRect geometry = window.isWindow() ? normal : window.geometry();
    saved.write(kMaximize, maximized ? QStringLiteral("Yes") : QStringLiteral("No"));
    saved.write(kXPosit, QString::number(toUnits(geometry.x(), scale.pixelsPerUnitX)));
    saved.write(kYPosit, QString::number(toUnits(geometry.y(), scale.pixelsPerUnitY)));
    saved.write(kWidth, QString::number(toUnits(geometry.width(), scale.pixelsPerUnitX)));
    saved.write(kHeight, QString::number(toUnits(geometry.height(), scale.pixelsPerUnitY)));
}

} // namespace qz::app
