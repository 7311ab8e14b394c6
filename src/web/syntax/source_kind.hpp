#pragma once
// How a TypeScript or JavaScript text is parsed, chosen from its file name:
// the grammar, whether it is module code, and whether JSX is allowed.

#include <cstdint>
#include <string_view>

namespace quorv::web::syntax {

enum class WebSourceKind : std::uint8_t {
    Js = 0,
    Mjs = 1,
    Cjs = 2,
    Jsx = 3,
    Ts = 4,
    Mts = 5,
    Cts = 6,
    DTs = 7,
    DMts = 8,
    DCts = 9,
    Tsx = 10,
    Unsupported = 11,
};

enum class Language : std::uint8_t { JavaScript, TypeScript, TypeScriptDeclaration };

enum class ModuleKind : std::uint8_t {
    ByContent,  // module code when the text has an import or export declaration
    Module,
    CommonJs,
};

struct SourceType {
    Language language = Language::JavaScript;
    ModuleKind module_kind = ModuleKind::ByContent;
    bool jsx = false;
};

SourceType source_type_of(WebSourceKind kind);

// The kind of a file from the end of its name (the last "/" component),
// compared byte for byte: declaration suffixes before plain TypeScript;
// anything else, an upper-case extension or a name that is not UTF-8 is
// Unsupported.
WebSourceKind classify_web_source_kind(std::string_view path);

// Whether a name ends in ".d.ts", ".d.mts" or ".d.cts": a declaration file,
// which holds no runtime code.
bool is_declaration_file_name(std::string_view name);

}  // namespace quorv::web::syntax
