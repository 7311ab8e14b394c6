#pragma once

// What a native Python rule reports, and how a rule family answers one code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorv::python_rules {

struct NativeFinding {
    // The implementation code of the rule that found it.
    std::string code;
    // Absent: the catalogue message of the selected code applies.
    std::optional<std::string> message;
    // Absent: the catalogue remediation applies (which may itself be absent).
    std::optional<std::string> remediation;
    // Target-relative; absent: the finding is about the unit's own file.
    std::optional<std::string> path;
    // Line 0, column 0 stands for the whole file.
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    friend bool operator==(const NativeFinding&, const NativeFinding&) = default;
};

using NativeFindings = std::vector<NativeFinding>;

// The code is the family's, but the unit cannot be checked.
struct FamilyError {
    std::string message;

    friend bool operator==(const FamilyError&, const FamilyError&) = default;
};

// The code is not the family's; the dispatcher asks the next one.
struct NotMine {
    friend bool operator==(const NotMine&, const NotMine&) = default;
};

// Findings (possibly empty: the rule ran and found nothing), an error, or a
// refusal.
using FamilyAnswer = std::variant<NativeFindings, FamilyError, NotMine>;

inline bool is_not_mine(const FamilyAnswer& answer) { return std::holds_alternative<NotMine>(answer); }

NativeFinding new_native_finding(std::string_view code, std::uint32_t line, std::uint32_t column,
                                 std::optional<std::string_view> message = std::nullopt);

}  // namespace quorv::python_rules
