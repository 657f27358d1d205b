#pragma once

class QPrinter;
class QWidget;

// The application's one printer, chosen with the printer set-up dialog and used by reports.
namespace qz::ui {

QPrinter& printer();
// Opens the set-up dialog without waiting for it; the choice applies to later printing.
void showPrinterSetup(QWidget* parent);

} // namespace qz::ui
