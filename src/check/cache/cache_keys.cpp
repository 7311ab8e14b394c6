#include "check/cache/cache_keys.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "support/json.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {

namespace {

void append_string_array(std::string& out, std::initializer_list<std::string_view> items) {
    out += '[';
    bool first = true;
    for (std::string_view item : items) {
        if (!first) out += ',';
        first = false;
        support::json::append_string_literal(out, item);
    }
    out += ']';
}

}  // namespace

std::string cache_namespace(std::span<const CacheFile> files) {
    std::string text = "[";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) text += ',';
        const CacheFile& file = files[i];
        append_string_array(text, {model::analyzer_name(file.analyzer), file.target_name, file.backend_identity,
                                   file.repository_path, file.path});
    }
    text += ']';
    return support::sha256_hex(text);
}

std::string cache_file_id(const CacheFile& file) {
    std::string text;
    append_string_array(
        text, {model::analyzer_name(file.analyzer), file.target_name, file.backend_identity, file.repository_path});
    return support::sha256_hex(text);
}

std::string cache_namespace_prefix(std::string_view ns) { return fmt::format("native/surface/{}/", ns); }

std::string cache_output_key(std::string_view ns, bool color, std::string_view identity) {
    return fmt::format("native/surface/{}/output/{}/{}", ns, color ? "color" : "plain", identity);
}

std::string cache_chunk_prefix(std::string_view ns, bool color) {
    return fmt::format("native/surface/{}/chunk/{}/", ns, color ? "color" : "plain");
}

std::string cache_file_key(std::string_view ns, const CacheFile& file) {
    return fmt::format("native/surface/{}/file/{}", ns, cache_file_id(file));
}

bool is_namespace_text(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace quorv::check::cache
