// `git` as a child process: started with an argument vector (no shell),
// no input, both outputs captured, waited for.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dupes/changed_lines.hpp"
#include "support/unicode.hpp"

extern char** environ;

namespace quorv::dupes {

namespace {

struct Captured {
    std::string out;
    std::string err;
    int status = 0;
};

support::Result<Captured> spawn_and_capture(const std::filesystem::path& directory,
                                            const std::vector<std::string>& arguments) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return support::fail(std::strerror(errno));
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        const int saved = errno;
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return support::fail(std::strerror(saved));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    std::vector<char*> argv;
    static char program[] = "git";
    argv.push_back(program);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return support::fail(std::strerror(spawned));
    }

    Captured captured;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&captured.out, &captured.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    while (::waitpid(pid, &captured.status, 0) < 0 && errno == EINTR) {}
    return captured;
}

}  // namespace

support::Result<std::string> run_git(const std::filesystem::path& directory,
                                     const std::vector<std::string>& arguments) {
    auto captured = spawn_and_capture(directory, arguments);
    if (!captured) return support::fail(fmt::format("Could not run git: {}", captured.error()));
    const bool succeeded = WIFEXITED(captured->status) && WEXITSTATUS(captured->status) == 0;
    if (!succeeded) {
        const std::string message = support::unicode::decode_utf8_lossy(captured->err);
        return support::fail(
            fmt::format("git {} failed: {}", fmt::join(arguments, " "), support::unicode::trim_white_space(message)));
    }
    return support::unicode::decode_utf8_lossy(captured->out);
}

}  // namespace quorv::dupes
