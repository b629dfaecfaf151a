// Worker threads for web exchanges. Each exchange runs on a thread of its own, detached: a caller
// that stops waiting abandons its worker instead of terminating it, and the worker ends by
// itself. A thread whose exchange has ended parks for a short while and takes the next exchange
// if one comes, which spares a thread start per request; at most kMaxParkedThreads are parked,
// and a parked thread that gets no work within kParkTime ends. The process counts the exchanges
// still running so that it can let them finish before exit tears down shared state.
#pragma once

#include <chrono>
#include <functional>

namespace quorlith {

inline constexpr int kMaxParkedThreads = 4;
inline constexpr std::chrono::milliseconds kParkTime{2000};

// Runs entry on a thread that does nothing else meanwhile: a parked one, or a new one. entry and
// what it holds are destroyed on that thread before it counts as finished. False, with entry not
// run, when no thread can be started.
bool StartThread(std::function<void()> entry);

// Entries handed to StartThread that have not yet finished.
int RunningWorkerThreads();

// Waits until no entry is still running, at most timeout; true when none is left.
bool WaitForWorkerThreads(std::chrono::milliseconds timeout);

}  // namespace quorlith
