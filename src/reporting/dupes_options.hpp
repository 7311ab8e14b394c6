#pragma once

// The options of `dupes`: exact option names, a value attached with "="
// accepted by every value option, and messages that carry the full dupes
// usage text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.hpp"

namespace quorv::reporting {

struct DupesOptions {
    bool json = false;
    std::uint64_t top = 30;
    double min_similarity = 0.8;
    std::uint64_t min_tokens = 60;
    // Without repetition, in order of first mention; all five by default.
    std::vector<std::string> langs;
    std::vector<std::string> paths;
    bool include_tests = false;
    std::optional<std::string> since;
    bool diff = false;
};

struct DupesHelpRequest {};

using DupesParse = std::variant<DupesOptions, DupesHelpRequest>;

// "python", "rust", "typescript", "javascript", "svelte".
const std::vector<std::string>& dupes_language_names();

// The three-line usage text, without a final line feed.
std::string_view dupes_usage_text();

// An error reads "{usage}\nquorv dupes: error: {problem}".
support::Result<DupesParse> parse_dupes_options(const std::vector<std::string>& arguments);

// An integer of at least 1: an optional "+" and decimal digits that fit in
// 64 bits; otherwise "argument {option}: must be an integer of at least 1".
support::Result<std::uint64_t> parse_integer_option(std::string_view option, std::string_view value);

}  // namespace quorv::reporting
