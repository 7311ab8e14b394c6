/*
 * Puts a digest of key and content in front of the content, and gives the content back only when
 * the digest computed again agrees. Sealing and checking share one digest function, so they cannot
 * drift apart.
 */
#include "check/cache/sealed_record.hpp"

#include "support/sha256.hpp"

namespace quorv::check::cache {
namespace {

// The key joins the digest so a record copied or swapped under another key
// does not open there.
std::string record_digest(std::string_view key, std::string_view content) {
    support::Sha256 digest;
    digest.update(key);
    // The zero byte marks where the key ends: without it key "ab" with content "c" would hash like
    // key "a" with "bc".
    digest.update(std::string_view("\0", 1));
    digest.update(content);
    return digest.hex();
}

}  // namespace

std::string record_seal(std::string_view key, std::string_view content) { return record_digest(key, content); }

std::string seal_record(std::string_view key, std::string_view content) {
    std::string data = record_digest(key, content);
    data.append(content);
    return data;
}

std::optional<SealedParts> split_sealed_record(std::string_view data) {
    if (data.size() < record_seal_length) return std::nullopt;
    // Data of exactly 64 bytes is a seal with empty content. Both views point into `data`, which
    // must outlive them.
    return SealedParts{data.substr(0, record_seal_length), data.substr(record_seal_length)};
}

bool seal_matches(std::string_view key, std::string_view seal, std::string_view content) {
    return record_digest(key, content) == seal;
}

std::optional<std::string_view> open_sealed_record(std::string_view key, std::string_view data) {
    auto parts = split_sealed_record(data);
    if (!parts || !seal_matches(key, parts->seal, parts->content)) return std::nullopt;
    return parts->content;
}

}  // namespace quorv::check::cache
