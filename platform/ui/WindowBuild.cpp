#include "platform/ui/Ansi.h"
#include "platform/ui/Images.h"
#include "platform/ui/Keys.h"
#include "platform/ui/ListControl.h"

#include "platform/ui/ButtonStyle.h"
#include "platform/ui/WindowImpl.h"
#include <algorithm>

#include "platform/core/Picture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <functional>

namespace qz::ui {

namespace {

// Splits a 0xRRGGBB value: 0xFF8000 gives red 255, green 128, blue 0. The masks drop anything
// above the low 24 bits.
QColor colorOf(uint32_t rgb) {
    return QColor(int(rgb >> 16) & 0xff, int(rgb >> 8) & 0xff, int(rgb) & 0xff);
}

// A straight line across its box: vertical when the box is narrow, horizontal when it is flat.
class LineWidget : public QWidget {
public:
    LineWidget(uint32_t color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Colour 0 means "none given" and falls back to the palette's text colour, so the line
        // follows the desktop theme.
        p.setPen(QPen(color_ ? colorOf(color_) : palette().color(QPalette::WindowText), 1));
        if (width() <= height())
            p.drawLine(width() / 2, 0, width() / 2, height());
        else
            p.drawLine(0, height() / 2, width(), height() / 2);
    }

private:
    uint32_t color_;
};

// A filled rectangle; its border, when it has one, lies inside its box.
class BoxWidget : public QWidget {
public:
    BoxWidget(uint32_t fill, bool bordered, QWidget* parent)
        : QWidget(parent), fill_(fill), bordered_(bordered) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Unlike a line's colour, 0 is not a default here: it fills the box with black.
        p.fillRect(rect(), colorOf(fill_));
        if (!bordered_) return;
        p.setPen(QPen(Qt::black, 1));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so a 20 by
        // 10 box is outlined as 19 by 9. Without this the right and bottom edges would be clipped.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    uint32_t fill_;
    bool bordered_;
};

// Paints nothing of its own, so whatever lies beneath stays visible. It reports the press, not the
// release, and calls the handler unchecked: an empty function must not be passed.
class RegionWidget : public QWidget {
public:
    RegionWidget(std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), clicked_(std::move(clicked)) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) clicked_();
    }

private:
    std::function<void()> clicked_;
};

class ImageWidget : public QWidget {
public:
    ImageWidget(std::string name, QWidget* parent) : QWidget(parent), name_(std::move(name)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A picture set by the procedure replaces the resource's.
        const QVariant shown = property("qzImage");
        // The property is read at each paint, so setting it needs an update() to become visible. A
        // property that was set to an empty string still counts as set and hides the resource's
        // name.
        paintImage(shown.isValid() ? shown.toString().toStdString() : name_, p, rect());
    }

private:
    std::string name_;
};

QString textOf(const ControlDef& def) {
    return QString::fromLatin1(def.text);
}

// A control without a font of its own keeps the one inherited from its parent. Font colour 0
// leaves the palette as it is.
void applyFont(QWidget* w, const ControlDef& def) {
    if (!def.font) return;
    w->setFont(fontFor(*def.font));
    if (def.font->color) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, colorOf(def.font->color));
        w->setPalette(pal);
    }
}

} // namespace

// Works from the dialog units and `grown` alone, never from the widget's present geometry, so it
// can be called any number of times. The attributes are tried in order: Scale wins over Grow, and
// the shift below growing controls applies to those with neither.
void Window::Impl::placeControl(ControlInfo& c) {
    QRect r = units.rect(c.units.x(), c.units.y(), c.units.width(), c.units.height());
    // Controls given no size take what their text needs.
    if (c.units.width() == 0 || c.units.height() == 0) {
        // The hint depends on the widget's font and text, so both must be set before the control
        // is placed.
        const QSize hint = c.widget->sizeHint();
        if (c.units.width() == 0) r.setWidth(hint.width());
        if (c.units.height() == 0) r.setHeight(hint.height());
    }
    // Scaling stretches position and size alike. In a window declared 200 pixels wide and grown by
    // 100, the factor is 1.5: a control at x 40 with width 50 moves to 60 and becomes 75 wide.
    if (c.def->attributes & attr::Scale) {
        const QSize declared(units.x(resource.w), units.y(resource.h));
        const double sx = double(declared.width() + grown.width()) / std::max(1, declared.width());
        const double sy =
            double(declared.height() + grown.height()) / std::max(1, declared.height());
        r = QRect(int(r.x() * sx), int(r.y() * sy), int(r.width() * sx), int(r.height() * sy));
    } else if (c.def->attributes & attr::Grow)
        r.setSize(r.size() + grown);
    else if (growBottom > 0 && c.units.y() >= growBottom)
        r.translate(0, grown.height());
    // A thin line or box can round down to nothing; one pixel keeps it visible.
    if (r.width() < 1) r.setWidth(1);
    if (r.height() < 1) r.setHeight(1);
    c.widget->setGeometry(r);
}

// Measures how far the content exceeds its declared size and places the controls again. The excess
// is cut off at zero, so a window smaller than declared keeps its layout instead of squeezing it.
void Window::Impl::followContentSize() {
    if (!content || main) return;
    const QSize declared(units.x(resource.w), units.y(resource.h));
    const QSize now(std::max(0, content->width() - declared.width()),
                    std::max(0, content->height() - declared.height()));
    if (now == grown) return;
    grown = now;
    for (auto& [number, c] : controls)
        if (c.widget) placeControl(c);
}

void Window::Impl::buildControls() {
    // These three carry state from one control to the next: the option that later radios join, the
    // number of radios it has so far, and the prompt still waiting for its control.
    int lastOption = 0;
    int radioCount = 0;
    QLabel* pendingPrompt = nullptr;
    // growBottom becomes the highest lower edge among growing controls, in dialog units, with 0
    // for none. It must be known before the first control is placed. With a growing list at y 10
    // and height 100 it is 110: a button at y 115 moves down with the window, one at y 20 stays.
    for (const ControlDef& def : resource.controls)
        if (def.attributes & attr::Grow)
            growBottom = growBottom ? std::min(growBottom, def.y + def.h) : def.y + def.h;
    for (const ControlDef& def : resource.controls) {
        ControlInfo c;
        c.def = &def;
        c.units = QRect(def.x, def.y, def.w, def.h);
        c.picture = def.picture;
        c.hidden = def.attributes & attr::Hidden;
        c.disabled = def.attributes & attr::Disabled;
        c.readOnly = def.attributes & attr::ReadOnly;
        // Stores an index into `bindings`, not a pointer. When several bindings name the same
        // control, the last one wins.
        for (size_t i = 0; i < bindings.size(); ++i)
            if (bindings[i].control == def.number) c.binding = int(i);
        const int number = def.number;
        switch (def.kind) {
        case ControlKind::Prompt: {
            auto* label = new QLabel(textOf(def), content);
            if (def.color) {
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText, colorOf(def.color));
                label->setPalette(pal);
            }
            c.widget = label;
            pendingPrompt = label;
            break;
        }
        case ControlKind::Text: {
            auto* label = new QLabel(content);
            label->setText(textOf(def));
            if (def.attributes & attr::Centered) label->setAlignment(Qt::AlignCenter);
            c.widget = label;
            break;
        }
        case ControlKind::Entry: {
            auto* edit = new QLineEdit(content);
            const Picture pic = Picture::fromText(def.picture);
            // The limit is set only for a positive width, since a maximum length of 0 would let
            // nothing be typed.
            if (pic.kind == PictureKind::Text && pic.width > 0) edit->setMaxLength(pic.width);
            if (pic.kind == PictureKind::Number) edit->setAlignment(Qt::AlignRight);
            edit->setReadOnly(c.readOnly);
            // editingFinished also fires when the focus merely passes through, so the modified
            // flag decides whether there is anything to accept. Text set by the program clears
            // that flag. The entry is the connection's context, which ends the connection with it.
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, number, edit] {
                // A refused text stays modified, so the form's validation reads it again.
                if (edit->isModified()) onUserAccept(number);
            });
            c.widget = edit;
            break;
        }
        case ControlKind::TextBox: {
            auto* box = new QPlainTextEdit(content);
            // Tab moves on to the next control instead of inserting a tab character.
            box->setTabChangesFocus(true);
            box->setReadOnly(c.readOnly);
            // Leaving the box accepts what was typed, as leaving an entry does.
            QObject::connect(qApp, &QApplication::focusChanged, box,
                             [this, number, box](QWidget* old, QWidget*) {
                                 if (old != box || !box->document()->isModified()) return;
                                 // Cleared before accepting, so that a focus change caused by the
                                 // accept itself does not accept the same text twice.
                                 box->document()->setModified(false);
                                 onUserAccept(number);
                             });
            c.widget = box;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(textOf(def), content);
            button->setStyle(buttonStyle());
            button->setAutoDefault(false);
            button->setDefault(def.attributes & attr::Default);
            QObject::connect(button, &QPushButton::clicked, button, [this, number] {
                enqueue({event::Accepted, number});
            });
            c.widget = button;
            break;
        }
        case ControlKind::Check: {
            auto* box = new QCheckBox(textOf(def), content);
            // clicked comes only from the user, whereas toggled would also fire when the program
            // sets the check mark and would be taken for input.
            QObject::connect(box, &QCheckBox::clicked, box,
                             [this, number] { onUserAccept(number); });
            c.widget = box;
            break;
        }
        case ControlKind::Option:
        case ControlKind::Group: {
            c.widget = new QGroupBox(textOf(def), content);
            if (def.kind == ControlKind::Option) {
                // The radios are children of the content, not of this group box, so Qt would treat
                // those of all options as one exclusive set. The button group keeps each option's
                // choice separate. It also reports a click under the option's number, not the
                // radio's.
                c.radios = new QButtonGroup(c.widget);
                lastOption = number;
                radioCount = 0;
                QObject::connect(c.radios, &QButtonGroup::idClicked, c.widget,
                                 [this, number](int) { onUserAccept(number); });
            }
            break;
        }
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(textOf(def), content);
            // Radios are numbered from 1 in resource order, and the number doubles as the button's
            // id: the third radio after its option has the value 3. The option must already be
            // stored in `controls`, so it has to precede its radios in the resource.
            c.option = lastOption;
            c.radioValue = ++radioCount;
            if (ControlInfo* option = control(lastOption))
                option->radios->addButton(radio, c.radioValue);
            c.widget = radio;
            break;
        }
        case ControlKind::List: {
            std::vector<QString> headings;
            std::vector<ListControl::ColumnLook> looks;
            // Indexed by the column's align value, so the order here must match that enumeration.
            constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
            for (const ListColumn& col : def.columns) {
                headings.push_back(QString::fromLatin1(col.heading));
                looks.push_back({units.x(col.width), kAlign[int(col.align)], col.separator});
            }
            bool anyHeading = false;
            for (const QString& h : headings) anyHeading |= !h.isEmpty();
            // With no heading text at all the list gets an empty vector rather than blank
            // headings; `looks` still has one entry for each column.
            if (!anyHeading) headings.clear();
            // The first handler queues the list's own event codes under this control's number; the
            // second returns onAlertKey()'s answer to the list.
            ListControl::Handlers handlers{
                [this, number](int ev) {
                    enqueue({ev, number});
                },
                [this, number](int k, const QString& t) { return onAlertKey(number, k, t); }};
            c.widget = new ListControl(std::move(headings), std::move(looks), std::move(handlers),
                                       content);
            break;
        }
        case ControlKind::Image:
            c.widget = new ImageWidget(def.text, content);
            break;
        case ControlKind::Line:
            c.widget = new LineWidget(def.color, content);
            break;
        case ControlKind::Region:
            c.widget = new RegionWidget(
                [this, number] {
                    enqueue({event::Accepted, number});
                },
                content);
            break;
        case ControlKind::Box:
            c.widget = new BoxWidget(def.color, def.attributes & attr::Bordered, content);
            break;
        }
        // Must come before placeControl(), as a control without a declared size is measured in
        // this font. A font colour also replaces the prompt colour set above.
        applyFont(c.widget, def);
        if (*def.tip) c.widget->setToolTip(QString::fromLatin1(def.tip));
        c.widget->setProperty("qzControl", number);
        // The buddy lets the prompt's & shortcut move the focus to its control. Widgets that take
        // no focus are passed over: for a prompt, a line and an entry, the entry becomes the
        // buddy. A further prompt replaces one still waiting.
        if (pendingPrompt && c.widget != pendingPrompt && c.widget->focusPolicy() != Qt::NoFocus) {
            pendingPrompt->setBuddy(c.widget);
            pendingPrompt = nullptr;
        }
        controls[number] = c;
        order.push_back(number);
        ControlInfo& placed = controls[number];
        placeControl(placed);
        // Hiding a child explicitly keeps it hidden when the window is shown later.
        placed.widget->setVisible(!placed.hidden);
        placed.widget->setEnabled(!placed.disabled);
    }
}

void Window::Impl::buildMenu() {
    if (resource.menu.empty()) return;
    QMenuBar* bar = (main ? main : bars)->menuBar();
    std::vector<QMenu*> menus; // the open menu of each level
    const auto& items = resource.menu;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItemDef& item = items[i];
        const bool opensSubmenu = i + 1 < items.size() && items[i + 1].level > item.level;
        menus.resize(size_t(item.level));
        QMenu* parent = item.level == 0 ? nullptr : menus.back();
        if (!item.text) {
            if (parent) parent->addSeparator();
            continue;
        }
        const QString text = QString::fromLatin1(item.text);
        QAction* action = nullptr;
        if (opensSubmenu) {
            QMenu* menu = parent ? parent->addMenu(text) : bar->addMenu(text);
            action = menu->menuAction();
            menus.push_back(menu);
        } else {
            action = parent ? parent->addAction(text) : bar->addAction(text);
            const int number = item.number;
            const MenuAction std = item.action;
            QObject::connect(action, &QAction::triggered, action,
                             [this, number, std] { runMenuAction(std, number); });
            if (item.key) action->setShortcut(QKeySequence(item.key));
        }
        // Menus and submenus have no number: each keeps its own message.
        const int number = item.number;
        if (number) menuMessages[number] = item.message;
        QObject::connect(action, &QAction::hovered, action,
                         [this, number, own = std::string(item.message)] {
                             self->setStatusText(0, number ? menuMessages[number] : own);
                         });
        if (number) menuItems[number] = action;
    }
}

void Window::Impl::buildStatusBar() {
    if (resource.statusZones.empty()) return;
    QStatusBar* bar = (main ? main : bars)->statusBar();
    bar->setSizeGripEnabled(true);
    // Widths are in dialog units, and a negative one marks a zone that takes up the spare room.
    // Zones are stored in resource order, so a zone's place in `zones` follows the table.
    for (int width : resource.statusZones) {
        auto* zone = new QLabel(bar);
        zone->setFrameShape(QFrame::Panel);
        zone->setFrameShadow(QFrame::Sunken);
        zone->setContentsMargins(3, 0, 3, 0);
        // Every zone is permanent: a stretching zone among the others leaves no gap beside it.
        if (width < 0)
            bar->addPermanentWidget(zone, 1);
        else {
            zone->setFixedWidth(units.x(width));
            bar->addPermanentWidget(zone);
        }
        zones.push_back(zone);
    }
}

// The font is set on the parent before its children are made, so that they inherit it and are
// measured with it. A frame gets no controls: its content is the MDI area.
void Window::Impl::build() {
    if (resource.attributes & winattr::Frame) {
        main = new QMainWindow;
        mdi = new QMdiArea(main);
        mdi->setBackground(main->palette().color(QPalette::Dark));
        // A child larger than the area, or maximised in a small frame, is scrolled to.
        mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        main->setCentralWidget(mdi);
        content = mdi;
        root = main;
        main->setFont(font);
        buildMenu();
        buildStatusBar();
    } else {
        auto* frame = new ContentFrame;
        if (resource.attributes & winattr::NoTitle) frame->setFrameShape(QFrame::Box);
        contentFrame = frame;
        content = frame;
        content->setFont(font);
        buildControls();
        if (!resource.menu.empty() || !resource.statusZones.empty()) {
            // The controls are already in place by now; setCentralWidget() makes the main window
            // the owner of the content. The menu and status bar are built last because they attach
            // to `bars`.
            bars = new QMainWindow;
            bars->setFont(font);
            bars->setCentralWidget(content);
            buildMenu();
            buildStatusBar();
        }
    }
}

} // namespace qz::ui
