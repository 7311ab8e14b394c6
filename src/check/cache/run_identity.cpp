/*
 * Packs the fields of every target into one buffer and hashes it once, so the order of targets
 * counts.
 */
#include "check/cache/run_identity.hpp"

#include <cstdint>
#include <string_view>

#include "support/sha256.hpp"

namespace quorv::check::cache {

namespace {

// The length keeps field boundaries apart: "ab" then "c" differs from "a" then "bc". A length of
// 300 is written as six zero bytes, 1 and 44.
void append_length_prefixed(std::string& out, std::string_view field) {
    std::uint64_t length = field.size();
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
    out += field;
}

}  // namespace

std::string compute_run_identity(std::span<const RunIdentityTarget> targets) {
    std::string buffer;
    for (const RunIdentityTarget& target : targets) {
        append_length_prefixed(buffer, model::analyzer_name(target.analyzer));
        append_length_prefixed(buffer, target.target_name.value_or(std::string()));
        append_length_prefixed(buffer, target.root);
        append_length_prefixed(buffer, target.identity);
    }
    return support::sha256_hex(buffer);
}

}  // namespace quorv::check::cache
