/*
 * Runs a report from its definition: it reads records in key order, lets the definition's test
 * decide on each, and prints the accepted ones in small batches between events of the progress
 * window. One record is read ahead, so the next to print is waiting in the file's buffer when a
 * batch begins. The finished pages go to a PDF, or to a preview and from there to the printer.
 * Blank range ends are filled for the run and blanked again after it, and the files are held open
 * from before the scan until the end.
 */
#include "app/reports/ReportEngine.h"

#include "app/data/RecordImage.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/reports/Criteria.h"
#include "app/shell/ReportPreview.h"

#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Ansi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PageImages.h"
#include "platform/ui/ProgressWindow.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qz::app {

namespace {

constexpr char kOpenEnd[] = "~~~~~";
// After 25 printed records the loop goes back to the progress window, which can then deliver a
// Cancel.
constexpr int32_t kRecordsPerTick = 25;
constexpr int32_t kKeyedRecordsToProcess = 100;

bool isOpenEnd(const OpenEnd& end) {
    return clip(std::string_view(reinterpret_cast<const char*>(end.field), end.width)) == kOpenEnd;
}

void fillOpenEnds(const ReportDefinition& report) {
    for (const OpenEnd& end : report.openEnds)
        if (clip(std::string_view(reinterpret_cast<const char*>(end.field), end.width)).empty())
            storeField(end.field, end.width, kOpenEnd);
    if (report.fillsRecallEnd && Criteria.Recall.End == 0) Criteria.Recall.End = LastDayOf1999;
}

// Goes by the value, not by what was filled: a recall end of 72686 that stood there before the run
// becomes 0 too, and the next run fills it with 72686 again.
void undoOpenEnds(const ReportDefinition& report) {
    for (const OpenEnd& end : report.openEnds)
        if (isOpenEnd(end)) storeField(end.field, end.width, "");
    if (report.fillsRecallEnd && Criteria.Recall.End == LastDayOf1999) Criteria.Recall.End = 0;
}

void sendToEach(const ReportDefinition& report, std::string_view command) {
    for (FileDeclaration* file : report.quickScan) files::send(*file, command);
}

// The scan's state between ticks.
struct Scan {
    const ReportDefinition& report;
    ui::ProgressWindow& progress;
    int32_t toProcess = kKeyedRecordsToProcess;
    int32_t processed = 0;

    // Reads the next record and tests it; a failed read ends the scan like the range's end.
    RecordStatus readNext() {
        files::next(*report.scanned);
        if (rt::errorCode() != 0) return RecordStatus::Stop;
        ++processed;
        progress.advance(processed, toProcess);
        return report.test();
    }
    // Skipped records do not count toward a batch, so a long run of them passes within one tick.
    RecordStatus readToPrint() {
        RecordStatus status = readNext();
        while (status == RecordStatus::Skip) status = readNext();
        return status;
    }
};

// Where a Windows-1252 character sorts in the range tests, as the keys sort it: case does not
// count, and an accented letter comes right after its plain letter (before the next letter),
// so a range test never ends a scan that the key order would still have in range.
int rangeWeight(unsigned char ch) {
    // The plain capital of each upper-case accented letter from 0xC0; 0 for a non-letter.
    static constexpr char kBaseFromC0[] = "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUY\0S";
    static constexpr struct {
        unsigned char accented, base;
    } kOthers[] = {{0x8A, 'S'}, {0x9A, 'S'}, {0x8C, 'O'}, {0x9C, 'O'},
                   {0x8E, 'Z'}, {0x9E, 'Z'}, {0x9F, 'Y'}, {0xFF, 'Y'}};
    if (ch < 0x80) return std::toupper(ch) << 8;
    // Looked up first: 0xFF would otherwise fold to 0xDF below and sort with S instead of Y.
    for (const auto& other : kOthers)
        if (other.accented == ch) return (other.base << 8) | 0x80;
    // 0xE9 folds to 0xC9, entry 9, an E, and gives 0x45C9: after plain E at 0x4500, before F at
    // 0x4600. The case pairs lie 0x20 apart, but 0xF7 is no letter.
    const unsigned char upper = ch >= 0xE0 && ch != 0xF7 ? ch - 0x20 : ch;
    if (upper >= 0xC0 && upper < 0xC0 + sizeof kBaseFromC0 - 1 && kBaseFromC0[upper - 0xC0])
        return (kBaseFromC0[upper - 0xC0] << 8) | upper;
    return ch << 8;
}

} // namespace

bool lookUp(FileDeclaration& file, KeyDescriptor& key) {
    files::get(file, key);
    if (rt::errorCode() == 0) return true;
    // After a failed look-up the fields of an earlier record could otherwise be printed.
    clearRecord(file);
    return false;
}

int compareText(const uint8_t* a, size_t aWidth, const uint8_t* b, size_t bWidth) {
    const std::string_view x = clip(std::string_view(reinterpret_cast<const char*>(a), aWidth));
    const std::string_view y = clip(std::string_view(reinterpret_cast<const char*>(b), bWidth));
    // An open end lies beyond every text, accented letters (above '~' in Windows-1252) too,
    // so a blank end runs to the end of the key.
    if ((x == kOpenEnd) != (y == kOpenEnd)) return x == kOpenEnd ? 1 : -1;
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const int cx = rangeWeight(static_cast<unsigned char>(x[i]));
        const int cy = rangeWeight(static_cast<unsigned char>(y[i]));
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    // With an equal beginning the shorter text comes first: M before MILLER.
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

ui::Task<ReportResult> runReport(const ReportDefinition& report, ReportOutput output) {
    ui::report::ReportPrinter printer(*report.layout);
    ui::ProgressWindow progress;
    CallRequest = 0;
    CallResponse = 0;
    int32_t response = 2;
    ReportResult result;

    // Has to precede positioning and testing, which read these bounds: against an end left blank,
    // a name of one letter or more would already be past the range.
    fillOpenEnds(report);
    for (FileDeclaration* file : report.files) useFile(*file);
    Scan scan{report, progress};
    // Counted after the files are open. A keyed scan does not know its length in advance and keeps
    // the nominal 100.
    if (report.wholeFile) scan.toProcess = files::records(*report.scanned);
    progress.open("Generating Report", "");
    sendToEach(report, "QUICKSCAN=on");

    for (bool running = true; running;) {
        auto next = progress.next();
        switch (co_await next) {
        case ui::ProgressStep::Start: {
            if (report.position) {
                report.position();
                files::setKeyValue(*report.scanned, *report.key);
            } else {
                files::setKey(*report.scanned, *report.key);
            }
            // The first match is looked for before the printer opens, so an empty selection makes
            // no pages; the record found stays in the buffer for the first tick.
            if (rt::errorCode() != 0 || scan.readToPrint() == RecordStatus::Stop) {
                response = 2; // nothing selected: no preview
                progress.close();
            } else if (!printer.open()) {
                // response is still 2 here, so the output step below is passed over.
                result.error = printer.error();
                progress.close();
            }
            break;
        }
        case ui::ProgressStep::Tick:
            for (int32_t printed = 0; printed < kRecordsPerTick; ++printed) {
                // Print before reading on: the read replaces the record in the buffer.
                report.print(printer);
                if (scan.readToPrint() == RecordStatus::Stop) {
                    response = 1;
                    progress.close();
                    break;
                }
            }
            break;
        case ui::ProgressStep::Cancel:
            response = 2;
            progress.close();
            break;
        case ui::ProgressStep::Ended:
            running = false;
            break;
        }
    }

    sendToEach(report, "QUICKSCAN=off");
    if (response == 1) {
        printer.endReport();
        result.pages = int(printer.pages().size());
        if (!printer.error().isEmpty()) {
            result.error = printer.error();
        } else if (!output.pdf.isEmpty()) {
            result.error = ui::report::printPagesToPdf(printer.pages(), report.layout->orientation,
                                                       output.pdf);
        } else {
            auto preview = REPORTPREVIEW(printer.pages());
            co_await preview;
            // Here CallResponse is the preview's answer, and 1 leads to the print dialog. It is
            // overwritten below, so the caller gets 1 for a finished scan whatever was chosen in
            // the preview.
            if (CallResponse == 1) {
                auto print =
                    ui::report::printPagesWithDialog(printer.pages(), report.layout->orientation);
                result.error = co_await print;
            }
        }
    }
    // Pages that cannot be written or printed are not passed over in silence.
    if (output.pdf.isEmpty() && !result.error.isEmpty()) {
        auto box = ui::message(
            ui::toAnsi(QStringLiteral("The report could not be printed: ") + result.error),
            "Report Error", ui::Icon::Exclamation);
        co_await box;
    }
    printer.close();
    // Cancelled and failed runs come through here too, so the filled ends do not stay in the
    // criteria and each useFile has its leaveFile.
    undoOpenEnds(report);
    for (FileDeclaration* file : report.files) leaveFile(*file);
    CallResponse = response ? response : 2;
    co_return result;
}

} // namespace qz::app
