/*
 * Checks function names against configured contracts: a name that matches a contract's pattern
 * takes on its behaviour, and the rule for that behaviour compares it with what the function
 * returns. run_naming_rules looks the code up in a table, binds the functions to behaviours and
 * runs the check on those bound to the rule's own behaviour. The patterns are compiled once per
 * target in build_naming_share, or on the spot in bind_functions when there is no share. Either
 * way the glob at an index must belong to the contract at the same index. A name whose contracts
 * disagree ends the run with an error instead of findings.
 */
#include "python_rules/families/naming.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "configuration/configuration_keys.hpp"
#include "python/tables/function_return_kinds.hpp"
#include "python_rules/engine/target_share.hpp"
#include "python_rules/families/naming_glob.hpp"
#include "support/name_sets.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {
namespace {

using configuration::contract_behaviors;
using support::is_one_of;

using python::FunctionReturnKind;

using BehaviorCheck = std::optional<NativeFinding> (*)(const FunctionReturnKind& function, std::string_view code);

// Ties a code to the one behaviour it covers. The check gets only functions already bound to that
// behaviour, so it does not test the name against the patterns again.
struct NamingRule {
    std::string_view code;
    std::string_view behavior;
    BehaviorCheck check;
};

// Used for message text only; the checks decide on the function's kind, its yields flag or its
// return position.
std::string annotation_text(const FunctionReturnKind& function) { return function.annotation.value_or("missing"); }

NativeFinding finding_with(std::string_view code, std::uint32_t line, std::uint32_t column, std::string message,
                           std::string remediation) {
    NativeFinding finding = new_native_finding(code, line, column, message);
    finding.remediation = std::move(remediation);
    return finding;
}

// Decided by return_position alone, whatever the annotation says. The finding points at that
// return and not at the line of the function.
std::optional<NativeFinding> check_no_return(const FunctionReturnKind& function, std::string_view code) {
    if (!function.return_position) return std::nullopt;
    return finding_with(
        code, function.return_position->line, function.return_position->column,
        fmt::format("function '{}' uses a no-return name but returns a meaningful value", function.name),
        "Remove the meaningful return and raise on invalid input, or rename the value-producing function as a "
        "query such as is_valid or get_validation_result.");
}

// What a predicate could be called instead, for the remediation.
std::string predicate_rename_suggestion(std::string_view name) {
    // Each substr offset is the length of the prefix just tested, so has_items becomes count_items
    // and supports_color becomes supported_color. A changed prefix needs its offset changed too.
    if (name.starts_with("has_")) return fmt::format("count_{}", name.substr(4));
    if (name.starts_with("can_")) return fmt::format("explain_{0} or {0}_reason", name.substr(4));
    if (name.starts_with("supports_")) return fmt::format("supported_{} or capabilities", name.substr(9));
    if (name.starts_with("is_")) return fmt::format("read_{0} or current_{0}", name.substr(3));
    // Contract patterns are configurable, so a name with none of these prefixes can get here; it
    // is kept whole, and ready gives read_ready or current_ready.
    return fmt::format("read_{0} or current_{0}", name);
}

// Because "missing" is listed, a function of that kind gets no finding from the predicate rule.
constexpr std::array<std::string_view, 4> boolean_kinds{"bool", "type-guard", "type-is", "missing"};

std::optional<NativeFinding> check_returns_bool(const FunctionReturnKind& function, std::string_view code) {
    if (is_one_of(function.kind, boolean_kinds)) return std::nullopt;
    return finding_with(
        code, function.line, function.column,
        fmt::format("function '{}' uses a predicate name but declares '{}'", function.name, annotation_text(function)),
        fmt::format("Return bool (or TypeGuard/TypeIs), or rename the function to describe the value it returns, "
                    "such as {}.",
                    predicate_rename_suggestion(function.name)));
}

std::optional<NativeFinding> check_returns_value(const FunctionReturnKind& function, std::string_view code) {
    // Only the kind "none" contradicts a value-producing name; every other kind passes, "missing"
    // included.
    if (function.kind != "none") return std::nullopt;
    // The advice for conversions is the fallback: any name that does not start with get_ receives
    // it, whichever pattern bound the function.
    std::string remediation =
        function.name.starts_with("get_")
            ? "Return the queried value (including an optional value when absence is valid), or rename a command "
              "for its action, such as initialize_cache, populate_cache, or update_cache."
            : "Return the converted representation, or rename a side-effecting operation to describe its "
              "destination, such as write_json or export_json.";
    return finding_with(code, function.line, function.column,
                        fmt::format("function '{}' uses a value-producing name but declares '{}'", function.name,
                                    annotation_text(function)),
                        std::move(remediation));
}

constexpr std::array<std::string_view, 5> iterator_kinds{"missing", "iterator", "generator", "async-iterator",
                                                         "async-generator"};

std::optional<NativeFinding> check_returns_iterator(const FunctionReturnKind& function, std::string_view code) {
    // A function that yields passes whatever its declared kind, so the list of kinds matters only
    // for functions without a yield.
    if (function.yields || is_one_of(function.kind, iterator_kinds)) return std::nullopt;
    std::string_view collected = function.name;
    // Five is the length of "iter_": iter_rows leads to collect_rows, and a name without the
    // prefix is used whole.
    if (collected.starts_with("iter_")) collected.remove_prefix(5);
    return finding_with(
        code, function.line, function.column,
        fmt::format("function '{}' uses an iterator name but declares '{}'", function.name, annotation_text(function)),
        fmt::format("Return an iterator or generator, or rename an eager collection function with a name such as "
                    "collect_{}.",
                    collected));
}

// The behaviour strings are compared as text with those of the contracts, so a spelling that
// differs from the configuration would leave its rule without any findings.
constexpr auto naming_rules = std::to_array<NamingRule>({
    {"QFN001", "no-return", check_no_return},
    {"QFN002", "returns-bool", check_returns_bool},
    {"QFN003", "returns-value", check_returns_value},
    {"QFN004", "returns-iterator", check_returns_iterator},
});

// Returns a pointer into the constant table, which stays valid for the whole run, or null for a
// code of another family.
const NamingRule* naming_rule_of(std::string_view code) {
    auto found = std::ranges::find(naming_rules, code, &NamingRule::code);
    return found == naming_rules.end() ? nullptr : &*found;
}

// Every unit of a target matches its functions against the same patterns.
struct NamingShare final : FamilyShare {
    // In contract order, one for each contract, including contracts whose behaviour is unknown.
    std::vector<NameGlob> contract_globs;
};

// Borrows from the function list given to bind_functions and from the contract it matched, so it
// must not outlive either.
struct BoundFunction {
    const FunctionReturnKind* function;
    std::string_view behavior;
};

// The behaviour each function is bound to, or the conflict of the first
// function that matches contracts of different behaviours.
support::Result<std::vector<BoundFunction>> bind_functions(const std::vector<FunctionReturnKind>& functions,
                                                           const NativeRuleContext& context) {
    std::vector<BoundFunction> bound;
    if (functions.empty()) return bound;
    const NamingShare* share = family_share<NamingShare>(context);
    // Declared outside the branch because the span below may point into it for the whole loop.
    std::vector<NameGlob> own;
    if (share == nullptr) own = compile_naming_contracts(context.naming_contracts);
    std::span<const NameGlob> globs = share != nullptr ? std::span<const NameGlob>(share->contract_globs) : own;
    for (const FunctionReturnKind& function : functions) {
        std::vector<ContractMatch> matches = naming_contract_matches(function.name, context.naming_contracts, globs);
        // A function under no contract is left out, so none of the four rules looks at it.
        if (matches.empty()) continue;
        // Sorting by pattern makes the list in the conflict message independent of the order of
        // the contracts in the configuration.
        std::ranges::stable_sort(matches, {}, &ContractMatch::pattern);
        // Counts distinct behaviours and not matches: get_* and *_value may both match get_value
        // without conflict as long as they promise the same behaviour.
        std::set<std::string_view> behaviors;
        for (const ContractMatch& match : matches) behaviors.insert(match.behavior);
        if (behaviors.size() > 1) {
            std::vector<std::string_view> patterns;
            for (const ContractMatch& match : matches) patterns.push_back(match.pattern);
            return support::fail(fmt::format("Conflicting contracts for function '{}' at {}: {}.", function.name,
                                             context.repository_path, fmt::join(patterns, ", ")));
        }
        // There is at least one match and exactly one behaviour at this point, so the first match
        // speaks for all of them.
        bound.push_back({&function, matches.front().behavior});
    }
    return bound;
}

}  // namespace

// Compiles the pattern on each call; for many names, compile the contracts once and use
// naming_contract_matches.
std::optional<ContractMatch> match_naming_contract(std::string_view function_name,
                                                   const configuration::NamingContract& contract) {
    if (!is_one_of(contract.behavior, contract_behaviors)) return std::nullopt;
    if (!match_name_glob(function_name, contract.pattern)) return std::nullopt;
    return ContractMatch{contract.pattern, contract.behavior};
}

// Contracts with an unknown behaviour are compiled as well. Leaving them out would shift the
// indexes that naming_contract_matches relies on.
std::vector<NameGlob> compile_naming_contracts(const std::vector<configuration::NamingContract>& contracts) {
    std::vector<NameGlob> globs;
    globs.reserve(contracts.size());
    for (const configuration::NamingContract& contract : contracts) globs.emplace_back(contract.pattern);
    return globs;
}

// Needs at least as many globs as contracts, in the same order, since globs[index] is read without
// a bounds check. The name is decoded once and reused for every pattern.
std::vector<ContractMatch> naming_contract_matches(std::string_view function_name,
                                                   const std::vector<configuration::NamingContract>& contracts,
                                                   std::span<const NameGlob> globs) {
    std::vector<ContractMatch> matches;
    const std::u32string characters = name_characters(function_name);
    for (std::size_t index = 0; index < contracts.size(); ++index) {
        const configuration::NamingContract& contract = contracts[index];
        if (!is_one_of(contract.behavior, contract_behaviors)) continue;
        if (!globs[index].matches(characters)) continue;
        matches.push_back(ContractMatch{contract.pattern, contract.behavior});
    }
    return matches;
}

std::vector<ContractMatch> naming_contract_matches(std::string_view function_name,
                                                   const std::vector<configuration::NamingContract>& contracts) {
    // The temporary globs live until the call has returned, and the matches hold views of the
    // contracts and not of the globs.
    return naming_contract_matches(function_name, contracts, compile_naming_contracts(contracts));
}

std::shared_ptr<const FamilyShare> build_naming_share(const NativeRuleContext& context,
                                                      const std::set<std::string>& implemented_codes,
                                                      const SharedQueryAnswerer& /*answer*/) {
    const bool asked =
        std::ranges::any_of(implemented_codes, [](const std::string& code) { return naming_rule_of(code) != nullptr; });
    // With no naming code among the implemented ones, nothing is compiled and the target has no
    // naming share.
    if (!asked) return nullptr;
    auto share = std::make_shared<NamingShare>();
    share->contract_globs = compile_naming_contracts(context.naming_contracts);
    return share;
}

FamilyAnswer run_naming_rules(const NativeRuleInput& input, std::string_view code) {
    const NamingRule* rule = naming_rule_of(code);
    // Tested before binding, so a code of another family is refused without matching any names and
    // cannot run into a contract conflict.
    if (rule == nullptr) return NotMine{};
    auto bound = bind_functions(python::function_return_kinds(input.facts), input.context);
    // The conflict is reported for each naming code that is run, even when the behaviours in
    // conflict are not the one this rule covers.
    if (!bound) return FamilyError{std::move(bound.error())};
    NativeFindings findings;
    for (const BoundFunction& function : *bound) {
        // Binding covers the functions of all behaviours, so those that belong to the other three
        // rules are passed over here.
        if (function.behavior != rule->behavior) continue;
        if (std::optional<NativeFinding> finding = rule->check(*function.function, rule->code)) {
            findings.push_back(std::move(*finding));
        }
    }
    return findings;
}

}  // namespace quorv::python_rules
