#pragma once

// The ownership marker line of an installed skill file and the canonical
// JSON and digests that skill fingerprints are made of.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorv::skills {

struct Ownership {
    std::uint32_t schema = 2;
    std::string identity;
    std::string owner;
    std::string input_fingerprint;
    // Empty while the digest of the file is being computed.
    std::string content_fingerprint;

    friend bool operator==(const Ownership&, const Ownership&) = default;
};

inline constexpr std::string_view kOwnerMarkerPrefix = "<!-- quorv-skill-owner: ";
inline constexpr std::string_view kOwnerMarkerSuffix = " -->";

// Keys sorted at every depth, no blanks, every non-ASCII character escaped.
std::string write_ascii_canonical_json(const support::json::Value& value);

// The ASCII canonical text with one blank after each structural "," and ":".
std::string write_spaced_canonical_json(const support::json::Value& value);

std::string sha256_hex_digest(std::string_view bytes);

// The marker line, without a line end.
std::string render_ownership_marker(const Ownership& ownership);

// The marker's JSON object: exactly its five keys, schema 1 or 2; nothing
// for any other text.
std::optional<Ownership> read_ownership_json(std::string_view text);

}  // namespace quorv::skills
