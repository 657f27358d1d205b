/*
 * Runs procedures as coroutines that take turns on the GUI thread. start() and resumeLater() queue
 * work to the event loop, and runOn() executes it with the right current thread and the right copy
 * of the per-thread memory in place. A blocking call moves to a real worker thread; until it
 * returns, work for other procedures collects in a deferred list. Shared state is one static
 * object without a lock, so changes to it belong on the GUI thread.
 */
#include "platform/ui/Scheduler.h"

#include "platform/core/Runtime.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <list>
#include <thread>

namespace qz::ui {

namespace {

// A coroutine nobody awaits: it runs at once and frees itself at its end.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Not suspending at the end is what frees the coroutine frame.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

struct SchedulerState {
    std::list<std::unique_ptr<ProcThread>> threads;
    int nextId = 1;
    ProcThread* current = nullptr;
    bool running = false;
    ProcThread* blocked = nullptr; // in a blocking call: only its coroutines may run
    std::vector<std::function<void()>> deferred;
    std::function<void()> allEnded;
    ThreadCopies copies;
    ProcThread* inPlace = nullptr; // whose copy the per-thread memory holds
};

SchedulerState& state() {
    static SchedulerState s;
    return s;
}

// Always queued, even from the GUI thread, so the function runs on a later turn and not inside the
// caller.
void postToGui(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// Saves the copy in place and loads the thread's; nothing when its copy is already there.
void putInPlace(ProcThread* thread) {
    auto& s = state();
    if (!thread || thread == s.inPlace || !s.copies.save) return;
    // The old owner's memory is saved before the load overwrites it; if that owner has ended,
    // nothing is kept.
    if (s.inPlace) s.inPlace->copy = s.copies.save();
    s.copies.load(thread->copy);
    s.inPlace = thread;
}

void removeEndedThreads() {
    auto& s = state();
    // Cleared before the thread is freed, or putInPlace() would later save into a deleted object.
    if (s.inPlace && s.inPlace->ended) s.inPlace = nullptr;
    auto before = s.threads.size();
    s.threads.remove_if([](const auto& t) { return t->ended; });
    // Fires only when this call removed the last thread, not each time the list is found empty.
    if (before != s.threads.size() && s.threads.empty() && s.allEnded) s.allEnded();
}

// Every piece of procedure code runs through here, one at a time.
void runOn(ProcThread* thread, const std::function<void()>& body) {
    auto& s = state();
    if (s.blocked && thread != s.blocked) {
        // The body is copied into the list and tried again through runOn() once the blocking call
        // ends.
        s.deferred.push_back([thread, body] { runOn(thread, body); });
        return;
    }
    if (s.running) rt::fatal("two procedures would run at the same time");
    s.running = true;
    ProcThread* previous = std::exchange(s.current, thread);
    putInPlace(thread);
    body();
    s.current = previous;
    s.running = false;
    // Comes after current is restored, since the thread just run may be destroyed here.
    removeEndedThreads();
}

Detached runThread(Task<void> body, ProcThread* thread) {
    co_await body;
    // Only marks the end; runOn() frees the thread after the coroutine has returned.
    thread->ended = true;
}

// The factory is taken by value so that it lives in the coroutine frame while the task is
// suspended.
Detached runForWorker(std::function<Task<int>()> make, std::promise<int>* answer) {
    int result = co_await make();
    answer->set_value(result);
}

void endBlocking() {
    auto& s = state();
    s.blocked = nullptr;
    // The list is emptied first, so work that is deferred again during a later blocking call goes
    // into a fresh list.
    auto waiting = std::exchange(s.deferred, {});
    for (auto& fn : waiting) postToGui(std::move(fn));
}

} // namespace

namespace detail {

void withCopiesOf(ProcThread* thread, const std::function<void()>& work) {
    auto& s = state();
    if (!thread || thread == s.inPlace || !s.copies.save) {
        work();
        return;
    }
    // A blocking call's worker uses the copy in place: the work waits until the call is done.
    if (s.blocked) {
        // The caller returns before this work has run, so the work must own whatever it uses.
        s.deferred.push_back([thread, work] { withCopiesOf(thread, work); });
        return;
    }
    ProcThread* before = s.inPlace;
    putInPlace(thread);
    work();
    putInPlace(before);
}

void runOnWorker(std::function<void()> work, std::coroutine_handle<> waiter, ProcThread* thread) {
    // Set before the worker starts, because runTaskFromWorker() relies on it to find the procedure
    // to run on.
    state().blocked = thread;
    Window* held = holdInput();
    std::thread([work = std::move(work), waiter, thread, held] {
        work();
        postToGui([waiter, thread, held] {
            // Deferred work is only queued here, so the procedure that was blocked resumes ahead
            // of it.
            endBlocking();
            runOn(thread, [waiter, held] {
                releaseInput(held);
                waiter.resume();
            });
        });
    }).detach();
}

} // namespace detail

void start(Task<void> procedure) {
    auto& s = state();
    s.threads.push_back(std::make_unique<ProcThread>());
    ProcThread* thread = s.threads.back().get();
    thread->id = s.nextId++;
    // A new thread starts with a copy of the per-thread memory as it is at this moment, not when
    // its body first runs.
    if (s.copies.save) thread->copy = s.copies.save();
    // std::function needs copyable lambdas, so they share one task through the pointer until
    // runThread() takes it over.
    auto body = std::make_shared<Task<void>>(std::move(procedure));
    postToGui(
        [thread, body] { runOn(thread, [thread, body] { runThread(std::move(*body), thread); }); });
}

ProcThread* currentThread() {
    return state().current;
}

void resumeLater(std::coroutine_handle<> waiter, ProcThread* thread) {
    postToGui([waiter, thread] { runOn(thread, [waiter] { waiter.resume(); }); });
}

void setThreadCopies(ThreadCopies copies) {
    auto& s = state();
    s.copies = std::move(copies);
    // What the memory holds now is taken to belong to the running procedure, or to none.
    s.inPlace = s.current;
}

int liveThreads() {
    return int(state().threads.size());
}

void setAllThreadsEndedHandler(std::function<void()> handler) {
    state().allEnded = std::move(handler);
}

int runTaskFromWorker(std::function<Task<int>()> makeTask, int fallback) {
    auto* app = QCoreApplication::instance();
    // On the GUI thread the wait below would block the very loop that has to run the task, so the
    // fallback is returned.
    if (!app || QThread::currentThread() == app->thread() || !state().blocked) return fallback;
    std::promise<int> answer;
    auto future = answer.get_future();
    // Capturing locals by reference works because this function stays in future.get() until the
    // answer is set.
    postToGui([&answer, &makeTask] {
        runOn(state().blocked, [&answer, &makeTask] { runForWorker(makeTask, &answer); });
    });
    return future.get();
}

} // namespace qz::ui
