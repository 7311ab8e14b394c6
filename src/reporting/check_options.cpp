/*
 * Turns the argument list of `check` into options through separate left-to-right scans. One scan
 * looks only for the target and a help flag and lets other arguments pass, another answers only
 * whether help was asked for, and the full parser rejects what it does not know and stops at the
 * first error. The colour choice stays text until should_use_color weighs it against the
 * environment and the console.
 */
#include "reporting/check_options.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/console.hpp"
#include "support/printable_text.hpp"

namespace quorv::reporting {

namespace {

constexpr std::string_view kTargetExpected = "argument --target: expected one argument";

// An empty value is accepted, but one that begins with a dash is taken for the next option, so
// "--target --warn" counts as a missing value. The index may lie past the end.
bool takes_target_value(const std::vector<std::string>& arguments, std::size_t next) {
    if (next >= arguments.size()) return false;
    const std::string& value = arguments[next];
    return value.empty() || value.front() != '-';
}

// The Part's "at least 1" for zero; a value that is no whole number, or
// that no count can reach, is named as what it is.
std::optional<std::string> jobs_error(std::string_view value) {
    std::string_view digits = value;
    // One leading plus is allowed, so "+4" passes as 4.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const bool numeric =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!numeric) {
        // Whole negative numbers, "-0" included, get the range message; "-", "4x" and an empty
        // value are named as no int.
        std::string_view negative = value.starts_with('-') ? value.substr(1) : std::string_view();
        if (!negative.empty() &&
            std::all_of(negative.begin(), negative.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "argument --jobs: jobs must be at least 1";
        return fmt::format("argument --jobs: invalid int value: {}", support::quoted_for_message(value));
    }
    std::uint64_t parsed = 0;
    // The text is known to be digits by now, so only overflow can fail, from 18446744073709551616
    // upwards.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (result.ec != std::errc()) return fmt::format("argument --jobs: jobs value {} is too large", value);
    if (parsed == 0) return "argument --jobs: jobs must be at least 1";
    return std::nullopt;
}

}  // namespace

support::Result<TargetPrescan> prescan_target_argument(const std::vector<std::string>& arguments) {
    TargetPrescan prescan;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--target") {
            if (!takes_target_value(arguments, i + 1)) return support::fail(std::string(kTargetExpected));
            // The increment consumes the value, so it is not read again as an argument. A later
            // --target replaces an earlier one.
            prescan.target = arguments[++i];
        } else if (argument.starts_with("--target=")) {
            // Nine is the length of "--target=". In this form the value may be empty or begin with
            // a dash.
            prescan.target = argument.substr(9);
        } else if (argument == "-h" || argument == "--help") {
            prescan.help = true;
        }
    }
    return prescan;
}

bool check_help_requested(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--jobs" || argument == "--color" || argument == "--target") {
            // Steps over the value, so "--color -h" does not ask for help. Past the last argument
            // the step merely ends the loop.
            ++i;
        } else if (argument == "-h" || argument == "--help") {
            return true;
        }
    }
    return false;
}

support::Result<CheckOptions> parse_check_options(const std::vector<std::string>& arguments) {
    CheckOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--color") {
            if (i + 1 >= arguments.size()) return support::fail("argument --color: expected one argument");
            const std::string& value = arguments[++i];
            if (value != "auto" && value != "always" && value != "never")
                return support::fail(fmt::format(
                    "argument --color: invalid choice: '{}' (choose from 'auto', 'always', 'never')", value));
            options.color = value;
        } else if (argument == "--no-color") {
            options.color = "never";
        } else if (argument == "--warn") {
            options.warn = true;
        } else if (argument == "--cache") {
            // Without either flag the option stays unset, which lets a caller tell a default from
            // an explicit choice. The later flag wins.
            options.cache = true;
        } else if (argument == "--no-cache") {
            options.cache = false;
        } else if (argument == "--cache-stats") {
            options.cache_stats = true;
        } else if (argument == "--jobs") {
            if (i + 1 >= arguments.size()) return support::fail("argument --jobs: expected one argument");
            // The value is checked for its message only; CheckOptions has no field for the count.
            if (auto error = jobs_error(arguments[++i])) return support::fail(std::move(*error));
        } else if (argument == "--target") {
            if (!takes_target_value(arguments, i + 1)) return support::fail(std::string(kTargetExpected));
            options.target = arguments[++i];
        } else if (argument.starts_with("--target=")) {
            options.target = argument.substr(9);
        } else if (!argument.empty() && argument.front() == '-') {
            // "-h" and "--help" end up here as well, so a caller has to ask check_help_requested
            // first. A lone "-" is refused too, while an empty argument counts as a path.
            return support::fail(fmt::format("unrecognized arguments: {}", argument));
        } else {
            options.paths.push_back(argument);
        }
    }
    return options;
}

support::Result<RepositoryCheckOptions> parse_check_options_with_color(const std::vector<std::string>& arguments) {
    auto options = parse_check_options(arguments);
    if (!options) return support::fail(options.error());
    // The paths, the target and the cache choice have been parsed, so their errors are reported,
    // but they are not passed on.
    return RepositoryCheckOptions{should_use_color(options->color), options->warn, options->cache_stats};
}

bool should_use_color(std::string_view color) {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    if (color == "always") return true;
    if (color == "auto") return platform::stdout_is_console();
    // Any other word, "never" among them, means no colour.
    return false;
}

}  // namespace quorv::reporting
