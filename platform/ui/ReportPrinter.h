#pragma once
#include "platform/ui/ReportLayout.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPicture;

// The report printer: lays the bands of a layout onto pages, breaks pages and groups, keeps
// the totals, and writes every finished page as a page image (a QPicture file in a temporary
// folder of the report) whose name it appends to the page-image list.
//
//   report::ReportPrinter printer(layout);
//   printer.open();                       // preview mode: pages go to the page-image list
//   for (each record) printer.printBand(0);
//   printer.endReport();                  // closes the groups, ends the last page
//   ... REPORTPREVIEW(printer.pages()), printPages(...) ...
//   printer.close();                      // discards the page images
namespace qz::ui::report {

class ReportPrinter {
public:
    explicit ReportPrinter(const Layout& layout);
    ~ReportPrinter();
    ReportPrinter(const ReportPrinter&) = delete;
    ReportPrinter& operator=(const ReportPrinter&) = delete;

    // Starts a report collecting page images; false (with error()) when the temporary folder
    // cannot be made.
    bool open();
    bool isOpen() const { return open_; }
    // Prints detail band n for the variables as they are now, with the group breaks, group
    // headers and footers and page breaks it causes.
    void printBand(int band);
    // Closes the open groups (their footers print) and ends the current page.
    void endReport();
    // Deletes the page images and empties the list.
    void close();

    const std::vector<std::string>& pages() const { return pages_; }
    const Layout& layout() const { return layout_; }
    // The first failure to write a page image, empty while there is none.
    const QString& error() const { return error_; }

private:
    struct Page;

    void beginPage();
    void endPage();
    void place(const Band& band, bool footerValues);
    void draw(const Band& band, const Area& area, int top, bool footerValues);
    void countDetail(int band);
    void closeGroups(size_t from);
    void resetTotals(TotalReset reset, int group);
    void rememberFooterValues();
    std::string keyOf(const Group& group) const;

    const Layout& layout_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::vector<std::string> pages_;
    std::unique_ptr<Page> page_;
    std::vector<double> totals_;
    std::vector<std::string> groupKeys_;
    bool groupsOpen_ = false;
    // What the value items of the footers showed at the last detail band: a footer prints
    // once the next record is already in the buffers.
    std::vector<std::pair<const Item*, std::string>> footerValues_;
    int pageNumber_ = 0;
    bool open_ = false;
    QString error_;
};

} // namespace qz::ui::report
