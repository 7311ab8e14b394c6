#pragma once

// Project layout rules, asked by the roles family, and the repository
// queries of their codes. The layout rules read the disk themselves; these
// queries only carry the same observations to the answering step, so none
// is planned that would fail there on a directory the rules read as empty.

#include <optional>
#include <string_view>
#include <vector>

#include "native/engine/repository_facts.hpp"
#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_project_layout_rules(const NativeRuleInput& input, std::string_view code);

// Nothing for a code other than QFR301, QFR302, QFR306, QFR308, QFR309.
std::optional<std::vector<RepositoryQuery>> query_project_layout(std::string_view code,
                                                                 const NativeRuleContext& context);

}  // namespace quorv::native
