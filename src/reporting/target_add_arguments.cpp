/*
 * Reads the arguments of `target add` by hand, in a fixed layout: "add", the name, then pairs of
 * option and value. Each check returns its own message at the first problem, so the order of the
 * checks decides which one the user sees. The option pairs are read completely before the preset
 * and the path are judged.
 */
#include "reporting/target_add_arguments.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace quorv::reporting {

namespace {

// Spelled out as ASCII ranges, so the answer does not depend on the locale.
bool is_portable_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_portable_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), is_portable_name_character);
}

// Both "C:/x" and "c:x" count, since only the letter and the colon are looked at.
bool has_drive_prefix(std::string_view path) {
    bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path.size() >= 2 && path[1] == ':';
}

// An empty argument counts as a value here; one that begins with "-" does not, so no value can
// start that way.
bool missing_value(const std::vector<std::string>& arguments, std::size_t index) {
    return index >= arguments.size() || arguments[index].starts_with('-');
}

struct PairedOptions {
    std::optional<std::string> preset;
    std::optional<std::string> path;
};

// Starts at 2, behind "add" and the name. The value is checked before the option's name, so an
// unknown option at the very end is reported as requiring a value.
support::Status read_option_pairs(const std::vector<std::string>& arguments, PairedOptions& options) {
    for (std::size_t i = 2; i < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        if (missing_value(arguments, i + 1)) {
            return support::fail(fmt::format("quorv target add: {} requires one value.", option));
        }
        std::optional<std::string>* slot = option == "--preset" ? &options.preset
                                           : option == "--path" ? &options.path
                                                                : nullptr;
        if (slot == nullptr) return support::fail(fmt::format("quorv target add: unknown option {}.", option));
        if (slot->has_value()) {
            return support::fail(fmt::format("quorv target add: {} may be supplied only once.", option));
        }
        *slot = arguments[i + 1];
    }
    return {};
}

}  // namespace

bool target_help_requested(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == "-h" || argument == "--help"; });
}

bool is_portable_relative_path(std::string_view path) {
    if (path.find('\\') != std::string_view::npos) return false;
    if (path.starts_with('/') || has_drive_prefix(path)) return false;
    std::size_t start = 0;
    // The bound includes the end of the text, where a last empty component may start. For "a/.."
    // the first round sees "a" and sets start to 2, and the second sees ".." and refuses the path.
    while (start <= path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

support::Result<TargetAddArguments> parse_target_add_arguments(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front() != "add") return support::fail(std::string(kTargetUsage) + "\n");
    if (missing_value(arguments, 1)) return support::fail("quorv target add requires NAME.");
    const std::string& name = arguments[1];
    if (!is_portable_name(name)) {
        return support::fail("Target NAME must use portable ASCII letters, digits, '-' or '_'.");
    }
    PairedOptions options;
    if (auto status = read_option_pairs(arguments, options); !status) return std::unexpected(status.error());
    // An absent preset compares unequal too, so a missing and a different preset share this
    // message.
    if (options.preset != "sveltekit") return support::fail("quorv target add requires --preset sveltekit.");
    if (!options.path) return support::fail("quorv target add requires --path PATH.");
    if (!is_portable_relative_path(*options.path)) {
        return support::fail("--path must be a portable repository-relative directory.");
    }
    return TargetAddArguments{name, *options.path};
}

}  // namespace quorv::reporting
