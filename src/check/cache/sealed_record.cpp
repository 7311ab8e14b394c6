#include "check/cache/sealed_record.hpp"

#include "support/sha256.hpp"

namespace quorv::check::cache {
namespace {

// The key joins the digest so a record copied or swapped under another key
// does not open there.
std::string record_digest(std::string_view key, std::string_view content) {
    support::Sha256 digest;
    digest.update(key);
    digest.update(std::string_view("\0", 1));
    digest.update(content);
    return digest.hex();
}

}  // namespace

std::string seal_record(std::string_view key, std::string_view content) {
    std::string data = record_digest(key, content);
    data.append(content);
    return data;
}

std::optional<std::string_view> open_sealed_record(std::string_view key, std::string_view data) {
    if (data.size() < record_seal_length) return std::nullopt;
    std::string_view content = data.substr(record_seal_length);
    if (record_digest(key, content) != data.substr(0, record_seal_length)) return std::nullopt;
    return content;
}

}  // namespace quorv::check::cache
