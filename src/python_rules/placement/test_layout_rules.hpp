#pragma once

// Test-directory layout rules, asked by the tests family for files of test
// roots: below the test root come a scope, the path of a runtime or tooling
// root, an area of that root, then the test's own directories.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "configuration/root_kind.hpp"
#include "python_rules/engine/query_planning.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

// A runtime or tooling root that a test's directories mirror.
struct MirroredRoot {
    configuration::RootKind kind = configuration::RootKind::Runtime;
    std::string path;
    std::size_t part_count = 0;

    friend bool operator==(const MirroredRoot&, const MirroredRoot&) = default;
};

// QFT001 to QFT008.
bool is_test_layout_rule_code(std::string_view code);

// The root's "/"-parts (empty ones kept) equal the first mirrored
// directories.
std::optional<MirroredRoot> match_mirrored_root(std::span<const std::string> mirrored, const SourceRootEntry& root);

// The mirrored runtime or tooling root with the most parts; the later
// configured one among equally deep matches.
std::optional<MirroredRoot> deepest_mirrored_root(std::span<const std::string> mirrored,
                                                  const std::vector<SourceRootEntry>& roots);

// One verdict per file; a finding only when its code is `code`.
void check_python_test_layout(NativeFindings& findings, std::string_view code, const NativeRuleContext& context,
                              std::string_view file_name);

FamilyAnswer run_test_layout_rules(const NativeRuleInput& input, std::string_view code);

// QFT001 to QFT008: whether the area directory a test mirrors exists, when its winner root leaves one.
void plan_test_layout_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                              const NativeRuleContext& context);

}  // namespace quorv::python_rules
