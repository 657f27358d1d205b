#pragma once
#include <cstdint>
#include <span>

// Window resources: the plain data a window is built from. Positions and sizes are dialog units
// of the window's font (4 horizontal units = the average character width, 8 vertical units = the
// character height).
namespace qz::ui {

enum class ControlKind : uint8_t {
    Prompt,  // a label; its '&' letter moves the focus to the next control
    Entry,   // an edit field shown and read back through its picture
    TextBox, // an edit box of several lines for a long text; line ends stored as CR LF
    Text,    // a read-only display of a variable through its picture
    Button,
    Check,
    Option, // a group box whose radio buttons choose the value of one variable
    Radio,  // a radio button of the option before it; value = its number in the group
    Group,
    List,   // one page of rows; scrolling is reported to the procedure as events
    Image,  // a registered picture, scaled into the control
    Line,   // a line from the top-left to the bottom-right corner of its box
    Box,    // a rectangle filled with its colour, with a black border when Bordered
    Region, // an invisible area that reports a click as "accepted"
};

// Control and window attribute bits. Entries keep the stored values of Required, Caps and Upper.
namespace attr {
inline constexpr uint32_t Required = 0x02;
inline constexpr uint32_t Caps = 0x10;
inline constexpr uint32_t Upper = 0x20;
inline constexpr uint32_t ReadOnly = 0x40;
inline constexpr uint32_t Default = 0x100; // the button Enter presses
inline constexpr uint32_t Hidden = 0x200;
inline constexpr uint32_t Disabled = 0x400;
inline constexpr uint32_t Cancel = 0x800;    // the button Escape presses
inline constexpr uint32_t Bordered = 0x1000; // boxes: a black border
inline constexpr uint32_t Centered = 0x2000; // texts: centred in their place
// Grows with the window beyond its declared size; controls below it move down as it grows.
inline constexpr uint32_t Grow = 0x4000;
// Its place and size scale with the window beyond its declared size (a page of the preview).
inline constexpr uint32_t Scale = 0x8000;
} // namespace attr

namespace winattr {
inline constexpr uint32_t Frame = 0x01;     // the application frame: menu, status bar, MDI area
inline constexpr uint32_t Mdi = 0x02;       // a child of the frame's MDI area
inline constexpr uint32_t NoTitle = 0x04;   // no caption bar
inline constexpr uint32_t Resizable = 0x08; // a sizing border
inline constexpr uint32_t Centered = 0x10;  // at the platform's default place, centred
} // namespace winattr

struct FontDef {
    const char* family = "Arial";
    int points = 10;
    bool bold = false;
    bool italic = false;
    uint32_t color = 0; // 0xRRGGBB; 0 keeps the palette's text colour
};

enum class Align : uint8_t { Left, Right, Center };

struct ListColumn {
    const char* heading;
    int width; // dialog units
    Align align = Align::Left;
    bool separator = false; // a vertical line on the column's right
};

struct ControlDef {
    int number = 0;
    ControlKind kind = ControlKind::Prompt;
    const char* text = "";
    int x = 0, y = 0, w = 0, h = 0;
    const char* picture = "";
    uint32_t attributes = 0;
    const char* message = ""; // shown in the status bar while the control has the focus
    const char* tip = "";
    const FontDef* font = nullptr; // nullptr: the window's font
    std::span<const ListColumn> columns = {};
    uint32_t color = 0; // lines and prompts: 0xRRGGBB, 0 for the palette's colour; boxes: fill
};

// What the platform does itself for a menu item; None delivers "accepted" to the procedure.
enum class MenuAction : uint8_t {
    None,
    PrinterSetup,
    Cut,
    Copy,
    Paste,
    Close,
    Tile,
    Cascade,
    ArrangeIcons,
    HelpContents,
    HelpSearch,
    HelpOnHelp,
};

// One line of a menu table. Level 0 items are the menu bar's titles; an item whose next line
// has a higher level opens a submenu. A null text is a separator.
struct MenuItemDef {
    int level = 0;
    const char* text = nullptr;
    int number = 0; // negative, like every menu item's control number
    const char* message = "";
    MenuAction action = MenuAction::None;
    int key = 0; // a Qt key combination, 0 for none
};

struct WindowResource {
    const char* name = "";
    const char* title = "";
    int x = -1, y = -1; // -1: the platform's default position
    int w = 0, h = 0;
    FontDef font = {};
    uint32_t attributes = 0;
    std::span<const ControlDef> controls = {};
    std::span<const MenuItemDef> menu = {};
    std::span<const int> statusZones = {}; // widths in dialog units, -1 stretches
    int timer = 0;                         // hundredths of a second, 0 for none
};

} // namespace qz::ui
