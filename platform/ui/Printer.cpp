#include "platform/ui/Printer.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace qz::ui {

QPrinter& printer() {
    static QPrinter thePrinter(QPrinter::HighResolution);
    return thePrinter;
}

void showPrinterSetup(QWidget* parent) {
    // The printer chooser with its properties; nothing is printed from here, so there is no
    // page range, and OK keeps the choice on the printer every report prints to.
    auto* dialog = new QPrintDialog(&printer(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QObject::tr("Printer Setup"));
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                       QAbstractPrintDialog::PrintCollateCopies);
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QObject::tr("OK"));
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

} // namespace qz::ui
