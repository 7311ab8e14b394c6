/*
 * Keeps the list of files that custom rules read as a record of its own in the check cache.
 * Recording writes the list as JSON under a key made from the identity; the lookup parses it back,
 * digests each file as it is on disk now and appends it to the run's files. Both sides go through
 * one field table, so what is written is what is parsed.
 */
#include "check/cache/rule_reads.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include "check/cache/cache_file_fields.hpp"
#include "check/cache/check_cache.hpp"
#include "support/json_cursor.hpp"
#include "support/json_record_table.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {

namespace json = support::json;

namespace {

// Recording and lookup must build the key here alike, or a stored list is not found again. The
// suffix sets it apart from the bare identity.
std::string reads_identity(std::string_view identity) { return std::string(identity) + "-rule-reads-v1"; }

// Binary mode keeps line ends untranslated, so the digest covers the file's own bytes. An empty
// file gives an empty text, not nullopt.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// [analyzer, target, repository path, path] per read.
constexpr json::FieldRow<CacheFile> read_fields[] = {
    file_fields::analyzer,
    file_fields::target,
    file_fields::repository_path,
    file_fields::path,
};
// Neither the digest nor the backend identity is stored: the lookup sets both again.
constexpr auto read_table = json::record_table({"struct RuleRead"}, read_fields);
using Reads = json::ListKind<json::ElementsKind<read_table>>;

std::string write_reads(std::span<const CacheFile> reads) {
    std::string out;
    json::TextWriter(out).array(
        reads, [](json::TextWriter& writer, const CacheFile& read) { writer.elements(read, read_table); });
    return out;
}

std::optional<std::vector<CacheFile>> parse_reads(std::string_view text) {
    json::Cursor cursor(text);
    std::vector<CacheFile> reads;
    // Text left over after the array rejects the list as a syntax error does.
    if (!Reads::read(cursor, reads) || !cursor.finish()) return std::nullopt;
    for (CacheFile& read : reads) read.backend_identity = std::string(rule_read_identity);
    return reads;
}

}  // namespace

std::optional<std::vector<CacheFile>> files_with_recorded_reads(CheckCacheReader& reader,
                                                                const std::filesystem::path& repository_root,
                                                                std::string_view identity,
                                                                std::span<const CacheFile> files, bool color) {
    std::vector<CacheFile> all(files.begin(), files.end());
    // Looked up with the bare `files`, the same list the record was stored with; the reads are not
    // known until it is opened.
    auto record = reader.read(reads_identity(identity), files, color);
    if (!record) return all;
    auto reads = parse_reads(record->output.str());
    if (!reads) return all;
    for (CacheFile& read : *reads) {
        auto text = read_whole(repository_root / read.repository_path);
        // Skipping the file instead would return a list that hides that the run had read it.
        if (!text) return std::nullopt;
        read.digest = support::sha256_hex(*text);
        all.push_back(std::move(read));
    }
    return all;
}

bool record_rule_reads(const std::filesystem::path& repository_root, std::string_view identity,
                       std::span<const CacheFile> files, std::span<const CacheFile> reads, bool color) {
    // The count is that of `files` alone, without the reads.
    const CachedOutput record{reads_identity(identity), write_reads(reads), 0, files.size()};
    return store_check_cache(repository_root, record, files, color);
}

}  // namespace quorv::check::cache
