#include "check/cache/rule_reads.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include "check/cache/check_cache.hpp"
#include "support/json.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {

namespace json = support::json;

namespace {

std::string reads_identity(std::string_view identity) { return std::string(identity) + "-rule-reads-v1"; }

std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// [analyzer, target, repository path, path] per read.
std::string write_reads(std::span<const CacheFile> reads) {
    json::Array entries;
    for (const CacheFile& read : reads)
        entries.emplace_back(json::Array{json::Value(model::analyzer_name(read.analyzer)),
                                         json::Value(read.target_name), json::Value(read.repository_path),
                                         json::Value(read.path)});
    return json::write_compact(json::Value(std::move(entries)));
}

std::optional<std::vector<CacheFile>> parse_reads(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<CacheFile> reads;
    for (const json::Value& entry : value->as_array()) {
        if (!entry.is_array() || entry.as_array().size() != 4) return std::nullopt;
        const json::Array& fields = entry.as_array();
        for (const json::Value& field : fields)
            if (!field.is_string()) return std::nullopt;
        const std::optional<model::Analyzer> analyzer = model::parse_analyzer(fields[0].as_string());
        if (!analyzer) return std::nullopt;
        reads.push_back({*analyzer, fields[1].as_string(), std::string(rule_read_identity), fields[2].as_string(),
                         fields[3].as_string(), ""});
    }
    return reads;
}

}  // namespace

std::optional<std::vector<CacheFile>> files_with_recorded_reads(CheckCacheReader& reader,
                                                                const std::filesystem::path& repository_root,
                                                                std::string_view identity,
                                                                std::span<const CacheFile> files, bool color) {
    std::vector<CacheFile> all(files.begin(), files.end());
    auto record = reader.read(reads_identity(identity), files, color);
    if (!record) return all;
    auto reads = parse_reads(record->output.str());
    if (!reads) return all;
    for (CacheFile& read : *reads) {
        auto text = read_whole(repository_root / read.repository_path);
        if (!text) return std::nullopt;
        read.digest = support::sha256_hex(*text);
        all.push_back(std::move(read));
    }
    return all;
}

bool record_rule_reads(const std::filesystem::path& repository_root, std::string_view identity,
                       std::span<const CacheFile> files, std::span<const CacheFile> reads, bool color) {
    const CachedOutput record{reads_identity(identity), write_reads(reads), 0, files.size()};
    return store_check_cache(repository_root, record, files, color);
}

}  // namespace quorv::check::cache
