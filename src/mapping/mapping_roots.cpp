/*
 * Works out which directories a map run covers and turns the Python files below them into named,
 * hashed modules. Root selection starts from the canonical current directory and goes one of three
 * ways: roots given as texts, a loaded configuration, or a guess from the repository layout.
 * Listing then gathers the files of the roots into one sorted list without duplicates, and reading
 * fills one result slot per listed file, so threads can finish in any order while the output keeps
 * the list's order. Failures travel as result values, and the first one in file order is what a
 * caller sees.
 */
#include "mapping/mapping_roots.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "configuration/loading.hpp"
#include "mapping/file_loops.hpp"
#include "model/analyzer.hpp"
#include "platform/file_bytes.hpp"
#include "platform/os_error.hpp"
#include "python/python_files.hpp"
#include "support/printable_text.hpp"
#include "support/sha256.hpp"
#include "support/unicode.hpp"

namespace quorv::mapping {

namespace fs = std::filesystem;

namespace {

// Compared with whole path components, and only for inferred roots: a package called `build` below
// a root someone named is still mapped, and a directory `builds` never matches.
constexpr std::array<std::string_view, 12> tool_directory_names = {
    ".git",        ".nox",        ".tox", ".venv", "build",        ".mypy_cache",
    ".ruff_cache", "__pycache__", "dist", "venv",  "node_modules", ".pytest_cache"};

// Passes on only the numeric value, so the code has to be one of the operating system's own, as
// the filesystem calls here produce.
std::string error_text(const std::error_code& error) { return platform::os_error_text(error.value()); }

// The starting point of every root lookup. Resolving symbolic links here matters because later
// prefix checks compare path components as text and would miss a directory reached under two
// names.
support::Result<fs::path> canonical_current_directory() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (error) return support::fail(error_text(error));
    fs::path canonical = fs::canonical(current, error);
    if (error) return support::fail(error_text(error));
    return canonical;
}

// An empty status means the analyzer can build call maps. The decision rests on the `call_map`
// flag of its descriptor, so an analyzer that gains the capability needs no change here.
support::Status require_python(const configuration::Configuration& configuration) {
    if (model::analyzer_descriptor(configuration.analyzer).call_map) return {};
    return support::fail(fmt::format("Map capability unavailable for analyzer {}: native mapping is not implemented.",
                                     model::analyzer_name(configuration.analyzer)));
}

// A relative text is joined to the current directory and then resolved. The directory serves as
// both root and module base, so with `lib` given in /w the file /w/lib/a/b.py becomes module
// `a.b`.
support::Result<configuration::ImportRoot> command_line_root(const fs::path& current, const std::string& text) {
    fs::path joined = fs::path(text).is_absolute() ? fs::path(text) : current / text;
    std::error_code error;
    fs::path canonical = fs::canonical(joined, error);
    // A path that resolves to a plain file ends here too, with the same message as a missing one.
    // The message quotes the text as the user typed it, not the joined path.
    if (error || !fs::is_directory(canonical, error)) {
        return support::fail(fmt::format("Mapping root path does not exist: {}", text));
    }
    return configuration::ImportRoot{canonical, canonical, false};
}

// A configuration is still loaded when roots are given, but only to check the target name and the
// analyzer and to learn the cache setting; the import roots it declares are not used.
support::Result<MapRoots> roots_from_command_line(const fs::path& current, const std::vector<std::string>& roots,
                                                  const std::optional<std::string>& target) {
    MapRoots resolved;
    resolved.project_root = configuration::find_repository_root(current);
    auto loaded = configuration::load_optional_configuration(current, target);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // Having no configuration is an error only if a target was named, since the name then refers
    // to nothing. Otherwise the run goes on with the cache default of `MapRoots`.
    if (!*loaded) {
        if (target) return support::fail(fmt::format("Unknown target name: {}.", *target));
    } else {
        if (auto python = require_python((*loaded)->configuration); !python) return std::unexpected(python.error());
        resolved.cache_enabled = (*loaded)->configuration.cache.enabled;
    }
    // The first root that fails ends the loop. Roots keep the order they were given in, which
    // later decides whose module base a file gets when two roots overlap.
    for (const std::string& text : roots) {
        auto root = command_line_root(current, text);
        if (!root) return std::unexpected(std::move(root.error()));
        resolved.import_roots.push_back(std::move(*root));
    }
    return resolved;
}

// The last resort, with neither roots nor a configuration. It refuses a root without Python files,
// so that a run started in the wrong place reports an error instead of an empty map.
support::Result<MapRoots> inferred_roots(const fs::path& current) {
    MapRoots resolved;
    resolved.project_root = configuration::find_repository_root(current);
    fs::path root = resolved.project_root / "src";
    std::error_code error;
    // A failed check counts as a missing `src`, so the error code is not looked at again. With
    // `src` present, src/pkg/a.py is module `pkg.a`; without it the names start at the repository
    // root.
    if (!fs::is_directory(root, error)) root = resolved.project_root;
    if (!configuration::root_contains_python_files(root)) {
        return support::fail(fmt::format("No Python files found under inferred root: {}",
                                         support::escape_control_characters(root.string())));
    }
    // The final `true` marks the root as inferred, which makes `list_python_modules` skip tool
    // directories below it.
    resolved.import_roots.push_back({root, root, true});
    return resolved;
}

// Here the project root is the target's own root rather than the repository root the other two
// ways use, so displayed paths are relative to the target.
support::Result<MapRoots> configured_roots(const configuration::LoadedConfiguration& loaded) {
    if (auto python = require_python(loaded.configuration); !python) return std::unexpected(python.error());
    fs::path directory = loaded.path.parent_path();
    // A configuration path that is a bare file name has an empty parent, and resolving an empty
    // path fails; "." stands for the same directory.
    if (directory.empty()) directory = ".";
    std::error_code error;
    fs::path canonical = fs::canonical(directory, error);
    if (error) return support::fail(error_text(error));
    auto target_root = configuration::resolve_target_root(canonical, loaded.configuration.root);
    if (!target_root) return std::unexpected(std::move(target_root.error()));
    auto import_roots = configuration::validate_configured_roots(*target_root, loaded.configuration);
    if (!import_roots) return std::unexpected(std::move(import_roots.error()));
    MapRoots resolved;
    resolved.project_root = *target_root;
    resolved.import_roots = std::move(*import_roots);
    resolved.cache_enabled = loaded.configuration.cache.enabled;
    return resolved;
}

bool in_tool_directory(const std::vector<std::string>& components) {
    return std::ranges::any_of(components, [](const std::string& component) {
        return std::ranges::find(tool_directory_names, component) != tool_directory_names.end();
    });
}

// Whether canonical path `left` comes before `right` component by component,
// as path comparison orders them, from their texts alone: a separator ends a
// component, which comes before every longer name it begins, so it sorts
// before every byte a name holds. Comparing the paths themselves split both
// into components at every step, a good part of listing a large tree.
bool precedes_by_components(std::string_view left, std::string_view right) {
    // Finds the first differing byte, or the end of the shorter text; everything before it is
    // equal and cannot affect the order.
    const auto [in_left, in_right] = std::ranges::mismatch(left, right);
    // Tested before the left end so that equal paths give false, as a strict ordering must. If
    // only the right text ended, the left one is longer and comes later.
    if (in_right == right.end()) return false;
    if (in_left == left.end()) return true;
    // For `a/b` against `a.b` plain byte order would put the dot (46) before the slash (47). Here
    // the slash ranks 0 and the dot 47, so `a/b` comes first. Adding one keeps rank 0 for the
    // separator alone, and the unsigned cast places bytes from 0x80 up after ASCII.
    const auto rank = [](char byte) { return byte == '/' ? 0 : static_cast<unsigned char>(byte) + 1; };
    return rank(*in_left) < rank(*in_right);
}

// The dotted module name of a file below its module base.
support::Result<std::string> module_name_of(const fs::path& file, const fs::path& module_base) {
    // Walks file and base side by side; once the base is used up, `part` stands at the first
    // component that belongs to the module name.
    auto part = file.begin();
    for (const fs::path& component : module_base) {
        // A base written with a trailing separator ends in an empty component, which has no
        // counterpart in the file path.
        if (component.empty()) continue;
        if (part == file.end() || *part != component) {
            return support::fail(fmt::format("Could not derive module name for {}: prefix not found",
                                             support::escape_control_characters(file.string())));
        }
        ++part;
    }
    // With base /p/src, the file /p/src/pkg/mod.py leaves `pkg` and `mod.py`, which end up as
    // `pkg.mod`.
    std::vector<std::string> components;
    for (; part != file.end(); ++part) components.push_back(support::unicode::to_valid_utf8(part->string()));
    if (!components.empty()) {
        // Only the last component can carry the suffix. It is removed repeatedly, so `a.py.py`
        // becomes `a`.
        std::string& last = components.back();
        while (last.ends_with(".py")) last.resize(last.size() - 3);
        // A package's `__init__.py` takes the name of its directory: pkg/__init__.py is `pkg`.
        // Directly in the module base nothing is left and the name is empty.
        if (last == "__init__") components.pop_back();
    }
    std::string name;
    for (std::size_t index = 0; index < components.size(); ++index) {
        if (index > 0) name += '.';
        name += components[index];
    }
    return name;
}

// A directory named like a module fails to read, as it should; a FIFO that
// took a module's place after the walk fails too instead of waiting.
template <class Bytes>
support::Result<Bytes> read_source(const fs::path& file, std::expected<Bytes, int> bytes) {
    if (bytes) return std::move(*bytes);
    // `kNotRegularFile` is the platform layer's own code and takes its text from
    // `read_error_text`; other codes are looked up as operating system errors.
    const int error = bytes.error();
    return support::fail(fmt::format(
        "Could not read {}: {}", support::escape_control_characters(file.string()),
        error == platform::kNotRegularFile ? platform::read_error_text(error) : platform::os_error_text(error)));
}

// The module of a source read and hashed, without its text.
support::Result<MappingModule> describe_module(const ListedModule& listed, const fs::path& project_root,
                                               std::string_view source) {
    auto module_name = module_name_of(listed.path, listed.module_base);
    if (!module_name) return std::unexpected(std::move(module_name.error()));
    MappingModule module;
    module.path = listed.path;
    module.relative_path = display_relative_path(listed.path, project_root);
    module.root = display_relative_path(listed.module_base, project_root);
    module.module_name = std::move(*module_name);
    // Hashed over the bytes as read, before any decoding or change of line ends, so the hash
    // identifies the file on disk and not its decoded text.
    module.source_sha256 = support::sha256_hex(source);
    return module;
}

// The source is moved into the module only after `describe_module` has hashed it; moving it
// earlier would leave nothing to hash.
support::Result<MappingModule> read_module(const ListedModule& listed, const fs::path& project_root) {
    auto source = read_source(listed.path, platform::read_file_bytes(listed.path));
    if (!source) return std::unexpected(std::move(source.error()));
    auto module = describe_module(listed, project_root, *source);
    if (module) module->source = std::move(*source);
    return module;
}

// Read through the buffer of the thread it is read on: a source that `take`
// keeps no copy of never reaches fresh memory.
support::Result<MappingModule> read_module_through_buffer(const ListedModule& listed, const fs::path& project_root,
                                                          std::size_t index, const SourceTaker& take) {
    // One buffer per thread, overwritten by the next file read on that thread. `take` must
    // therefore finish with the bytes, or copy them, before it returns.
    thread_local std::string buffer;
    auto source = read_source(listed.path, platform::read_file_bytes_into(listed.path, buffer));
    if (!source) return std::unexpected(std::move(source.error()));
    auto module = describe_module(listed, project_root, *source);
    // `take` is called only for a module that could be described, with its position in the list.
    // When it returns true the module's source stays empty; otherwise the bytes are copied out of
    // the buffer.
    if (module && !take(index, *module, *source)) module->source = std::string(*source);
    return module;
}

// The first failure in file order ends the collection.
support::Result<std::vector<MappingModule>> in_file_order(std::vector<support::Result<MappingModule>> read) {
    std::vector<MappingModule> modules;
    modules.reserve(read.size());
    for (auto& module : read) {
        // Modules already gathered are dropped, and so are later failures. Since the slots follow
        // the list, the reported error does not depend on which thread failed first.
        if (!module) return std::unexpected(std::move(module.error()));
        modules.push_back(std::move(*module));
    }
    return modules;
}

}  // namespace

// A comparison of components, without touching the disk: /p/ab does not lie beneath /p/a. A path
// equal to the base gives an empty text, and one outside it is shown in full.
std::string display_relative_path(const fs::path& path, const fs::path& base) {
    auto part = path.begin();
    bool beneath = true;
    for (const fs::path& component : base) {
        if (component.empty()) continue;
        if (part == path.end() || *part != component) {
            beneath = false;
            break;
        }
        ++part;
    }
    fs::path shown;
    if (beneath) {
        for (; part != path.end(); ++part) shown /= *part;
    } else {
        shown = path;
    }
    std::string text = support::unicode::to_valid_utf8(shown.generic_string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

support::Result<MapRoots> resolve_mapping_roots(const std::vector<std::string>& roots,
                                                const std::optional<std::string>& target) {
    auto current = canonical_current_directory();
    if (!current) return std::unexpected(std::move(current.error()));
    // Given roots win over any configured ones, yet the target is passed along because its name is
    // still checked.
    if (!roots.empty()) return roots_from_command_line(*current, roots, target);
    auto loaded = configuration::load_optional_configuration(*current, target);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (!*loaded) {
        if (target) return support::fail(fmt::format("Unknown target name: {}.", *target));
        return inferred_roots(*current);
    }
    return configured_roots(**loaded);
}

// The result of discovery is used by position: `discovered[index]` holds the files of
// `import_roots[index]`, from which each file takes its module base.
std::vector<ListedModule> list_python_modules(const std::vector<configuration::ImportRoot>& import_roots) {
    std::vector<fs::path> directories;
    for (const configuration::ImportRoot& root : import_roots) directories.push_back(root.root);
    std::vector<std::vector<python::DiscoveredPythonFile>> discovered = python::discover_python_files(directories);

    // Ordered by path components; the first root that lists a file keeps it.
    std::vector<ListedModule> ordered;
    for (std::size_t index = 0; index < import_roots.size(); ++index) {
        for (python::DiscoveredPythonFile& entry : discovered[index]) {
            // Entries lacking a canonical path or components are left out without an error; the
            // code below dereferences both.
            if (!entry.canonical_path || !entry.components) continue;
            if (import_roots[index].inferred && in_tool_directory(*entry.components)) continue;
            ordered.push_back({std::move(*entry.canonical_path), import_roots[index].module_base});
        }
    }
    const auto by_path = [](const auto& left, const auto& right) {
        return precedes_by_components(left.path.native(), right.path.native());
    };
    // The sort has to be stable. With roots /p/src and /p, in that order, both list /p/src/a.py;
    // the entry of the first root stays in front and `unique` keeps it, so the module is `a` and
    // not `src.a`.
    std::stable_sort(ordered.begin(), ordered.end(), by_path);
    const auto same_path = [](const auto& left, const auto& right) {
        return left.path.native() == right.path.native();
    };
    ordered.erase(std::unique(ordered.begin(), ordered.end(), same_path), ordered.end());
    return ordered;
}

support::Result<std::vector<MappingModule>> read_python_modules(const std::vector<ListedModule>& listed,
                                                                const fs::path& project_root, bool parse_all) {
    // Every slot exists before the loop starts, so each call writes only its own element and the
    // vector never moves under a running thread.
    std::vector<support::Result<MappingModule>> read(listed.size());
    for_each_file(listed.size(), !parse_all && is_small_tree(listed.size()),
                  [&](std::size_t index) { read[index] = read_module(listed[index], project_root); });
    return in_file_order(std::move(read));
}

support::Result<std::vector<MappingModule>> read_python_modules_taking(const std::vector<ListedModule>& listed,
                                                                       const fs::path& project_root,
                                                                       const SourceTaker& take) {
    // Slots are filled as in `read_python_modules`. In a larger tree `take` runs on the pool's
    // threads, so any state it shares between calls needs its own protection.
    std::vector<support::Result<MappingModule>> read(listed.size());
    for_each_file_in_order(listed.size(), is_small_tree(listed.size()), [&](std::size_t index) {
        read[index] = read_module_through_buffer(listed[index], project_root, index, take);
    });
    return in_file_order(std::move(read));
}

support::Result<std::vector<MappingModule>> collect_python_modules(
    const std::vector<configuration::ImportRoot>& import_roots, const fs::path& project_root, bool parse_all) {
    return read_python_modules(list_python_modules(import_roots), project_root, parse_all);
}

}  // namespace quorv::mapping
