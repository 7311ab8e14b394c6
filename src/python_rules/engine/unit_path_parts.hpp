#pragma once

// Texts derived from a unit's path that query planners and the rules
// reading the answers both build; both sides must spell them alike.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python_rules/engine/rule_context.hpp"

namespace quorv::python_rules {

std::vector<std::string> split_text(std::string_view text, char separator);
std::string join_parts(std::span<const std::string> parts, std::string_view separator);

// The leading parts of `unit_path` above its segments (below-root parts).
std::vector<std::string> root_directory_parts(const NativeRuleContext& context);
// The root directory parts followed by the first `count` segments, "/"-joined.
std::string root_relative_subject(const NativeRuleContext& context, std::size_t count);
// `unit_path` before its last "/", empty without one.
std::string unit_directory(const NativeRuleContext& context);
// The `_test_types.py` beside a test module, in `directory`; planner and
// tests family must spell it alike.
std::string local_test_types_path(std::string_view directory);
// The file name: the last segment, empty without segments.
std::string_view unit_file_name(const NativeRuleContext& context);

// The answer is exactly ["true"]; a missing answer is false.
bool repository_fact_is_true(const NativeRuleContext& context, RepositoryQueryKind kind, std::string_view subject,
                             std::string_view argument);

}  // namespace quorv::python_rules
