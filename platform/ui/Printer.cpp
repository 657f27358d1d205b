#include "platform/ui/Printer.h"

#include <QPageSetupDialog>
#include <QPrinter>

namespace qz::ui {

QPrinter& printer() {
    static QPrinter thePrinter(QPrinter::HighResolution);
    return thePrinter;
}

void showPrinterSetup(QWidget* parent) {
    auto* dialog = new QPageSetupDialog(&printer(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace qz::ui
