/*
 * Maps each language to its name and its link bucket, and a name back to its language by searching
 * the names language_name gives, so both directions stay in step.
 */
#include "dupes/dupes_run.hpp"

namespace quorv::dupes {

std::string_view language_name(Language language) {
    switch (language) {
        case Language::Python: return "python";
        case Language::Rust: return "rust";
        case Language::Typescript: return "typescript";
        case Language::Javascript: return "javascript";
        case Language::Svelte: return "svelte";
    }
    return "python";
}

std::optional<Language> parse_language(std::string_view name) {
    for (Language language : all_languages)
        if (language_name(language) == name) return language;
    return std::nullopt;
}

std::string_view language_bucket(Language language) {
    switch (language) {
        case Language::Python: return "python";
        case Language::Rust: return "rust";
        // A language added to the enum lands here unless it gets its own case.
        default: return "web";
    }
}

}  // namespace quorv::dupes
