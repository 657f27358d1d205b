#pragma once
#include "app/browse/Columns.h"
#include "platform/ui/WindowResource.h"

#include <span>
#include <vector>

// The window of a browse: the list over the whole width and the standard row of buttons
// under it (Insert, Change, Delete, Select, Close and the browse's extra button), built from
// a few numbers so that every browse lays them out alike.
namespace qz::app {

// The controls every browse window has, by number.
namespace browse {
inline constexpr int List = 1;
inline constexpr int Insert = 2;
inline constexpr int Change = 3;
inline constexpr int Delete = 4;
inline constexpr int Select = 5;
inline constexpr int Close = 6;
inline constexpr int Extra = 7;
} // namespace browse

// Tips of the five standard buttons, in control order.
struct ButtonTips {
    const char* insert = "";
    const char* change = "";
    const char* erase = "";
    const char* select = "";
    const char* close = "";
};

struct BrowseLook {
    const char* name; // the window resource's name
    const char* title;
    int w, h; // dialog units
    ui::FontDef font = {"Arial", 10};
    std::span<const Column> columns;
    const char* listTip = "Browsing Records";
    const char* insertText = "&Insert";
    ButtonTips tips = {};
    const char* extraText = nullptr; // the extra button, nullptr for none
};

class BrowseWindow {
public:
    explicit BrowseWindow(const BrowseLook& look);
    BrowseWindow(const BrowseWindow&) = delete;
    BrowseWindow& operator=(const BrowseWindow&) = delete;
    const ui::WindowResource& resource() const { return resource_; }

private:
    ListColumns columns_;
    std::vector<ui::ControlDef> controls_;
    ui::WindowResource resource_;
};

} // namespace qz::app
