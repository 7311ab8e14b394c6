#pragma once

// Where a web module lives in the terms the rules judge it by: library
// directories and their owners, role directories and role files, runtime,
// tooling and route roots. Pure functions of the path and configuration;
// none reads file contents.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "web_rules/web_module.hpp"

namespace quorv::web_rules {

// The configured root or tooling root a module belongs to, and its owner
// path beneath the library directory (such as "auth/tokens").
struct ModuleOwnership {
    std::string area;
    std::string owner;
    friend bool operator==(const ModuleOwnership&, const ModuleOwnership&) = default;
};

// At most one web extension removed: ".svelte.ts" and ".svelte.js" whole,
// else a four-byte one such as ".tsx", else ".ts" or ".js". "x.svelte" stays,
// "x.d.ts" becomes "x.d".
std::string strip_web_extension(std::string_view name);

// The name of the module a test file covers: Button.e2e.spec.ts and
// Button.integration.test.ts are Button; nothing for a name that is no test.
std::optional<std::string> web_test_subject_stem(std::string_view file_name);

// The role a role directory or role file gives a module; the wire name is
// the directory name or file stem ("main", "_api", "types", ...).
enum class WebRole {
    Main,
    Api,
    Types,
    Test,
    Schemas,
    Helpers,
    Adapters,
    Components,
    Resources,
    State,
    InternalComponents,
    Errors,
    Models,
    Constants,
};

std::string_view web_role_name(WebRole role);
// The role a wire name stands for; empty for any other text.
std::optional<WebRole> parse_web_role(std::string_view name);

// A role directory ("main", "_api", ...) or a role file such as types.ts.
bool is_role_segment(std::string_view component);
// The two halves of that vocabulary: a role directory name, a role file stem.
bool is_role_directory(std::string_view component);
bool is_role_file_stem(std::string_view stem);
std::optional<std::size_t> first_role_segment(std::span<const std::string> components);
// The first library segment when it names an owner: two or more segments,
// the first no role segment.
std::optional<std::string> owner_root_segment(std::span<const std::string> library_segments);
// Without the first element; empty for fewer than two.
std::span<const std::string> tail_segments(std::span<const std::string> components);

// The tested module's path for a test that has one, else the module's own.
std::string_view root_matching_path(const WebModule& module);

std::optional<std::string> module_owner(const WebModule& module, std::span<const std::string> tooling_roots);
std::optional<ModuleOwnership> module_ownership(const WebModule& module,
                                                const configuration::Configuration& configuration);
// The library directory and owner shown in messages, "src/lib/unknown"
// outside every library directory.
std::string owner_display(const WebModule& module);
std::optional<WebRole> module_role(const WebModule& module, const configuration::Configuration& configuration);

// The longest root R with the module path beneath "R/"; the later on ties.
std::optional<std::string> longest_root_prefix(const WebModule& module, std::span<const std::string> roots);
// The same, a path equal to R counting too.
std::optional<std::string> longest_root_match(const WebModule& module, std::span<const std::string> roots);
// The longest root R with "/R/" anywhere in the module's own path.
std::optional<std::string> longest_embedded_root(const WebModule& module, std::span<const std::string> roots);

// The rest of the path below the root, when it lies beneath it; every path
// lies beneath the root ".".
std::optional<std::string_view> path_below_root(std::string_view path, std::string_view root);

bool is_ui_kit_path(std::string_view path, const configuration::Configuration& configuration);
bool is_server_module_path(std::string_view path, std::span<const std::string> runtime_roots);
bool is_route_file(std::string_view path, std::span<const std::string> runtime_roots);

}  // namespace quorv::web_rules
