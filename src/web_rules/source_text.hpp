#pragma once

// Plain text searches the web rules make over a module's source: comments
// and string literals blanked first, the heads of export statements and the
// bodies of Props interfaces, and the name patterns of naming contracts.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::web_rules {

// Comments and string, character and template literals (interpolations
// included) become spaces byte for byte, line feeds kept, so offsets and
// lines stay those of the text. Regular expression literals are not known.
// Empty when the text is not valid UTF-8.
std::string blank_comments_and_strings(std::string_view text);

// Whether an offset lies in the head of an export statement (after the word
// export, before the next line feed, ";" or "{") or in the body of an
// interface named Props. Built once per text so many offsets cost little.
class PublicContractSpans {
public:
    explicit PublicContractSpans(std::string_view text);
    bool covers(std::size_t offset) const;

private:
    std::string_view text_;
    // Sorted starts of the word export, and of line feeds, ";" and "{".
    std::vector<std::size_t> export_starts_;
    std::vector<std::size_t> head_ends_;
    // The "{" of each Props interface and the first "}" after it (the text
    // length when none).
    std::vector<std::pair<std::size_t, std::size_t>> props_bodies_;
};

bool inside_export_or_props_interface(std::string_view text, std::size_t offset);

// A pattern ending in "_*" matches its prefix followed by "_" or an upper-case
// letter (is_* matches is_valid and isValid, not island); any pattern also
// matches as a glob over the whole name, "*" standing for any bytes.
bool matches_name_pattern(std::string_view name, std::string_view pattern);

}  // namespace quorv::web_rules
