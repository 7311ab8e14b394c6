#pragma once

// The units of a run: every selected file extracted on the worker pool,
// gathered in file order, filtered, and interned into token ids shared by
// the whole run.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dupes/dupes_run.hpp"
#include "dupes/units/raw_unit.hpp"

namespace quorv::dupes {

struct DuplicateUnit {
    std::string path;
    std::string name;
    // One id per normalised token; equal ids are equal texts in every file.
    std::vector<std::uint32_t> token_ids;
    // CRC-32 of each normalised token text.
    std::vector<std::uint32_t> token_hashes;
    Language language = Language::Python;
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
    // SipHash-1-3 of the raw token texts: tells an exact copy from a renamed one.
    std::uint64_t raw_fingerprint = 0;
};

// A unit of one file that has enough tokens, numbered by the file's own
// vocabulary: equal texts have equal local ids within the file.
struct FileUnit {
    std::string name;
    std::vector<std::uint32_t> local_ids;
    // CRC-32 of each normalised token text.
    std::vector<std::uint32_t> token_hashes;
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
    std::uint64_t raw_fingerprint = 0;
};

// One file extracted: everything that needs no run-wide state is done here,
// on the worker that parsed it.
struct FileUnits {
    std::vector<FileUnit> units;
    // The distinct normalised texts of `units`, by local id: local ids are
    // given in order of first appearance over the units. They view `content` (or the repaired text), static
    // placeholders or `owned_texts`.
    std::vector<std::string_view> vocabulary;
    std::vector<std::string> excluded_prefixes;
    bool parsed = true;
    // The lossily decoded text when the content was not well-formed UTF-8.
    std::shared_ptr<const std::string> decoded_text;
    std::shared_ptr<const void> owned_texts;
    const DupesFile* file = nullptr;
};

struct UnitCollection {
    std::vector<DuplicateUnit> units;
    // Files that did not parse (wholly or in part), in file order.
    std::vector<std::string> unparsed_paths;
};

// Units with fewer than `min_tokens` normalised tokens are left out.
FileUnits extract_file_units(const DupesFile& file, bool include_tests, std::uint64_t min_tokens);

UnitCollection collect_dupes_units(std::span<const DupesFile> files, bool include_tests, std::uint64_t min_tokens);

// The fingerprint of a raw token list: its length as a little-endian
// 64-bit number, then every text followed by the byte 0xFF.
std::uint64_t raw_token_fingerprint(const std::vector<std::string_view>& raw_tokens);

}  // namespace quorv::dupes
