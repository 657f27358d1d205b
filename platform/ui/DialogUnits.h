#pragma once
#include "platform/ui/WindowResource.h"

#include <QFont>
#include <QRect>

// Dialog units of a font: 4 horizontal units are its average character width, 8 vertical
// units its character height.
namespace qz::ui {

QFont fontFor(const FontDef& def);

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int w, int h) const;
    double averageCharWidth() const { return charWidth_; }
    int charHeight() const { return charHeight_; }

private:
    double charWidth_;
    int charHeight_;
};

} // namespace qz::ui
