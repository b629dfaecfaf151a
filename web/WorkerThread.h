// Worker threads for web exchanges. Each runs detached: a caller that stops waiting abandons its
// worker instead of terminating it, and the worker ends by itself. The process counts the
// workers still running so that it can let them finish before exit tears down shared state.
#pragma once

#include <chrono>
#include <functional>

namespace quorlith {

// Starts a thread that runs entry and then ends; entry and what it holds are destroyed on that
// thread before it counts as finished. False, with entry not run, when no thread can be started.
bool StartThread(std::function<void()> entry);

// Threads started by StartThread that have not yet finished.
int RunningWorkerThreads();

// Waits until no started thread is still running, at most timeout; true when none is left.
bool WaitForWorkerThreads(std::chrono::milliseconds timeout);

}  // namespace quorlith
