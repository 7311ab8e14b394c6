/*
 * Reads the custom rule files named by the configuration into one list. Paths come first, then
 * modules; both are narrowed to files that take_input reads through read_project_input and
 * appends, so the first read or walk failure ends the discovery and no partial list is returned.
 * The list can hold a file twice when entries overlap; collect_project_inputs drops the repeats.
 */
#include "check/preparation/custom_rule_inputs.hpp"

#include <string_view>

#include "check/preparation/project_inputs.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

// Holds references, `inputs` being the caller's growing list, so a frame must not outlive the call
// that made it.
struct InputFrame {
    const fs::path& repository_root;
    const fs::path& target_root;
    std::vector<analysis::ProjectInput>& inputs;
};

support::Status take_input(const InputFrame& frame, const fs::path& file) {
    auto input = read_project_input(file, frame.repository_root, frame.target_root);
    if (!input) return std::unexpected(std::move(input.error()));
    frame.inputs.push_back(std::move(*input));
    return {};
}

support::Status take_python_files(const InputFrame& frame, const fs::path& directory, std::string_view error_message) {
    return walk_plain_files(
        directory, nullptr,
        [&](const fs::path& file) -> support::Status {
            if (file.extension() != ".py") return {};
            return take_input(frame, file);
        },
        error_message);
}

support::Status take_rule_path(const InputFrame& frame, const std::string& entry) {
    auto resolved = resolve_path_within(frame.target_root, entry);
    if (!resolved) return {};
    std::error_code error;
    // A file named outright skips the ".py" test. Whatever is neither a file nor a directory falls
    // through and adds nothing.
    if (fs::is_regular_file(*resolved, error)) return take_input(frame, *resolved);
    if (fs::is_directory(*resolved, error))
        return take_python_files(frame, *resolved, "Could not discover custom rule inputs: {}");
    return {};
}

// A module outside the target, such as an installed package, adds nothing.
support::Status take_rule_module(const InputFrame& frame, const std::string& entry) {
    // `acme.rules.naming` gives the directory `acme`; with no dot, find returns npos and the whole
    // entry is the name.
    const fs::path package = frame.target_root / entry.substr(0, entry.find('.'));
    std::error_code error;
    if (!fs::is_directory(package, error)) return {};
    return take_python_files(frame, package, "Could not discover custom module inputs: {}");
}

}  // namespace

support::Result<std::vector<analysis::ProjectInput>> discover_custom_rule_inputs(
    const fs::path& repository_root, const fs::path& target_root, const configuration::Configuration& configuration) {
    std::vector<analysis::ProjectInput> inputs;
    const InputFrame frame{repository_root, target_root, inputs};
    for (const std::string& entry : configuration.rule_paths)
        if (auto taken = take_rule_path(frame, entry); !taken) return std::unexpected(std::move(taken.error()));
    for (const std::string& entry : configuration.rule_modules)
        if (auto taken = take_rule_module(frame, entry); !taken) return std::unexpected(std::move(taken.error()));
    return inputs;
}

}  // namespace quorv::check
