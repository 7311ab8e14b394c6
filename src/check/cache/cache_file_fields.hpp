#pragma once

// The fields of a run's file that the check cache's records and keys name,
// each declared once; every table picks the ones it holds, in its order.

#include "check/cache/cache_file.hpp"
#include "model/check_result_json.hpp"
#include "support/json_record_table.hpp"

namespace quorv::check::cache::file_fields {

namespace json = support::json;

inline constexpr json::FieldRow<CacheFile> analyzer =
    json::field<&CacheFile::analyzer, model::AnalyzerKind>("analyzer");
inline constexpr json::FieldRow<CacheFile> target = json::field<&CacheFile::target_name>("target");
inline constexpr json::FieldRow<CacheFile> parser_contract =
    json::field<&CacheFile::backend_identity>("parser_contract");
inline constexpr json::FieldRow<CacheFile> repository_path =
    json::field<&CacheFile::repository_path>("repository_path");
inline constexpr json::FieldRow<CacheFile> path = json::field<&CacheFile::path>("path");
inline constexpr json::FieldRow<CacheFile> fingerprint = json::field<&CacheFile::digest>("fingerprint");

}  // namespace quorv::check::cache::file_fields
