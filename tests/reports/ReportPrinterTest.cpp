/*
 * Prints sixteen sorted rows through a layout with two group levels, turns the page images into a
 * PDF and compares its text with lines worked out separately from the same rows. The layout tables
 * refer to one another and to the variables region, technician and amount; a test assigns a row to
 * these and then calls printBand. The printer is opened first, endReport completes the output, and
 * the pages have to be converted before close discards them. A second test checks the message for
 * a PDF path that cannot be written.
 */
#include "platform/ui/ReportPrinter.h"
#include "platform/ui/PageImages.h"

#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace qz::ui::report {
namespace {

// A layout over three variables with an outer group by region, an inner group by technician,
// group counts and sums, and a page footer whose count runs over the whole report.
std::string region;
std::string technician;
double amount = 0;

const FontDef kBody{"Arial", 10};
const FontDef kTitle{"Arial", 14, true};

// The order has to match kTotals, because an item names its total by position: TechSum is 3, and
// kTotals[3] sums amount over group 1.
enum Totals { RegionCount, RegionSum, TechCount, TechSum, RunningCount };

const Item kHeaderItems[] = {
    {.kind = ItemKind::Text,
     .x = 0,
     .y = 0,
     .text = "Test Listing",
     .font = &kTitle,
     .underline = true},
    {.kind = ItemKind::Text, .x = 5000, .y = 0, .text = "Page"},
    {.kind = ItemKind::PageNumber, .x = 5500, .y = 0, .picture = "n3"},
    {.kind = ItemKind::Rule, .x = 0, .y = 400, .w = 6000},
};
const Band kHeader{500, kBody, kHeaderItems};

const Item kDetailItems[] = {
    {.kind = ItemKind::Text, .x = 0, .y = 0, .text = "Line"},
    {.kind = ItemKind::Value, .x = 600, .y = 0, .picture = "s10", .value = bindString(0, region)},
    {.kind = ItemKind::Value,
     .x = 1800,
     .y = 0,
     .picture = "s10",
     .value = bindString(0, technician)},
    {.kind = ItemKind::Value, .x = 3000, .y = 0, .picture = "n8.2", .value = bindReal(0, amount)},
};
const Band kDetail[] = {{200, kBody, kDetailItems}};

const Item kTechFooterItems[] = {
    {.kind = ItemKind::Text, .x = 200, .y = 0, .text = "Tech total"},
    {.kind = ItemKind::Value,
     .x = 1800,
     .y = 0,
     .picture = "s10",
     .value = bindString(0, technician)},
    {.kind = ItemKind::Total, .x = 2600, .y = 0, .picture = "n4", .total = TechCount},
    {.kind = ItemKind::Total, .x = 3000, .y = 0, .picture = "n8.2", .total = TechSum},
};
const Band kTechFooter{200, kBody, kTechFooterItems};

const Item kRegionFooterItems[] = {
    {.kind = ItemKind::Rule, .x = 0, .y = 0, .w = 6000},
    {.kind = ItemKind::Text, .x = 0, .y = 20, .text = "Region total"},
    {.kind = ItemKind::Value, .x = 1200, .y = 20, .picture = "s10", .value = bindString(0, region)},
    {.kind = ItemKind::Total, .x = 2600, .y = 20, .picture = "n4", .total = RegionCount},
    {.kind = ItemKind::Total, .x = 3000, .y = 20, .picture = "n8.2", .total = RegionSum},
};
const Band kRegionFooter{250, kBody, kRegionFooterItems};

const Item kRegionHeaderItems[] = {
    {.kind = ItemKind::Text, .x = 0, .y = 0, .text = "Region"},
    {.kind = ItemKind::Value, .x = 1200, .y = 0, .picture = "s10", .value = bindString(0, region)},
};
const Band kRegionHeader{200, kBody, kRegionHeaderItems};

const Item kFooterItems[] = {
    {.kind = ItemKind::Text, .x = 0, .y = 0, .text = "Lines so far:"},
    {.kind = ItemKind::Total, .x = 1500, .y = 0, .picture = "n6", .total = RunningCount},
};
const Band kFooter{300, kBody, kFooterItems};

// Outer group first: a change of region also ends the technician group within it. The technician
// group has no header, so its start prints nothing.
const Group kGroups[] = {
    {.key = bindString(0, region), .header = &kRegionHeader, .footer = &kRegionFooter},
    {.key = bindString(0, technician), .footer = &kTechFooter},
};

// The group numbers are positions in kGroups, 0 for region and 1 for technician. The last total
// names no reset, so its count carries on across groups and pages.
const Total kTotals[] = {
    {.kind = TotalKind::Count, .reset = TotalReset::Group, .group = 0},
    {.kind = TotalKind::Sum, .value = bindReal(0, amount), .reset = TotalReset::Group, .group = 0},
    {.kind = TotalKind::Count, .reset = TotalReset::Group, .group = 1},
    {.kind = TotalKind::Sum, .value = bindReal(0, amount), .reset = TotalReset::Group, .group = 1},
    {.kind = TotalKind::Count},
};

// The detail area is 2000 high, while the bands of the report add up to 5950: 16 lines, 3 region
// headers and 7 technician footers at 200, and 3 region footers at 250. That takes at least three
// pages, which the test needs to see the page header and the running count repeat.
const Layout kLayout{.orientation = Orientation::Portrait,
                     .detail = {1000, 1500, 6000, 2000},
                     .pageHeader = &kHeader,
                     .headerArea = {1000, 800, 6000, 500},
                     .pageFooter = &kFooter,
                     .footerArea = {1000, 4000, 6000, 300},
                     .bands = kDetail,
                     .groups = kGroups,
                     .totals = kTotals};

struct Row {
    const char* region;
    const char* technician;
    double amount;
};

constexpr Row kRows[] = {
    {"North", "Adams", 10.00}, {"North", "Adams", 2.50}, {"North", "Baker", 7.25},
    {"North", "Baker", 1.00},  {"North", "Baker", 3.00}, {"South", "Baker", 4.00},
    {"South", "Cole", 100.00}, {"South", "Cole", 0.50},  {"South", "Cole", 20.00},
    {"South", "Cole", 9.99},   {"West", "Adams", 11.00}, {"West", "Dunn", 5.00},
    {"West", "Dunn", 6.00},    {"West", "Dunn", 7.00},   {"West", "Dunn", 8.00},
    {"West", "Evans", 0.01},
};

// Splits pdftotext's output at the form feed that ends a page. The last feed leaves an empty piece
// behind it, which the blank test drops; a wholly blank page would be dropped too and show up as a
// wrong page count in the caller.
std::vector<std::string> pdfPages(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished(30000));
    const QStringList pages =
        QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\f'));
    std::vector<std::string> out;
    for (const QString& page : pages)
        if (!page.trimmed().isEmpty()) out.push_back(page.toStdString());
    return out;
}

// The text lines of a page with their runs of blanks squeezed to one.
std::vector<std::string> linesOf(const std::string& page) {
    std::vector<std::string> lines;
    for (QString line : QString::fromStdString(page).split(QLatin1Char('\n'))) {
        line = line.simplified();
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    }
    return lines;
}

TEST(ReportPrinterTest, NestedGroupsTotalsAndRunningPageCountPrintWhereTheLayoutPutsThem) {
    test::TempDir dir;
    ReportPrinter printer(kLayout);
    ASSERT_TRUE(printer.open());
    // No call announces a group: the printer has to notice the breaks from the changed variables.
    for (const Row& row : kRows) {
        region = row.region;
        technician = row.technician;
        amount = row.amount;
        printer.printBand(0);
    }
    // The last groups have no following row to end them, so their footers depend on this call.
    printer.endReport();
    ASSERT_TRUE(printer.error().isEmpty());
    ASSERT_GE(printer.pages().size(), 3u);

    const QString pdf = QString::fromStdString(dir.file("groups.pdf"));
    ASSERT_EQ(printPagesToPdf(printer.pages(), kLayout.orientation, pdf), QString());
    const std::vector<std::string> pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), printer.pages().size());

    // What the pages must show, in order: each page opens with its header and closes with the
    // count of lines printed so far; the footers follow the last line of their group.
    std::vector<std::string> expected;
    int lines = 0;
    // Keyed by name alone, so an entry is cleared once its footer is written. For Baker in North
    // it reaches 3 and 11.25, and South must start from zero.
    std::map<std::string, std::pair<int, double>> techTotal, regionTotal;
    std::vector<std::string> all;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        const bool regionStarts = i == 0 || std::string(kRows[i - 1].region) != r.region;
        if (regionStarts) all.push_back(std::string("Region ") + r.region);
        char text[80];
        std::snprintf(text, sizeof text, "Line %s %s %.2f", r.region, r.technician, r.amount);
        all.push_back(text);
        auto& t = techTotal[r.technician];
        auto& g = regionTotal[r.region];
        ++t.first, t.second += r.amount, ++g.first, g.second += r.amount;
        const bool last = i + 1 == std::size(kRows);
        // Looks one row ahead; the region is compared too, because Baker goes straight on from
        // North to South.
        const bool techEnds = last || std::string(kRows[i + 1].technician) != r.technician ||
                              std::string(kRows[i + 1].region) != r.region;
        const bool regionEnds = last || std::string(kRows[i + 1].region) != r.region;
        if (techEnds) {
            std::snprintf(text, sizeof text, "Tech total %s %d %.2f", r.technician, t.first,
                          t.second);
            all.push_back(text);
            t = {};
        }
        if (regionEnds) {
            std::snprintf(text, sizeof text, "Region total %s %d %.2f", r.region, g.first,
                          g.second);
            all.push_back(text);
            g = {};
        }
    }

    size_t next = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::vector<std::string> shown = linesOf(pages[p]);
        ASSERT_GE(shown.size(), 2u) << pages[p];
        EXPECT_EQ(shown.front(), "Test Listing Page " + std::to_string(p + 1)) << pages[p];
        // The page's header and footer lines are left out here. next runs on across pages, so the
        // expected lines do not depend on where a page breaks.
        for (size_t l = 1; l + 1 < shown.size(); ++l) {
            ASSERT_LT(next, all.size()) << pages[p];
            EXPECT_EQ(shown[l], all[next]) << "page " << p + 1;
            if (shown[l].rfind("Line ", 0) == 0) ++lines;
            ++next;
        }
        EXPECT_EQ(shown.back(), "Lines so far: " + std::to_string(lines)) << pages[p];
    }
    // Catches lines missing at the end of the report, which the loop alone would not notice.
    EXPECT_EQ(next, all.size());
    EXPECT_EQ(lines, int(std::size(kRows)));

    // Closing the report discards its page images.
    const std::string first = printer.pages().front();
    printer.close();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(first)));
    EXPECT_TRUE(printer.pages().empty());
}

TEST(ReportPrinterTest, APdfThatCannotBeWrittenNamesTheFile) {
    ReportPrinter printer(kLayout);
    ASSERT_TRUE(printer.open());
    // One printed row gives the PDF writer a page to work on, so the bad path is what fails.
    region = "North", technician = "Adams", amount = 1;
    printer.printBand(0);
    printer.endReport();
    const QString error = printPagesToPdf(printer.pages(), kLayout.orientation,
                                          QStringLiteral("/nonexistent/dir/x.pdf"));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/dir/x.pdf"))) << error.toStdString();
}

} // namespace
} // namespace qz::ui::report
