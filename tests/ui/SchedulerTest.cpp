/*
 * Checks how procedures written as coroutines share one thread of control: they switch at their
 * waits, a called procedure locks its caller's window, a blocking driver call holds the others
 * back, and each thread keeps its own copy of registered memory. Procedures leave their
 * observations in variables outside their frames, since their windows and locals are gone once
 * they end. The tests find windows by name, post or press to move a procedure on, and wait for
 * liveThreads() to reach 0 so that nothing runs on into the next test.
 */
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include "platform/core/Dialogs.h"
#include "platform/ui/DriverDialogs.h"
#include "tests/ui/UiTestSupport.h"

#include <QLineEdit>
#include <QWidget>
#include <cstring>
#include <string>
#include <vector>

using namespace qz;
using namespace qz::ui;
using qz::uitest::pumpUntil;
using qz::uitest::settle;

namespace {

constexpr ControlDef kButtons[] = {
    {.number = 1, .kind = ControlKind::Button, .text = "Go", .x = 4, .y = 4, .w = 40, .h = 14},
};

// The names have to differ, because the tests and the procedures find each other's windows by
// them.
const WindowResource kWinA{.name = "TEST$A", .title = "A", .w = 100, .h = 40, .controls = kButtons};
const WindowResource kWinB{.name = "TEST$B", .title = "B", .w = 100, .h = 40, .controls = kButtons};
const WindowResource kWinCallee{
    .name = "TEST$CALLEE", .title = "Callee", .w = 100, .h = 40, .controls = kButtons};

// enter() and leave() enclose one stretch. If another procedure got in between them, running would
// reach 2 and mostAtOnce would keep that value.
struct Trace {
    std::vector<std::string> steps;
    int running = 0;    // procedures inside a stretch of code between two waits
    int mostAtOnce = 0; // never above 1
    void enter(const std::string& step) {
        mostAtOnce = std::max(mostAtOnce, ++running);
        steps.push_back(step);
    }
    void leave() { --running; }
};

Trace trace;

// Each event is handled in a stretch that also posts to the other procedure's window: the
// other one must not run before this one waits again.
Task<void> interleaved(const WindowResource& resource, const char* name, const char* other) {
    Window win(resource);
    win.open();
    int handled = 0;
    while (auto ev = co_await win.nextEvent()) {
        if (ev.number != event::Accepted) continue;
        trace.enter(std::string(name) + std::to_string(++handled));
        // The other procedure may have handled its three events and gone, in which case there is
        // no window to post to.
        if (Window* peer = findOpenWindow(other)) peer->post(event::Accepted, 1);
        trace.leave();
        if (handled == 3) break;
    }
}

// Ends when its button is pressed. 42 differs from the 0 that calledResult is reset to, so a
// finished call can be recognised.
Task<int> callee() {
    Window win(kWinCallee);
    win.open();
    while (auto ev = co_await win.nextEvent())
        if (ev.number == event::Accepted) break;
    co_return 42;
}

int calledResult = 0;
bool callerEnabledAfterCall = false;

Task<void> caller() {
    Window win(kWinA);
    win.open();
    calledResult = co_await callee();
    // Read straight after the call returns, before the next wait, so it shows the state in which
    // the caller resumes.
    callerEnabledAfterCall = win.widget()->isEnabled() && win.placementWidget()->isEnabled();
    // Keeps the window open after the call until the test presses its button.
    while (auto ev = co_await win.nextEvent())
        if (ev.number == event::Accepted) break;
}

} // namespace

TEST(Scheduler, StartedProceduresInterleaveAtTheirWaitsAndNeverRunAtOnce) {
    trace = {};
    start(interleaved(kWinA, "A", "TEST$B"));
    start(interleaved(kWinB, "B", "TEST$A"));
    // Both windows have to be open before the first post: a procedure that does not find the other
    // one posts nothing, and the exchange would stop there.
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow("TEST$A") && findOpenWindow("TEST$B"); }));
    // This single post sets off the whole chain: A1 posts to B, B1 posts back to A, and so on up
    // to B3.
    findOpenWindow("TEST$A")->post(event::Accepted, 1);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    EXPECT_EQ(trace.mostAtOnce, 1);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"A1", "B1", "A2", "B2", "A3", "B3"}));
}

TEST(Scheduler, CallerWindowTakesNoInputWhileItsCalleeRuns) {
    calledResult = 0;
    start(caller());
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow("TEST$CALLEE") != nullptr; }));
    Window* callerWin = findOpenWindow("TEST$A");
    ASSERT_NE(callerWin, nullptr);
    EXPECT_FALSE(callerWin->placementWidget()->isEnabled());
    findOpenWindow("TEST$CALLEE")->press(1);
    // calledResult and callerEnabledAfterCall are set without a wait between them, so once the
    // first is seen the second is valid too.
    ASSERT_TRUE(pumpUntil([] { return calledResult == 42; }));
    EXPECT_TRUE(callerEnabledAfterCall);
    findOpenWindow("TEST$A")->press(1);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
}

namespace {

constexpr ControlDef kTwoButtons[] = {
    {.number = 1, .kind = ControlKind::Button, .text = "Go", .x = 4, .y = 4, .w = 40, .h = 14},
    {.number = 2, .kind = ControlKind::Button, .text = "Next", .x = 50, .y = 4, .w = 40, .h = 14},
};
const WindowResource kWinHelped{
    .name = "TEST$HELPED", .title = "Helped", .w = 100, .h = 40, .controls = kTwoButtons};

// Notes taken by a procedure that first awaits a helper working on its window and then a called
// procedure with a window of its own. The test reads them from outside, so the object has to
// outlive the run.
struct HelperRun {
    bool helperWaiting = false;
    bool focusKeptAfterHelper = false;
    bool takesInputAfterCall = false;
    bool done = false;

    // A helper of the procedure: it works on the procedure's window and waits for its events.
    Task<void> focusNext(Window& win) {
        win.select(2);
        // Tells the test that the helper has control. The press on Go must come after this, or the
        // helper would not be the one to receive it.
        helperWaiting = true;
        while (auto ev = co_await win.nextEvent())
            if (ev.number == event::Accepted && ev.control == 1) break;
        helperWaiting = false;
    }

    Task<void> run() {
        Window win(kWinHelped);
        win.open();
        // The window's opening event is taken here, so the helper starts on a window that has
        // finished opening.
        while (auto ev = co_await win.nextEvent())
            if (ev.number == event::OpenWindow) break;
        auto helper = focusNext(win);
        co_await helper;
        // Go was pressed to end the helper, yet the focus is expected to be still on control 2,
        // where the helper put it.
        focusKeptAfterHelper = win.focusedControl() == 2;
        // A called procedure, unlike a helper, keeps this window from input while it runs.
        auto called = callee();
        co_await called;
        takesInputAfterCall = win.placementWidget()->isEnabled();
        done = true;
    }
};

bool calleeShown() {
    return findOpenWindow("TEST$CALLEE") != nullptr;
}

} // namespace

TEST(Scheduler, HelperCoroutineWorksOnTheProceduresWindowAndACalleeHoldsIt) {
    HelperRun run;
    start(run.run());
    ASSERT_TRUE(pumpUntil([&] { return run.helperWaiting; }));
    Window* win = findOpenWindow("TEST$HELPED");
    ASSERT_TRUE(pumpUntil([&] { return win->focusedControl() == 2; }));
    // While the helper waits, the window stays open to input. The same two checks give the
    // opposite answer below, once the callee is shown.
    EXPECT_TRUE(win->placementWidget()->isEnabled());
    EXPECT_FALSE(win->disabled(0));
    win->press(1);
    ASSERT_TRUE(pumpUntil(calleeShown));
    // This note is made before the callee starts, so it is final by now. takesInputAfterCall is
    // written after the callee returns and is therefore read at the very end.
    EXPECT_TRUE(run.focusKeptAfterHelper);
    EXPECT_TRUE(win->disabled(0));
    EXPECT_FALSE(win->placementWidget()->isEnabled());
    findOpenWindow("TEST$CALLEE")->press(1);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    EXPECT_TRUE(run.takesInputAfterCall);
}

namespace {

std::string picked;
bool otherRanDuringCall = false;
bool blockingCallDone = false;

// The lambda runs as one synchronous call, while the coroutine around it waits for its value. The
// request points at a local buffer, so the text is returned as a string of its own.
Task<void> pickThroughDriver() {
    Window win(kWinA);
    win.open();
    // A driver asks for the pick list synchronously, from inside its own call.
    picked = co_await callBlocking<std::string>([] {
        char result[32] = "x";
        rt::PickRequest request{"Select Stormbay Table", "Table &Name", result, sizeof result,
                                "CUSTOMER|INVOICE|UNNAMED"};
        rt::pickItem(request);
        return std::string(result);
    });
    blockingCallDone = true;
}

Task<void> bystander() {
    Window win(kWinB);
    win.open();
    while (auto ev = co_await win.nextEvent()) {
        if (ev.number != event::Accepted) continue;
        // True if this event was handled while the blocking call was still open, which is what the
        // test rules out.
        otherRanDuringCall = !blockingCallDone;
        break;
    }
}

} // namespace

TEST(Scheduler, BlockingDriverCallShowsItsDialogAndHoldsOtherProcedures) {
    // Connects rt::pickItem, called inside the blocking call, to the dialog windows.
    installDriverDialogs();
    picked.clear();
    otherRanDuringCall = false;
    blockingCallDone = false;
    start(bystander());
    start(pickThroughDriver());
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow(kPickWindow.name) != nullptr; }));
    // Posted while the pick list is open. settle() then gives the bystander the chance to run, so
    // that it would be noticed if it were not held.
    findOpenWindow("TEST$B")->post(event::Accepted, 1);
    settle();
    Window* pick = findOpenWindow(kPickWindow.name);
    EXPECT_EQ(pick->text(0), "Select Stormbay Table");
    EXPECT_EQ(pick->text(1), "Table &Name");
    // Nothing was moved in the list, so the button confirms the first item. After that the
    // bystander gets its event and ends as well.
    pick->press(4);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    EXPECT_EQ(picked, "CUSTOMER");
    EXPECT_FALSE(otherRanDuringCall);
}

// Here the service is called directly from the test, without callBlocking. It returns 37 at once
// instead of waiting for a dialog, and the old name is cleared.
TEST(Scheduler, DialogServiceOnTheGuiThreadAnswersCancelled) {
    installDriverDialogs();
    char name[16] = "old";
    rt::FileRequest request{0, "Open", name, sizeof name, "SBY", "All|*.*", nullptr, 0, nullptr, 0};
    EXPECT_EQ(rt::chooseFile(request), 37);
    EXPECT_STREQ(name, "");
}

namespace {

// Memory each thread has a copy of, and what each procedure saw in it after each of its waits.
uint8_t perThread[4];
std::vector<std::string> seen;

// The four bytes have no terminating zero, so the length is given explicitly.
std::string inPlace() {
    return std::string(reinterpret_cast<const char*>(perThread), sizeof perThread);
}
// Copies exactly four bytes, so the text must have at least four characters.
void write(const char* text) {
    std::memcpy(perThread, text, sizeof perThread);
}

constexpr ControlDef kRecordEntry[] = {
    {.number = 1, .kind = ControlKind::Entry, .x = 4, .y = 4, .w = 60, .h = 12, .picture = "s4"},
};
const WindowResource kOwnA{
    .name = "TEST$OWNA", .title = "A", .w = 100, .h = 40, .controls = kRecordEntry};
const WindowResource kOwnB{
    .name = "TEST$OWNB", .title = "B", .w = 100, .h = 40, .controls = kRecordEntry};

// Has no window and does not wait. It overwrites the memory of the thread it is called in, which
// the caller finds changed on return.
Task<void> writeCalled() {
    write("CCCC");
    co_return;
}

// Notes what it finds when it starts and after every event; on its first event it writes
// its own text, on a "called" one it calls a procedure that writes.
Task<void> owner(const WindowResource& resource, const char* name, const char* own) {
    // The entry is bound to the shared bytes themselves, so typed text ends up in whichever copy
    // is in place when it is stored.
    Window win(resource, {bindField(1, perThread)});
    win.open();
    seen.push_back(std::string(name) + " starts with " + inPlace());
    write(own);
    while (auto ev = co_await win.nextEvent()) {
        if (ev.number != event::Accepted) continue;
        // The control number serves as a command: 1 just notes the memory, 2 calls the writing
        // procedure first, 3 notes and ends.
        if (ev.control == 2) {
            auto call = writeCalled();
            co_await call;
        }
        seen.push_back(std::string(name) + " sees " + inPlace());
        if (ev.control == 3) break;
    }
}

} // namespace

TEST(Scheduler, EachThreadSeesItsOwnCopyAndACalledProcedureSharesItsCallers) {
    // The first function takes a copy of the bytes, the second puts one back. A copy of any other
    // size, such as an empty one, leaves the memory as it is.
    setThreadCopies({[] { return std::vector<uint8_t>(perThread, perThread + 4); },
                     [](const std::vector<uint8_t>& copy) {
                         if (copy.size() == 4) std::memcpy(perThread, copy.data(), 4);
                     }});
    seen.clear();
    write("....");
    start(owner(kOwnA, "A", "AAAA"));
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow(kOwnA.name) != nullptr; }));
    // A has to have written its text and be waiting before B starts, because B's first note is
    // expected to show AAAA.
    settle();
    start(owner(kOwnB, "B", "BBBB"));
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow(kOwnB.name) != nullptr; }));
    settle();
    Window* a = findOpenWindow(kOwnA.name);
    Window* b = findOpenWindow(kOwnB.name);
    a->post(event::Accepted, 1);
    // Settling after each post lets one procedure finish its note before the other is addressed,
    // which fixes the order of the expected list.
    settle();
    b->post(event::Accepted, 1);
    settle();
    // Typed into A's entry while B's copy is in place: the text goes into A's copy.
    uitest::typeInto(a->widget(1), QStringLiteral("typd"));
    // Nothing is posted to A here: finishing the entry brings its own Accepted event, which
    // produces the note "A sees typd".
    settle();
    b->post(event::Accepted, 1);
    settle();
    a->post(event::Accepted, 2);
    settle();
    b->post(event::Accepted, 3);
    settle();
    a->post(event::Accepted, 3);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    // Removed once the threads are gone, so that later tests run without these copies.
    setThreadCopies({});
    const std::vector<std::string> expected = {
        "A starts with ....", // a thread begins with a copy of what its starter had
        "B starts with AAAA", "A sees AAAA", "B sees BBBB", "A sees typd",
        "B sees BBBB",        "A sees CCCC", "B sees BBBB", "A sees CCCC"};
    EXPECT_EQ(seen, expected);
}
