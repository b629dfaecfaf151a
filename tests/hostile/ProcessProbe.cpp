/*
 * Reads the process's own state from /proc/self and the kernel's processor clocks: directory
 * entries count threads and descriptors, status lines give memory in KiB, and clock_gettime gives
 * processor seconds. Every reading comes back as -1 when its source cannot be read, so a caller
 * checks that before subtracting. WaitForThreadsAtMost polls the thread count every 20 ms until it
 * reaches the bound or the deadline passes.
 */
#include "ProcessProbe.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace quorlith::hostile {

namespace {

// Any error, on opening or on stepping, gives -1 rather than a partial count.
int Entries(const char* directory) {
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    if (error) return -1;
    int count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return -1;
        ++count;
    }
    return count;
}

int64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The name and its colon must start the line; stoll skips the spaces after the colon and
        // stops at the " kB" unit.
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

}  // namespace

int ThreadsInProcess() {
    return Entries("/proc/self/task");
}

int OpenFiles() {
    // The iterator holds one descriptor of its own while it counts.
    const int entries = Entries("/proc/self/fd");
    return entries < 0 ? -1 : entries - 1;
}

int64_t ResidentKiB() {
    return StatusKiB("VmRSS");
}

int64_t PeakResidentKiB() {
    return StatusKiB("VmHWM");
}

bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 resets the peak (VmHWM) to the present resident size; good() turns false when the
    // write is refused.
    clear << "5";
    clear.flush();
    return clear.good();
}

namespace {

double ClockSeconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return -1;
    // For example, 2 s and 500000000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

double ThreadProcessorSeconds() {
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double ProcessProcessorSeconds() {
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

bool WaitForThreadsAtMost(int threads, std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    // An unreadable count (-1) is never above the bound, so it ends the wait at once with true.
    while (ThreadsInProcess() > threads) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace quorlith::hostile
