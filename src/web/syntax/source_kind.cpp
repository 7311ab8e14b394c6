/*
 * Maps a path to a source kind by its suffix, and a kind to the three settings the parser needs:
 * language, module rule and JSX. The two steps are separate, so a caller that already knows the
 * kind can skip the path. A path that matches no suffix yields Unsupported, which the second step
 * does not reject, so that has to be tested between them.
 */
#include "web/syntax/source_kind.hpp"

#include <array>

#include "support/unicode.hpp"

namespace quorv::web::syntax {

// The switch has no default label and names every enumerator, so a compiler that warns about
// unhandled enumerators can point here when a kind is added.
SourceType source_type_of(WebSourceKind kind) {
    using enum WebSourceKind;
    switch (kind) {
        case Js: return {Language::JavaScript, ModuleKind::ByContent, false};
        case Mjs: return {Language::JavaScript, ModuleKind::Module, false};
        case Cjs: return {Language::JavaScript, ModuleKind::CommonJs, false};
        // Module code whatever the text holds, unlike Tsx below, which is decided by content: a
        // .jsx text without any import is still module code, while the same text as .tsx is not.
        case Jsx: return {Language::JavaScript, ModuleKind::Module, true};
        case Ts: return {Language::TypeScript, ModuleKind::ByContent, false};
        case Mts: return {Language::TypeScript, ModuleKind::Module, false};
        case Cts: return {Language::TypeScript, ModuleKind::CommonJs, false};
        case DTs: return {Language::TypeScriptDeclaration, ModuleKind::ByContent, false};
        case DMts: return {Language::TypeScriptDeclaration, ModuleKind::Module, false};
        case DCts: return {Language::TypeScriptDeclaration, ModuleKind::CommonJs, false};
        case Tsx: return {Language::TypeScript, ModuleKind::ByContent, true};
        // Falls out to the default SourceType, which equals the settings of Js, so the result
        // cannot tell an unsupported kind from plain JavaScript.
        case Unsupported: break;
    }
    return {};
}

// Works on the last component alone: "src/a.d.ts" is judged as "a.d.ts", and a path ending in "/"
// leaves an empty name and is Unsupported. Invalid UTF-8 in a directory name does not matter here.
WebSourceKind classify_web_source_kind(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || !support::unicode::is_valid_utf8(name)) return WebSourceKind::Unsupported;
    struct Suffix {
        std::string_view text;
        WebSourceKind kind;
    };
    // The first match wins, so the declaration rows must stay ahead: "a.d.ts" also ends in ".ts"
    // and would otherwise become Ts. The array size has to equal the number of rows, because a
    // spare slot would hold an empty suffix, which every name ends with, and unknown names would
    // come out as Js.
    static constexpr std::array<Suffix, 11> kSuffixes{{
        {".d.mts", WebSourceKind::DMts},
        {".d.cts", WebSourceKind::DCts},
        {".d.ts", WebSourceKind::DTs},
        {".mts", WebSourceKind::Mts},
        {".cts", WebSourceKind::Cts},
        {".ts", WebSourceKind::Ts},
        {".tsx", WebSourceKind::Tsx},
        {".mjs", WebSourceKind::Mjs},
        {".cjs", WebSourceKind::Cjs},
        {".js", WebSourceKind::Js},
        {".jsx", WebSourceKind::Jsx},
    }};
    for (const Suffix& suffix : kSuffixes) {
        if (name.ends_with(suffix.text)) return suffix.kind;
    }
    return WebSourceKind::Unsupported;
}

// Repeats the declaration suffixes of the table above, so a new one has to be added in both
// places. It looks just at the ending, so a whole path gives the same answer as its last
// component.
bool is_declaration_file_name(std::string_view name) {
    return name.ends_with(".d.ts") || name.ends_with(".d.mts") || name.ends_with(".d.cts");
}

}  // namespace quorv::web::syntax
