// `git` as a child process: started with an argument vector (no shell),
// no input, both outputs captured, waited for.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dupes/changed_lines.hpp"
#include "platform/process_run.hpp"
#include "support/unicode.hpp"

namespace quorv::dupes {

// Success means that git ran and exited with 0. A failed run and a nonzero exit both become
// errors, the second one naming the arguments and git's trimmed stderr; on success stderr is
// dropped.
support::Result<std::string> run_git(const std::filesystem::path& directory,
                                     const std::vector<std::string>& arguments) {
    platform::ChildCommand command;
    command.program = "git";
    command.arguments = arguments;
    command.working_directory = directory;
    command.input = platform::ChildInput::Empty;
    auto captured = platform::run_to_completion(std::move(command), std::nullopt);
    if (!captured) return support::fail(fmt::format("Could not run git: {}", captured.error().detail));
    if (captured->exit_code != 0) {
        const std::string message = support::unicode::decode_utf8_lossy(captured->stderr_bytes);
        return support::fail(
            fmt::format("git {} failed: {}", fmt::join(arguments, " "), support::unicode::trim_white_space(message)));
    }
    // Bytes that are not valid UTF-8 are replaced here, so the text may differ from what git
    // wrote, for instance in file names.
    return support::unicode::decode_utf8_lossy(captured->stdout_bytes);
}

}  // namespace quorv::dupes
