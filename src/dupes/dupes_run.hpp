#pragma once

// The prepared input of one `dupes` run: the repository root, the selected
// files with their bytes and languages, the Python source roots and the
// `[dupes]` settings.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/dupes_settings.hpp"
#include "support/shared_text.hpp"

namespace quorv::dupes {

enum class Language : std::uint8_t { Python, Rust, Typescript, Javascript, Svelte };

inline constexpr std::array<Language, 5> all_languages{Language::Python, Language::Rust, Language::Typescript,
                                                       Language::Javascript, Language::Svelte};

// "python", "rust", "typescript", "javascript" or "svelte".
std::string_view language_name(Language language);
std::optional<Language> parse_language(std::string_view name);

// Only units of one bucket are ever linked: "python", "rust", or "web" for
// TypeScript, JavaScript and Svelte alike.
std::string_view language_bucket(Language language);

struct DupesFile {
    // Only its file name is read.
    std::string disk_path;
    // Repository-relative, "/" separators: the file's identity in the run.
    std::string path;
    support::SharedText content;
    Language language = Language::Python;
};

struct DupesRun {
    std::filesystem::path repository_root;
    // Unique by path, ascending byte order of path.
    std::vector<DupesFile> files;
    // Repository-relative roots of the Python targets ("" is the root itself).
    std::vector<std::string> source_roots;
    configuration::DupesSettings settings;
};

}  // namespace quorv::dupes
