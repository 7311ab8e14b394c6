/*
 * Sorts module paths into owner, area and role, and into server, route and UI kit files, by
 * comparing path segments and root prefixes. Ownership and role both hinge on the first role
 * segment: the directories before it form the owner, and the segment itself names the role.
 * module_ownership asks module_owner first and then picks the root that becomes the area; if
 * either is absent there is no ownership. Prefix matching of roots uses the tested module's path
 * where a test has one, while module_role and longest_embedded_root read the module's own path.
 */
#include "web_rules/module_classification.hpp"

#include <algorithm>
#include <array>

#include "support/wire_names.hpp"

namespace quorv::web_rules {
namespace {

constexpr std::array<std::string_view, 11> role_directories{"main",       "_api",     "types",      "_test",
                                                            "schemas",    "_helpers", "_adapters",  "components",
                                                            "_resources", "_state",   "_components"};
// Compared after the extension is removed, so "errors.ts" matches, and so does a directory named
// plainly "errors".
constexpr std::array<std::string_view, 5> role_files{"types", "errors", "models", "schemas", "constants"};

// Read in both directions. Each word of the two lists above has an entry here, and a new word
// needs one too, or module_role finds the segment but has no role to return for it.
constexpr std::array<std::pair<WebRole, std::string_view>, 14> web_role_names{{
    {WebRole::Main, "main"},
    {WebRole::Api, "_api"},
    {WebRole::Types, "types"},
    {WebRole::Test, "_test"},
    {WebRole::Schemas, "schemas"},
    {WebRole::Helpers, "_helpers"},
    {WebRole::Adapters, "_adapters"},
    {WebRole::Components, "components"},
    {WebRole::Resources, "_resources"},
    {WebRole::State, "_state"},
    {WebRole::InternalComponents, "_components"},
    {WebRole::Errors, "errors"},
    {WebRole::Models, "models"},
    {WebRole::Constants, "constants"},
}};

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [text](std::string_view ending) { return text.ends_with(ending); });
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text a path starts with when it lies beneath the root: the root "."
// holds every path of the target.
std::string root_prefix(std::string_view root) { return root == "." ? std::string() : std::string(root) + "/"; }

// The slash that ends the prefix keeps root "src" from claiming "src2/a.ts". `below` narrows the
// match to a subdirectory: root "src" with "routes/" tests for "src/routes/".
bool beneath_root(std::string_view path, std::string_view root, std::string_view below = {}) {
    return path.starts_with(root_prefix(root) + std::string(below));
}

std::string joined(std::string_view first, std::span<const std::string> rest) {
    std::string text(first);
    for (const std::string& segment : rest) {
        text += '/';
        text += segment;
    }
    return text;
}

// The owner ends before the first role segment of `rest`, or before the file.
std::string owner_through(std::string_view first, std::span<const std::string> rest) {
    // The check for empty keeps size() - 1 from wrapping around. With first "auth" and rest
    // "tokens", "_api", "x.ts" the role stands at index 1, so one segment is taken and the owner
    // is "auth/tokens"; without "_api" the file name is dropped instead, with the same result.
    std::size_t taken = rest.empty() ? 0 : rest.size() - 1;
    if (auto role = first_role_segment(rest)) taken = *role;
    return joined(first, rest.first(taken));
}

template <class Matches>
std::optional<std::string> longest_root(std::span<const std::string> roots, Matches matches) {
    const std::string* best = nullptr;
    for (const std::string& root : roots) {
        if (!matches(root)) continue;
        // With >= a later root of equal length replaces the earlier one.
        if (!best || root.size() >= best->size()) best = &root;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace

// The long endings go first, since "x.svelte.ts" also ends in ".ts" and would otherwise become
// "x.svelte". Each number cut off is the length of the endings in its list, so an ending of
// another length needs its own branch.
std::string strip_web_extension(std::string_view name) {
    if (name.size() >= 10 && ends_with_any(name, {".svelte.ts", ".svelte.js"}))
        return std::string(name.substr(0, name.size() - 10));
    if (name.size() >= 4 && ends_with_any(name, {".tsx", ".jsx", ".mts", ".cts", ".mjs", ".cjs"}))
        return std::string(name.substr(0, name.size() - 4));
    if (name.size() >= 3 && ends_with_any(name, {".ts", ".js"})) return std::string(name.substr(0, name.size() - 3));
    return std::string(name);
}

std::optional<std::string> web_test_subject_stem(std::string_view file_name) {
    std::string stem = strip_web_extension(file_name);
    const std::size_t length = stem.size();
    // A stem of exactly ".test" passes and gives an empty subject, not nothing.
    if (length <= 4 || !ends_with_any(stem, {".test", ".spec"})) return std::nullopt;
    stem.resize(length - 5);
    // `length` is still the size before the cut, hence 17 for ".integration" plus ".test" and 9
    // for ".e2e" plus ".spec". "Button.e2e.spec" has 15 characters, is cut to "Button.e2e" and
    // then to "Button". At most one of the two middle parts is removed.
    if (length >= 17 && stem.ends_with(".integration")) {
        stem.resize(stem.size() - 12);
    } else if (length >= 9 && stem.ends_with(".e2e")) {
        stem.resize(stem.size() - 4);
    }
    return stem;
}

bool is_role_segment(std::string_view component) {
    return is_one_of(component, role_directories) || is_one_of(strip_web_extension(component), role_files);
}

bool is_role_directory(std::string_view component) { return is_one_of(component, role_directories); }
bool is_role_file_stem(std::string_view stem) { return is_one_of(stem, role_files); }

std::optional<std::size_t> first_role_segment(std::span<const std::string> components) {
    for (std::size_t index = 0; index < components.size(); ++index)
        if (is_role_segment(components[index])) return index;
    return std::nullopt;
}

std::optional<std::string> owner_root_segment(std::span<const std::string> library_segments) {
    if (library_segments.size() < 2 || is_role_segment(library_segments.front())) return std::nullopt;
    return library_segments.front();
}

// The result is a view into the caller's segments and must not outlive them.
std::span<const std::string> tail_segments(std::span<const std::string> components) {
    if (components.size() < 2) return {};
    return components.subspan(1);
}

std::string_view root_matching_path(const WebModule& module) {
    return module.tested_module_path ? *module.tested_module_path : module.path;
}

std::optional<std::string> module_owner(const WebModule& module, std::span<const std::string> tooling_roots) {
    const std::span<const std::string> segments = module.library_segments;
    // A test without a tested module takes its first library segment as owner even if that is a
    // role name or the sole segment, which owner_root_segment would refuse.
    if (module.root_role == configuration::RootKind::Test && !module.tested_module_path) {
        if (segments.empty()) return std::nullopt;
        return owner_through(segments.front(), segments.subspan(1));
    }
    if (auto owner_root = owner_root_segment(segments)) return owner_through(*owner_root, tail_segments(segments));
    auto tooling = longest_root_prefix(module, tooling_roots);
    if (!tooling) return std::nullopt;
    // The tooling root was matched against this same path, so the prefix is present and substr
    // stays in range. Under root "tools", "tools/lint/rules/a.ts" leaves "lint/rules/a.ts" and the
    // owner "lint/rules"; a file directly in the root gets "__root__".
    const std::string_view remainder = root_matching_path(module).substr(root_prefix(*tooling).size());
    const std::size_t slash = remainder.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return std::string("__root__");
    return std::string(remainder.substr(0, slash));
}

std::optional<ModuleOwnership> module_ownership(const WebModule& module,
                                                const configuration::Configuration& configuration) {
    auto owner = module_owner(module, configuration.tooling);
    if (!owner) return std::nullopt;
    std::optional<std::string> area;
    if (module.root_role == configuration::RootKind::Test && !module.tested_module_path) {
        // A sole configured root is taken without looking at the path. With several, the root must
        // appear inside it, as "src/web" does in "tests/src/web/a.ts".
        area = configuration.roots.size() == 1 ? std::optional(configuration.roots.front())
                                               : longest_embedded_root(module, configuration.roots);
    } else {
        // Configured roots come before tooling roots, so a tooling root nested in a configured one
        // does not become the area, though its text is longer.
        area = longest_root_match(module, configuration.roots);
        if (!area) area = longest_root_prefix(module, configuration.tooling);
    }
    if (!area) return std::nullopt;
    return ModuleOwnership{std::move(*area), std::move(*owner)};
}

// Shows just the first library segment, so a module owned by "auth/tokens" appears under "auth". A
// file directly in the library directory shows as "unknown" beneath that directory.
std::string owner_display(const WebModule& module) {
    if (!module.library_root) return "src/lib/unknown";
    return std::string(*module.library_root) + "/" + owner_root_segment(module.library_segments).value_or("unknown");
}

std::string_view web_role_name(WebRole role) { return support::wire_name(web_role_names, role); }

std::optional<WebRole> parse_web_role(std::string_view name) { return support::parse_wire_name(web_role_names, name); }

// Role directories under a root's routes are tried first, then the library segments. In
// "src/routes/shop/_components/Card.ts" with root "src", "shop" is passed over and "_components"
// decides; the outermost role directory wins.
std::optional<WebRole> module_role(const WebModule& module, const configuration::Configuration& configuration) {
    const std::string_view path = module.path;
    const std::string_view file_name = file_name_of(path);
    for (const std::string& root : configuration.roots) {
        const std::string prefix = root_prefix(root) + "routes/";
        if (!path.starts_with(prefix)) continue;
        std::string_view rest = path.substr(prefix.size());
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view component = rest.substr(0, slash);
            // The file name ends the walk, so it is not itself tested as a role directory.
            if (component == file_name) break;
            if (is_one_of(component, role_directories)) return parse_web_role(component);
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        // Only the first root whose routes hold the path is searched; finding no role there leads
        // on to the library segments, not to the next root.
        break;
    }
    // The first library segment stands in the owner's place and gives no role: "auth", "types.ts"
    // yields Types, but "types.ts" alone yields nothing.
    const std::span<const std::string> rest = tail_segments(module.library_segments);
    const auto index = first_role_segment(rest);
    if (!index) return std::nullopt;
    const std::string stem = strip_web_extension(rest[*index]);
    // A role file is looked up by its stem, as the table holds "errors" and not "errors.ts"; a
    // role directory is looked up as written.
    return parse_web_role(is_one_of(stem, role_files) ? std::string_view(stem) : std::string_view(rest[*index]));
}

std::optional<std::string> longest_root_prefix(const WebModule& module, std::span<const std::string> roots) {
    const std::string_view path = root_matching_path(module);
    return longest_root(roots, [&](const std::string& root) { return beneath_root(path, root); });
}

std::optional<std::string> longest_root_match(const WebModule& module, std::span<const std::string> roots) {
    const std::string_view path = root_matching_path(module);
    return longest_root(roots, [&](const std::string& root) { return path == root || beneath_root(path, root); });
}

std::optional<std::string> longest_embedded_root(const WebModule& module, std::span<const std::string> roots) {
    // Slashes are required on both sides, so a root at the very start of the path does not count.
    return longest_root(
        roots, [&](const std::string& root) { return module.path.find("/" + root + "/") != std::string_view::npos; });
}

// The result points into `path`, not into the local prefix. A path equal to the root has no rest
// and gives nothing.
std::optional<std::string_view> path_below_root(std::string_view path, std::string_view root) {
    const std::string prefix = root_prefix(root);
    if (!path.starts_with(prefix)) return std::nullopt;
    return path.substr(prefix.size());
}

bool is_ui_kit_path(std::string_view path, const configuration::Configuration& configuration) {
    if (!configuration.ui_kit) return false;
    const std::string& kit = *configuration.ui_kit;
    return path == kit || path.starts_with(kit + "/");
}

bool is_server_module_path(std::string_view path, std::span<const std::string> runtime_roots) {
    const std::string_view name = file_name_of(path);
    // "+server.ts" needs its own test because a plus sign, not a dot, precedes "server";
    // "+page.server.ts" and "db.server.ts" meet the first. These names count under any directory,
    // while "lib/server/" counts only directly below a runtime root.
    if (name.find(".server.") != std::string_view::npos || name.starts_with("+server.")) return true;
    return std::any_of(runtime_roots.begin(), runtime_roots.end(),
                       [&](const std::string& root) { return beneath_root(path, root, "lib/server/"); });
}

bool is_route_file(std::string_view path, std::span<const std::string> runtime_roots) {
    // Both conditions must hold: a "+" name outside a runtime root's routes is no route file, nor
    // is a helper inside them without the plus sign.
    if (!file_name_of(path).starts_with("+")) return false;
    return std::any_of(runtime_roots.begin(), runtime_roots.end(),
                       [&](const std::string& root) { return beneath_root(path, root, "routes/"); });
}

}  // namespace quorv::web_rules
