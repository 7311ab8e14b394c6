#pragma once

// What the web rules read of one source file of a web target and of one
// project input: views into the prepared target, which outlives the run of
// the rules. Paths are target-relative texts, "/" separators.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "configuration/root_kind.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/svelte/svelte_component.hpp"

namespace quorv::web_rules {

// An import specifier of a web module and the target-relative file it names;
// no file for a package import or a file outside the target's sources.
struct ResolvedImport {
    std::string specifier;
    std::optional<std::string> resolved;
    friend bool operator==(const ResolvedImport&, const ResolvedImport&) = default;
};

enum class ModulePurpose : std::uint8_t { Direct, Support, Excluded, Generated };

struct ModuleSyntaxError {
    std::string_view message;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// Nothing, the facts of a script module, a parsed component, or the syntax
// error that rejected the file.
using ModuleAnalysis =
    std::variant<std::monostate, const web::WebModuleFacts*, const web::svelte::SvelteComponent*, ModuleSyntaxError>;

struct WebModule {
    std::string_view path;
    // The last component of the file's absolute path.
    std::string_view file_name;
    std::string_view text;
    ModulePurpose purpose = ModulePurpose::Direct;
    configuration::RootKind root_role = configuration::RootKind::Runtime;
    // The library directory holding the module and the components below it,
    // file name last; for a test, those of the module it covers.
    std::optional<std::string_view> library_root;
    std::span<const std::string> library_segments;
    // For a colocated test, the module beside it that it covers.
    std::optional<std::string_view> tested_module_path;
    // One entry per distinct specifier, in specifier order.
    std::span<const ResolvedImport> resolved_imports;
    ModuleAnalysis analysis;
};

struct WebProjectInput {
    std::string_view path;
    std::string_view contents;
};

}  // namespace quorv::web_rules
