#include "check/cache/file_result_record.hpp"

#include "support/json.hpp"
#include "support/json_fields.hpp"

namespace quorv::check::cache {

namespace json = support::json;

namespace {

bool holds_string(const json::Value& object, std::string_view key, std::string_view expected) {
    const json::Value* value = object.find(key);
    return value && value->is_string() && value->as_string() == expected;
}

}  // namespace

std::string file_result_record_text(const CacheFile& file) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string_field(object, "analyzer", model::analyzer_name(file.analyzer));
    json::write_string_field(object, "target", file.target_name);
    json::write_string_field(object, "parser_contract", file.backend_identity);
    json::write_string_field(object, "repository_path", file.repository_path);
    json::write_string_field(object, "fingerprint", file.digest);
    object.close();
    return out;
}

bool file_result_matches(std::string_view bytes, const CacheFile& file) {
    auto value = json::parse(bytes);
    if (!value || !value->is_object()) return false;
    return holds_string(*value, "fingerprint", file.digest) &&
           holds_string(*value, "analyzer", model::analyzer_name(file.analyzer)) &&
           holds_string(*value, "target", file.target_name) &&
           holds_string(*value, "parser_contract", file.backend_identity) &&
           holds_string(*value, "repository_path", file.repository_path);
}

}  // namespace quorv::check::cache
