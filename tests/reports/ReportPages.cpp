/*
 * Prints a report into a PDF through the program's own report engine and reads the result back
 * with the pdftotext tool. A test first runs the report, then asks for the text or the words at
 * the same path. Both readers have pdftotext write to standard output through the "-" argument, so
 * there is no intermediate text file.
 */
#include "tests/reports/ReportPages.h"

#include "app/procedures/CallWords.h"
#include "platform/ui/Scheduler.h"
#include "tests/ui/UiTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace qz::test {

namespace {

QString run(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), arguments);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

bool runToPdf(const app::ReportDefinition& report, const QString& pdf) {
    bool done = false;
    // The coroutine takes what it needs as parameters, which live in its frame, not as captures.
    // report and done are passed by address, so the function has to wait below for the coroutine
    // to finish.
    auto body = [](const app::ReportDefinition* r, QString file, bool* finished) -> ui::Task<void> {
        auto run = app::runReport(*r, {file});
        const app::ReportResult result = co_await run;
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        *finished = true;
    };
    ui::start(body(&report, pdf, &done));
    EXPECT_TRUE(uitest::pumpUntil([&] { return done; })) << report.name;
    return app::CallResponse == 1;
}

std::string pdfLayoutText(const QString& pdf) {
    return run({QStringLiteral("-layout"), pdf, QStringLiteral("-")}).toStdString();
}

std::vector<PdfWord> pdfWords(const QString& pdf) {
    const QString html = run({QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A page tag matches without groups and a word tag with four, so one pass in document order
    // tells which page a word is on.
    static const QRegularExpression word(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"[0-9.]+\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    int page = 0;
    // A PDF point is 1/72 inch, so xMin="36" becomes 500 mils.
    constexpr double kMilsPerPoint = 1000.0 / 72.0;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(4);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        words.push_back({page, m.captured(1).toDouble() * kMilsPerPoint,
                         m.captured(2).toDouble() * kMilsPerPoint,
                         m.captured(3).toDouble() * kMilsPerPoint, text.toStdString()});
    }
    return words;
}

} // namespace qz::test
