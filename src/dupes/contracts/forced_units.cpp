/*
 * Flags the duplicate units whose methods a configured contract obliges a class to have. Each
 * exemption is first turned into a rule, with its classes checked against the source, its abstract
 * methods collected and its path globs compiled; every unit is then tested against the rules until
 * one applies. One resolver serves both phases, so modules parsed for the rules are reused for the
 * units.
 */
#include "dupes/contracts/forced_units.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "dupes/contracts/contract_classes.hpp"
#include "support/path_pattern.hpp"

namespace quorv::dupes {

namespace {

struct ContractRule {
    SourceClass contract;
    support::PathGlobs paths;
    std::set<std::string> methods;
    // The contract and every forbidden owner.
    std::set<SourceClass> owners;
};

// Holds the resolver by reference, so the resolver must outlive the set.
struct ContractRuleSet {
    ContractResolver& resolver;
    std::vector<ContractRule> rules;
};

SourceClass source_class_of(const configuration::ContractClass& configured) {
    return {configured.path, configured.class_name};
}

bool rule_forces(ContractRuleSet& set, const ContractRule& rule, const DuplicateUnit& unit, const SourceClass& owner,
                 const std::string& method) {
    // The method name and path are tested first because the linearisation may have to read and
    // parse modules.
    if (!rule.methods.contains(method)) return false;
    if (!rule.paths.matches(unit.path)) return false;
    const std::vector<SourceClass> lineage = set.resolver.class_linearization(owner);
    if (std::find(lineage.begin(), lineage.end(), rule.contract) == lineage.end()) return false;
    // An unresolved base anywhere in the lineage could supply the method unseen, so the unit is
    // then not treated as forced.
    for (const SourceClass& ancestor : lineage)
        if (!set.resolver.describe_class(ancestor).complete) return false;
    // The contract is in the lineage, so a lineage of one means that the owner is the contract
    // itself.
    if (lineage.size() == 1) return true;
    // The nearest ancestor that implements the method decides.
    for (std::size_t i = 1; i < lineage.size(); ++i)
        if (set.resolver.describe_class(lineage[i]).concrete_methods.contains(method))
            return rule.owners.contains(lineage[i]);
    return true;
}

bool is_forced_unit(ContractRuleSet& set, const DuplicateUnit& unit) {
    if (unit.language != Language::Python) return false;
    const std::size_t dot = unit.name.find('.');
    // Exactly one dot is accepted: "Shape.area" passes, while "area" and "Outer.Shape.area" do
    // not.
    if (dot == std::string::npos || unit.name.find('.', dot + 1) != std::string::npos) return false;
    const SourceClass owner{unit.path, unit.name.substr(0, dot)};
    const std::string method = unit.name.substr(dot + 1);
    return std::any_of(set.rules.begin(), set.rules.end(),
                       [&](const ContractRule& rule) { return rule_forces(set, rule, unit, owner, method); });
}

}  // namespace

support::Result<std::vector<bool>> apply_contract_exemptions(
    const std::filesystem::path& repository_root, const std::vector<std::string>& source_roots,
    const std::vector<configuration::ContractExemption>& exemptions, std::span<const DuplicateUnit* const> units) {
    ContractResolver resolver(repository_root, source_roots);
    ContractRuleSet set{resolver, {}};
    for (const configuration::ContractExemption& exemption : exemptions) {
        std::error_code error;
        // A contract file that does not exist drops the whole exemption silently, whereas an
        // existing file without the named class is an error below.
        if (!std::filesystem::is_regular_file(repository_root / exemption.contract.path, error)) continue;
        ContractRule rule;
        rule.contract = source_class_of(exemption.contract);
        std::vector<SourceClass> named{rule.contract};
        for (const configuration::ContractClass& owner : exemption.forbidden_owners)
            named.push_back(source_class_of(owner));
        for (const SourceClass& source_class : named) {
            const auto* module = resolver.load_contract_module(source_class.path);
            const bool found = module != nullptr && std::any_of(module->begin(), module->end(), [&](const auto* stmt) {
                                   const auto* klass = python::syntax::node_cast<python::syntax::ClassDef>(stmt);
                                   return klass != nullptr && klass->name.text == source_class.name;
                               });
            if (!found)
                return support::fail(fmt::format(
                    "Config key dupes.contract_exemptions class {}:{} was not found in the analysed source.",
                    source_class.path, source_class.name));
            rule.owners.insert(source_class);
        }
        rule.methods = resolver.contract_methods(rule.contract);
        auto paths = support::compile_path_globs(exemption.paths);
        if (!paths) return std::unexpected(paths.error());
        rule.paths = std::move(*paths);
        set.rules.push_back(std::move(rule));
    }
    std::vector<bool> flags;
    flags.reserve(units.size());
    // The flags follow the order of the units, one for each, so callers can match them by index.
    for (const DuplicateUnit* unit : units) flags.push_back(!set.rules.empty() && is_forced_unit(set, *unit));
    return flags;
}

}  // namespace quorv::dupes
