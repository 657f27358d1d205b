/*
 * Wraps the application's current style, which paints a push button as usual before the two marks
 * are drawn on top. buttonStyle makes the wrapper on first use and then hands out the same object.
 */
#include "platform/ui/ButtonStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace qz::ui {

namespace {

constexpr int kFocusInset = 4; // pixels between the edge and the focus rectangle

class ButtonLook : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button) return;
        painter->save();
        const QColor mark = option->palette.color(QPalette::WindowText);
        if (button->features & QStyleOptionButton::DefaultButton) {
            painter->setPen(QPen(mark, 1));
            // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both
            // shrink by one to stay inside the button.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        }
        if (option->state & State_HasFocus) {
            painter->setPen(QPen(mark, 1, Qt::DotLine));
            painter->drawRect(option->rect.adjusted(kFocusInset, kFocusInset, -kFocusInset - 1,
                                                    -kFocusInset - 1));
        }
        painter->restore();
    }
};

} // namespace

QStyle* buttonStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        // QProxyStyle takes ownership of its base, so it gets a new instance made by name, not the
        // application's own style object.
        style = new ButtonLook(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

} // namespace qz::ui
