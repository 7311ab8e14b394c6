#pragma once

// The units of a run: every selected file extracted on the worker pool,
// gathered in file order, filtered, and interned into token ids shared by
// the whole run.

#include <cstdint>
#include <span>
#include <string>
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

struct FileUnits {
    ExtractedUnits extracted;
    const DupesFile* file = nullptr;
};

struct UnitCollection {
    std::vector<DuplicateUnit> units;
    // Files that did not parse (wholly or in part), in file order.
    std::vector<std::string> unparsed_paths;
};

FileUnits extract_file_units(const DupesFile& file, bool include_tests);

UnitCollection collect_dupes_units(std::span<const DupesFile> files, bool include_tests, std::uint64_t min_tokens);

// The fingerprint of a raw token list: its length as a little-endian
// 64-bit number, then every text followed by the byte 0xFF.
std::uint64_t raw_token_fingerprint(const std::vector<std::string>& raw_tokens);

}  // namespace quorv::dupes
