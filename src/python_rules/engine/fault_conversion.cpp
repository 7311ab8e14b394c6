/*
 * Rewrites each finding of one unit as a fault that carries the selected code and a
 * repository-relative path. The constructor works out the unit file's path once, and `convert`
 * then asks `select` for the rule behind the finding's implementation code before it fills in the
 * fault. `select` remembers its last answer, so findings grouped by code cost one lookup per
 * group. The frame holds references, so the objects it names must outlive the converter.
 */
#include "python_rules/engine/fault_conversion.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "repository_io/relative_path.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {

std::string fault_path(const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
                       const std::string& path) {
    // Asked for every finding: a relative path is joined as text, which
    // answers the same for plain texts without building a path.
    const bool joins_as_text = !path.empty() && !path.starts_with('/');
    // With target root `/r/app`, repository root `/r` and path `a/b.py`, the text joined is
    // `/r/app/a/b.py`. Empty and absolute paths take the other branch, where `/` lets an absolute
    // path replace the target root.
    const std::optional<std::string> relative =
        joins_as_text ? repository_io::relative_text(target_root.native() + "/" + path, repository_root.native())
                      : repository_io::relative_path_text(target_root / path, repository_root);
    if (relative) return relative->empty() ? std::string(".") : support::unicode::to_valid_utf8(*relative);
    // Reached only when there is no relative form, so the fault still names a full path.
    std::string whole = support::unicode::to_valid_utf8((target_root / path).string());
    std::ranges::replace(whole, '\\', '/');
    return whole;
}

FaultConverter::FaultConverter(const FaultFrame& frame)
    : frame_(frame), unit_fault_path_(fault_path(frame.repository_root, frame.target_root, frame.unit_path)) {}

support::Result<const FaultConverter::Selected*> FaultConverter::select(const std::string& code) {
    // The pointer handed out refers to `last_`, so it holds only until a call with another code
    // overwrites it; `convert` finishes with it before returning.
    if (last_ && last_->code == code) return &*last_;
    auto identity = frame_.identities.find(code);
    if (identity == frame_.identities.end()) {
        return support::fail(fmt::format("No selected identity for native rule code: {}", code));
    }
    auto rule = find_native_rule(identity->second);
    if (!rule) return std::unexpected(std::move(rule.error()));
    // Warning codes are looked up by the selected code, not by the implementation code that the
    // finding carries.
    last_ = Selected{code, identity->second, *rule, frame_.warning_codes.contains(identity->second)};
    return &*last_;
}

support::Result<model::Fault> FaultConverter::convert(NativeFinding finding) {
    auto selected = select(finding.code);
    if (!selected) return std::unexpected(std::move(selected.error()));
    const model::RuleMetadata& rule = *(*selected)->rule;
    model::Fault fault;
    fault.code = (*selected)->selected;
    fault.alias_of = rule.alias_of;
    fault.path =
        finding.path ? fault_path(frame_.repository_root, frame_.target_root, *finding.path) : unit_fault_path_;
    fault.line = finding.line;
    fault.column = finding.column;
    // A finding's own text wins over the catalogue's.
    fault.message = finding.message ? std::move(*finding.message) : rule.message;
    fault.remediation = finding.remediation ? std::move(finding.remediation) : rule.remediation;
    fault.warning = (*selected)->warning;
    return fault;
}

}  // namespace quorv::python_rules
