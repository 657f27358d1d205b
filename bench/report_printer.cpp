// The report printer over 10,000 customers of the customer listing: its bands laid onto pages
// and written as page images, then those pages printed into a PDF file; beside a plain loop
// that formats the same values through the same pictures into a text file, and a loop that
// paints those texts straight into a PDF without pages or images. Run anywhere:
// report_printer_bench [bands]. The files go to the temporary folder and are removed.
#include "app/data/Records.h"
#include "app/reports/CustomerList.h"

#include "platform/core/Text.h"
#include "platform/ui/PageImages.h"
#include "platform/ui/ReportPrinter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

// Times the same customer texts on three routes (the report printer, a text file, direct painting)
// and prints the milliseconds of each, with ratios. Each round of each loop refills the one global
// customer buffer with loadCustomer and then calls computeCustomerLines; a band is printed or
// eachText run only after both. The pages made in the printer's first stage are the input of its
// second, so the printer is closed only after the PDF is written.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Customer i in the buffer, as the scan would leave it.
void loadCustomer(int i) {
    app::CustomerRecord& c = app::CUS;
    std::memset(&c, 0, sizeof c);
    // Starting at 100000 keeps the number six digits wide up to i = 899999, so the texts keep one
    // length: i = 42 gives C100042 and Henderson100042.
    const std::string n = std::to_string(100000 + i);
    storeField(c.CUSTOMER_ID, sizeof c.CUSTOMER_ID, "C" + n);
    storeField(c.FIRSTNAME, sizeof c.FIRSTNAME, "Margaret");
    storeField(c.LASTNAME, sizeof c.LASTNAME, "Henderson" + n);
    storeField(c.ADDRESS_1, sizeof c.ADDRESS_1, n + " Juniper Drive");
    storeField(c.ADDRESS_2, sizeof c.ADDRESS_2, "Suite 4");
    storeField(c.CITY, sizeof c.CITY, "Harlow Springs");
    storeField(c.STATE, sizeof c.STATE, "NS");
    storeField(c.ZIP, sizeof c.ZIP, "47307");
    storeField(c.HOME_PHONE, sizeof c.HOME_PHONE, "(557) 666-6784");
    storeField(c.WORK_PHONE, sizeof c.WORK_PHONE, "(557) 461-2461");
    storeField(c.COUNTY, sizeof c.COUNTY, "Marrow");
    storeField(c.ENTEREDBY, sizeof c.ENTEREDBY, "");
    storeField(c.SOURCE, sizeof c.SOURCE, "Newspaper ad");
    c.REFERRAL = uint8_t(i % 2);
    c.CONTACTAGAIN = 72000 + i % 600;
}

// The same band that main prints with printBand(0), so the plain loops and the printer work from
// one set of items.
const ui::report::Band& detail() {
    return app::kCustomerListReport.layout->bands[0];
}

// The texts of the detail band's items, as the printer formats them.
template <class Use> void eachText(Use use) {
    // The string handed to use is a temporary that lives until use returns, so a callback must not
    // keep a reference to it.
    for (const ui::report::Item& item : detail().items)
        use(item, item.kind == ui::report::ItemKind::Text
                      ? std::string(item.text)
                      : ui::displayText(item.value, item.picture));
}

} // namespace

int main(int argc, char** argv) {
    const int bands = argc > 1 ? std::atoi(argv[1]) : 10000;
    // Must be set before QApplication is constructed, because Qt picks its platform plugin there;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const ui::report::Layout& layout = *app::kCustomerListReport.layout;

    auto start = Clock::now();
    ui::report::ReportPrinter printer(layout);
    printer.open();
    for (int i = 0; i < bands; ++i) {
        loadCustomer(i);
        app::computeCustomerLines();
        printer.printBand(0);
    }
    printer.endReport();
    const double images = millisecondsSince(start);
    const size_t pages = printer.pages().size();

    start = Clock::now();
    // Success is an empty string; otherwise the text is the message to show.
    const QString error =
        ui::report::printPagesToPdf(printer.pages(), layout.orientation, scratch.filePath("r.pdf"));
    const double pdf = millisecondsSince(start);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const qint64 pdfBytes = QFile(scratch.filePath("r.pdf")).size();
    printer.close();

    start = Clock::now();
    {
        std::FILE* out = std::fopen(scratch.filePath("loop.txt").toLocal8Bit().constData(), "w");
        for (int i = 0; i < bands; ++i) {
            loadCustomer(i);
            app::computeCustomerLines();
            eachText([&](const ui::report::Item&, const std::string& text) {
                std::fputs(text.c_str(), out);
                std::fputc('\n', out);
            });
        }
        // Closing writes out what stdio still buffers, so it belongs before the clock is read.
        std::fclose(out);
    }
    const double loop = millisecondsSince(start);

    start = Clock::now();
    {
        QPrinter direct(QPrinter::HighResolution);
        direct.setOutputFormat(QPrinter::PdfFormat);
        direct.setOutputFileName(scratch.filePath("direct.pdf"));
        direct.setFullPage(true);
        direct.setResolution(96);
        // Declared after the printer, so it is destroyed first at the closing brace: painting
        // ends, then the printer goes, and the PDF is finished before the time is taken.
        QPainter p(&direct);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(10);
        p.setFont(font);
        // Takes layout units as thousandths of an inch at the 96 dots set above: 500 units become
        // 48 pixels.
        const double scale = 96 / 1000.0;
        int onPage = 0;
        for (int i = 0; i < bands; ++i) {
            // Breaking before the fifth band, not after the fourth, leaves no blank page at the
            // end: 8 bands fill two pages with one newPage.
            if (onPage == 4) {
                direct.newPage();
                onPage = 0;
            }
            loadCustomer(i);
            app::computeCustomerLines();
            const double top = layout.detail.y + onPage * detail().height;
            eachText([&](const ui::report::Item& item, const std::string& text) {
                // drawText places the baseline at this point, not the top of the letters, so 150
                // units (14.4 pixels) are added to the item's top.
                p.drawText(
                    QPointF((layout.detail.x + item.x) * scale, (top + item.y + 150) * scale),
                    QString::fromLatin1(text.c_str()));
            });
            ++onPage;
        }
    }
    const double direct = millisecondsSince(start);

    std::printf("customer listing, %d detail bands on %zu pages (PDF %lld kB)\n", bands, pages,
                static_cast<long long>(pdfBytes / 1024));
    std::printf("  report printer: bands to page images          %9.1f ms\n", images);
    std::printf("  report printer: page images to PDF            %9.1f ms\n", pdf);
    std::printf("  both                                          %9.1f ms\n", images + pdf);
    // Above 1 the printer's two stages together took longer than the loop: 300 ms against 100 ms
    // shows 3.00.
    std::printf("  plain loop: the same texts into a text file   %9.1f ms   ratio %6.2f\n", loop,
                (images + pdf) / loop);
    std::printf("  plain loop: the same texts painted into a PDF %9.1f ms   ratio %6.2f\n", direct,
                (images + pdf) / direct);
    return 0;
}
