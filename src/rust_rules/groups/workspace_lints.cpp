// The lint levels every workspace declares in its root manifest. Reported
// whether or not Cargo could list the members, as long as the manifest was
// read.

#include <array>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace {

struct RequiredLint {
    std::string_view table;
    std::string_view lint;
    std::string_view level;
};

constexpr std::array<RequiredLint, 4> required_lints{{
    {"rust", "unsafe_code", "forbid"},
    {"rust", "unreachable_pub", "deny"},
    {"rust", "unused_must_use", "deny"},
    {"clippy", "await_holding_lock", "deny"},
}};

rust::RustFinding unset_lint(const RequiredLint& required, const std::string& path) {
    const bool rust = required.table == "rust";
    return rust::new_rust_finding(
        std::nullopt,
        fmt::format("workspace {} lint {} is not set to {}", rust ? "Rust" : "Clippy", required.lint, required.level),
        "RSL303", path,
        rust ? "declare the required lint level under [workspace.lints.rust]"
             : "declare the required lint level under [workspace.lints.clippy]");
}

}  // namespace

Findings check_workspace_lints(const WorkspaceGroupInput& input) {
    Findings findings;
    if (input.lints == nullptr) return findings;
    for (const RequiredLint& required : required_lints)
        if (input.lints->level(required.table, required.lint) != required.level)
            findings.push_back(unset_lint(required, input.lints->manifest_path));
    return findings;
}

}  // namespace quorv::rust_rules
