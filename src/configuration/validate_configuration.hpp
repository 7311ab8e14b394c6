#pragma once

// Building the typed configuration of one target from its checked table.

#include <array>
#include <string>

#include "configuration/configuration.hpp"
#include "configuration/target_forms.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

struct DefaultNamingContract {
    std::string_view pattern;
    std::string_view behavior;
    bool all_analyzers;  // false: only for analyzers other than Python
};

inline constexpr std::array<DefaultNamingContract, 12> default_naming_contracts{{
    {"validate_*", "no-return", true},
    {"enforce_*", "no-return", true},
    {"is_*", "returns-bool", true},
    {"has_*", "returns-bool", true},
    {"can_*", "returns-bool", true},
    {"supports_*", "returns-bool", true},
    {"get_*", "returns-value", true},
    {"to_*", "returns-value", true},
    {"as_*", "returns-value", true},
    {"iter_*", "returns-iterator", true},
    {"should_*", "returns-bool", false},
    {"iterate_*", "returns-iterator", false},
}};

// Values are read leniently: the key checks have run before, so a value of
// another type reads as empty instead of failing.
support::Result<Configuration> validate_configuration(SelectedTargetTable selected, support::SharedText source_text,
                                                      ConfigurationKind kind);

}  // namespace quorv::configuration
