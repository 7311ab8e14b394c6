#pragma once

// The shape every rule family has: asked for one code of one unit, it
// answers with findings, an error, or a refusal. A family compares the code
// exactly and refuses before it reads any fact.

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/dead_code_settings.hpp"
#include "python_rules/engine/module_handle.hpp"
#include "python_rules/engine/native_finding.hpp"
#include "python_rules/engine/repository_facts.hpp"
#include "python_rules/engine/rule_context.hpp"

namespace quorv::python_rules {

struct NativeRuleInput {
    const python::PythonModuleFacts& facts;
    const NativeRuleContext& context;
    // The project's modules, for the project-level rules.
    std::span<const PythonModuleHandle> modules;
    // Dotted names of the modules the project's pyproject.toml declares as
    // entry points.
    std::span<const std::string> entry_modules = {};
    // Paths of the target's test sources, which `modules` never holds; the
    // test-root allowlist of the Dagster pack reads them.
    std::span<const std::string> test_source_paths = {};
};

using RuleFamily = FamilyAnswer (*)(const NativeRuleInput& input, std::string_view code);

// What a family works out once for every unit of a target, read-only
// afterwards; its rules find it in the unit's context by its type.
struct FamilyShare {
    virtual ~FamilyShare() = default;
};

using SharedQueryAnswerer = std::function<support::Result<RepositoryFacts>(std::span<const RepositoryQuery>)>;

// Builds a family's share from the target's fields of `context`, for the
// implementation codes some unit of the target asks for; none when no code
// among them needs one.
using FamilyShareBuilder = std::shared_ptr<const FamilyShare> (*)(const NativeRuleContext& context,
                                                                  const std::set<std::string>& implemented_codes,
                                                                  const SharedQueryAnswerer& answer);

struct RuleFamilySlot {
    std::string_view name;
    RuleFamily answer;
    FamilyShareBuilder build_share = nullptr;
};

// Runs ahead of every code, for every unit.
using DeadCodeRule = NativeFindings (*)(std::span<const std::string> codes, const python::DeadCodeSettings& settings,
                                        std::span<const PythonModuleHandle> modules);

// The repository queries a unit's codes need, planned before its rules run.
using ProjectQueryPlanner = UnitQueryPlan (*)(const python::PythonModuleFacts& facts,
                                              std::span<const std::string> codes, const NativeRuleContext& context);

struct NativeRuleChain {
    DeadCodeRule dead_code;
    // Asked in this order; the first answer that is not a refusal settles
    // the code.
    std::span<const RuleFamilySlot> families;
};

}  // namespace quorv::python_rules
