#pragma once
#include "platform/core/Declarations.h"
#include "platform/ui/ReportPrinter.h"
#include "platform/ui/Task.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

// The report engine. A report is a definition: its layout (data for the report printer), the
// files it reads, the key it scans and where the scan starts, the test of each record, and
// what it prints for a record. The engine runs it as every report runs: criteria ends filled,
// files opened, a progress window whose ticks print at most 25 records each, the preview, the
// printing on request, and everything put back afterwards.
namespace qz::app {

// What the test of a record decides.
enum class RecordStatus : uint8_t {
    Print = 0, // print the record
    Stop = 1,  // beyond the range: the scan ends
    Skip = 2,  // filtered out: read on
};

// A text range end that is open while blank: it holds "~~~~~" (after letters and digits)
// while the report runs.
struct OpenEnd {
    uint8_t* field;
    size_t width;
};

struct ReportDefinition {
    const char* name; // the procedure's name, as the command line names it
    const ui::report::Layout* layout;
    // Opened through their use counts.
    std::span<FileDeclaration* const> files;
    // Told "QUICKSCAN=on" before the scan and "=off" after it, in this order.
    std::span<FileDeclaration* const> quickScan;
    FileDeclaration* scanned;
    KeyDescriptor* key;
    // Puts the range start into the key's fields (the rest lowest) in the scanned file's
    // buffer; nullptr reads from the start of the key.
    void (*position)();
    // True: the progress counts against the scanned file's record count; false: against 100,
    // so a keyed range shows one percent per record and stays full after 100.
    bool wholeFile;
    RecordStatus (*test)();
    // Computes the display variables, looks up related records and prints the bands of the
    // record in the buffers.
    void (*print)(ui::report::ReportPrinter& printer);
    std::span<const OpenEnd> openEnds = {};
    // The customer reports: a recall date end of 0 means the last day of 1999 while they run.
    bool fillsRecallEnd = false;
};

// Where the pages go after the scan: the preview (and the printer when the user chooses
// Print), or straight into a PDF file.
struct ReportOutput {
    QString pdf; // empty: the preview
};

struct ReportResult {
    int pages = 0; // pages printed into page images
    QString error; // why the PDF or a page image could not be written; empty when fine
};

// Runs the report; CallResponse is 1 when it ran to the end of its selection, else 2
// (cancelled, or nothing selected).
ui::Task<ReportResult> runReport(const ReportDefinition& report, ReportOutput output = {});

// Reads the record of the file whose key value the buffer holds; when there is none the
// buffer (and its memos) is cleared, so the columns print blank. True when found.
bool lookUp(FileDeclaration& file, KeyDescriptor& key);

// The text comparison of the range tests: trailing blanks and case do not count, as in the
// keys the reports scan; an open end ("~~~~~") compares above every other text.
int compareText(const uint8_t* a, size_t aWidth, const uint8_t* b, size_t bWidth);
template <size_t A, size_t B> int compareText(const uint8_t (&a)[A], const uint8_t (&b)[B]) {
    return compareText(a, A, b, B);
}

} // namespace qz::app
