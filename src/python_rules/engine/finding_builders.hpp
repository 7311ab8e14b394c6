#pragma once

// The fill loops every family shares: one coded finding per position or per
// record, with no message, so that the catalogue texts of the selected code
// apply.

#include <iterator>
#include <optional>
#include <string_view>

#include "python_rules/engine/native_finding.hpp"

namespace quorv::python_rules {

// A list of positions, each with `line` and `column`.
template <class Positions>
void fill_position_findings(NativeFindings& findings, const Positions& positions, std::string_view code) {
    findings.reserve(findings.size() + std::size(positions));
    for (const auto& position : positions) {
        findings.push_back(new_native_finding(code, position.line, position.column));
    }
}

template <class Positions>
NativeFindings collect_position_findings(const Positions& positions, std::string_view code) {
    NativeFindings findings;
    fill_position_findings(findings, positions, code);
    return findings;
}

// A list of records that begin with a position: `start_line`, `start_column`.
template <class Records>
void fill_coded_record_findings(NativeFindings& findings, const Records& records, std::string_view code) {
    findings.reserve(findings.size() + std::size(records));
    for (const auto& record : records) {
        findings.push_back(new_native_finding(code, record.start_line, record.start_column));
    }
}

NativeFindings push_optional_finding(std::optional<NativeFinding> finding);

}  // namespace quorv::python_rules
