/*
 * Turns the JSON payload of a custom-rule host's reply into typed records. Constant tables pair
 * each key with a member and with the way its value is read, and the response tables take the
 * dependency tables in for their nested lists. The public functions differ only in the table they
 * hand to read_reply, which fills a fresh record or returns the first error as text.
 */
#include "hosts/reply_records.hpp"

#include <string_view>

#include "model/cache_stats_json.hpp"
#include "model/finding_json.hpp"
#include "support/json_record_table.hpp"

namespace quorv::hosts {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

using json::Presence;

// Lets a findings list stand in a field table although it is parsed by the model's own reader.
// `target` is assigned only after the whole list has been read, so a failure leaves it as it was.
struct FindingsKind {
    static Status read_value(const json::Value& value, std::vector<model::Finding>& target) {
        if (!value.is_array()) return support::fail(json::invalid_type(json::describe_value(value), "a sequence"));
        auto findings = model::visit_finding_list(value.as_array());
        if (!findings) return std::unexpected(findings.error());
        target = std::move(*findings);
        return {};
    }
};

// The order of the rows matters as well as the keys, because a record may come as a plain array:
// ["a", "b", "c", "d"] is requester, kind, query, answer.
constexpr json::FieldRow<RustCustomDependency> rust_dependency_fields[] = {
    json::field<&RustCustomDependency::requester>("requester"),
    json::field<&RustCustomDependency::kind>("kind"),
    json::field<&RustCustomDependency::query>("query"),
    json::field<&RustCustomDependency::answer>("answer"),
};
// Serves below as a template argument of RecordKind, so it has to stay constexpr and stand before
// the response tables.
constexpr auto rust_dependency_table =
    json::record_table({"struct RustCustomDependency", std::nullopt, true}, rust_dependency_fields);

// `target` is second here, so the array form has five items and the Rust order of four does not
// fit it.
constexpr json::FieldRow<RepositoryCustomDependency> repository_dependency_fields[] = {
    json::field<&RepositoryCustomDependency::requester>("requester"),
    json::field<&RepositoryCustomDependency::target>("target"),
    json::field<&RepositoryCustomDependency::kind>("kind"),
    json::field<&RepositoryCustomDependency::query>("query"),
    json::field<&RepositoryCustomDependency::answer>("answer"),
};
constexpr auto repository_dependency_table =
    json::record_table({"struct RepositoryCustomDependency", std::nullopt, true}, repository_dependency_fields);

// The web and the Rust reply share their fields, not their name.
constexpr json::FieldRow<TargetCustomRuleResponse> target_response_rows[] = {
    json::field<&TargetCustomRuleResponse::findings, FindingsKind>("findings"),
    json::field<&TargetCustomRuleResponse::blocking_codes>("blocking_codes"),
    json::field<&TargetCustomRuleResponse::warning_codes>("warning_codes"),
    json::field<&TargetCustomRuleResponse::dependencies, json::ListKind<json::RecordKind<rust_dependency_table>>>(
        "dependencies"),
    json::field<&TargetCustomRuleResponse::cacheable>("cacheable"),
};
// Web and Rust replies are one C++ type, so the compiler accepts either table for either reply;
// the right name depends on the function choosing the right table.
constexpr auto web_response_table =
    json::record_table({"struct WebCustomRuleResponse", std::nullopt, true}, target_response_rows);
constexpr auto rust_response_table =
    json::record_table({"struct RustCustomRuleResponse", std::nullopt, true}, target_response_rows);

// `cache` is the one row marked Presence::Optional, so a reply may omit it. A new key that older
// hosts do not send would need the same mark.
constexpr json::FieldRow<RepositoryCustomRuleResponse> repository_response_fields[] = {
    json::field<&RepositoryCustomRuleResponse::findings, FindingsKind>("findings"),
    json::field<&RepositoryCustomRuleResponse::blocking_codes>("blocking_codes"),
    json::field<&RepositoryCustomRuleResponse::warning_codes>("warning_codes"),
    json::field<&RepositoryCustomRuleResponse::dependencies,
                json::ListKind<json::RecordKind<repository_dependency_table>>>("dependencies"),
    json::field<&RepositoryCustomRuleResponse::cacheable>("cacheable"),
    json::field<&RepositoryCustomRuleResponse::applied_exceptions>("applied_exceptions"),
    json::field<&RepositoryCustomRuleResponse::cache, json::OptionalKind<model::CacheStatsKind>>("cache",
                                                                                                 Presence::Optional),
};
constexpr auto repository_response_table =
    json::record_table({"struct RepositoryCustomRuleResponse", std::nullopt, true}, repository_response_fields);

// The record starts from its member defaults. If reading fails part way, the half-filled record is
// dropped and only the error leaves.
template <class Record, std::size_t N>
Result<Record> read_reply(const json::Value& value, const json::RecordTable<Record, N>& table) {
    Record record;
    if (auto read = json::read_value_record(value, table, record); !read) return std::unexpected(read.error());
    return record;
}

}  // namespace

Result<RustCustomDependency> deserialize_rust_dependency_value(const json::Value& value) {
    return read_reply(value, rust_dependency_table);
}

Result<RepositoryCustomDependency> deserialize_repository_dependency_value(const json::Value& value) {
    return read_reply(value, repository_dependency_table);
}

// The exchange code passes this and its siblings as function pointers, so their signatures have to
// keep the form it expects: a JSON value in, a Result of the record out.
Result<WebCustomRuleResponse> deserialize_web_rule_response_value(const json::Value& value) {
    return read_reply(value, web_response_table);
}

Result<RustCustomRuleResponse> deserialize_rust_rule_response_value(const json::Value& value) {
    return read_reply(value, rust_response_table);
}

Result<RepositoryCustomRuleResponse> deserialize_repository_rule_response_value(const json::Value& value) {
    return read_reply(value, repository_response_table);
}

}  // namespace quorv::hosts
