/*
 * Checks that two coroutines running side by side each keep their own contents in the same global
 * record buffers and memo. Each reader writes its name into the globals and then waits on its
 * window; the second reader writes after the first, so with shared storage both would later report
 * the second name. The test hangs up the memo, turns on the separate copies, starts both readers,
 * wakes them one after the other and compares what they noted in seen.
 */
#include "app/procedures/ThreadRecords.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "platform/core/Text.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/ui/UiTestSupport.h"

#include <array>
#include <string>
#include <vector>

using namespace qz;

namespace {

const ui::WindowResource kWaitA{.name = "TEST$WAITA", .title = "A", .w = 80, .h = 30};
const ui::WindowResource kWaitB{.name = "TEST$WAITB", .title = "B", .w = 80, .h = 30};

// A memo buffer as the driver hangs it in the descriptor when it attaches the file.
std::array<char, 4000> comment;

std::string what() {
    return fieldText(app::CUS.CITY, sizeof app::CUS.CITY) + "/" +
           fieldText(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER) + "/" +
           fieldText(app::MRG.CUSTID, sizeof app::MRG.CUSTID) + "/" +
           fieldText(reinterpret_cast<const uint8_t*>(comment.data()), 20);
}

std::vector<std::string> seen;

// Fills a record of three files and the memo with its name, then notes what it finds after
// each wait.
ui::Task<void> reader(const ui::WindowResource& resource, const char* name) {
    ui::Window win(resource);
    win.open();
    storeField(app::CUS.CITY, sizeof app::CUS.CITY, name);
    storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, name);
    storeField(app::MRG.CUSTID, sizeof app::MRG.CUSTID, name);
    storeField(reinterpret_cast<uint8_t*>(comment.data()), comment.size(), name);
    // The coroutine suspends here; reader A stays suspended while B fills the same globals.
    while (auto ev = co_await win.nextEvent()) {
        if (ev.number != ui::event::Accepted) continue;
        seen.push_back(what());
        break;
    }
}

} // namespace

TEST(ThreadRecords, EachProcedureKeepsItsOwnRecordsAndMemos) {
    app::WRK_COMMENT.buffer = comment.data();
    app::giveEachThreadItsOwnRecords();
    seen.clear();
    ui::start(reader(kWaitA, "Boston"));
    ui::start(reader(kWaitB, "Chicago"));
    ASSERT_TRUE(uitest::pumpUntil(
        [] { return ui::findOpenWindow(kWaitA.name) && ui::findOpenWindow(kWaitB.name); }));
    uitest::settle();
    // A is woken first and settled before B, which fixes the order of the entries in seen.
    ui::findOpenWindow(kWaitA.name)->post(ui::event::Accepted, 0);
    uitest::settle();
    ui::findOpenWindow(kWaitB.name)->post(ui::event::Accepted, 0);
    ASSERT_TRUE(uitest::pumpUntil([] { return ui::liveThreads() == 0; }));
    // Both readers have ended by now, so the copies and the memo pointer can be dropped.
    ui::setThreadCopies({});
    app::WRK_COMMENT.buffer = nullptr;
    const std::vector<std::string> expected = {"Boston/Boston/Boston/Boston",
                                               "Chicago/Chicago/Chicago/Chicago"};
    EXPECT_EQ(seen, expected);
}
