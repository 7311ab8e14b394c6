/*
 * Runs a selected list of rule codes over one module's facts and gathers what they report into one
 * list. Options are validated before any rule runs, the dead-code step then sees the whole code
 * list at once, and after that each code is offered to the families in turn. The steps share one
 * findings vector, so dead-code findings come first, followed by those of the codes in the order
 * given. An error from the options or a family is returned in place of the findings gathered so
 * far.
 */
#include "python_rules/engine/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "catalogue/builtin_catalogue.hpp"
#include "python_rules/families/family_chain.hpp"
#include "support/vector_append.hpp"

namespace quorv::python_rules {
namespace {

// Whether a catalogue rule run by the implementation `code` declares the option.
bool declares_option(std::string_view code, std::string_view name) {
    auto rules = catalogue::builtin_rules();
    // Without a catalogue no option counts as declared, so the caller rejects the option instead
    // of letting it pass unchecked.
    if (!rules) return false;
    return std::ranges::any_of(*rules, [&](const model::RuleMetadata& rule) {
        return model::implementation_identity(rule) == code &&
               std::ranges::any_of(rule.options, [&](const auto& option) { return option.name == name; });
    });
}

// The first answer that is not a refusal; a code every family refuses adds
// nothing.
support::Status answer_code(std::span<const RuleFamilySlot> families, const NativeRuleInput& input,
                            std::string_view code, NativeFindings& findings) {
    for (const RuleFamilySlot& family : families) {
        FamilyAnswer answer = family.answer(input, code);
        // An empty findings list is still an answer: the code was accepted, and later families are
        // not asked.
        if (auto* found = std::get_if<NativeFindings>(&answer)) {
            support::append_moved(findings, std::move(*found));
            return {};
        }
        // An error ends the search as well, so the next family is tried only after an answer that
        // is neither findings nor an error.
        if (auto* error = std::get_if<FamilyError>(&answer)) return support::fail(std::move(error->message));
    }
    return {};
}

}  // namespace

support::Status check_native_options(const NativeOptions& options, std::span<const std::string> codes) {
    for (const auto& [code, values] : options) {
        // This test comes before the values are read, so even an empty option map fails when its
        // code is not selected.
        if (std::ranges::find(codes, code) == codes.end()) {
            return support::fail(fmt::format("Native options supplied for unselected rule {}.", code));
        }
        for (const auto& [name, value] : values) {
            if (!declares_option(code, name)) {
                return support::fail(
                    fmt::format("Native rule {} does not declare option {}; option was not ignored.", code, name));
            }
        }
    }
    return {};
}

support::Result<NativeFindings> run_native_rules_with(
    const NativeRuleChain& chain, const python::PythonModuleFacts& facts, std::span<const std::string> codes,
    const NativeRuleContext& context, std::span<const PythonModuleHandle> modules,
    std::span<const std::string> entry_modules, std::span<const std::string> test_source_paths) {
    if (auto checked = check_native_options(context.native_options, codes); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    NativeFindings findings = chain.dead_code(codes, context.dead_code, modules);
    const NativeRuleInput input{facts, context, modules, entry_modules, test_source_paths};
    for (const std::string& code : codes) {
        // A code listed twice goes through the families twice, and its findings are added both
        // times.
        if (auto answered = answer_code(chain.families, input, code, findings); !answered) {
            return std::unexpected(std::move(answered.error()));
        }
    }
    return findings;
}

support::Result<NativeFindings> run_native_rules(const python::PythonModuleFacts& facts,
                                                 std::span<const std::string> codes, const NativeRuleContext& context,
                                                 std::span<const PythonModuleHandle> modules,
                                                 std::span<const std::string> entry_modules,
                                                 std::span<const std::string> test_source_paths) {
    return run_native_rules_with(registered_rule_chain(), facts, codes, context, modules, entry_modules,
                                 test_source_paths);
}

}  // namespace quorv::python_rules
