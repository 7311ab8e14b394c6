/*
 * Translates the host envelopes between JSON and their structs by means of tables that tie each
 * key to a member or a writing function. Replies share one reading path: a cursor runs over the
 * bytes, the table fills a fresh record, and the end of the input is checked. Two fields need more
 * than a plain conversion and bring their own reader. Requests go the other way, into a text that
 * a payload writer can also splice into. Protocol and version numbers are only carried here;
 * comparing them is left to the code that uses the records.
 */
#include "hosts/host_envelopes.hpp"

#include "catalogue/rule_metadata_json.hpp"
#include "model/cache_stats_json.hpp"
#include "model/check_result_json.hpp"
#include "support/json_cursor.hpp"
#include "support/json_record_table.hpp"

namespace quorv::hosts {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

using json::Presence;

// The payload is kept as a value; null is absent.
struct PayloadKind {
    // A missing key and an explicit null both leave the optional empty, so users of the record
    // cannot tell the two apart.
    static Status read(json::Cursor& cursor, std::optional<json::Value>& target) {
        auto value = json::read_value(cursor);
        if (!value) return std::unexpected(value.error());
        if (value->is_null()) {
            target.reset();
        } else {
            target = std::move(*value);
        }
        return {};
    }
};

// The catalogue is read as a value, then strictly as rule records.
struct CatalogueKind {
    static Status read(json::Cursor& cursor, std::vector<model::RuleMetadata>& target) {
        auto value = json::read_value(cursor);
        if (!value) return std::unexpected(value.error());
        auto rules = catalogue::deserialize_rule_metadata_list(*value);
        // The rule reader works on a finished value and has no place in the text to report, so its
        // message goes through the cursor, which lets it end with a line and column like the other
        // reading errors.
        if (!rules) return cursor.error(rules.error());
        target = std::move(*rules);
        return {};
    }
};

// The two rows marked optional belong to members that are themselves optional; if the key is
// missing, the member stays empty.
constexpr json::FieldRow<RawCustomHostResponse> raw_fields[] = {
    json::field<&RawCustomHostResponse::protocol>("protocol"),
    json::field<&RawCustomHostResponse::runtime_version>("runtime_version"),
    json::field<&RawCustomHostResponse::error>("error", Presence::Optional),
    json::field<&RawCustomHostResponse::payload, PayloadKind>("payload", Presence::Optional),
    json::field<&RawCustomHostResponse::messages>("messages"),
};
// The third setting is where this table differs from the two reply tables below: this one refuses
// unknown keys, the others skip them.
constexpr auto raw_table = json::record_table({"struct RawCustomHostResponse", std::nullopt, true, true}, raw_fields);

constexpr json::FieldRow<HostedCheckResponse> hosted_check_fields[] = {
    json::field<&HostedCheckResponse::protocol>("protocol"),
    json::field<&HostedCheckResponse::package_version>("package_version"),
    json::field<&HostedCheckResponse::error>("error", Presence::Optional),
    json::field<&HostedCheckResponse::results, json::ListKind<model::CheckResultKind>>("results"),
    json::field<&HostedCheckResponse::cache, json::OptionalKind<model::CacheStatsKind>>("cache", Presence::Optional),
    json::field<&HostedCheckResponse::messages>("messages"),
    json::field<&HostedCheckResponse::show_cache_stats>("show_cache_stats"),
};
constexpr auto hosted_check_table =
    json::record_table({"struct HostedCheckResponse", std::nullopt, false, true}, hosted_check_fields);

// No row is marked optional, so the host sends a tier without rules as an empty array instead of
// leaving its key out.
constexpr json::FieldRow<HostResponse> host_response_fields[] = {
    json::field<&HostResponse::protocol>("protocol"),
    json::field<&HostResponse::package_version>("package_version"),
    json::field<&HostResponse::catalogue, CatalogueKind>("catalogue"),
    json::field<&HostResponse::blocking>("blocking"),
    json::field<&HostResponse::warnings>("warnings"),
    json::field<&HostResponse::ignored>("ignored"),
};
constexpr auto host_response_table =
    json::record_table({"struct HostResponse", std::nullopt, false, true}, host_response_fields);

// A request as it is written: into `out`, whose text is the writer's.
struct RequestWriting {
    // Both members are references, so this object must not outlive the request or the output. It
    // carries the whole spliced text because a payload writer needs more than the plain text
    // writer it would otherwise be given.
    const CustomHostRequest& request;
    json::SplicedText& out;
};

// The payload may be large (a web facts document holds every source), so
// it is written in place, not copied into a value first.
void write_request_payload(json::TextWriter& writer, const RequestWriting& writing) {
    // A set `write_payload` wins, and `payload` is then ignored. Either way the bytes land
    // directly behind the key, because the writer appends to the text inside `out`.
    if (writing.request.write_payload)
        writing.request.write_payload(writing.out);
    else
        json::append_value(writer.out(), writing.request.payload, true);
}

// Declared in canonical (sorted) key order; the host reads it, the binary
// only writes it.
constexpr json::FieldRow<RequestWriting> custom_host_request_fields[] = {
    {.name = "payload", .write = write_request_payload},
    {.name = "protocol",
     .write = [](json::TextWriter& writer, const RequestWriting& writing) { writer.value(writing.request.protocol); }},
    {.name = "runtime_version",
     .write = [](json::TextWriter& writer,
                 const RequestWriting& writing) { writer.value(writing.request.runtime_version); }},
};
constexpr auto custom_host_request_table = json::record_table(custom_host_request_fields);

// Reads one whole document; only white space may follow the record.
template <class Record, std::size_t N>
Result<Record> read_document(std::string_view bytes, const json::RecordTable<Record, N>& table) {
    json::Cursor cursor(bytes);
    Record record;
    // The record starts from its member initialisers, and a failed read returns the error alone,
    // so a partly filled record never leaves this function.
    if (auto read = json::read_record(cursor, table, record); !read) return std::unexpected(read.error());
    // Without this check, output printed after the reply, such as a second object, would go
    // unnoticed; a closing line break is accepted.
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return record;
}

}  // namespace

std::expected<json::SplicedText, policy::PolicyError> encode_custom_host_request(const CustomHostRequest& request) {
    json::SplicedText out;
    // The writer's text and `out` must be the same object: the table's rows append to `out.text`,
    // while a payload writer adds to `out` itself. The temporary holding both references lives
    // until the call ends.
    json::write_record(out.text, custom_host_request_table, RequestWriting{request, out});
    return out;
}

Result<RawCustomHostResponse> deserialize_raw_host_response(std::string_view bytes) {
    return read_document(bytes, raw_table);
}

Result<HostedCheckResponse> deserialize_hosted_check_response(std::string_view bytes) {
    return read_document(bytes, hosted_check_table);
}

Result<HostResponse> deserialize_host_response(std::string_view bytes) {
    return read_document(bytes, host_response_table);
}

}  // namespace quorv::hosts
