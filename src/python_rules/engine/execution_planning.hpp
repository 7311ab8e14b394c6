#pragma once

// Which file of a Python target runs which selected core rule: a rule's
// applicable files are grouped by its execution owner, and each group's
// anchor file runs it once.

#include <compare>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configuration/root_kind.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

struct ExecutionPlanningFile {
    // Runtime scope and inside an ownership root.
    bool in_ownership_root = false;
    // Leading `relative_parts` above the first directory below the
    // ownership root; 0 outside one.
    std::size_t ownership_depth = 0;
    // Target-relative, "/" separators.
    std::string path;
    configuration::RootKind scope = configuration::RootKind::Runtime;
    // The source root as configured.
    std::string scope_root;
    // Below the source root, file name last.
    std::vector<std::string> relative_parts;
    std::optional<std::string> ownership_root;
    // Entries without it accept no family.
    bool eligible = true;
};

struct ExecutionPlanningRule {
    // The implementation code.
    std::string code;
    std::string family;
    std::string execution_owner;
};

// The owner kind and the values that name one owner, joined with NUL.
using ExecutionTargetKey = std::string;

struct FileExecutionPlan {
    std::vector<std::string> codes;
    // One (code, owner key) per entry of `codes`.
    std::vector<std::pair<std::string, ExecutionTargetKey>> targets;

    friend bool operator==(const FileExecutionPlan&, const FileExecutionPlan&) = default;
};

// Ordered field by field: anchors first, then fewer segments, then the
// path byte-wise.
struct ExecutionAnchorKey {
    bool is_not_anchor = true;
    std::size_t segment_count = 0;
    std::string_view path;

    friend auto operator<=>(const ExecutionAnchorKey&, const ExecutionAnchorKey&) = default;
};

struct ExecutionAnchorCandidate {
    ExecutionAnchorKey key;
    std::size_t index = 0;
};

// One plan per file, in file order, or the error of a rule whose owner kind
// is unknown.
support::Result<std::vector<FileExecutionPlan>> plan_rule_execution(std::span<const ExecutionPlanningFile> files,
                                                                    std::span<const ExecutionPlanningRule> rules);

// Only the codes each file runs, in the same order: what the driver needs.
support::Result<std::vector<std::vector<std::string>>> plan_rule_codes(std::span<const ExecutionPlanningFile> files,
                                                                       std::span<const ExecutionPlanningRule> rules);

bool family_applies_to_file(const ExecutionPlanningRule& rule, const ExecutionPlanningFile& file);

// In file order.
std::vector<std::size_t> applicable_file_indices(std::span<const ExecutionPlanningFile> files,
                                                 const ExecutionPlanningRule& rule);

ExecutionAnchorKey execution_anchor_depth(const ExecutionPlanningFile& file, std::string_view owner);

// Only a strictly smaller key replaces the candidate, so ties keep the
// earlier file.
ExecutionAnchorCandidate min_execution_target(ExecutionAnchorCandidate start, std::vector<std::size_t> rest,
                                              std::span<const ExecutionPlanningFile> files, std::string_view owner);

}  // namespace quorv::python_rules
