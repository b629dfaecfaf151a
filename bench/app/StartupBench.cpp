// startup_bench: start-up time and idle memory of Qt Widgets programs, measured alike from
// outside. Each program is started with the probe (ShowProbe.cpp) preloaded, on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise; the programs take turns, after one unmeasured
// warm-up run each.
//
//   startup_bench --probe LIB --reps N --program NAME [--preload LIBS] PATH [ARG...]
//                 [--program NAME ...]
//
// --preload loads the given libraries (separated by spaces or colons, as LD_PRELOAD takes them)
// into that program beside the probe: an empty window with one library more shows what loading
// that library costs.
//
// Prints for every measured run:
//   sample NAME startup_ms <from just before the process is spawned to its window's first paint>
//   sample NAME shown_ms <from the spawn to the window's Show event>
//   sample NAME idle_rss_kib <resident memory once the shown window has stood idle>
//   sample NAME idle_anon_kib <the anonymous part of it>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Program {
    std::string name;
    std::string preload;
    std::vector<std::string> argv;
};

struct Sample {
    double startupMs = 0;
    double shownMs = 0;
    long rssKiB = 0;
    long anonKiB = 0;
};

constexpr int kRunLimitMs = 30000;

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::vector<std::string> ChildEnvironment(const std::string& probe, const std::string& preload) {
    std::vector<std::string> env;
    bool platformSet = false;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0) continue;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0) platformSet = true;
        env.push_back(entry);
    }
    if (!platformSet) env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("LD_PRELOAD=" + probe + (preload.empty() ? "" : " " + preload));
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs the program once and reads the probe's report; nothing when it failed to report.
std::optional<Sample> RunOnce(const Program& program, std::vector<std::string> env) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = program.argv;
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(env);

    pid_t pid = -1;
    const long long spawnedAt = MonotonicNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", argv[0],
                     std::strerror(spawned));
        return std::nullopt;
    }

    std::string text;
    const long long deadline = spawnedAt + kRunLimitMs * 1000000LL;
    for (;;) {
        const long long left = (deadline - MonotonicNs()) / 1000000;
        if (left <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buffer[512];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }

    long long shown = -1, painted = -1;
    long rss = -1, anon = -1;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::sscanf(line.c_str(), "probe shown %lld", &shown);
        std::sscanf(line.c_str(), "probe painted %lld", &painted);
        std::sscanf(line.c_str(), "probe rss %ld anon %ld", &rss, &anon);
    }
    if (shown < 0 || painted < 0 || rss < 0) {
        std::fprintf(stderr, "startup_bench: %s did not report (output: %s)\n",
                     program.name.c_str(), text.c_str());
        return std::nullopt;
    }
    return Sample{static_cast<double>(painted - spawnedAt) / 1e6,
                  static_cast<double>(shown - spawnedAt) / 1e6, rss, anon};
}

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s --probe LIB --reps N --program NAME [--preload LIBS] PATH [ARG...] "
                 "[--program NAME ...]\n",
                 self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string probe;
    int reps = 0;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--probe" && i + 1 < argc) {
            probe = argv[++i];
        } else if (arg == "--reps" && i + 1 < argc) {
            reps = std::atoi(argv[++i]);
        } else if (arg == "--program" && i + 2 < argc) {
            Program program{argv[++i], {}, {}};
            if (std::string(argv[i + 1]) == "--preload") {
                if (i + 3 >= argc) return Usage(argv[0]);
                program.preload = argv[i + 2];
                i += 2;
            }
            program.argv.push_back(argv[++i]);
            while (i + 1 < argc && std::string(argv[i + 1]) != "--program") {
                program.argv.push_back(argv[++i]);
            }
            programs.push_back(program);
        } else {
            return Usage(argv[0]);
        }
    }
    if (probe.empty() || reps <= 0 || programs.empty()) return Usage(argv[0]);

    std::vector<std::vector<std::string>> environments;
    for (const Program& program : programs) {
        environments.push_back(ChildEnvironment(probe, program.preload));
        // Warm-up: the libraries into the page cache.
        if (!RunOnce(program, environments.back())) return 1;
    }
    int failures = 0;
    for (int rep = 0; rep < reps; ++rep) {
        for (size_t k = 0; k < programs.size(); ++k) {
            const Program& program = programs[k];
            const std::optional<Sample> s = RunOnce(program, environments[k]);
            if (!s) {
                ++failures;
                continue;
            }
            const char* name = program.name.c_str();
            std::printf("sample %s startup_ms %.3f\n", name, s->startupMs);
            std::printf("sample %s shown_ms %.3f\n", name, s->shownMs);
            std::printf("sample %s idle_rss_kib %ld\n", name, s->rssKiB);
            std::printf("sample %s idle_anon_kib %ld\n", name, s->anonKiB);
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
