/*
 * Wraps an optional finding as a list of one, or an empty list without it.
 */
#include "native/engine/finding_builders.hpp"

#include <utility>

namespace quorv::native {

NativeFindings push_optional_finding(std::optional<NativeFinding> finding) {
    NativeFindings findings;
    if (finding) findings.push_back(std::move(*finding));
    return findings;
}

}  // namespace quorv::native
