#pragma once
#include "platform/ui/ReportLayout.h"
#include "platform/ui/Task.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

// The page images a report printer wrote: drawn scaled into a box, and printed.
namespace qz::ui::report {

// The size of the page image in the file, in its own units; empty when there is none.
QSizeF pageSize(const std::string& name);
// Draws the page image in the file scaled into the box, keeping its proportions, centred.
// False when the file holds no page image.
bool drawPage(const std::string& name, QPainter& painter, const QRectF& box);

// Prints the pages on the printer, each on a sheet of its own at its real size. Empty, or
// the reason nothing was printed.
QString printPages(const std::vector<std::string>& pages, Orientation orientation,
                   QPrinter& printer);
// The same into a PDF file.
QString printPagesToPdf(const std::vector<std::string>& pages, Orientation orientation,
                        const QString& path);
// Asks for the printer (or a PDF file) with the print dialog, then prints the pages there.
// Empty when they were printed or the dialog was cancelled, else why printing failed.
Task<QString> printPagesWithDialog(std::vector<std::string> pages, Orientation orientation);

} // namespace qz::ui::report
