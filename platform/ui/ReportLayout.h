#pragma once
#include "platform/ui/Binding.h"
#include "platform/ui/WindowResource.h"

#include <cstdint>
#include <span>

// A report layout is data: the page, the areas of the page header, the detail bands and the
// page footer, the bands with their items, the groups and the totals. Every position and size
// is in thousandths of an inch; an item's position is relative to its band, and a header's or
// footer's items to their area. Fonts are the window fonts' definitions (Arial prints as
// Liberation Sans), pictures the platform's display pictures.
namespace qz::ui::report {

enum class Orientation : uint8_t { Portrait, Landscape };

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

enum class ItemKind : uint8_t {
    Text,       // a fixed text
    Value,      // a variable through its picture
    Check,      // a box, crossed while the variable is not 0, followed by its text
    Rule,       // a line: w long across, or h long down when w is 0
    PageNumber, // the number of the page being printed, through the picture
    Total,      // a count or sum of the layout, through the picture
};

struct Item {
    ItemKind kind = ItemKind::Text;
    int x = 0, y = 0;
    int w = 0, h = 0;
    const char* text = "";
    const char* picture = "";
    Binding value = {};
    int total = -1;                // Total: the index of the layout's total
    const FontDef* font = nullptr; // nullptr: the band's font
    bool underline = false;
};

struct Band {
    int height = 0;
    FontDef font = {};
    std::span<const Item> items = {};
};

enum class TotalKind : uint8_t { Count, Sum };
// When a total starts again at 0: never (it runs over the whole report), after the footer of
// its group has printed, or after each page footer.
enum class TotalReset : uint8_t { Never, Group, Page };

struct Total {
    TotalKind kind = TotalKind::Count;
    Binding value = {}; // Sum: the number added for each detail band it counts
    TotalReset reset = TotalReset::Never;
    int group = 0; // Group: the index of the group whose footer resets it
    int band = -1; // the detail band it counts; -1 for every detail band
};

// A group breaks when the text of its key changes between two detail bands; a group without
// a key (a constant) closes only at the end of the report. Headers print when a group opens,
// footers when it closes, with the values of the group's last detail band.
struct Group {
    Binding key = {};
    const Band* header = nullptr;
    const Band* footer = nullptr;
};

struct Layout {
    Orientation orientation = Orientation::Portrait;
    Area detail = {};
    const Band* pageHeader = nullptr;
    Area headerArea = {};
    const Band* pageFooter = nullptr;
    Area footerArea = {};
    std::span<const Band> bands = {};   // the detail bands, numbered from 0
    std::span<const Group> groups = {}; // the outermost first
    std::span<const Total> totals = {};
};

// Letter paper in thousandths of an inch, as the layout's orientation turns it.
int pageWidth(Orientation orientation);
int pageHeight(Orientation orientation);

} // namespace qz::ui::report
