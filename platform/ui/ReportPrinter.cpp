/*
 * Turns a stream of detail bands into finished page images. printBand() compares the group keys,
 * closes and opens groups, places the band, and only then counts it and remembers the footer
 * values; that order keeps footers and totals on the records already printed. place() starts and
 * ends pages as the cursor moves down, and draw() paints the items of a band. endPage() saves the
 * page and adds its name to the list. One painter unit is a thousandth of an inch throughout.
 */
#include "platform/ui/ReportPrinter.h"

#include "platform/ui/Ansi.h"

#include "platform/core/Picture.h"
#include "platform/core/Text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPicture>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qz::ui::report {

namespace {

constexpr int kRuleWidth = 10; // a rule is a hundredth of an inch thick
constexpr int kCheckGap = 40;  // between a check box and its text
// There are 72 points to the inch, so a point is about 13.9 thousandths.
constexpr double kMilsPerPoint = 1000.0 / 72.0;

QFont printFont(const FontDef& def, bool underline) {
    // Arial prints as its metric twin, so texts take the widths the layouts were made for.
    const bool arial = std::strcmp(def.family, "Arial") == 0;
    QFont font(arial ? QStringLiteral("Liberation Sans") : QString::fromLatin1(def.family));
    font.setStyleHint(QFont::SansSerif);
    // Pixels are painter units here, so an 8 point font becomes 8 * 13.89 = 111 units, whatever
    // the resolution of the device that replays the picture.
    font.setPixelSize(int(std::lround(def.points * kMilsPerPoint)));
    font.setBold(def.bold);
    font.setItalic(def.italic);
    font.setUnderline(underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// A font and its measures, made once per font of the layout: a report prints the same few
// fonts many thousand times.
struct PrintFont {
    const FontDef* def;
    bool underline;
    QFont font;
    QFontMetricsF metrics;
};

// Fonts are looked up by the address of their definition, not by its content, so a definition must
// stay in place and unchanged. The cache lasts as long as the process, and the unique_ptr keeps
// returned references valid while the vector grows.
const PrintFont& fontOf(const FontDef& def, bool underline) {
    static std::vector<std::unique_ptr<PrintFont>> made;
    for (const auto& f : made)
        if (f->def == &def && f->underline == underline) return *f;
    QFont font = printFont(def, underline);
    made.push_back(
        std::make_unique<PrintFont>(PrintFont{&def, underline, font, QFontMetricsF(font)}));
    return *made.back();
}

double numberOf(const Binding& value) {
    if (!value.data) return 0;
    // The number is read back from the displayed text, and text that does not begin with a number
    // counts as 0.
    return std::strtod(displayText(value, "").c_str(), nullptr);
}

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(clip(text.substr(first)));
}

bool rightAligned(const Picture& picture) {
    return picture.kind == PictureKind::Number;
}

} // namespace

int pageWidth(Orientation orientation) {
    return orientation == Orientation::Portrait ? 8500 : 11000;
}

int pageHeight(Orientation orientation) {
    return orientation == Orientation::Portrait ? 11000 : 8500;
}

// The picture is declared before the painter so that it is destroyed after it; the painter must
// not outlive what it paints on.
struct ReportPrinter::Page {
    QPicture picture;
    QPainter painter;
    int cursor = 0; // where the next band goes, from the top of the page
};

// Lists the value and check items of the group footers and the page footer, whose texts have to be
// kept from one detail band to the next. The layout is held by reference and its items by address,
// so it must outlive the printer.
ReportPrinter::ReportPrinter(const Layout& layout)
    : layout_(layout), totals_(layout.totals.size(), 0.0), groupKeys_(layout.groups.size()) {
    auto collect = [this](const Band* band) {
        if (!band) return;
        for (const Item& item : band->items)
            if (item.kind == ItemKind::Value || item.kind == ItemKind::Check)
                footerValues_.emplace_back(&item, std::string());
    };
    for (const Group& group : layout.groups) collect(group.footer);
    collect(layout.pageFooter);
}

ReportPrinter::~ReportPrinter() {
    close();
}

bool ReportPrinter::open() {
    close();
    folder_ =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qzreport-XXXXXX"));
    if (!folder_->isValid()) {
        error_ =
            QStringLiteral("cannot make a folder for the page images: ") + folder_->errorString();
        folder_.reset();
        return false;
    }
    error_.clear();
    std::fill(totals_.begin(), totals_.end(), 0.0);
    // With this false the next printBand() opens every group without comparing, so old keys need
    // no clearing.
    groupsOpen_ = false;
    pageNumber_ = 0;
    open_ = true;
    return true;
}

void ReportPrinter::close() {
    // A page still in progress is dropped unsaved; endReport() is what finishes it.
    page_.reset();
    pages_.clear();
    folder_.reset(); // removes the folder with the page images
    open_ = false;
}

std::string ReportPrinter::keyOf(const Group& group) const {
    // A group without a key gives the same empty text each time, so it does not break by itself.
    return group.key.data ? displayText(group.key, "") : std::string();
}

// The outermost group whose key changed decides the break. With groups 0, 1 and 2 and a new key in
// group 1, footers 2 and 1 print, then headers 1 and 2, while group 0 stays open. A band number
// outside the layout is ignored, as is a call before open().
void ReportPrinter::printBand(int band) {
    if (!open_ || band < 0 || size_t(band) >= layout_.bands.size()) return;
    const auto& groups = layout_.groups;
    size_t opening = groups.size();
    if (!groupsOpen_) {
        opening = 0;
    } else {
        for (size_t g = 0; g < groups.size(); ++g)
            if (keyOf(groups[g]) != groupKeys_[g]) {
                opening = g;
                break;
            }
        if (opening < groups.size()) closeGroups(opening);
    }
    for (size_t g = opening; g < groups.size(); ++g) {
        groupKeys_[g] = keyOf(groups[g]);
        if (groups[g].header) place(*groups[g].header, false);
    }
    groupsOpen_ = true;
    place(layout_.bands[size_t(band)], false);
    // Counting follows placing: if the band moved to a new page, the old page's footer has printed
    // without it and the page totals have already been reset.
    countDetail(band);
    // Comes last so that a page break caused by this band still shows the previous band's values
    // in the footer.
    rememberFooterValues();
}

void ReportPrinter::endReport() {
    if (!open_) return;
    // With no detail band printed there are no open groups and no page, so an empty report yields
    // no pages.
    if (groupsOpen_) closeGroups(0);
    groupsOpen_ = false;
    endPage();
}

void ReportPrinter::closeGroups(size_t from) {
    const auto& groups = layout_.groups;
    // Runs from the innermost group outwards; the test decrements after comparing, which lets the
    // unsigned index stop at 0.
    for (size_t g = groups.size(); g-- > from;) {
        if (groups[g].footer) place(*groups[g].footer, true);
        // Reset only after the footer, which prints the total.
        resetTotals(TotalReset::Group, int(g));
    }
}

void ReportPrinter::countDetail(int band) {
    for (size_t t = 0; t < layout_.totals.size(); ++t) {
        const Total& total = layout_.totals[t];
        // A negative band means the total counts all detail bands.
        if (total.band >= 0 && total.band != band) continue;
        totals_[t] += total.kind == TotalKind::Count ? 1.0 : numberOf(total.value);
    }
}

void ReportPrinter::resetTotals(TotalReset reset, int group) {
    for (size_t t = 0; t < layout_.totals.size(); ++t) {
        const Total& total = layout_.totals[t];
        if (total.reset == reset && (reset != TotalReset::Group || total.group == group))
            totals_[t] = 0;
    }
}

void ReportPrinter::rememberFooterValues() {
    for (auto& [item, text] : footerValues_) text = displayText(item->value, item->picture);
}

void ReportPrinter::beginPage() {
    // Raised before the header is drawn, so a page number there is already that of the new page.
    ++pageNumber_;
    page_ = std::make_unique<Page>();
    page_->painter.begin(&page_->picture);
    const Orientation o = layout_.orientation;
    // The white paper also gives the image its size.
    page_->painter.fillRect(QRect(0, 0, pageWidth(o), pageHeight(o)), Qt::white);
    if (layout_.pageHeader)
        draw(*layout_.pageHeader, layout_.headerArea, layout_.headerArea.y, false);
    page_->cursor = layout_.detail.y;
}

void ReportPrinter::endPage() {
    if (!page_) return;
    if (layout_.pageFooter)
        draw(*layout_.pageFooter, layout_.footerArea, layout_.footerArea.y, true);
    page_->painter.end();
    // The number is padded to five digits, so page 7 becomes page00007.qpic.
    const QString name =
        folder_->filePath(QStringLiteral("page%1.qpic").arg(pageNumber_, 5, 10, QLatin1Char('0')));
    if (!page_->picture.save(name) && error_.isEmpty())
        error_ = QStringLiteral("cannot write the page image ") + name;
    pages_.push_back(name.toStdString());
    page_.reset();
    // Follows the footer for the same reason as with groups: the footer still needs the sums.
    resetTotals(TotalReset::Page, 0);
}

void ReportPrinter::place(const Band& band, bool footerValues) {
    if (!page_) beginPage();
    const int bottom = layout_.detail.y + layout_.detail.h;
    // A band taller than the whole detail area still goes onto a page of its own.
    if (page_->cursor + band.height > bottom && page_->cursor > layout_.detail.y) {
        endPage();
        beginPage();
    }
    draw(band, layout_.detail, page_->cursor, footerValues);
    page_->cursor += band.height;
}

// Paints one band with its top edge at top. Footers take Value and Check texts from the remembered
// list, other bands read the variables now; totals and page numbers are current in both cases.
void ReportPrinter::draw(const Band& band, const Area& area, int top, bool footerValues) {
    QPainter& p = page_->painter;
    for (const Item& item : band.items) {
        const int x = area.x + item.x;
        const int y = top + item.y;
        const PrintFont& font = fontOf(item.font ? *item.font : band.font, item.underline);
        if (p.font() != font.font) p.setFont(font.font);
        const QFontMetricsF& metrics = font.metrics;
        const Picture picture = Picture::fromText(item.picture);
        std::string text;
        switch (item.kind) {
        case ItemKind::Text:
            text = item.text;
            break;
        case ItemKind::Value:
        case ItemKind::Check:
            if (footerValues) {
                for (const auto& [remembered, shown] : footerValues_)
                    if (remembered == &item) text = shown;
            } else {
                text = displayText(item.value, item.picture);
            }
            break;
        case ItemKind::PageNumber:
            text = format(picture, double(pageNumber_));
            break;
        case ItemKind::Total:
            if (item.total >= 0 && size_t(item.total) < totals_.size())
                text = format(picture, totals_[size_t(item.total)]);
            break;
        case ItemKind::Rule:
            p.setPen(QPen(Qt::black, kRuleWidth));
            p.drawLine(x, y, item.w > 0 ? x + item.w : x, item.w > 0 ? y : y + item.h);
            // A rule has no text, so the drawing below is skipped.
            continue;
        }
        p.setPen(Qt::black);
        if (item.kind == ItemKind::Check) {
            // The box is scaled from the font and centred in the line height, so it follows the
            // size of its text.
            const double side = metrics.ascent() * 0.8;
            const QRectF box(x, y + (metrics.height() - side) / 2, side, side);
            p.setPen(QPen(Qt::black, kRuleWidth));
            p.drawRect(box);
            // The remembered or current text decides the cross, so a blank text leaves the box
            // empty.
            if (std::strtod(text.c_str(), nullptr) != 0) {
                p.drawLine(box.topLeft(), box.bottomRight());
                p.drawLine(box.topRight(), box.bottomLeft());
            }
            p.drawText(QPointF(box.right() + kCheckGap, y + metrics.ascent()),
                       QString::fromLatin1(item.text));
            continue;
        }
        const QString shown =
            fromAnsi(rightAligned(picture) ? trimmed(text) : std::string(clip(text)));
        double left = x;
        // Numbers line up on a right edge set by the picture, not by the item's width. With x
        // 1000, a picture 8 wide and digits of 60 units the edge is 1480, and a text 180 wide
        // starts at 1300.
        if (rightAligned(picture) && picture.width > 0)
            left = x + picture.width * metrics.horizontalAdvance(QLatin1Char('0')) -
                   metrics.horizontalAdvance(shown);
        p.drawText(QPointF(left, y + metrics.ascent()), shown);
    }
}

} // namespace qz::ui::report
