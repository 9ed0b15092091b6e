// measure: runs one command and prints "<wall seconds> <peak RSS KiB> <status> <CPU seconds>"
// on stdout.
//
// Wall time comes from the monotonic clock, the peak RSS from the child's rusage (wait4), the
// status is the exit code, "signal N", or "timeout" when --max-seconds ran out and the child's
// process group was killed. The command's output goes to /dev/null unless redirected.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    double maxSeconds = 0; // 0: no cap
    std::string out = "/dev/null";
    std::string err = "/dev/null";
    std::vector<char*> command;
};

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr const char* kUsage =
    "usage: measure [--max-seconds S] [--stdout FILE] [--stderr FILE] -- COMMAND...\n";

bool parseArgs(int argc, char** argv, Options& o) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            return false;
        }
        if (a == "--max-seconds") {
            o.maxSeconds = std::atof(argv[++i]);
        } else if (a == "--stdout") {
            o.out = argv[++i];
        } else if (a == "--stderr") {
            o.err = argv[++i];
        } else {
            return false;
        }
    }
    for (; i < argc; ++i) {
        o.command.push_back(argv[i]);
    }
    o.command.push_back(nullptr);
    return o.command.size() > 1;
}

void redirect(const std::string& path, int target) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, target) < 0) {
        std::fprintf(stderr, "measure: %s: %s\n", path.c_str(), std::strerror(errno));
        std::_Exit(127);
    }
}

[[noreturn]] void runChild(const Options& o, const sigset_t& saved) {
    ::setpgid(0, 0); // so a timeout can kill whatever the command started
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    redirect(o.out, STDOUT_FILENO);
    redirect(o.err, STDERR_FILENO);
    ::execvp(o.command[0], o.command.data());
    std::fprintf(stderr, "measure: %s: %s\n", o.command[0], std::strerror(errno));
    std::_Exit(127);
}

timespec toTimespec(double seconds) {
    auto whole = static_cast<time_t>(seconds);
    return timespec{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
}

// A stopped or continued child raises SIGCHLD too; only an exit counts. The child stays
// unreaped (WNOWAIT) so that wait4 can collect its rusage afterwards.
bool hasExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

enum class Ending { Exited, TimedOut, Interrupted };

// Waits for the child's exit, up to the cap. On timeout, or when we are interrupted ourselves
// (the child runs in its own process group, so a Ctrl-C does not reach it), the command's whole
// process group is killed.
Ending waitWithCap(pid_t pid, double maxSeconds, const sigset_t& watched) {
    double deadline = maxSeconds > 0 ? now() + maxSeconds : 0;
    Ending ending = Ending::Exited;
    while (ending == Ending::Exited && !hasExited(pid)) {
        double left = deadline - now();
        timespec t = toTimespec(maxSeconds > 0 ? std::max(left, 0.0) : 3600.0);
        int sig = ::sigtimedwait(&watched, nullptr, &t);
        if (sig > 0 && sig != SIGCHLD) {
            ending = Ending::Interrupted;
        } else if (maxSeconds > 0 && now() >= deadline) {
            ending = Ending::TimedOut;
        }
    }
    if (ending != Ending::Exited) {
        ::kill(-pid, SIGKILL);
    }
    return ending;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    sigset_t watched, saved;
    sigemptyset(&watched);
    for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&watched, sig);
    }
    ::sigprocmask(SIG_BLOCK, &watched, &saved);

    double start = now();
    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("measure: fork");
        return 2;
    }
    if (pid == 0) {
        runChild(o, saved);
    }
    ::setpgid(pid, pid);
    Ending ending = waitWithCap(pid, o.maxSeconds, watched);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    double elapsed = now() - start;

    if (ending == Ending::Interrupted) {
        return 130;
    }
    std::string verdict;
    if (ending == Ending::TimedOut) {
        verdict = "timeout";
    } else if (WIFEXITED(status)) {
        verdict = std::to_string(WEXITSTATUS(status));
    } else {
        verdict = "signal" + std::to_string(WTERMSIG(status));
    }
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    std::printf("%.6f %ld %s %.6f\n", elapsed, usage.ru_maxrss, verdict.c_str(), cpu);
    return 0;
}
