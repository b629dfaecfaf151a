// spawn_timer: the wall-clock time of a command line, from just before it is spawned to its
// exit, for the peers that are programs of their own (an image converter, an HTTP fetcher).
//
//   spawn_timer REPS COMMAND [ARG...]
//
// Runs the command once unmeasured (into the page cache), then REPS times, with standard output
// and error thrown away, and prints "sample <ms>" per run. Fails when any run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern char** environ;

namespace {

double MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The run's time in milliseconds, or a negative number when it did not exit with status 0.
double RunOnce(char** argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const double start = MonotonicMs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "spawn_timer: cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = MonotonicMs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "spawn_timer: %s failed (status %d)\n", argv[0], status);
        return -1;
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 2 ? std::atoi(argv[1]) : 0;
    if (reps <= 0) {
        std::fprintf(stderr, "usage: %s REPS COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    char** command = argv + 2;
    if (RunOnce(command) < 0) return 1;
    for (int rep = 0; rep < reps; ++rep) {
        const double ms = RunOnce(command);
        if (ms < 0) return 1;
        std::printf("sample %.3f\n", ms);
    }
    return 0;
}
