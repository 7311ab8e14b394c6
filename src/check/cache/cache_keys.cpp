/*
 * Builds the keys that place the cache's rows. The run's file list is hashed into a namespace, and
 * each key carries that digest ahead of its own part, so a single key range covers the namespace's
 * rows. A file's digest is in neither table: editing its text changes neither namespace nor file
 * id, which is why a lookup must also check the record found under the key.
 */
#include "check/cache/cache_keys.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "check/cache/cache_file_fields.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {

namespace {

namespace json = support::json;

// What places a file in the run's list.
constexpr json::FieldRow<CacheFile> listed_file_fields[] = {
    file_fields::analyzer,        file_fields::target, file_fields::parser_contract,
    file_fields::repository_path, file_fields::path,
};
// Field order is part of the hashed text: reordering, adding or dropping a field renames the
// namespaces, and rows stored before are no longer found.
constexpr auto listed_file_table = json::record_table(listed_file_fields);

// The same without the target path, which a file record outlives.
constexpr json::FieldRow<CacheFile> file_id_fields[] = {
    file_fields::analyzer,
    file_fields::target,
    file_fields::parser_contract,
    file_fields::repository_path,
};
constexpr auto file_id_table = json::record_table(file_id_fields);

}  // namespace

std::string cache_namespace(std::span<const CacheFile> files) {
    std::string text;
    json::TextWriter(text).array(
        files, [](json::TextWriter& writer, const CacheFile& file) { writer.elements(file, listed_file_table); });
    return support::sha256_hex(text);
}

// Entries that differ only in `path` get the same id, and so the same key within one namespace.
std::string cache_file_id(const CacheFile& file) {
    std::string text;
    json::TextWriter(text).elements(file, file_id_table);
    return support::sha256_hex(text);
}

std::string cache_namespace_prefix(std::string_view ns) { return fmt::format("native/surface/{}/", ns); }

// The identity comes last, so the output keys of one mode share all the text before it and form
// one range.
std::string cache_output_key(std::string_view ns, bool color, std::string_view identity) {
    return fmt::format("native/surface/{}/output/{}/{}", ns, color ? "color" : "plain", identity);
}

// Ends in a slash because a chunk's name is appended to it directly.
std::string cache_chunk_prefix(std::string_view ns, bool color) {
    return fmt::format("native/surface/{}/chunk/{}/", ns, color ? "color" : "plain");
}

std::string cache_file_key(std::string_view ns, const CacheFile& file) {
    return fmt::format("native/surface/{}/file/{}", ns, cache_file_id(file));
}

// Upper-case digits are refused, so a digest has one accepted spelling.
bool is_namespace_text(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace quorv::check::cache
