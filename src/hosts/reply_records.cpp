#include "hosts/reply_records.hpp"

#include <array>
#include <limits>
#include <string_view>

#include "model/cache_stats_json.hpp"
#include "model/finding_json.hpp"
#include "support/json_value_read.hpp"

namespace quorv::hosts {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

constexpr std::array<std::string_view, 4> rust_dependency_fields{"requester", "kind", "query", "answer"};
constexpr std::array<std::string_view, 5> repository_dependency_fields{"requester", "target", "kind", "query",
                                                                       "answer"};
constexpr std::array<std::string_view, 5> target_response_fields{"findings", "blocking_codes", "warning_codes",
                                                                 "dependencies", "cacheable"};
constexpr std::array<std::string_view, 7> repository_response_fields{
    "findings", "blocking_codes", "warning_codes", "dependencies", "cacheable", "applied_exceptions", "cache"};

constexpr json::RecordShape rust_dependency_shape{
    "struct RustCustomDependency", "struct RustCustomDependency with 4 elements", rust_dependency_fields, 0xF, 4, true};
constexpr json::RecordShape repository_dependency_shape{"struct RepositoryCustomDependency",
                                                        "struct RepositoryCustomDependency with 5 elements",
                                                        repository_dependency_fields,
                                                        0x1F,
                                                        5,
                                                        true};
constexpr json::RecordShape web_response_shape{"struct WebCustomRuleResponse",
                                               "struct WebCustomRuleResponse with 5 elements",
                                               target_response_fields,
                                               0x1F,
                                               5,
                                               true};
constexpr json::RecordShape rust_response_shape{"struct RustCustomRuleResponse",
                                                "struct RustCustomRuleResponse with 5 elements",
                                                target_response_fields,
                                                0x1F,
                                                5,
                                                true};
constexpr json::RecordShape repository_response_shape{"struct RepositoryCustomRuleResponse",
                                                      "struct RepositoryCustomRuleResponse with 7 elements",
                                                      repository_response_fields,
                                                      0x3F,
                                                      7,
                                                      true};

Status set_text(const json::Value& value, std::string& target) {
    auto text = json::string_of(value);
    if (!text) return std::unexpected(text.error());
    target = std::move(*text);
    return {};
}

Status set_texts(const json::Value& value, std::vector<std::string>& target) {
    auto texts = json::strings_of(value);
    if (!texts) return std::unexpected(texts.error());
    target = std::move(*texts);
    return {};
}

Status set_bool(const json::Value& value, bool& target) {
    if (!value.is_bool()) return support::fail(json::invalid_type(json::describe_value(value), "a boolean"));
    target = value.as_bool();
    return {};
}

Status set_findings(const json::Value& value, std::vector<model::Finding>& target) {
    if (!value.is_array()) return support::fail(json::invalid_type(json::describe_value(value), "a sequence"));
    auto findings = model::visit_finding_list(value.as_array());
    if (!findings) return std::unexpected(findings.error());
    target = std::move(*findings);
    return {};
}

template <class Record, class ReadElement>
Status set_list(const json::Value& value, std::vector<Record>& target, ReadElement read_element) {
    if (!value.is_array()) return support::fail(json::invalid_type(json::describe_value(value), "a sequence"));
    target.clear();
    target.reserve(value.as_array().size());
    for (const json::Value& element : value.as_array()) {
        auto record = read_element(element);
        if (!record) return std::unexpected(record.error());
        target.push_back(std::move(*record));
    }
    return {};
}

template <class Response>
Result<Response> read_response(const json::Value& value, const json::RecordShape& shape, auto set_dependencies) {
    Response response;
    auto read = json::read_value_record(value, shape, [&](std::size_t field, const json::Value& member) -> Status {
        switch (field) {
            case 0: return set_findings(member, response.findings);
            case 1: return set_texts(member, response.blocking_codes);
            case 2: return set_texts(member, response.warning_codes);
            case 3: return set_dependencies(member, response.dependencies);
            case 4: return set_bool(member, response.cacheable);
        }
        if constexpr (requires { response.applied_exceptions; }) {
            if (field == 5) {
                auto count = json::unsigned_of(member, std::numeric_limits<std::uint64_t>::max(), "u64");
                if (!count) return std::unexpected(count.error());
                response.applied_exceptions = *count;
                return {};
            }
            auto cache = model::deserialize_optional_cache_stats(member);
            if (!cache) return std::unexpected(cache.error());
            response.cache = *cache;
        }
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return response;
}

auto rust_dependencies = [](const json::Value& value, std::vector<RustCustomDependency>& target) {
    return set_list(value, target, deserialize_rust_dependency_value);
};

}  // namespace

Result<RustCustomDependency> deserialize_rust_dependency_value(const json::Value& value) {
    RustCustomDependency dependency;
    std::array<std::string*, 4> texts{&dependency.requester, &dependency.kind, &dependency.query, &dependency.answer};
    auto read = json::read_value_record(
        value, rust_dependency_shape,
        [&](std::size_t field, const json::Value& member) { return set_text(member, *texts[field]); });
    if (!read) return std::unexpected(read.error());
    return dependency;
}

Result<RepositoryCustomDependency> deserialize_repository_dependency_value(const json::Value& value) {
    RepositoryCustomDependency dependency;
    std::array<std::string*, 5> texts{&dependency.requester, &dependency.target, &dependency.kind, &dependency.query,
                                      &dependency.answer};
    auto read = json::read_value_record(
        value, repository_dependency_shape,
        [&](std::size_t field, const json::Value& member) { return set_text(member, *texts[field]); });
    if (!read) return std::unexpected(read.error());
    return dependency;
}

Result<WebCustomRuleResponse> deserialize_web_rule_response_value(const json::Value& value) {
    return read_response<WebCustomRuleResponse>(value, web_response_shape, rust_dependencies);
}

Result<RustCustomRuleResponse> deserialize_rust_rule_response_value(const json::Value& value) {
    return read_response<RustCustomRuleResponse>(value, rust_response_shape, rust_dependencies);
}

Result<RepositoryCustomRuleResponse> deserialize_repository_rule_response_value(const json::Value& value) {
    return read_response<RepositoryCustomRuleResponse>(
        value, repository_response_shape,
        [](const json::Value& member, std::vector<RepositoryCustomDependency>& target) {
            return set_list(member, target, deserialize_repository_dependency_value);
        });
}

}  // namespace quorv::hosts
