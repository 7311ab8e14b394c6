#pragma once

// Project layout rules, asked by the roles family, and the repository
// queries of their codes. The layout rules read the disk themselves; these
// queries only carry the same observations to the answering step, so none
// is planned that would fail there on a directory the rules read as empty.

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python_rules/engine/repository_facts.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

FamilyAnswer run_project_layout_rules(const NativeRuleInput& input, std::string_view code);

// Nothing for a code other than QFR301, QFR302, QFR306, QFR308, QFR309.
std::optional<std::vector<RepositoryQuery>> query_project_layout(std::string_view code,
                                                                 const NativeRuleContext& context);

// QFR306 and QFR308 look at the whole project the same way from every unit
// that owns them (one per source root): their scans, the queries they plan
// and the answers are made once for the target.
struct ProjectLayoutShare : FamilyShare {
    struct DomainShape {
        SharedQueryAnswers queries;
        // For a unit whose root kind is not "tooling".
        NativeFindings findings;
    };
    // One ownership root of QFR308.
    struct PrefixRoot {
        struct Group {
            std::size_t names = 0;
            // is_dir of the prefix directory; none outside the target.
            std::optional<RepositoryQuery> probe;
            // None for a root without a Python file.
            std::optional<NativeFinding> finding;
        };
        // Everything the plan asks about the root but its groups.
        SharedQueryAnswers probes;
        std::vector<Group> groups;
    };
    // Each present when some unit of the target asks for its code.
    std::optional<DomainShape> domain_shape;
    std::optional<std::vector<PrefixRoot>> prefix_roots;
};

// Only the target's fields of `context` are read.
ProjectLayoutShare build_project_layout_share(const NativeRuleContext& context, bool domain_shape, bool prefixes,
                                              const SharedQueryAnswerer& answer);

// The share of the layout rules among the implementation codes some unit of
// the target asks for; none when it asks for neither shared code.
std::shared_ptr<const FamilyShare> build_project_layout_share(const NativeRuleContext& context,
                                                              const std::set<std::string>& implemented_codes,
                                                              const SharedQueryAnswerer& answer);

// Adds the queries of `code` from the context's target share to `plan`;
// false when the share does not hold the code.
bool plan_shared_project_layout(std::string_view code, const NativeRuleContext& context, UnitQueryPlan& plan);

}  // namespace quorv::python_rules
