#pragma once

// The JSON forms of the result records: compact writers for the stored
// structured payload, and readers for the custom-check host's reply and for
// stored payloads. Both readers of a record behave alike: keys and texts
// they read must be valid UTF-8, unknown keys are skipped with their values.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/analyzer.hpp"
#include "model/check_result.hpp"
#include "support/json.hpp"
#include "support/json_cursor.hpp"
#include "support/result.hpp"

namespace quorv::support::json {
class TextWriter;
}  // namespace quorv::support::json

namespace quorv::model {

void write_check_result(std::string& out, const CheckResult& result);
void write_fault(std::string& out, const Fault& fault);
void write_threshold_use(std::string& out, const ThresholdUse& use);

// The analyzer field of a record table: its word, read in either form
// `deserialize_analyzer` reads.
struct AnalyzerKind {
    static void write(support::json::TextWriter& writer, Analyzer analyzer);
    static support::json::Value value(Analyzer analyzer) { return support::json::Value(analyzer_name(analyzer)); }
    static support::Status read(support::json::Cursor& cursor, Analyzer& target);
};

// A check result as a field of another record.
struct CheckResultKind {
    static void write(support::json::TextWriter& writer, const CheckResult& result);
    static support::Status read(support::json::Cursor& cursor, CheckResult& target);
};

// The analyzer's word as a JSON string.
support::json::Value analyzer_to_json_value(Analyzer analyzer);

support::Result<CheckResult> deserialize_check_result_from_host_reply(support::json::Cursor& cursor);
support::Result<CheckResult> deserialize_check_result_from_cache_payload(support::json::Cursor& cursor);
support::Result<Fault> deserialize_fault_from_host_reply(support::json::Cursor& cursor);
support::Result<Fault> deserialize_fault_from_cache_payload(support::json::Cursor& cursor);
support::Result<ThresholdUse> deserialize_threshold_use_from_host_reply(support::json::Cursor& cursor);
support::Result<ThresholdUse> deserialize_threshold_use_from_cache_payload(support::json::Cursor& cursor);

// One of the four words as a string, or an object whose only key is the
// word and whose value is null.
support::Result<Analyzer> deserialize_analyzer(support::json::Cursor& cursor);

// The field a key names, by declaration order; nothing for any other key.
std::optional<std::size_t> check_result_field_index(std::string_view key);
std::optional<std::size_t> fault_field_index(std::string_view key);
std::optional<std::size_t> identify_threshold_use_field(std::string_view key);

}  // namespace quorv::model
