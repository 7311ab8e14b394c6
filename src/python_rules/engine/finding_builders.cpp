/*
 * Turns a finding that may be absent into a list of one or none.
 */
#include "python_rules/engine/finding_builders.hpp"

#include <utility>

namespace quorv::python_rules {

NativeFindings push_optional_finding(std::optional<NativeFinding> finding) {
    NativeFindings findings;
    if (finding) findings.push_back(std::move(*finding));
    return findings;
}

}  // namespace quorv::python_rules
