#include "hosts/host_envelopes.hpp"

#include <array>

#include "catalogue/rule_metadata_json.hpp"
#include "model/cache_stats_json.hpp"
#include "model/check_result_json.hpp"
#include "support/json_cursor.hpp"
#include "support/json_field_reads.hpp"
#include "support/json_record.hpp"

namespace quorv::hosts {

namespace json = support::json;
using json::read_optional_text;
using json::read_text;
using json::read_texts;
using json::read_u32;
using support::Result;
using support::Status;

namespace {

constexpr std::array<std::string_view, 5> raw_fields{"protocol", "runtime_version", "error", "payload", "messages"};
constexpr std::array<std::string_view, 7> hosted_check_fields{
    "protocol", "package_version", "error", "results", "cache", "messages", "show_cache_stats"};
constexpr std::array<std::string_view, 6> host_response_fields{"protocol", "package_version", "catalogue",
                                                               "blocking", "warnings",        "ignored"};

constexpr json::RecordShape raw_shape{
    "struct RawCustomHostResponse", "struct RawCustomHostResponse with 5 elements", raw_fields, 0b10011, 5, true, true};
constexpr json::RecordShape hosted_check_shape{"struct HostedCheckResponse",
                                               "struct HostedCheckResponse with 7 elements",
                                               hosted_check_fields,
                                               0b1101011,
                                               7,
                                               false,
                                               true};
constexpr json::RecordShape host_response_shape{
    "struct HostResponse", "struct HostResponse with 6 elements", host_response_fields, 0b111111, 6, false, true};

// Reads one whole document; only white space may follow the record.
template <class Record, class ReadField>
Result<Record> read_document(std::string_view bytes, const json::RecordShape& shape, ReadField read_field) {
    json::Cursor cursor(bytes);
    Record record;
    auto read = json::read_record(cursor, shape, [&](std::size_t field) { return read_field(cursor, record, field); });
    if (!read) return std::unexpected(read.error());
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return record;
}

}  // namespace

std::expected<std::string, policy::PolicyError> encode_custom_host_request(const CustomHostRequest& request) {
    // The three keys in canonical order around the payload, which may be
    // large (a web facts document holds every source) and is not copied.
    std::string out = "{\"payload\":";
    if (request.write_payload) {
        request.write_payload(out);
    } else {
        json::append_value(out, request.payload, true);
    }
    out += ",\"protocol\":";
    out += json::write_canonical(json::Value(request.protocol));
    out += ",\"runtime_version\":";
    out += json::write_canonical(json::Value(request.runtime_version));
    out += '}';
    return out;
}

Result<RawCustomHostResponse> deserialize_raw_host_response(std::string_view bytes) {
    return read_document<RawCustomHostResponse>(
        bytes, raw_shape, [](json::Cursor& cursor, RawCustomHostResponse& reply, std::size_t field) -> Status {
            switch (field) {
                case 0: return read_u32(cursor, reply.protocol);
                case 1: return read_text(cursor, reply.runtime_version);
                case 2: return read_optional_text(cursor, reply.error);
                case 3: {
                    auto value = json::read_value(cursor);
                    if (!value) return std::unexpected(value.error());
                    if (value->is_null()) {
                        reply.payload.reset();
                    } else {
                        reply.payload = std::move(*value);
                    }
                    return {};
                }
                default: return read_texts(cursor, reply.messages);
            }
        });
}

Result<HostedCheckResponse> deserialize_hosted_check_response(std::string_view bytes) {
    return read_document<HostedCheckResponse>(
        bytes, hosted_check_shape, [](json::Cursor& cursor, HostedCheckResponse& reply, std::size_t field) -> Status {
            switch (field) {
                case 0: return read_u32(cursor, reply.protocol);
                case 1: return read_text(cursor, reply.package_version);
                case 2: return read_optional_text(cursor, reply.error);
                case 3:
                    reply.results.clear();
                    return json::read_list(cursor, [&]() -> Status {
                        auto result = model::deserialize_check_result_from_host_reply(cursor);
                        if (!result) return std::unexpected(result.error());
                        reply.results.push_back(std::move(*result));
                        return {};
                    });
                case 4: {
                    auto null = cursor.skip_null();
                    if (!null) return std::unexpected(null.error());
                    if (*null) {
                        reply.cache.reset();
                        return {};
                    }
                    auto cache = model::deserialize_cache_stats(cursor);
                    if (!cache) return std::unexpected(cache.error());
                    reply.cache = *cache;
                    return {};
                }
                case 5: return read_texts(cursor, reply.messages);
                default: {
                    auto flag = cursor.read_bool("a boolean");
                    if (!flag) return std::unexpected(flag.error());
                    reply.show_cache_stats = *flag;
                    return {};
                }
            }
        });
}

Result<HostResponse> deserialize_host_response(std::string_view bytes) {
    return read_document<HostResponse>(bytes, host_response_shape,
                                       [](json::Cursor& cursor, HostResponse& reply, std::size_t field) -> Status {
                                           switch (field) {
                                               case 0: return read_u32(cursor, reply.protocol);
                                               case 1: return read_text(cursor, reply.package_version);
                                               case 2: {
                                                   auto value = json::read_value(cursor);
                                                   if (!value) return std::unexpected(value.error());
                                                   auto rules = catalogue::deserialize_rule_metadata_list(*value);
                                                   if (!rules) return cursor.error(rules.error());
                                                   reply.catalogue = std::move(*rules);
                                                   return {};
                                               }
                                               case 3: return read_texts(cursor, reply.blocking);
                                               case 4: return read_texts(cursor, reply.warnings);
                                               default: return read_texts(cursor, reply.ignored);
                                           }
                                       });
}

}  // namespace quorv::hosts
