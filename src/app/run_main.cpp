#include "app/run_main.hpp"

#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <cerrno>
#include <string_view>

#include "platform/huge_pages.hpp"

namespace quorv::app {

namespace {

// One complete write per text; failures are ignored by design.
void write_all(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (written == 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

std::vector<std::string> collect_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

int exit_status_of(std::int32_t exit_code) {
    auto as_unsigned = static_cast<std::uint32_t>(exit_code);
    return as_unsigned < 256 ? static_cast<int>(as_unsigned) : 2;
}

namespace {

// The commands that read whole trees; a short command would spend more on
// starting twice and on zeroing huge pages than it saves. `check` is left
// out: most of its heap is fresh memory touched once, and the kernel's
// compaction and zeroing of 2 MB pages cost it more system time than the
// fewer TLB misses save.
bool reads_whole_trees(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string_view command = argv[1];
    return command == "map" || command == "dupes";
}

}  // namespace

int run_main(int argc, char** argv) {
    if (reads_whole_trees(argc, argv)) platform::restart_on_huge_pages(argv);
    // A child that exits without reading its input must be an error value,
    // not the death of this process.
    std::signal(SIGPIPE, SIG_IGN);
    model::CommandOutcome outcome = dispatch_command(collect_arguments(argc, argv));
    write_all(STDOUT_FILENO, outcome.stdout_text);
    write_all(STDERR_FILENO, outcome.stderr_text);
    return exit_status_of(outcome.exit_code);
}

}  // namespace quorv::app
