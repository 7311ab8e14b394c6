/*
 * Maps Fault, ThresholdUse and CheckResult to JSON through one constexpr table each, shared by the
 * writers, the readers and the key lookups. The CheckResult table nests the other two as list
 * fields, so reading or writing a result covers its faults and threshold uses as well. The
 * analyzer has its own reading code, because it may come as a word or as an object with a single
 * key.
 */
#include "model/check_result_json.hpp"

#include <array>
#include <cstdint>

#include "support/json_errors.hpp"
#include "support/json_record_table.hpp"

namespace quorv::model {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

// Serves only the error text for an unknown word. parse_analyzer decides what is accepted, so a
// new analyzer has to be added in both places.
constexpr std::array<std::string_view, 4> analyzer_words{"python", "rust", "typescript", "svelte"};

using json::Presence;

// `alias_of`, `line`, `column` and `remediation` may be missing from an object.
constexpr json::FieldRow<Fault> fault_fields[] = {
    json::field<&Fault::code>("code"),
    json::field<&Fault::alias_of>("alias_of", Presence::Optional),
    json::field<&Fault::path>("path"),
    json::field<&Fault::line>("line", Presence::Optional),
    json::field<&Fault::column>("column", Presence::Optional),
    json::field<&Fault::message>("message"),
    json::field<&Fault::remediation>("remediation", Presence::Optional),
    json::field<&Fault::warning>("warning"),
};
constexpr auto fault_table = json::record_table({"struct Fault"}, fault_fields);

// A row's position is the index identify_threshold_use_field returns: `repository_path` is 0,
// `reason` is 4.
constexpr json::FieldRow<ThresholdUse> threshold_use_fields[] = {
    json::field<&ThresholdUse::repository_path>("repository_path"),
    json::field<&ThresholdUse::threshold>("threshold"),
    json::field<&ThresholdUse::override_order>("override_order"),
    json::field<&ThresholdUse::matched_pattern>("matched_pattern"),
    json::field<&ThresholdUse::reason>("reason"),
    json::field<&ThresholdUse::effective_value>("effective_value"),
};
constexpr auto threshold_use_table = json::record_table({"struct ThresholdUse"}, threshold_use_fields);

using Faults = json::ListKind<json::RecordKind<fault_table>>;

// `cacheable` alone may be left out, of an object or from the array's end.
constexpr json::FieldRow<CheckResult> check_result_fields[] = {
    json::field<&CheckResult::analyzer, AnalyzerKind>("analyzer"),
    json::field<&CheckResult::faults, Faults>("faults"),
    json::field<&CheckResult::warnings, Faults>("warnings"),
    json::field<&CheckResult::selected>("selected"),
    json::field<&CheckResult::excluded>("excluded"),
    json::field<&CheckResult::applied_exceptions>("applied_exceptions"),
    json::field<&CheckResult::threshold_uses, json::ListKind<json::RecordKind<threshold_use_table>>>("threshold_uses"),
    json::field<&CheckResult::cacheable>("cacheable", Presence::Optional),
};
// The 7 matches the seven fields ahead of `cacheable`. That field has to stay last, or an array
// could not leave it out at its end.
constexpr auto check_result_table = json::record_table({"struct CheckResult", 7}, check_result_fields);

// Starts from the default member values and gives the record out only when the whole read
// succeeded; on failure the caller gets the error alone.
template <class Record, std::size_t N>
Result<Record> read_whole(json::Cursor& cursor, const json::RecordTable<Record, N>& table) {
    Record record;
    if (auto read = json::read_record(cursor, table, record); !read) return std::unexpected(read.error());
    return record;
}

// Used for both the plain and the tagged form, so an unknown word fails with the same message in
// either.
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
    // An empty object ends up here, since it has no first key.
    if (!*key) return cursor.error(json::invalid_value("map", single_key));
    // The word is resolved before the value is read, so an object with an unknown word and a wrong
    // value reports the word.
    auto analyzer = analyzer_of_word(cursor, **key);
    if (!analyzer) return analyzer;
    // Two failures are kept apart: an error while reading, and a value that is something other
    // than null, which is a type error.
    auto null = cursor.skip_null();
    if (!null) return std::unexpected(null.error());
    if (!*null) return cursor.invalid_type("unit");
    // The analyzer counts only once no further key follows: {"rust": null, "svelte": null} fails
    // although both words are valid.
    auto more = cursor.next_key();
    if (!more) return std::unexpected(more.error());
    if (*more) return cursor.error(json::invalid_value("map", single_key));
    return analyzer;
}

}  // namespace

// Writes the plain word; the tagged form is accepted on reading but not produced here.
void AnalyzerKind::write(json::TextWriter& writer, Analyzer analyzer) { writer.value(analyzer_name(analyzer)); }

// The target is assigned only on success, so a failed read leaves it as it was.
Status AnalyzerKind::read(json::Cursor& cursor, Analyzer& target) {
    auto analyzer = deserialize_analyzer(cursor);
    if (!analyzer) return std::unexpected(analyzer.error());
    target = *analyzer;
    return {};
}

void CheckResultKind::write(json::TextWriter& writer, const CheckResult& result) {
    writer.record(result, check_result_table);
}

support::Status CheckResultKind::read(json::Cursor& cursor, CheckResult& target) {
    return json::read_record(cursor, check_result_table, target);
}

void write_check_result(std::string& out, const CheckResult& result) {
    json::write_record(out, check_result_table, result);
}

void write_fault(std::string& out, const Fault& fault) { json::write_record(out, fault_table, fault); }

void write_threshold_use(std::string& out, const ThresholdUse& use) {
    json::write_record(out, threshold_use_table, use);
}

json::Value analyzer_to_json_value(Analyzer analyzer) { return AnalyzerKind::value(analyzer); }

// Uses the same table as the cache-payload reader, so changing a row changes what is accepted from
// hosts and from stored payloads alike.
Result<CheckResult> deserialize_check_result_from_host_reply(json::Cursor& cursor) {
    return read_whole(cursor, check_result_table);
}
Result<CheckResult> deserialize_check_result_from_cache_payload(json::Cursor& cursor) {
    return read_whole(cursor, check_result_table);
}
Result<Fault> deserialize_fault_from_host_reply(json::Cursor& cursor) { return read_whole(cursor, fault_table); }
Result<Fault> deserialize_fault_from_cache_payload(json::Cursor& cursor) { return read_whole(cursor, fault_table); }
Result<ThresholdUse> deserialize_threshold_use_from_host_reply(json::Cursor& cursor) {
    return read_whole(cursor, threshold_use_table);
}
Result<ThresholdUse> deserialize_threshold_use_from_cache_payload(json::Cursor& cursor) {
    return read_whole(cursor, threshold_use_table);
}

// Peeks first, because the next token decides whether to read a string or open an object. Any
// other token, such as a number, is a type error.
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

// Searches the names of the table the reader uses, so indexes follow the rows: "analyzer" is 0 and
// "cacheable" is 7.
std::optional<std::size_t> check_result_field_index(std::string_view key) {
    return json::field_index(check_result_table.names, key);
}

std::optional<std::size_t> fault_field_index(std::string_view key) { return json::field_index(fault_table.names, key); }

std::optional<std::size_t> identify_threshold_use_field(std::string_view key) {
    return json::field_index(threshold_use_table.names, key);
}

}  // namespace quorv::model
