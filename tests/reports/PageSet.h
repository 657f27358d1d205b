#pragma once
#include "platform/ui/ReportPrinter.h"

#include <memory>
#include <string>

// Page images for window tests: a report of N pages, each saying which page it is.
namespace qz::test {

class PageSet {
public:
    explicit PageSet(int count, ui::report::Orientation orientation = {})
        : printer_(layout(orientation)) {
        printer_.open();
        for (int i = 1; i <= count; ++i) {
            line_ = "Page body " + std::to_string(i);
            printer_.printBand(0);
        }
        printer_.endReport();
    }
    const std::vector<std::string>& pages() const { return printer_.pages(); }

private:
    static const ui::report::Layout& layout(ui::report::Orientation orientation) {
        using namespace ui::report;
        static const Item items[] = {
            {.kind = ItemKind::Value,
             .x = 0,
             .y = 0,
             .picture = "s20",
             .value = ui::bindString(0, line_)},
            {.kind = ItemKind::Rule, .x = 0, .y = 300, .w = 6000},
        };
        // One band fills the detail area, so every band is a page.
        static const Band tall[] = {{8000, {"Arial", 24}, items}};
        static const Band wide[] = {{6500, {"Arial", 24}, items}};
        static const Layout portrait{.detail = {1000, 1000, 6500, 8000}, .bands = tall};
        static const Layout landscape{.orientation = Orientation::Landscape,
                                      .detail = {1000, 1000, 9000, 6500},
                                      .bands = wide};
        return orientation == Orientation::Landscape ? landscape : portrait;
    }
    static inline std::string line_;
    ui::report::ReportPrinter printer_;
};

} // namespace qz::test
