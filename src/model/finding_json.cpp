/*
 * Turns parsed JSON values into Finding records, taking each finding as a keyed object or as a
 * positional array. Both forms meet in set_field, which picks the member by field index: the
 * object form looks the index up by key, the array form uses the element's position. The first
 * error ends the read and is passed up to the caller.
 */
#include "model/finding_json.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "support/json_errors.hpp"
#include "support/json_value_read.hpp"

namespace quorv::model {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

// The position of a name is its field index, from 0 for `code` to 7 for `severity`. set_field and
// is_required rely on these numbers, so reordering or inserting a name means changing them too.
constexpr std::array<std::string_view, 8> finding_fields{"code",   "path",    "line",        "column",
                                                         "symbol", "message", "remediation", "severity"};
constexpr std::array<std::string_view, 2> severity_names{"blocking", "warning"};
constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();
// Upper bound of the room reserved before a findings list is read.
constexpr std::size_t finding_list_preallocation = 7281;

Status set_text(const json::Value& value, std::string& target) {
    auto text = json::string_of(value);
    if (!text) return std::unexpected(text.error());
    target = std::move(*text);
    return {};
}

// Null succeeds without touching the target, so in a new Finding a null and a missing key both
// leave the field empty.
Status set_optional_text(const json::Value& value, std::optional<std::string>& target) {
    if (value.is_null()) return {};
    std::string text;
    if (auto set = set_text(value, text); !set) return set;
    target = std::move(text);
    return {};
}

Status set_optional_u32(const json::Value& value, std::optional<std::uint32_t>& target) {
    if (value.is_null()) return {};
    // u32_max is passed as the limit because the cast below narrows the number to 32 bits.
    auto number = json::unsigned_of(value, u32_max, "u32");
    if (!number) return std::unexpected(number.error());
    target = static_cast<std::uint32_t>(*number);
    return {};
}

Status set_severity(const json::Value& value, FindingSeverity& target) {
    auto severity = deserialize_finding_severity_value(value);
    if (!severity) return std::unexpected(severity.error());
    target = *severity;
    return {};
}

Status set_field(Finding& finding, std::size_t field, const json::Value& value) {
    switch (field) {
        case 0: return set_text(value, finding.code);
        case 1: return set_text(value, finding.path);
        case 2: return set_optional_u32(value, finding.line);
        case 3: return set_optional_u32(value, finding.column);
        case 4: return set_optional_text(value, finding.symbol);
        case 5: return set_text(value, finding.message);
        case 6: return set_optional_text(value, finding.remediation);
        // Index 7 lands here. A larger one would too, but both callers keep the index below 8.
        default: return set_severity(value, finding.severity);
    }
}

// These are `code`, `path`, `message` and `severity`. Only the object form asks; an array has to
// hold all eight elements, with null standing for an absent optional value.
bool is_required(std::size_t field) { return field == 0 || field == 1 || field == 5 || field == 7; }

}  // namespace

Result<std::size_t> finding_field_index(std::string_view key) {
    for (std::size_t i = 0; i < finding_fields.size(); ++i)
        if (finding_fields[i] == key) return i;
    return support::fail(json::unknown_field(key, finding_fields));
}

Result<Finding> deserialize_finding_object(const json::Object& object) {
    Finding finding;
    std::array<bool, finding_fields.size()> seen{};
    for (const json::Member& member : object.members()) {
        auto field = finding_field_index(member.key);
        if (!field) return std::unexpected(field.error());
        // Tested before the value is stored, so a repeated key fails even if it carries the same
        // value or null.
        if (seen[*field]) return support::fail(json::duplicate_field(finding_fields[*field]));
        seen[*field] = true;
        if (auto set = set_field(finding, *field, member.value); !set) return std::unexpected(set.error());
    }
    // Runs after all members are read, so a bad member is reported before a missing one. With both
    // `path` and `message` missing, the error names `path`, the lower index.
    for (std::size_t i = 0; i < finding_fields.size(); ++i)
        if (is_required(i) && !seen[i]) return support::fail(json::missing_field(finding_fields[i]));
    return finding;
}

Result<Finding> deserialize_finding_array(const json::Array& elements) {
    // Seven elements fail here and nine fail in the next check, each with its own expectation
    // text. Past both, the loop index runs exactly from 0 to 7.
    if (elements.size() < finding_fields.size())
        return support::fail(json::invalid_length(elements.size(), "struct Finding with 8 elements"));
    if (elements.size() > finding_fields.size())
        return support::fail(json::invalid_length(elements.size(), "fewer elements in array"));
    Finding finding;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (auto set = set_field(finding, i, elements[i]); !set) return std::unexpected(set.error());
    }
    return finding;
}

Result<Finding> deserialize_finding_value(const json::Value& value) {
    if (value.is_object()) return deserialize_finding_object(value.as_object());
    if (value.is_array()) return deserialize_finding_array(value.as_array());
    return support::fail(json::invalid_type(json::describe_value(value), "struct Finding"));
}

Result<FindingSeverity> parse_finding_severity(std::string_view name) {
    if (name == "blocking") return FindingSeverity::Blocking;
    if (name == "warning") return FindingSeverity::Warning;
    return support::fail(json::unknown_variant(name, severity_names));
}

Result<FindingSeverity> deserialize_finding_severity_value(const json::Value& value) {
    if (value.is_string()) return parse_finding_severity(value.as_string());
    if (!value.is_object()) return support::fail(json::invalid_type(json::describe_value(value), "string or map"));
    const json::Object& object = value.as_object();
    // Has to come before front(), which needs a member to exist. An empty object and one with two
    // keys both fail here.
    if (object.size() != 1) return support::fail(json::invalid_value("map", "map with a single key"));
    const json::Member& tagged = object.members().front();
    // Name first, then value: {"fatal": 1} reports the unknown name, while {"warning": 1} gets as
    // far as the type error.
    auto severity = parse_finding_severity(tagged.key);
    if (!severity) return severity;
    if (!tagged.value.is_null()) return support::fail(json::invalid_type(json::describe_value(tagged.value), "unit"));
    return severity;
}

Result<std::vector<Finding>> visit_finding_list(const json::Array& elements) {
    std::vector<Finding> findings;
    // The cap limits only the first reservation: for 10000 elements it asks for room for 7281, and
    // the vector grows as the rest are read.
    findings.reserve(std::min(elements.size(), finding_list_preallocation));
    for (const json::Value& element : elements) {
        auto finding = deserialize_finding_value(element);
        // Findings already read are dropped with the vector, so one bad element leaves the caller
        // with no partial list.
        if (!finding) return std::unexpected(finding.error());
        findings.push_back(std::move(*finding));
    }
    return findings;
}

}  // namespace quorv::model
