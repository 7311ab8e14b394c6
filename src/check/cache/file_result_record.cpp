/*
 * Writes and checks one file's record through a single field table, so both directions use the
 * same keys; a check parses the bytes and compares values, not text.
 */
#include "check/cache/file_result_record.hpp"

#include "check/cache/cache_file_fields.hpp"
#include "support/json_cursor.hpp"
#include "support/json_record_table.hpp"

namespace quorv::check::cache {

namespace json = support::json;

namespace {

// Row order is the written key order, so reordering rows changes the stored bytes.
constexpr json::FieldRow<CacheFile> file_result_fields[] = {
    file_fields::analyzer,        file_fields::target,      file_fields::parser_contract,
    file_fields::repository_path, file_fields::fingerprint,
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
    // A field added to the table needs its comparison here too, or records differing in it would
    // still match.
    return stored.digest == file.digest && stored.analyzer == file.analyzer && stored.target_name == file.target_name &&
           stored.backend_identity == file.backend_identity && stored.repository_path == file.repository_path;
}

}  // namespace quorv::check::cache
