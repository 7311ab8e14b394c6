/*
 * Extracts the comparable units of each file in parallel and gives their tokens ids that hold
 * across the whole run. Each file is first numbered with a vocabulary of its own, so the workers
 * share no table. Once every file is done, files under an excluded prefix are left out, the
 * remaining vocabularies are numbered together, and each unit's local ids are translated into
 * run-wide ones. The per-file results hold views into the source text, so the files passed in must
 * stay alive and unmoved until collection ends.
 */
#include "dupes/unit_collection.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "dupes/text_numbering.hpp"
#include "dupes/units/python_units.hpp"
#include "dupes/units/rust_units.hpp"
#include "dupes/units/web_units.hpp"
#include "support/crc32.hpp"
#include "support/parallel.hpp"
#include "support/process_end.hpp"
#include "support/siphash.hpp"
#include "support/unicode.hpp"

namespace quorv::dupes {

namespace {

constexpr std::uint32_t kLastId = std::numeric_limits<std::uint32_t>::max();

// Only Rust extraction is told whether tests are wanted, and only the Svelte and web extractors
// receive the token minimum. extract_file_units applies the minimum again to the units of every
// language.
ExtractedUnits extract_text_units(const DupesFile& file, std::string_view text, bool include_tests,
                                  std::uint64_t min_tokens) {
    switch (file.language) {
        case Language::Rust: return extract_rust_units(file.path, text, include_tests);
        case Language::Python: return extract_python_units(text);
        case Language::Svelte: return extract_svelte_units(text, min_tokens);
        case Language::Typescript:
        case Language::Javascript: return extract_web_units(text, web_source_kind(file.disk_path), min_tokens);
    }
    return {};
}

// Numbers the unit's texts by the file's vocabulary and hashes them; a
// text's CRC-32 is computed when the vocabulary first meets it.
FileUnit number_file_unit(RawDuplicateUnit& raw, TextNumbering& vocabulary, std::vector<std::uint32_t>& crcs) {
    // `vocabulary` and `crcs` belong together and are shared by all units of one file: `crcs[id]`
    // is the checksum of the text numbered `id`, so one must never be extended without the other.
    FileUnit unit;
    unit.name = std::move(raw.name);
    unit.start_line = raw.start_line;
    unit.end_line = raw.end_line;
    unit.local_ids.reserve(raw.tokens.size());
    unit.token_hashes.reserve(raw.tokens.size());
    for (std::string_view token : raw.tokens) {
        const std::uint32_t id = vocabulary.number(token);
        // Ids are handed out without gaps, so an id equal to the size of `crcs` can only be a new
        // text. For the tokens `a`, `b`, `a` the ids are 0, 1, 0, and a checksum is computed for
        // the first two only.
        if (id == crcs.size()) crcs.push_back(support::crc32(token));
        unit.local_ids.push_back(id);
        unit.token_hashes.push_back(crcs[id]);
    }
    unit.raw_fingerprint = raw_token_fingerprint(raw.raw_tokens);
    return unit;
}

}  // namespace

// Hashes the token count and then each token followed by the byte 0xFF. That byte can't occur in
// UTF-8 text, so the boundaries count: `ab`, `c` and `a`, `bc` give different streams.
std::uint64_t raw_token_fingerprint(const std::vector<std::string_view>& raw_tokens) {
    // The stream is laid out in a buffer first, so that the hash takes it
    // in whole words.
    support::SipHasher13 hasher;
    hasher.write_u64_le(raw_tokens.size());
    std::array<char, 2048> buffer;
    std::size_t used = 0;
    for (std::string_view token : raw_tokens) {
        // The separator needs room as well: with 2000 bytes used, a token of 47 bytes just fills
        // the buffer, while one of 48 flushes it first.
        if (used + token.size() + 1 > buffer.size()) {
            hasher.write(std::string_view(buffer.data(), used));
            used = 0;
            // A token of 2048 bytes or more never fits, even in an empty buffer, and is written
            // directly. The flush above has already sent the earlier tokens, so the stream keeps
            // its order.
            if (token.size() + 1 > buffer.size()) {
                hasher.write(token);
                hasher.write("\xFF");
                continue;
            }
        }
        std::memcpy(buffer.data() + used, token.data(), token.size());
        used += token.size();
        buffer[used++] = '\xFF';
    }
    hasher.write(std::string_view(buffer.data(), used));
    return hasher.finish();
}

FileUnits extract_file_units(const DupesFile& file, bool include_tests, std::uint64_t min_tokens) {
    FileUnits result;
    // Only a pointer is kept, so `file` must outlive the result.
    result.file = &file;
    // Well-formed content is its own decoding; the units view it.
    std::string_view text = file.content;
    if (!support::unicode::is_valid_utf8(text)) {
        // The decoded text sits behind a shared pointer so that its address stays the same when
        // the result is moved; the views into it would dangle if a short string were moved by
        // value.
        result.decoded_text = std::make_shared<const std::string>(support::unicode::decode_utf8_lossy(text));
        text = *result.decoded_text;
    }
    ExtractedUnits extracted = extract_text_units(file, text, include_tests, min_tokens);
    result.excluded_prefixes = std::move(extracted.excluded_prefixes);
    result.parsed = extracted.parsed;
    result.owned_texts = std::move(extracted.owned_texts);
    TextNumbering vocabulary;
    std::vector<std::uint32_t> crcs;
    // Units that are too short are dropped before numbering, so texts found only in them take no
    // id and don't shift the ids of the kept units.
    for (RawDuplicateUnit& raw : extracted.units)
        if (raw.tokens.size() >= min_tokens) result.units.push_back(number_file_unit(raw, vocabulary, crcs));
    result.vocabulary.assign(vocabulary.texts().begin(), vocabulary.texts().end());
    return result;
}

UnitCollection collect_dupes_units(std::span<const DupesFile> files, bool include_tests, std::uint64_t min_tokens) {
    // Results come back in the order of `files`, although the largest files are started first so
    // that a big one doesn't hold up the end of the run. The numbering below depends on that
    // order.
    std::vector<FileUnits> extracted = support::ordered_parallel_map_heaviest_first(
        files, [](const DupesFile& file) { return file.content.size(); },
        [&](const DupesFile& file) { return extract_file_units(file, include_tests, min_tokens); });

    // Gathered from all files before any is judged, because a file may exclude the path of one
    // that comes earlier in the list. The views point into `extracted`, which must not change size
    // while they are in use.
    std::vector<std::string_view> prefixes;
    for (const FileUnits& file : extracted)
        for (const std::string& prefix : file.excluded_prefixes) prefixes.push_back(prefix);

    UnitCollection collection;
    // Run-wide ids in order of first appearance over the kept units. A
    // file's local ids already are in that order within the file, so the
    // vocabularies are numbered one after the other and the units rewritten.
    std::vector<std::span<const std::string_view>> vocabularies;
    // Where each kept file's vocabulary starts in the joined numbers. With vocabularies of 3 and 2
    // texts the starts are 0 and 3, so local id 1 of the second file is looked up at index 4. The
    // entry of an excluded file stays 0 and is never read, as no unit refers to it.
    std::vector<std::size_t> vocabulary_starts(extracted.size(), 0);
    std::size_t numbered = 0;
    std::vector<std::size_t> unit_files;
    for (std::size_t f = 0; f < extracted.size(); ++f) {
        FileUnits& file = extracted[f];
        const std::string& path = file.file->path;
        bool excluded = false;
        // A plain comparison of text, not of path components: the prefix `src/a` also takes
        // `src/ab.rs`, whereas `src/a/` does not.
        for (std::string_view prefix : prefixes) excluded = excluded || path.starts_with(prefix);
        if (excluded) continue;
        // A file that did not parse is reported, yet any units it did yield are still collected
        // below.
        if (!file.parsed) collection.unparsed_paths.push_back(path);
        vocabularies.push_back(file.vocabulary);
        vocabulary_starts[f] = numbered;
        numbered += file.vocabulary.size();
        for (FileUnit& raw : file.units) {
            DuplicateUnit unit;
            unit.path = path;
            unit.name = std::move(raw.name);
            // These are still the file's own ids; they can't be compared between files until the
            // translation at the end.
            unit.token_ids = std::move(raw.local_ids);
            unit.token_hashes = std::move(raw.token_hashes);
            unit.language = file.file->language;
            unit.start_line = raw.start_line;
            unit.end_line = raw.end_line;
            unit.raw_fingerprint = raw.raw_fingerprint;
            collection.units.push_back(std::move(unit));
            // Runs parallel to `collection.units` and leads each unit back to its file's start in
            // the joined numbers.
            unit_files.push_back(f);
        }
    }
    const std::vector<std::uint32_t> numbers = number_lists_in_order(vocabularies);
    // Each unit belongs to one range and `numbers` is only read, so the ids can be rewritten in
    // place without locking. Each id must be translated exactly once, since a run-wide id is no
    // valid index into the file's vocabulary.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, collection.units.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t u = range.begin(); u != range.end(); ++u) {
                              const std::uint32_t* translation = numbers.data() + vocabulary_starts[unit_files[u]];
                              for (std::uint32_t& id : collection.units[u].token_ids)
                                  id = std::min(translation[id], kLastId);
                          }
                      });
    // The units hold what they need; the per-file lists are many small blocks.
    support::drop_at_process_end(std::move(extracted));
    return collection;
}

}  // namespace quorv::dupes
