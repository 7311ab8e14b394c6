/*
 * Builds a finding from a code and a position; remediation and path stay absent, so the
 * catalogue's remediation and the unit's own file apply.
 */
#include "python_rules/engine/native_finding.hpp"

namespace quorv::python_rules {

NativeFinding new_native_finding(std::string_view code, std::uint32_t line, std::uint32_t column,
                                 std::optional<std::string_view> message) {
    NativeFinding finding;
    finding.code = std::string(code);
    if (message) finding.message = std::string(*message);
    finding.line = line;
    finding.column = column;
    return finding;
}

}  // namespace quorv::python_rules
