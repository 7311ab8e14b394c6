#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/os_error.hpp"

extern char** environ;

namespace quorv::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read = -1;
    int write = -1;
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool open_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = fds[0];
    pipe.write = fds[1];
    return true;
}

// Reads one stream until end of file, the stop flag or the limit.
void drain(int fd, std::string& out, std::size_t limit, std::atomic<bool>& over_limit, const std::atomic<bool>& stop) {
    char buffer[65536];
    while (!stop.load()) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        if (out.size() + static_cast<std::size_t>(count) > limit) {
            out.append(buffer, limit - out.size());
            over_limit.store(true);
            return;
        }
        out.append(buffer, static_cast<std::size_t>(count));
    }
}

struct SpawnResources {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnResources() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnResources() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// The leader has exited (still unreaped) when this returns true.
bool leader_exited(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

}  // namespace

void ignore_broken_pipe_signal() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

support::Result<ChildProcessOutcome> run_child_process(const ChildProcessRequest& request) {
    ignore_broken_pipe_signal();
    Pipe out;
    Pipe err;
    if (!open_pipe(out) || !open_pipe(err)) {
        const std::string reason = os_error_text(errno);
        close_fd(out.read), close_fd(out.write), close_fd(err.read), close_fd(err.write);
        return support::fail(fmt::format("could not start {}: {}", request.program, reason));
    }

    SpawnResources spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.write, STDERR_FILENO);
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigmask(&spawn.attributes, &no_mask);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const bool search = request.program.find('/') == std::string::npos;
    const int spawned =
        search ? ::posix_spawnp(&pid, request.program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ)
               : ::posix_spawn(&pid, request.program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
    close_fd(out.write);
    close_fd(err.write);
    if (spawned != 0) {
        close_fd(out.read);
        close_fd(err.read);
        return support::fail(fmt::format("could not start {}: {}", request.program, os_error_text(spawned)));
    }

    ChildProcessOutcome outcome;
    std::atomic<bool> over_limit{false};
    std::atomic<bool> stop{false};
    std::thread out_reader(drain, out.read, std::ref(outcome.standard_output), request.capture_limit,
                           std::ref(over_limit), std::cref(stop));
    std::thread err_reader(drain, err.read, std::ref(outcome.standard_error), request.capture_limit,
                           std::ref(over_limit), std::cref(stop));

    const auto deadline = Clock::now() + request.deadline;
    bool timed_out = false;
    while (!leader_exited(pid)) {
        if (over_limit.load()) break;
        if (Clock::now() >= deadline) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The unreaped leader keeps the group's id reserved, so this reaches
    // only what the child started.
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}

    // Writers that left the group could hold the pipes open; give the
    // readers a short while, then stop them.
    const auto cleanup = Clock::now() + std::chrono::seconds(2);
    std::thread stopper([&] {
        while (Clock::now() < cleanup && !stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.store(true);
    });
    out_reader.join();
    err_reader.join();
    stop.store(true);
    stopper.join();
    close_fd(out.read);
    close_fd(err.read);

    if (timed_out) {
        outcome.end = ChildEnd::TimedOut;
    } else if (over_limit.load()) {
        outcome.end = ChildEnd::OutputLimit;
    } else if (WIFSIGNALED(status)) {
        outcome.end = ChildEnd::Signalled;
        outcome.status = WTERMSIG(status);
    } else {
        outcome.end = ChildEnd::Exited;
        outcome.status = WEXITSTATUS(status);
    }
    return outcome;
}

}  // namespace quorv::platform
