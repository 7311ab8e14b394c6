/*
 * Looks selected codes up in the catalogue and maps them to implementation codes, stopping at the
 * first code that fails.
 */
#include "python_rules/engine/native_identities.hpp"

#include <fmt/format.h>

#include "catalogue/builtin_catalogue.hpp"

namespace quorv::python_rules {

support::Result<const model::RuleMetadata*> find_native_rule(std::string_view code) {
    auto rule = catalogue::find_catalogue_rule(code);
    if (!rule) return std::unexpected(std::move(rule.error()));
    // A lookup can succeed and still yield null for a code the catalogue lacks; turning that into
    // an error lets callers dereference the result unchecked.
    if (*rule == nullptr) return support::fail(fmt::format("Unknown native rule code: {}", code));
    return *rule;
}

support::Result<std::vector<std::string>> implementation_codes(std::span<const std::string> selected_codes) {
    std::vector<std::string> codes;
    codes.reserve(selected_codes.size());
    for (const std::string& code : selected_codes) {
        auto rule = find_native_rule(code);
        if (!rule) return std::unexpected(std::move(rule.error()));
        // One entry per selected code in the same order, repeats included.
        codes.push_back(model::implementation_identity(**rule));
    }
    return codes;
}

support::Result<NativeIdentityMap> select_native_identities(std::span<const std::string> selected_codes) {
    NativeIdentityMap identities;
    for (const std::string& code : selected_codes) {
        auto rule = find_native_rule(code);
        if (!rule) return std::unexpected(std::move(rule.error()));
        const std::string& implementation = model::implementation_identity(**rule);
        // `try_emplace` keeps the first entry, so the error can name both codes. Listing the same
        // code twice fails here too.
        auto [entry, inserted] = identities.try_emplace(implementation, code);
        if (!inserted) {
            return support::fail(
                fmt::format("Rules {} and {} select the same native implementation {}; select only one identity.",
                            entry->second, code, implementation));
        }
    }
    return identities;
}

}  // namespace quorv::python_rules
