/*
 * Scales page images into a box for viewing and replays them on a printer or into a PDF file.
 * pageSize and drawPage share a small cache of loaded pictures, while printPages reads each file
 * afresh. printPagesToPdf and the print dialog only prepare a QPrinter and leave the work to
 * printPages, which reports failure as text and success as an empty string. The dialog path
 * suspends its coroutine until the dialog finishes.
 */
#include "platform/ui/PageImages.h"

#include "platform/ui/Printer.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <deque>

namespace qz::ui::report {

namespace {

// The preview shows a few pages again and again; they are read once.
const QPicture* loadPage(const std::string& name) {
    struct Loaded {
        std::string name;
        QPicture picture;
    };
    static std::deque<Loaded> cache;
    constexpr size_t kKept = 4;
    for (const Loaded& page : cache)
        if (page.name == name) return &page.picture;
    QPicture picture;
    // A failed load is not cached, so the file is tried again at the next call.
    if (name.empty() || !picture.load(QString::fromStdString(name))) return nullptr;
    // Pages leave in the order they were loaded, however recently they were used. The fourth new
    // page loaded after a given one drops it, and the pointer returned for it ends there.
    if (cache.size() == kKept) cache.pop_back();
    cache.push_front({name, picture});
    return &cache.front().picture;
}

} // namespace

QSizeF pageSize(const std::string& name) {
    const QPicture* picture = loadPage(name);
    return picture ? picture->boundingRect().size().toSizeF() : QSizeF();
}

bool drawPage(const std::string& name, QPainter& painter, const QRectF& box) {
    const QPicture* picture = loadPage(name);
    if (!picture) return false;
    const QRectF page = picture->boundingRect();
    if (page.isEmpty()) return false;
    // The smaller ratio fits both directions: a page of 8500 by 11000 in a box of 850 by 2200 gets
    // min(0.1, 0.2) = 0.1 and is drawn 850 by 1100, with 550 left above and below.
    const double scale = std::min(box.width() / page.width(), box.height() / page.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(box.x() + (box.width() - page.width() * scale) / 2,
                      box.y() + (box.height() - page.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.drawPicture(0, 0, *picture);
    painter.restore();
    return true;
}

QString printPages(const std::vector<std::string>& pages, Orientation orientation,
                   QPrinter& printer) {
    // Makes the origin the corner of the sheet instead of the corner of the printable area.
    printer.setFullPage(true);
    // A page image replays its texts in their places only on a device of its own resolution;
    // the output is drawn, not rastered, so nothing is lost.
    printer.setResolution(QPicture().logicalDpiX());
    printer.setPageOrientation(orientation == Orientation::Portrait ? QPageLayout::Portrait
                                                                    : QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString file = printer.outputFileName();
        return file.isEmpty() ? QStringLiteral("the printer cannot be opened")
                              : QStringLiteral("cannot write ") + file;
    }
    // Page coordinates count 1000 to the inch: at a resolution of 96 the scale is 0.096, so 8500
    // units become 816 dots, or 8.5 inches.
    const double scale = printer.resolution() / 1000.0;
    size_t first = 0, last = pages.size();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // The printer's page numbers start at 1 and include the last: 2 to 3 of 5 gives first = 1
        // and last = 3, which prints indexes 1 and 2. The bounds keep the loop inside the vector
        // when the range reaches past its end.
        first = std::min(size_t(printer.fromPage() - 1), pages.size());
        last = std::clamp(size_t(printer.toPage()), first, pages.size());
    }
    for (size_t i = first; i < last; ++i) {
        // begin has already opened the first sheet, so a new one is needed only between pages.
        if (i > first) printer.newPage();
        QPicture picture;
        if (!picture.load(QString::fromStdString(pages[i]))) {
            painter.end();
            return QStringLiteral("cannot read the page image ") + QString::fromStdString(pages[i]);
        }
        painter.save();
        painter.scale(scale, scale);
        painter.drawPicture(0, 0, picture);
        painter.restore();
    }
    painter.end();
    return {};
}

QString printPagesToPdf(const std::vector<std::string>& pages, Orientation orientation,
                        const QString& path) {
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    return printPages(pages, orientation, pdf);
}

namespace {

struct PrintDialogAwaiter {
    std::vector<std::string> pages;
    Orientation orientation;
    QString error = {};
    Window* owner = nullptr;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        owner = detail::holdInput();
        QWidget* parent = owner ? owner->placementWidget() : nullptr;
        QPrinter& target = printer();
        // Set before the dialog is built, so that it starts with the orientation of the pages;
        // printPages sets it again, overriding a different choice made there.
        target.setPageOrientation(orientation == Orientation::Portrait ? QPageLayout::Portrait
                                                                       : QPageLayout::Landscape);
        auto* dialog = new QPrintDialog(&target, parent ? parent->window() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::NonModal);
        dialog->setMinMax(1, int(pages.size()));
        ProcThread* thread = currentThread();
        QObject::connect(dialog, &QDialog::finished, dialog, [this, waiter, thread](int result) {
            // A cancelled dialog leaves error empty, so the caller cannot tell it from a
            // successful print.
            if (result == QDialog::Accepted) error = printPages(pages, orientation, printer());
            resumeLater(waiter, thread);
        });
        dialog->show();
    }
    QString await_resume() {
        detail::releaseInput(owner);
        detail::reactivate(owner);
        return error;
    }
};

} // namespace

Task<QString> printPagesWithDialog(std::vector<std::string> pages, Orientation orientation) {
    // A named awaiter: g++ 12 destroys temporaries of a co_await expression twice.
    PrintDialogAwaiter awaiter{std::move(pages), orientation};
    co_return co_await awaiter;
}

} // namespace qz::ui::report
