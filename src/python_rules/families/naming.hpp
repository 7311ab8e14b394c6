#pragma once

// The naming family: contracts that function names promise.

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "python_rules/engine/rule_family.hpp"
#include "python_rules/families/naming_glob.hpp"

namespace quorv::python_rules {

FamilyAnswer run_naming_rules(const NativeRuleInput& input, std::string_view code);

// The naming contracts' patterns compiled once for a target whose units ask
// for a naming rule.
std::shared_ptr<const FamilyShare> build_naming_share(const NativeRuleContext& context,
                                                      const std::set<std::string>& implemented_codes,
                                                      const SharedQueryAnswerer& answer);

// A contract that a function name falls under: its pattern and behaviour
// (one of `configuration::contract_behaviors`).
struct ContractMatch {
    std::string_view pattern;
    std::string_view behavior;

    friend bool operator==(const ContractMatch&, const ContractMatch&) = default;
};

// Nothing for a contract whose behaviour is none of the four.
std::optional<ContractMatch> match_naming_contract(std::string_view function_name,
                                                   const configuration::NamingContract& contract);

// In contract order.
std::vector<ContractMatch> naming_contract_matches(std::string_view function_name,
                                                   const std::vector<configuration::NamingContract>& contracts);
// The same with the contracts' patterns compiled, one glob per contract.
std::vector<ContractMatch> naming_contract_matches(std::string_view function_name,
                                                   const std::vector<configuration::NamingContract>& contracts,
                                                   std::span<const NameGlob> globs);
std::vector<NameGlob> compile_naming_contracts(const std::vector<configuration::NamingContract>& contracts);

}  // namespace quorv::python_rules
