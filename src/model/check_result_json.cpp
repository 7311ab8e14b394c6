#include "model/check_result_json.hpp"

#include <array>
#include <cstdint>

#include "support/json_errors.hpp"
#include "support/json_field_reads.hpp"
#include "support/json_record.hpp"

namespace quorv::model {

namespace json = support::json;
using json::read_flag;
using json::read_optional_flag;
using json::read_optional_text;
using json::read_optional_u32;
using json::read_text;
using json::read_u32;
using json::read_u64;
using support::Result;
using support::Status;

namespace {

constexpr std::array<std::string_view, 8> check_result_fields{
    "analyzer", "faults", "warnings", "selected", "excluded", "applied_exceptions", "threshold_uses", "cacheable"};
constexpr std::array<std::string_view, 8> fault_fields{"code",   "alias_of", "path",        "line",
                                                       "column", "message",  "remediation", "warning"};
constexpr std::array<std::string_view, 6> threshold_use_fields{"repository_path", "threshold", "override_order",
                                                               "matched_pattern", "reason",    "effective_value"};
constexpr std::array<std::string_view, 4> analyzer_words{"python", "rust", "typescript", "svelte"};

// `cacheable` alone may be left out.
constexpr json::RecordShape check_result_shape{
    "struct CheckResult", "struct CheckResult with 8 elements", check_result_fields, 0x7F, 7, false};
// `alias_of`, `line`, `column` and `remediation` may be missing from an object.
constexpr json::RecordShape fault_shape{"struct Fault", "struct Fault with 8 elements", fault_fields, 0xA5, 8, false};
constexpr json::RecordShape threshold_use_shape{
    "struct ThresholdUse", "struct ThresholdUse with 6 elements", threshold_use_fields, 0x3F, 6, false};

template <class Record, class ReadRecord>
Status read_records(json::Cursor& cursor, std::vector<Record>& target, ReadRecord read_record) {
    std::vector<Record> records;
    auto read = json::read_list(cursor, [&]() -> Status {
        auto record = read_record(cursor);
        if (!record) return std::unexpected(record.error());
        records.push_back(std::move(*record));
        return {};
    });
    if (!read) return read;
    target = std::move(records);
    return {};
}

Result<Fault> read_fault(json::Cursor& cursor) {
    Fault fault;
    auto read = json::read_record(cursor, fault_shape, [&](std::size_t field) -> Status {
        switch (field) {
            case 0: return read_text(cursor, fault.code);
            case 1: return read_optional_text(cursor, fault.alias_of);
            case 2: return read_text(cursor, fault.path);
            case 3: return read_optional_u32(cursor, fault.line);
            case 4: return read_optional_u32(cursor, fault.column);
            case 5: return read_text(cursor, fault.message);
            case 6: return read_optional_text(cursor, fault.remediation);
            default: return read_flag(cursor, fault.warning);
        }
    });
    if (!read) return std::unexpected(read.error());
    return fault;
}

Result<ThresholdUse> read_threshold_use(json::Cursor& cursor) {
    ThresholdUse use;
    auto read = json::read_record(cursor, threshold_use_shape, [&](std::size_t field) -> Status {
        switch (field) {
            case 0: return read_text(cursor, use.repository_path);
            case 1: return read_text(cursor, use.threshold);
            case 2: return read_u64(cursor, use.override_order);
            case 3: return read_text(cursor, use.matched_pattern);
            case 4: return read_text(cursor, use.reason);
            default: return read_u32(cursor, use.effective_value);
        }
    });
    if (!read) return std::unexpected(read.error());
    return use;
}

Status read_analyzer(json::Cursor& cursor, Analyzer& target) {
    auto analyzer = deserialize_analyzer(cursor);
    if (!analyzer) return std::unexpected(analyzer.error());
    target = *analyzer;
    return {};
}

Result<CheckResult> read_check_result(json::Cursor& cursor) {
    CheckResult result;
    auto read = json::read_record(cursor, check_result_shape, [&](std::size_t field) -> Status {
        switch (field) {
            case 0: return read_analyzer(cursor, result.analyzer);
            case 1: return read_records(cursor, result.faults, read_fault);
            case 2: return read_records(cursor, result.warnings, read_fault);
            case 3: return read_u64(cursor, result.selected);
            case 4: return read_u64(cursor, result.excluded);
            case 5: return read_u64(cursor, result.applied_exceptions);
            case 6: return read_records(cursor, result.threshold_uses, read_threshold_use);
            default: return read_optional_flag(cursor, result.cacheable);
        }
    });
    if (!read) return std::unexpected(read.error());
    return result;
}

Result<Analyzer> analyzer_of_word(json::Cursor& cursor, std::string_view word) {
    if (auto analyzer = parse_analyzer(word)) return *analyzer;
    return cursor.error(json::unknown_variant(word, analyzer_words));
}

// The tagged form: {"svelte": null}.
Result<Analyzer> read_tagged_analyzer(json::Cursor& cursor) {
    constexpr std::string_view single_key = "map with a single key";
    if (auto opened = cursor.begin_object(); !opened) return std::unexpected(opened.error());
    auto key = cursor.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return cursor.error(json::invalid_value("map", single_key));
    auto analyzer = analyzer_of_word(cursor, **key);
    if (!analyzer) return analyzer;
    auto null = cursor.skip_null();
    if (!null) return std::unexpected(null.error());
    if (!*null) return cursor.invalid_type("unit");
    auto more = cursor.next_key();
    if (!more) return std::unexpected(more.error());
    if (*more) return cursor.error(json::invalid_value("map", single_key));
    return analyzer;
}

template <class Record, class Write>
void write_list_field(json::ObjectWriter& object, std::string_view key, const std::vector<Record>& records,
                      Write write) {
    std::string& out = object.member(key);
    out += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) out += ',';
        write(out, records[i]);
    }
    out += ']';
}

}  // namespace

void write_check_result(std::string& out, const CheckResult& result) {
    json::ObjectWriter object(out);
    write_analyzer_field(object, "analyzer", result.analyzer);
    write_faults_field(object, "faults", result.faults);
    write_faults_field(object, "warnings", result.warnings);
    json::write_u64_field(object, "selected", result.selected);
    json::write_u64_field(object, "excluded", result.excluded);
    json::write_u64_field(object, "applied_exceptions", result.applied_exceptions);
    write_threshold_uses_field(object, "threshold_uses", result.threshold_uses);
    json::write_optional_bool_field(object, "cacheable", result.cacheable);
    object.close();
}

void write_fault(std::string& out, const Fault& fault) {
    json::ObjectWriter object(out);
    json::write_string_field(object, "code", fault.code);
    json::write_optional_string_field(object, "alias_of", fault.alias_of);
    json::write_string_field(object, "path", fault.path);
    json::write_optional_u32_field(object, "line", fault.line);
    json::write_optional_u32_field(object, "column", fault.column);
    json::write_string_field(object, "message", fault.message);
    json::write_optional_string_field(object, "remediation", fault.remediation);
    json::write_bool_field(object, "warning", fault.warning);
    object.close();
}

void write_threshold_use(std::string& out, const ThresholdUse& use) {
    json::ObjectWriter object(out);
    json::write_string_field(object, "repository_path", use.repository_path);
    json::write_string_field(object, "threshold", use.threshold);
    json::write_u64_field(object, "override_order", use.override_order);
    json::write_string_field(object, "matched_pattern", use.matched_pattern);
    json::write_string_field(object, "reason", use.reason);
    json::write_u32_field(object, "effective_value", use.effective_value);
    object.close();
}

void write_analyzer_field(json::ObjectWriter& object, std::string_view key, Analyzer analyzer) {
    json::write_string_field(object, key, analyzer_name(analyzer));
}

void write_faults_field(json::ObjectWriter& object, std::string_view key, const std::vector<Fault>& faults) {
    write_list_field(object, key, faults, write_fault);
}

void write_threshold_uses_field(json::ObjectWriter& object, std::string_view key,
                                const std::vector<ThresholdUse>& uses) {
    write_list_field(object, key, uses, write_threshold_use);
}

void write_check_results_field(json::ObjectWriter& object, std::string_view key,
                               const std::vector<CheckResult>& results) {
    write_list_field(object, key, results, write_check_result);
}

json::Value analyzer_to_json_value(Analyzer analyzer) { return json::Value(analyzer_name(analyzer)); }

Result<CheckResult> deserialize_check_result_from_host_reply(json::Cursor& cursor) { return read_check_result(cursor); }
Result<CheckResult> deserialize_check_result_from_cache_payload(json::Cursor& cursor) {
    return read_check_result(cursor);
}
Result<Fault> deserialize_fault_from_host_reply(json::Cursor& cursor) { return read_fault(cursor); }
Result<Fault> deserialize_fault_from_cache_payload(json::Cursor& cursor) { return read_fault(cursor); }
Result<ThresholdUse> deserialize_threshold_use_from_host_reply(json::Cursor& cursor) {
    return read_threshold_use(cursor);
}
Result<ThresholdUse> deserialize_threshold_use_from_cache_payload(json::Cursor& cursor) {
    return read_threshold_use(cursor);
}

Result<Analyzer> deserialize_analyzer(json::Cursor& cursor) {
    auto token = cursor.peek();
    if (!token) return std::unexpected(token.error());
    if (*token == json::Token::String) {
        auto word = cursor.read_string("a string");
        if (!word) return std::unexpected(word.error());
        return analyzer_of_word(cursor, *word);
    }
    if (*token == json::Token::Object) return read_tagged_analyzer(cursor);
    return cursor.invalid_type("string or map");
}

std::optional<std::size_t> check_result_field_index(std::string_view key) {
    return json::field_index(check_result_fields, key);
}

std::optional<std::size_t> fault_field_index(std::string_view key) { return json::field_index(fault_fields, key); }

std::optional<std::size_t> identify_threshold_use_field(std::string_view key) {
    return json::field_index(threshold_use_fields, key);
}

}  // namespace quorv::model
