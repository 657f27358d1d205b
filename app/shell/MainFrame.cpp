/*
 * Runs the main window: its menu, the date and time in the status bar, and the loop that turns
 * chosen items into procedures. Two tables joined by item number drive it: kMenu says what is
 * shown, kCommands what an accepted item does. runMainFrame first disables what cannot run, then
 * opens the frame, shows the About window and handles events until there are no more. The window's
 * placement is restored after opening and saved before closing.
 */
#include "app/shell/MainFrame.h"

#include "app/procedures/CallWords.h"
#include "app/procedures/Placement.h"
#include "app/procedures/Procedures.h"
#include "app/shell/About.h"
#include "app/shell/AppPicture.h"
#include "app/shell/Calculator.h"

#include "platform/core/DateTime.h"
#include "platform/core/Picture.h"
#include "platform/core/Text.h"
#include "platform/ui/Program.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <QWidget>

namespace qz::app {

namespace {

using ui::MenuAction;

// What a menu item of the frame does when it is accepted.
enum class FrameCommand : uint8_t { Start, CallAbout, Calculator };

// The procedure is a name, resolved through findProcedure; it is null for the commands that start
// none.
struct FrameMenuCommand {
    int item;
    FrameCommand command;
    const char* procedure; // Start: the procedure started on a new thread
};

// The first value of a row is its depth: 0 for the menu bar, 1 for an entry below it, 2 for an
// entry of a submenu. The second is the item number, by which kCommands and kHelpItems refer to
// the row, so a changed number must be changed there too. Headings that only open a submenu have
// 0.
constexpr ui::MenuItemDef kMenu[] = {
    {0, "&File", 0, ""},
    {1, "Customer List", 0, "Browse Customers by Name or ID#"},
    {2, "Name", -3, "List Customers by last name", MenuAction::None,
     int(Qt::AltModifier) | Qt::Key_C},
    {2, "ID Code", -4, "Browse customers by ID Code"},
    {1, "Work Orders", 0, ""},
    {2, "Open Work Orders By #", -6, ""},
    {2, "By Work Order Number", -7, "List work orders by the work order number"},
    {2, "By Scheduled Date", -8, "List work order by the date they are scheduled"},
    {1, "P&rinter Setup", -9, "Setup Printer", MenuAction::PrinterSetup},
    {1, nullptr},
    {1, "Cu&t", -11, "Remove item to Windows Clipboard", MenuAction::Cut},
    {1, "&Copy", -12, "Copy item to Windows Clipboard", MenuAction::Copy},
    {1, "&Paste", -13, "Paste contents of Windows Clipboard", MenuAction::Paste},
    {1, "Calculator", kCalculatorItem, "Pull up the calculator"},
    {1, nullptr},
    {1, "E&xit", -15, "Exit this application", MenuAction::Close},
    {0, "&Reports", 0, "Print Reports"},
    {1, "Customer Lists", 0, "Reports based on the customer file"},
    {2, "Customers", -18, "List customers name and address"},
    {2, "Mailing Labels", -19, "Print customer addresses on labels"},
    {1, "Work Order Lists", 0, "Reports based on the work order file"},
    {2, "Summary", -21, "Print summary list of work orders"},
    {2, "Detail", -22, "Print detailed information on work orders"},
    {2, "By Technician", -23, "List Work Orders by Technician"},
    {1, "Work Completed", -24, "List Work Completed by date and technician"},
    {1, "Accounts Receivable", -25, ""},
    {1, nullptr},
    {1, "Create Merge File", -27, "Create file for mail merge named MRG.DBF"},
    {1, nullptr},
    {1, "Batch Close Work Orders", -29, ""},
    {0, "&Window", 0, "Create and Arrange windows"},
    {1, "T&ile", -30, "Make all open windows visible", MenuAction::Tile},
    {1, "&Cascade", -31, "Stack all open windows", MenuAction::Cascade},
    {1, "&Arrange Icons", -32, "Align all window icons", MenuAction::ArrangeIcons},
    {0, "&Help", 0, "Windows Help"},
    {1, "&Contents", -33, "View the contents of the help file", MenuAction::HelpContents},
    {1, "&Search for Help On...", -34, "Search for help on a subject", MenuAction::HelpSearch},
    {1, "&How to Use Help", -35, "How to use Windows Help", MenuAction::HelpOnHelp},
    {1, nullptr},
    {1, "&About...", -37, ""},
};

// Items with a MenuAction have no row here, and commandOf returns null for them. A new item
// without an action needs a row, or choosing it does nothing.
constexpr FrameMenuCommand kCommands[] = {
    {-3, FrameCommand::Start, "BRWSECUSTNAME"},
    {-4, FrameCommand::Start, "BRWSCUSTID"},
    {-6, FrameCommand::Start, "BRWSOPENWO"},
    {-7, FrameCommand::Start, "BRWSEWONUMBER"},
    {-8, FrameCommand::Start, "BRWSEWOSCHEDDATE"},
    {kCalculatorItem, FrameCommand::Calculator, nullptr},
    {-18, FrameCommand::Start, "SCRNCUSTLIST"},
    {-19, FrameCommand::Start, "SCRNCUSTLBLS"},
    {-21, FrameCommand::Start, "SCRNWOSMMRY"},
    {-22, FrameCommand::Start, "SCRNWODETAIL"},
    {-23, FrameCommand::Start, "SCRNWOTECHRPRT"},
    {-24, FrameCommand::Start, "SCRNWORKCMPLTD"},
    {-25, FrameCommand::Start, "SCRNACCTRCVBL"},
    {-27, FrameCommand::Start, "SCRNMERGE"},
    {-29, FrameCommand::Start, "BTCHCLOSEWO"},
    {-37, FrameCommand::CallAbout, nullptr},
};

constexpr int kStatusZones[] = {-1, 120, 48};
constexpr int kHelpItems[] = {-33, -34, -35};

// Seven slots of nine characters, blank-padded; slot 0 is Sunday.
constexpr char kDayNames[] = "Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ";
// Has to match the padding of kDayNames. Nine is the length of "Wednesday", which is why no blank
// stands between it and "Thursday".
constexpr int kDaySlot = 9;

// Indexes into kStatusZones; the first zone, 0, is not written by the clock.
constexpr int kDateZone = 1;
constexpr int kTimeZone = 2;

void writeDateAndTime(ui::Window& frame) {
    frame.setStatusText(kDateZone, dateZoneText(todaySerial()));
    frame.setStatusText(kTimeZone, timeZoneText(nowTimeSerial()));
}

// Remembers the focused control and selects it again if redisplaying moved the focus. Zero means
// that no control had it, and then nothing is selected.
void redisplayFrame(ui::Window& frame) {
    const int focused = frame.focusedControl();
    frame.redisplay();
    if (focused && frame.focusedControl() != focused) frame.select(focused);
}

const FrameMenuCommand* commandOf(int item) {
    for (const auto& c : kCommands)
        if (c.item == item) return &c;
    return nullptr;
}

// Items whose procedure is not part of the program yet, and the calculator when the desktop
// has none, cannot be chosen.
void disableMissingCommands(ui::Window& frame, const std::string& calculator) {
    for (const auto& c : kCommands)
        if (c.command == FrameCommand::Start && !findProcedure(c.procedure))
            frame.setDisabled(c.item, true);
    // Besides telling the user, disabling the item keeps the event loop from being asked to run a
    // program with an empty name.
    if (calculator.empty()) {
        frame.setDisabled(kCalculatorItem, true);
        frame.setText(kCalculatorItem, "Calculator (none installed)");
    }
    if (ui::helpFile().empty())
        for (int item : kHelpItems) frame.setDisabled(item, true);
}

} // namespace

const ui::WindowResource kMainFrame{.name = "MAIN$APPFRAME",
                                    .title = "JOBLYNX",
                                    .x = 0,
                                    .y = 0,
                                    .w = 310,
                                    .h = 190,
                                    .font = {"Arial", 10, false, false, 0},
                                    .attributes = ui::winattr::Frame | ui::winattr::Resizable,
                                    .menu = kMenu,
                                    .statusZones = kStatusZones,
                                    .timer = 100};

// Keeps an interval from 1 to 100 and turns anything else into 100: 50 stays 50, while 0 and 250
// both become 100.
int frameTimerInterval(int resourceInterval) {
    return resourceInterval < 1 || resourceInterval > 100 ? 100 : resourceInterval;
}

// A serial divisible by 7 is a Sunday. Serial 10 leaves 3, so the slot starts at character 27 and
// holds "Wednesday". Clipping drops the padding of shorter names before the comma. The serial must
// not be negative, or the offset would fall outside the table.
std::string dateZoneText(int32_t dateSerial) {
    const std::string_view slot =
        std::string_view(kDayNames).substr(size_t(dateSerial % 7) * kDaySlot, kDaySlot);
    return std::string(clip(slot)) + ", " + format(Picture::fromText("D4"), double(dateSerial));
}

std::string timeZoneText(int32_t timeSerial) {
    return format(Picture::fromText("T3"), double(timeSerial));
}

ui::Task<void> runMainFrame(const ui::WindowResource& resource) {
    ui::Window frame(resource);
    // Both are cleared first because SCRNABOUT and the end of this procedure set a response only
    // while it is zero; an old value would otherwise survive.
    CallRequest = 0;
    CallResponse = 0;
    const std::string calculator = findCalculator();
    // Done before opening, so the menu never appears with items that cannot be chosen.
    disableMissingCommands(frame, calculator);
    frame.open();
    if (QWidget* w = frame.placementWidget()) w->setWindowIcon(appIcon());
    restorePlacement(frame, "Main");
    // The frame's own loop starts only after this window is closed, so the timer and the first
    // date and time wait for it too.
    co_await SCRNABOUT();
    frame.setTimer(frameTimerInterval(frame.timer()));
    writeDateAndTime(frame);
    // Set by whichever of OpenWindow and GainFocus comes first. If the focus arrives first, the
    // frame has already been redisplayed and OpenWindow need not do it again.
    bool opened = false;
    while (auto ev = co_await frame.nextEvent()) {
        switch (ev.number) {
        case ui::event::OpenWindow:
            if (!opened) {
                redisplayFrame(frame);
                opened = true;
            }
            break;
        case ui::event::GainFocus:
            opened = true;
            redisplayFrame(frame);
            break;
        case ui::event::Timer:
            writeDateAndTime(frame);
            break;
        // If another window refuses to close, the frame's closing is cancelled and the loop goes
        // on. This case does not leave the loop itself; that happens when nextEvent yields
        // nothing.
        case ui::event::CloseWindow:
            // Every procedure's window is asked to close first; the frame follows them.
            if (!ui::closeDownOthers(frame)) frame.cancelClose();
            break;
        case ui::event::Accepted: {
            const FrameMenuCommand* command = commandOf(ev.control);
            // Items handled by their MenuAction end here.
            if (!command) break;
            if (command->command == FrameCommand::CallAbout) {
                // Awaited, so the frame takes no further events until the About window is closed.
                // The procedures started below run beside the frame, and several can be open at
                // once.
                co_await SCRNABOUT();
            } else if (command->command == FrameCommand::Calculator) {
                ui::runProgram(calculator);
            } else if (Procedure procedure = findProcedure(command->procedure)) {
                // Reached only when the name was found; an unknown one starts nothing.
                ui::start(procedure());
            }
            break;
        }
        default:
            break;
        }
    }
    // The events can also end with the window already closed, and then there is no placement to
    // save. The name "Main" must be the one used in restorePlacement, or the saved position is not
    // found again.
    if (frame.isOpen()) {
        savePlacement(frame, "Main");
        frame.close();
    }
    if (CallResponse == 0) CallResponse = 2;
}

// Passes the task on without being a coroutine itself. runMainFrame keeps only a reference to the
// resource, which works because kMainFrame lives as long as the program; a local resource would be
// gone once this function returned.
ui::Task<void> MAIN() {
    return runMainFrame(kMainFrame);
}

} // namespace qz::app
