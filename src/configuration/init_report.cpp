/*
 * Builds the text blocks of init's report and returns them as strings, printing nothing. The
 * summary and the closing hints come from the plan; the drift block comes from the output of a
 * check, first counted by `count_drift` and then worded by `render_drift_block`. Only counting
 * Python files touches the file system.
 */
#include "configuration/init_report.hpp"

#include <set>

#include <fmt/format.h>

#include "configuration/repository_walk.hpp"
#include "model/analyzer.hpp"
#include "support/text.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

// The surrounding spaces are part of the match: the text after the prefix must begin directly with
// the path.
constexpr std::string_view kLocationPrefix = " --> ";

std::string join(const std::vector<std::string>& items) { return support::join(items, ","); }

// The layout part brings its own leading comma, so leaving it out for analyzers without a test
// layout leaves no gap in the line.
std::string render_target_line(const TargetBlock& target) {
    const std::string layout = !model::analyzer_descriptor(target.analyzer).has_test_layout
                                   ? std::string()
                                   : fmt::format(", test_layout={}", test_layout_name(target.test_layout));
    return fmt::format("    {}: analyzer={}, root={}, roots={}, tests={}, tooling={}{}, packs={}\n", target.name,
                       model::analyzer_name(target.analyzer), target.root, join(target.roots), join(target.tests),
                       join(target.tooling), layout, join(target.rule_packs));
}

// Matches do not overlap, as the search resumes behind each one. `needle` must not be empty, or
// the position would never advance.
std::size_t count_occurrences(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The location without its line and column: split at ":" from the right
// into at most three parts and keep the leftmost.
std::string_view location_path(std::string_view location) {
    // Cutting from the right keeps colons inside the path: "C:/x/a.py:12:5" loses "5", then "12",
    // and leaves "C:/x/a.py". Text without a colon is returned as it is.
    for (int split = 0; split < 2; ++split) {
        const std::size_t colon = location.rfind(':');
        if (colon == std::string_view::npos) break;
        location = location.substr(0, colon);
    }
    return location;
}

}  // namespace

std::size_t count_python_files(const fs::path& directory) {
    std::size_t count = 0;
    walk_repository(
        directory, [](std::string_view) { return false; },
        [&](const WalkedEntry& entry) {
            // The extension must match exactly, so "a.pyi" and "a.PY" are not counted.
            if (is_plain_file(entry.type) && entry.path.extension() == ".py") ++count;
        });
    return count;
}

// Targets are tested first, then the scaffold's identifier; what remains is an existing codebase
// described by top-level keys.
std::string render_init_summary(const fs::path& root, const InitPlan& plan) {
    if (!plan.targets.empty()) {
        std::string out = "-> Detected analyzer targets\n";
        for (const TargetBlock& target : plan.targets) out += render_target_line(target);
        return out + "    Wrote quorv.toml\n";
    }
    if (plan.package_identifier)
        return fmt::format(
            "-> Empty repository\n    Created src/{}/__init__.py\n    Created tests/\n    Wrote quorv.toml\n",
            *plan.package_identifier);
    // A plan without roots reports 0 files.
    std::size_t files = 0;
    for (const std::string& configured : plan.roots) files += count_python_files(root / configured);
    return fmt::format(
        "-> Existing codebase - {} Python files\n\n    Enabling the full Quorv ruleset: QF\n    Wrote quorv.toml\n",
        files);
}

// Faults are counted by occurrences of the prefix, files by distinct paths. Locations a.py:1:2,
// a.py:9:1 and b.py:3:1, each on its own line, give 3 faults in 2 files.
DriftCount count_drift(std::string_view check_stdout) {
    DriftCount drift{count_occurrences(check_stdout, kLocationPrefix), 0};
    // The set holds views into `check_stdout`, so it must not outlive that text; only its size
    // leaves the function.
    std::set<std::string_view> paths;
    for (std::size_t start = 0; start < check_stdout.size();) {
        std::size_t end = check_stdout.find('\n', start);
        // A last line without a newline is still read; `start` then moves past the end and stops
        // the loop.
        if (end == std::string_view::npos) end = check_stdout.size();
        std::string_view line = check_stdout.substr(start, end - start);
        // Without this, a location lacking line and column would keep the "\r" and count as a
        // different path from the same one without it.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with(kLocationPrefix)) paths.insert(location_path(line.substr(kLocationPrefix.size())));
        start = end + 1;
    }
    drift.files = paths.size();
    return drift;
}

// Singular and plural are chosen separately for the two numbers, as in "3 faults across 1 file".
std::string render_drift_block(const DriftCount& drift) {
    if (drift.faults == 0) return "\n-> Found 0 faults\n";
    return fmt::format("\n-> Measuring current drift\n\n    Found {} {} across {} {} against the starting ruleset.\n",
                       drift.faults, drift.faults == 1 ? "fault" : "faults", drift.files,
                       drift.files == 1 ? "file" : "files");
}

namespace {

// A code that `quorv rule` knows on a target of the analyzer: its first rule,
// or the first of the pack init turns on for it.
std::string_view first_rule_code(model::Analyzer analyzer) {
    return model::analyzer_descriptor(analyzer).init_rule_code;
}

// A repository with a target of the default analyzer is shown its code, as before.
std::string_view inspected_code(const InitPlan& plan) {
    // Plans with top-level keys have no target blocks and get the default analyzer's code. This
    // also guards `front()` below.
    if (plan.targets.empty()) return first_rule_code(model::default_analyzer);
    // The whole list is searched, so the default analyzer is preferred wherever it stands; the
    // first target decides only when none uses it.
    for (const TargetBlock& target : plan.targets)
        if (target.analyzer == model::default_analyzer) return first_rule_code(target.analyzer);
    return first_rule_code(plan.targets.front().analyzer);
}

}  // namespace

std::string init_next_steps(const InitPlan& plan) {
    const std::string rule = fmt::format("quorv rule {}", inspected_code(plan));
    constexpr std::size_t column = 23;  // where "run anytime" starts after "quorv check"
    // Pads the second line to the same column: 16 characters of rule text get 7 spaces. Text of 23
    // or more gets a single space, which also keeps the unsigned subtraction from wrapping around.
    const std::size_t gap = rule.size() < column ? column - rule.size() : 1;
    return fmt::format("\n-> Next\n\n    quorv check            run anytime\n    {}{}inspect any code in the output\n",
                       rule, std::string(gap, ' '));
}

}  // namespace quorv::configuration
