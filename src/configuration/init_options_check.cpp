/*
 * Accepts or rejects a set of init options against what detection found, reading both and changing
 * neither. The checks run in a fixed order and the first failure is the one reported: console,
 * conflicting options, unknown exclusions, nothing left to configure, empty-repository rules, and
 * finally the demand for `yes`. Success is an empty status.
 */
#include "configuration/init_options_check.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quorv::configuration {

namespace {

using reporting::InitOptions;
using support::fail;

bool has_scope_options(const InitOptions& options) {
    return !options.roots.empty() || !options.tests.empty() || !options.tooling.empty();
}

// Only web targets can be excluded by name, and the comparison is exact, including case.
bool names_web_target(const InitDetection& detection, const std::string& name) {
    return std::any_of(detection.web_targets.begin(), detection.web_targets.end(),
                       [&](const TargetBlock& target) { return target.name == name; });
}

// With no test roots passed in, only test packages are filtered out, so a repository whose sole
// package is "tests" has no Python target.
bool has_python_target(const InitDetection& detection) { return !runtime_package_directories(detection, {}).empty(); }

// True for an empty list of web targets as well, so the caller must first check that there are
// some.
bool excludes_every_web_target(const InitOptions& options, const InitDetection& detection) {
    return std::all_of(detection.web_targets.begin(), detection.web_targets.end(), [&](const TargetBlock& target) {
        return std::find(options.exclude_targets.begin(), options.exclude_targets.end(), target.name) !=
               options.exclude_targets.end();
    });
}

// With no web targets detected, any excluded name is unknown and fails; a repeated name passes.
support::Status check_excluded_targets(const InitOptions& options, const InitDetection& detection) {
    for (const std::string& name : options.exclude_targets) {
        if (!names_web_target(detection, name))
            return fail(fmt::format("Unknown detected target {}. No configuration was written.", name));
    }
    return {};
}

support::Status check_empty_repository(const InitOptions& options) {
    if (has_scope_options(options))
        return fail("--root, --tests, and --tooling options do not apply to an empty repository; use --name NAME.");
    // A preset needs no name because its plan does not use one.
    if (options.yes && !options.preset && !options.name)
        return fail(
            "Empty repository initialization with --yes requires --name NAME.\n"
            "Example: quorv init --yes --name my_package");
    return {};
}

}  // namespace

// Name and preset count by being present, whatever their text.
bool has_explicit_init_options(const InitOptions& options) {
    return has_scope_options(options) || !options.exclude_targets.empty() || options.name || options.preset;
}

support::Status validate_init_options(const InitOptions& options, const InitDetection& detection,
                                      bool input_is_console) {
    if (!options.yes && !input_is_console)
        return fail("Interactive initialization requires a TTY; use --yes or explicit options.");
    if (options.preset && !options.exclude_targets.empty())
        return fail("--preset cannot be combined with --exclude-target.");
    // This looks at the detected web targets, not the kept ones: excluding all of them does not
    // make --root or --name acceptable.
    if ((options.preset || !detection.web_targets.empty()) && (has_scope_options(options) || options.name))
        return fail(
            "Detected or preset targets use explicit target policy; --root, --tests, --tooling, and --name cannot be "
            "combined with them.");
    if (auto excluded = check_excluded_targets(options, detection); !excluded) return excluded;
    // With "web" as the only web target and excluded, init fails if there is no runtime package;
    // with one, planning goes on with the Python code alone.
    if (!options.preset && !detection.web_targets.empty() && excludes_every_web_target(options, detection) &&
        !has_python_target(detection))
        return fail("All detected targets were excluded; no target remains to configure.");
    if (detection.empty_repository) {
        if (auto empty = check_empty_repository(options); !empty) return empty;
        if (options.yes) return {};
    } else if (options.yes) {
        return {};
    }
    // Without `yes` even a valid combination on a console ends here, after the more specific
    // errors had their turn.
    return fail("Interactive initialization is not supported; rerun with --yes.");
}

}  // namespace quorv::configuration
