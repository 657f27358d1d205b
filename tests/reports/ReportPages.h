#pragma once
#include "app/reports/ReportEngine.h"

#include <QString>
#include <string>
#include <vector>

// A report run into a PDF and read back: its text as pdftotext lays it out, and its words with
// their places on the page in thousandths of an inch.
namespace qz::test {

struct PdfWord {
    int page;
    double left, top, right; // mils from the page's top left corner
    std::string text;
};

// Runs the report as its option window would, into pdf; false when it selected nothing.
bool runToPdf(const app::ReportDefinition& report, const QString& pdf);
std::string pdfLayoutText(const QString& pdf);
std::vector<PdfWord> pdfWords(const QString& pdf);

} // namespace qz::test
