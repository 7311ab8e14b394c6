#pragma once

// Duplicate-code units of TypeScript and JavaScript texts and of the
// scripts of Svelte components.

#include <cstdint>
#include <string_view>

#include "dupes/units/raw_unit.hpp"

namespace quorv::dupes {

enum class WebLanguage { Javascript, Typescript, TypescriptDeclaration };
enum class WebModuleKind { Detect, Module, CommonJs };

struct WebSourceKind {
    WebLanguage language = WebLanguage::Typescript;
    WebModuleKind module_kind = WebModuleKind::Detect;
    bool jsx = false;
};

// The kind a file name gives; TypeScript decided by content without JSX for
// a name that is missing, not text, or has another extension.
WebSourceKind web_source_kind(std::string_view disk_path);

// Units of fewer than `min_tokens` normalised tokens are left out: the
// caller keeps only longer ones, and most declarations are shorter.
ExtractedUnits extract_web_units(std::string_view text, WebSourceKind kind, std::uint64_t min_tokens = 0);

ExtractedUnits extract_svelte_units(std::string_view text, std::uint64_t min_tokens = 0);

}  // namespace quorv::dupes
