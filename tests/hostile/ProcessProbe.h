// What the process holds right now, read from /proc/self: threads, open files and memory. The
// hostile tests use it to show that a misbehaving server leaves nothing behind.
#pragma once

#include <chrono>
#include <cstdint>

namespace quorlith::hostile {

// Threads alive in the process (entries of /proc/self/task); -1 when unreadable.
int ThreadsInProcess();
// Open file descriptors (entries of /proc/self/fd); -1 when unreadable.
int OpenFiles();
// Resident memory now (VmRSS) and its peak (VmHWM), in KiB; -1 when unreadable.
int64_t ResidentKiB();
int64_t PeakResidentKiB();
// Starts a new peak at the present resident size; false when the kernel does not allow it.
bool ResetPeakResident();

// Processor time the calling thread has used, user and system, in seconds; -1 when unreadable.
double ThreadProcessorSeconds();
// Processor time all the process's threads have used, user and system, in seconds; -1 when
// unreadable. Unlike the clock, other programs on the machine do not move it.
double ProcessProcessorSeconds();

// Waits until at most `threads` threads are alive, at most time; true when they are.
bool WaitForThreadsAtMost(int threads, std::chrono::milliseconds time);

}  // namespace quorlith::hostile
