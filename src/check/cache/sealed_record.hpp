#pragma once

// SQLite keeps no checksum of its pages, so one flipped bit in the cache file
// could replay a wrong report. Every record the check cache stores is sealed:
// its data begins with the SHA-256 of the record's key and content, and a
// record whose seal does not match is read as absent.

#include <optional>
#include <string>
#include <string_view>

namespace quorv::check::cache {

// Length of the seal in front of the content: 64 lower-case hex digits.
inline constexpr std::size_t record_seal_length = 64;

// The stored data of `content` under `key`.
std::string seal_record(std::string_view key, std::string_view content);

// The seal alone, which the stored data begins with.
std::string record_seal(std::string_view key, std::string_view content);

// The content of stored `data` under `key`, or nothing when the seal is
// missing or does not match (a damaged, moved or foreign record).
std::optional<std::string_view> open_sealed_record(std::string_view key, std::string_view data);

// Stored `data` split into its seal and its content, unchecked; nothing
// when it is too short to hold a seal. For readers that check many records
// at once with `seal_matches`.
struct SealedParts {
    std::string_view seal;
    std::string_view content;
};
std::optional<SealedParts> split_sealed_record(std::string_view data);

// True when `seal` is the seal of `content` under `key`.
bool seal_matches(std::string_view key, std::string_view seal, std::string_view content);

}  // namespace quorv::check::cache
