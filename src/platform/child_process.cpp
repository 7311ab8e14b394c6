#include "platform/child_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/file_bytes.hpp"
#include "platform/os_error.hpp"

extern char** environ;

namespace quorv::platform {

std::string OsError::text() const { return os_error_text(number); }

bool OsError::not_found() const { return number == ESRCH || number == ENOENT; }

bool OsError::invalid_input() const { return number == EINVAL; }

std::unexpected<OsError> last_os_error() { return std::unexpected(OsError{errno}); }

std::int32_t exit_code_of_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

namespace {

void prepare_process_once(bool group) {
    static std::once_flag pipes;
    std::call_once(pipes, [] { ::signal(SIGPIPE, SIG_IGN); });
#ifdef __linux__
    // Orphans of a group member become our children, so the group can be
    // reaped whole even where init does not reap.
    static std::once_flag subreaper;
    if (group) std::call_once(subreaper, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); });
#else
    (void)group;
#endif
}

// The processes this process started and has not reaped yet. Any other
// child is an orphan adopted as subreaper: left behind by a group member,
// perhaps in a session of its own that no group signal reaches.
struct SpawnedChildren {
    std::mutex mutex;
    std::set<pid_t> pids;
};

// Never destroyed: a thread still waiting for its child (Cargo's workspace
// description is started before the configuration is fully checked) goes on
// using it while a run that failed early exits.
SpawnedChildren& spawned_children() {
    static SpawnedChildren* const children = new SpawnedChildren;
    return *children;
}

#ifdef __linux__
// The parent process id from /proc/{pid}/stat, or -1.
pid_t parent_of(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[512];
    const ssize_t count = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (count <= 0) return -1;
    text[count] = '\0';
    // The name in parentheses may hold anything; the fields follow the last ')'.
    const char* end = std::strrchr(text, ')');
    if (end == nullptr) return -1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

bool is_process_number(const char* name) { return name[0] >= '1' && name[0] <= '9'; }

// Every process whose parent is this process, by the parent field of each
// process of the system.
std::vector<pid_t> children_by_scan() {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        if (!is_process_number(entry->d_name)) continue;
        if (parent_of(entry->d_name) == self)
            children.push_back(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
    }
    ::closedir(proc);
    return children;
}

// The numbers listed in a "children" file of /proc, or nullopt when it
// cannot be opened.
std::optional<std::vector<pid_t>> listed_children(const char* path) {
    const std::expected<std::string, int> text = read_file_bytes(path);
    if (!text) return std::nullopt;
    std::vector<pid_t> children;
    for (const char* at = text->c_str(); *at != '\0';) {
        char* end = nullptr;
        const long pid = std::strtol(at, &end, 10);
        if (end == at) break;
        if (pid > 0) children.push_back(static_cast<pid_t>(pid));
        at = end;
    }
    return children;
}

// Every child of this process, from the children lists of its threads: a
// few reads, where the scan reads one file per process of the system (it
// is the clean-up of every host run). The scan where the kernel keeps no
// such lists.
std::vector<pid_t> children_of_this_process() {
    if (::access("/proc/thread-self/children", R_OK) != 0) return children_by_scan();
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return children_by_scan();
    std::vector<pid_t> children;
    while (const dirent* entry = ::readdir(tasks)) {
        if (!is_process_number(entry->d_name)) continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
        // A thread that ended meanwhile has handed its children on.
        if (auto listed = listed_children(path.c_str()))
            children.insert(children.end(), listed->begin(), listed->end());
    }
    ::closedir(tasks);
    return children;
}

std::vector<pid_t> adopted_orphans(const std::set<pid_t>& spawned) {
    std::vector<pid_t> orphans = children_of_this_process();
    std::erase_if(orphans, [&spawned](pid_t pid) { return spawned.contains(pid); });
    return orphans;
}
#endif

// Kills and reaps every adopted orphan, round after round, since killing
// one hands its own children to us.
void end_adopted_orphans() {
#ifdef __linux__
    SpawnedChildren& children = spawned_children();
    // Held throughout, so no orphan's number can be reaped elsewhere and
    // reused by a new child before it is signalled.
    std::lock_guard lock(children.mutex);
    for (int round = 0; round < 1000; ++round) {
        const std::vector<pid_t> orphans = adopted_orphans(children.pids);
        if (orphans.empty()) return;
        for (pid_t orphan : orphans) {
            ::kill(orphan, SIGKILL);
            int status = 0;
            while (::waitpid(orphan, &status, 0) < 0 && errno == EINTR) {}
        }
    }
#endif
}

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

ProcessResult<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return last_os_error();
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// Room for 1 MiB in a child's output: a reply of megabytes passes in
// rounds of the default 64 KiB otherwise, a wake-up of each side a round.
// Its input keeps the default, so that a child that ends without reading
// a large input still breaks the pipe. A system that refuses keeps the
// default.
void widen_pipe([[maybe_unused]] const Pipe& pipe) {
#if defined(F_SETPIPE_SZ)
    ::fcntl(pipe.write.get(), F_SETPIPE_SZ, 1 << 20);
#endif
}

// "KEY=VALUE" texts: the inherited environment with the overrides set; a
// key set twice keeps its last value.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::pair<std::string_view, std::string_view>> set;
    for (const auto& [name, value] : overrides) {
        auto same = std::find_if(set.begin(), set.end(), [&name](const auto& entry) { return entry.first == name; });
        if (same != set.end()) {
            same->second = value;
        } else {
            set.emplace_back(name, value);
        }
    }
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view key = text.substr(0, text.find('='));
        if (std::none_of(set.begin(), set.end(), [key](const auto& entry) { return entry.first == key; }))
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : set) entries.push_back(std::string(name) + "=" + std::string(value));
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class SpawnSetup {
public:
    SpawnSetup() {
        actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
        if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(const ChildCommand& command, int input_fd, int output_fd, int error_fd) {
        if (!actions_ok_ || !attributes_ok_) return ENOMEM;
        int error = 0;
        if (input_fd >= 0) {
            error = ::posix_spawn_file_actions_adddup2(&actions_, input_fd, STDIN_FILENO);
        } else {
            error = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO);
        if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, error_fd, STDERR_FILENO);
        if (error == 0 && command.working_directory) {
            error = ::posix_spawn_file_actions_addchdir_np(&actions_, command.working_directory->c_str());
        }
        if (error != 0) return error;

        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (command.own_process_group) {
            flags |= POSIX_SPAWN_SETPGROUP;
            error = ::posix_spawnattr_setpgroup(&attributes_, 0);
        }
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes_, &empty);
        if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        if (error == 0) error = ::posix_spawnattr_setflags(&attributes_, flags);
        return error;
    }

    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool actions_ok_ = false;
    bool attributes_ok_ = false;
};

}  // namespace

ProcessResult<ChildProcess> ChildProcess::spawn(const ChildCommand& command) {
    prepare_process_once(command.own_process_group);

    std::optional<Pipe> input;
    if (command.input == ChildInput::Pipe) {
        auto made = make_pipe();
        if (!made) return std::unexpected(made.error());
        input = std::move(*made);
    }
    auto output = make_pipe();
    if (!output) return std::unexpected(output.error());
    widen_pipe(*output);
    auto error = make_pipe();
    if (!error) return std::unexpected(error.error());

    SpawnSetup setup;
    if (int failed = setup.prepare(command, input ? input->read.get() : -1, output->write.get(), error->write.get()))
        return std::unexpected(OsError{failed});

    std::string program = command.program.string();
    std::vector<std::string> argument_texts{program};
    argument_texts.insert(argument_texts.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv = pointers_to(argument_texts);
    std::vector<std::string> environment_texts = environment_with(command.environment);
    std::vector<char*> envp = pointers_to(environment_texts);

    // An empty program names nothing; posix_spawnp would try the PATH entries.
    if (program.empty()) return std::unexpected(OsError{ENOENT});
    pid_t pid = -1;
    const bool search = program.find('/') == std::string::npos;
    {
        SpawnedChildren& children = spawned_children();
        std::lock_guard lock(children.mutex);
        int failed =
            search
                ? ::posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), envp.data())
                : ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), envp.data());
        if (failed != 0) return std::unexpected(OsError{failed});
        children.pids.insert(pid);
    }

    ChildProcess child;
    child.pid_ = pid;
    child.own_group_ = command.own_process_group;
    if (input) child.stdin_ = std::move(input->write);
    child.stdout_ = std::move(output->read);
    child.stderr_ = std::move(error->read);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      group_reaped_(other.group_reaped_),
      exit_code_(other.exit_code_),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

std::optional<pid_t> ChildProcess::group_id() const {
    if (!own_group_) return std::nullopt;
    return pid_;
}

std::optional<FileDescriptor> ChildProcess::take_stdin() { return std::exchange(stdin_, std::nullopt); }

std::optional<FileDescriptor> ChildProcess::take_stdout() { return std::exchange(stdout_, std::nullopt); }

std::optional<FileDescriptor> ChildProcess::take_stderr() { return std::exchange(stderr_, std::nullopt); }

void ChildProcess::remember(int status) {
    exit_code_ = exit_code_of_status(status);
    SpawnedChildren& children = spawned_children();
    std::lock_guard lock(children.mutex);
    children.pids.erase(pid_);
}

ProcessResult<std::optional<std::int32_t>> ChildProcess::poll_exit() {
    if (exit_code_) return exit_code_;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done < 0) return last_os_error();
    if (done == 0) return std::optional<std::int32_t>();
    remember(status);
    return exit_code_;
}

ProcessResult<std::int32_t> ChildProcess::wait_exit() {
    if (exit_code_) return *exit_code_;
    // The input end goes first, so a child waiting for it cannot block us.
    stdin_.reset();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return last_os_error();
    }
    remember(status);
    return *exit_code_;
}

ProcessResult<void> ChildProcess::terminate() {
    const pid_t target = own_group_ ? -pid_ : pid_;
    // Once reaped, the number may name another process.
    if (own_group_ ? group_reaped_ : exit_code_.has_value()) return std::unexpected(OsError{ESRCH});
    if (::kill(target, SIGKILL) != 0) return last_os_error();
    return {};
}

ProcessResult<std::int32_t> ChildProcess::wait_group_exit() {
    if (!own_group_ || group_reaped_) return wait_exit();
    using namespace std::chrono_literals;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(-pid_, &status, 0);
        if (done > 0) {
            if (done == pid_) remember(status);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != ECHILD) return last_os_error();
        // No child of ours is left in the group; members that are not our
        // children (where no subreaper could be set) are left to their
        // parent, and we wait until they are gone.
        if (::kill(-pid_, 0) != 0) break;
        ::kill(-pid_, SIGKILL);
        std::this_thread::sleep_for(1ms);
    }
    // A member that left the group (a session of its own) was adopted by
    // us when its parent died; it would hold the group's pipes open.
    end_adopted_orphans();
    group_reaped_ = true;
    if (!exit_code_) return wait_exit();
    return *exit_code_;
}

void ChildProcess::release() {
    if (pid_ < 0) return;
    stdin_.reset();
    stdout_.reset();
    stderr_.reset();
    if (own_group_ ? !group_reaped_ : !exit_code_) {
        (void)terminate();
        (void)wait_group_exit();
    }
    pid_ = -1;
}

}  // namespace quorv::platform
