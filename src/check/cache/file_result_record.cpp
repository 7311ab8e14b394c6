#include "check/cache/file_result_record.hpp"

#include "model/check_result_json.hpp"
#include "support/json_cursor.hpp"
#include "support/json_record_table.hpp"

namespace quorv::check::cache {

namespace json = support::json;

namespace {

constexpr json::FieldRow<CacheFile> file_result_fields[] = {
    json::field<&CacheFile::analyzer, model::AnalyzerKind>("analyzer"),
    json::field<&CacheFile::target_name>("target"),
    json::field<&CacheFile::backend_identity>("parser_contract"),
    json::field<&CacheFile::repository_path>("repository_path"),
    json::field<&CacheFile::digest>("fingerprint"),
};
constexpr auto file_result_table = json::record_table({"struct FileResult"}, file_result_fields);

}  // namespace

std::string file_result_record_text(const CacheFile& file) {
    return json::record_text(file, file_result_table, json::KeyOrder::Declared);
}

bool file_result_matches(std::string_view bytes, const CacheFile& file) {
    json::Cursor cursor(bytes);
    CacheFile stored;
    if (!json::read_record(cursor, file_result_table, stored) || !cursor.finish()) return false;
    return stored.digest == file.digest && stored.analyzer == file.analyzer && stored.target_name == file.target_name &&
           stored.backend_identity == file.backend_identity && stored.repository_path == file.repository_path;
}

}  // namespace quorv::check::cache
