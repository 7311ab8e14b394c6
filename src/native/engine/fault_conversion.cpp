/*
 * Turns one rule finding into the fault that is reported. The finding's code is looked up in the
 * frame's identities, the selected code found there picks the native rule, and that rule supplies
 * the message or remediation the finding left out. The path is rewritten relative to the
 * repository root on the way. A code without an identity, or a failed rule lookup, gives an error
 * instead of a fault.
 */
#include "native/engine/fault_conversion.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "repository_io/relative_path.hpp"
#include "support/unicode.hpp"

namespace quorv::native {

std::string fault_path(const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
                       const std::string& path) {
    // Asked for every finding: a relative path is joined as text, which
    // answers the same for plain texts without building a path.
    const bool joins_as_text = !path.empty() && !path.starts_with('/');
    // An absolute path replaces target_root under operator/, which joining as text would not do,
    // so absolute and empty paths take the filesystem route.
    const std::optional<std::string> relative =
        joins_as_text ? repository_io::relative_text(target_root.native() + "/" + path, repository_root.native())
                      : repository_io::relative_path_text(target_root / path, repository_root);
    // An empty relative text means the repository root itself and is shown as ".".
    if (relative) return relative->empty() ? std::string(".") : support::unicode::to_valid_utf8(*relative);
    std::string whole = support::unicode::to_valid_utf8((target_root / path).string());
    std::ranges::replace(whole, '\\', '/');
    return whole;
}

support::Result<model::Fault> convert_native_finding(const FaultFrame& frame, NativeFinding finding) {
    auto identity = frame.identities.find(finding.code);
    if (identity == frame.identities.end()) {
        return support::fail(fmt::format("No selected identity for native rule code: {}", finding.code));
    }
    const std::string& selected = identity->second;
    auto rule = find_native_rule(selected);
    if (!rule) return std::unexpected(std::move(rule.error()));
    model::Fault fault;
    // The fault carries the selected code, not the finding's own, and the warning test below uses
    // the same one.
    fault.code = selected;
    fault.alias_of = (*rule)->alias_of;
    fault.path = fault_path(frame.repository_root, frame.target_root, finding.path.value_or(frame.unit_path));
    fault.line = finding.line;
    fault.column = finding.column;
    fault.message = finding.message ? std::move(*finding.message) : (*rule)->message;
    fault.remediation = finding.remediation ? std::move(finding.remediation) : (*rule)->remediation;
    fault.warning = frame.warning_codes.contains(selected);
    return fault;
}

}  // namespace quorv::native
