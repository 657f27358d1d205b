#pragma once
#include "platform/ui/Task.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The procedures' "threads": each started procedure gets one, and every window it or the
// procedures it calls open belongs to it. All of them run on the GUI thread, one at a time,
// resumed from Qt's event loop only.
namespace qz::ui {

class Window;

struct ProcThread {
    int id = 0;
    std::vector<Window*> windows; // opened by this thread, the latest last
    bool ended = false;
    std::vector<uint8_t> copy; // its own copy of the per-thread memory while another runs
};

// Memory of which each thread has a copy of its own (the application's record buffers), so that
// one window's reads never show in another's. A started thread begins with a copy of what its
// starter had; a called procedure runs on its caller's thread and shares its copy. Only one copy
// is in place at a time: before a thread runs, the scheduler saves the copy in place and puts
// that thread's own in its place.
struct ThreadCopies {
    std::function<std::vector<uint8_t>()> save;
    std::function<void(const std::vector<uint8_t>&)> load; // an empty copy loads nothing
};
void setThreadCopies(ThreadCopies copies);

// Starts the procedure on a new thread at the event loop's next turn.
void start(Task<void> procedure);
ProcThread* currentThread();
// Resumes the coroutine from the event loop, on the given thread.
void resumeLater(std::coroutine_handle<> waiter, ProcThread* thread);
int liveThreads();
// Called each time the last running thread has ended.
void setAllThreadsEndedHandler(std::function<void()> handler);

namespace detail {
// Runs work with the thread's copy in place, for toolkit handlers that write a window's bound
// variables outside its procedure; the running procedure's copy is back in place afterwards.
void withCopiesOf(ProcThread* thread, const std::function<void()>& work);
// Runs work on a worker thread; afterwards resumes the waiter on its thread.
void runOnWorker(std::function<void()> work, std::coroutine_handle<> waiter, ProcThread* thread);

template <class R> struct BlockingAwaiter {
    std::function<R()> work;
    R result{};
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        runOnWorker([this] { result = work(); }, waiter, currentThread());
    }
    R await_resume() { return std::move(result); }
};
} // namespace detail

// Runs a synchronous call that may need a window of its own (a driver command that asks for a
// file or a table) on a worker thread. The calling procedure waits, its window taking no input;
// while the call runs only this procedure's windows receive events, so no other procedure runs
// meanwhile.
template <class R> Task<R> callBlocking(std::function<R()> work) {
    // A named awaiter: g++ 12 destroys temporaries of a co_await expression twice.
    detail::BlockingAwaiter<R> awaiter{std::move(work)};
    co_return co_await awaiter;
}

// For services a blocking call reaches from its worker thread: runs the task on the GUI
// thread, on the waiting procedure's thread, and returns its result. On the GUI thread itself
// there is no procedure to wait for; the answer is then fallback.
int runTaskFromWorker(std::function<Task<int>()> makeTask, int fallback);

} // namespace qz::ui
