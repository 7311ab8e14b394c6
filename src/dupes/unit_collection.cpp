#include "dupes/unit_collection.hpp"

#include <limits>
#include <string_view>
#include <unordered_map>

#include "dupes/units/python_units.hpp"
#include "dupes/units/rust_units.hpp"
#include "dupes/units/web_units.hpp"
#include "support/crc32.hpp"
#include "support/parallel.hpp"
#include "support/siphash.hpp"
#include "support/unicode.hpp"

namespace quorv::dupes {

namespace {

// Normalised texts to ids, in order of first appearance, with each text's
// CRC-32 computed once.
class TokenTable {
public:
    void intern(const std::vector<std::string>& tokens, DuplicateUnit& unit) {
        unit.token_ids.reserve(tokens.size());
        unit.token_hashes.reserve(tokens.size());
        for (const std::string& token : tokens) {
            auto [entry, added] = entries_.try_emplace(token);
            if (added) {
                const std::size_t count = entries_.size() - 1;
                entry->second.id = count >= kLastId ? kLastId : static_cast<std::uint32_t>(count);
                entry->second.hash = support::crc32(token);
            }
            unit.token_ids.push_back(entry->second.id);
            unit.token_hashes.push_back(entry->second.hash);
        }
    }

private:
    static constexpr std::uint32_t kLastId = std::numeric_limits<std::uint32_t>::max();
    struct Entry {
        std::uint32_t id = 0;
        std::uint32_t hash = 0;
    };
    // Keys point into the raw units, which outlive the table.
    std::unordered_map<std::string_view, Entry> entries_;
};

}  // namespace

std::uint64_t raw_token_fingerprint(const std::vector<std::string>& raw_tokens) {
    support::SipHasher13 hasher;
    hasher.write_u64_le(raw_tokens.size());
    for (const std::string& token : raw_tokens) {
        hasher.write(token);
        hasher.write("\xFF");
    }
    return hasher.finish();
}

FileUnits extract_file_units(const DupesFile& file, bool include_tests) {
    const std::string text = support::unicode::decode_utf8_lossy(file.content);
    FileUnits result;
    result.file = &file;
    switch (file.language) {
        case Language::Rust: result.extracted = extract_rust_units(file.path, text, include_tests); break;
        case Language::Python: result.extracted = extract_python_units(text); break;
        case Language::Svelte: result.extracted = extract_svelte_units(text); break;
        case Language::Typescript:
        case Language::Javascript: result.extracted = extract_web_units(text, web_source_kind(file.disk_path)); break;
    }
    return result;
}

UnitCollection collect_dupes_units(std::span<const DupesFile> files, bool include_tests, std::uint64_t min_tokens) {
    std::vector<FileUnits> extracted = support::ordered_parallel_map(
        files, [&](const DupesFile& file) { return extract_file_units(file, include_tests); });

    std::vector<std::string_view> prefixes;
    for (const FileUnits& file : extracted)
        for (const std::string& prefix : file.extracted.excluded_prefixes) prefixes.push_back(prefix);

    UnitCollection collection;
    TokenTable table;
    for (const FileUnits& file : extracted) {
        const std::string& path = file.file->path;
        bool excluded = false;
        for (std::string_view prefix : prefixes) excluded = excluded || path.starts_with(prefix);
        if (excluded) continue;
        if (!file.extracted.parsed) collection.unparsed_paths.push_back(path);
        for (const RawDuplicateUnit& raw : file.extracted.units) {
            if (raw.tokens.size() < min_tokens) continue;
            DuplicateUnit unit;
            unit.path = path;
            unit.name = raw.name;
            unit.language = file.file->language;
            unit.start_line = raw.start_line;
            unit.end_line = raw.end_line;
            table.intern(raw.tokens, unit);
            unit.raw_fingerprint = raw_token_fingerprint(raw.raw_tokens);
            collection.units.push_back(std::move(unit));
        }
    }
    return collection;
}

}  // namespace quorv::dupes
