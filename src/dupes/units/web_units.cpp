#include "dupes/units/web_units.hpp"

#include <string>

#include "support/unicode.hpp"

namespace quorv::dupes {

WebSourceKind web_source_kind(const std::filesystem::path& disk_path) {
    const std::string name = disk_path.filename().string();
    if (name.empty() || !support::unicode::is_valid_utf8(name)) return {};
    if (name.ends_with(".d.ts") || name.ends_with(".d.mts") || name.ends_with(".d.cts")) {
        WebSourceKind kind{WebLanguage::TypescriptDeclaration, WebModuleKind::Detect, false};
        if (name.ends_with(".d.mts")) kind.module_kind = WebModuleKind::Module;
        if (name.ends_with(".d.cts")) kind.module_kind = WebModuleKind::CommonJs;
        return kind;
    }
    struct Extension {
        std::string_view suffix;
        WebSourceKind kind;
    };
    static const Extension kExtensions[] = {
        {".js", {WebLanguage::Javascript, WebModuleKind::Detect, false}},
        {".mjs", {WebLanguage::Javascript, WebModuleKind::Module, false}},
        {".cjs", {WebLanguage::Javascript, WebModuleKind::CommonJs, false}},
        {".jsx", {WebLanguage::Javascript, WebModuleKind::Detect, true}},
        {".ts", {WebLanguage::Typescript, WebModuleKind::Detect, false}},
        {".mts", {WebLanguage::Typescript, WebModuleKind::Module, false}},
        {".cts", {WebLanguage::Typescript, WebModuleKind::CommonJs, false}},
        {".tsx", {WebLanguage::Typescript, WebModuleKind::Detect, true}},
    };
    for (const Extension& extension : kExtensions)
        if (name.ends_with(extension.suffix)) return extension.kind;
    return {};
}

// The web syntax layer is not in this build yet: the files are reported as
// not analysed rather than silently giving no units.
ExtractedUnits extract_web_units(std::string_view, WebSourceKind) { return {{}, {}, false}; }

ExtractedUnits extract_svelte_units(std::string_view) { return {{}, {}, false}; }

}  // namespace quorv::dupes
