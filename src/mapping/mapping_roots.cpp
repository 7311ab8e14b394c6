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

constexpr std::array<std::string_view, 12> tool_directory_names = {
    ".git",        ".nox",        ".tox", ".venv", "build",        ".mypy_cache",
    ".ruff_cache", "__pycache__", "dist", "venv",  "node_modules", ".pytest_cache"};

std::string error_text(const std::error_code& error) { return platform::os_error_text(error.value()); }

support::Result<fs::path> canonical_current_directory() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (error) return support::fail(error_text(error));
    fs::path canonical = fs::canonical(current, error);
    if (error) return support::fail(error_text(error));
    return canonical;
}

support::Status require_python(const configuration::Configuration& configuration) {
    if (model::analyzer_descriptor(configuration.analyzer).call_map) return {};
    return support::fail(fmt::format("Map capability unavailable for analyzer {}: native mapping is not implemented.",
                                     model::analyzer_name(configuration.analyzer)));
}

support::Result<configuration::ImportRoot> command_line_root(const fs::path& current, const std::string& text) {
    fs::path joined = fs::path(text).is_absolute() ? fs::path(text) : current / text;
    std::error_code error;
    fs::path canonical = fs::canonical(joined, error);
    if (error || !fs::is_directory(canonical, error)) {
        return support::fail(fmt::format("Mapping root path does not exist: {}", text));
    }
    return configuration::ImportRoot{canonical, canonical, false};
}

support::Result<MapRoots> roots_from_command_line(const fs::path& current, const std::vector<std::string>& roots,
                                                  const std::optional<std::string>& target) {
    MapRoots resolved;
    resolved.project_root = configuration::find_repository_root(current);
    auto loaded = configuration::load_optional_configuration(current, target);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (!*loaded) {
        if (target) return support::fail(fmt::format("Unknown target name: {}.", *target));
    } else {
        if (auto python = require_python((*loaded)->configuration); !python) return std::unexpected(python.error());
        resolved.cache_enabled = (*loaded)->configuration.cache.enabled;
    }
    for (const std::string& text : roots) {
        auto root = command_line_root(current, text);
        if (!root) return std::unexpected(std::move(root.error()));
        resolved.import_roots.push_back(std::move(*root));
    }
    return resolved;
}

support::Result<MapRoots> inferred_roots(const fs::path& current) {
    MapRoots resolved;
    resolved.project_root = configuration::find_repository_root(current);
    fs::path root = resolved.project_root / "src";
    std::error_code error;
    if (!fs::is_directory(root, error)) root = resolved.project_root;
    if (!configuration::root_contains_python_files(root)) {
        return support::fail(fmt::format("No Python files found under inferred root: {}",
                                         support::escape_control_characters(root.string())));
    }
    resolved.import_roots.push_back({root, root, true});
    return resolved;
}

support::Result<MapRoots> configured_roots(const configuration::LoadedConfiguration& loaded) {
    if (auto python = require_python(loaded.configuration); !python) return std::unexpected(python.error());
    fs::path directory = loaded.path.parent_path();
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

// The dotted module name of a file below its module base.
support::Result<std::string> module_name_of(const fs::path& file, const fs::path& module_base) {
    auto part = file.begin();
    for (const fs::path& component : module_base) {
        if (component.empty()) continue;
        if (part == file.end() || *part != component) {
            return support::fail(fmt::format("Could not derive module name for {}: prefix not found",
                                             support::escape_control_characters(file.string())));
        }
        ++part;
    }
    std::vector<std::string> components;
    for (; part != file.end(); ++part) components.push_back(support::unicode::to_valid_utf8(part->string()));
    if (!components.empty()) {
        std::string& last = components.back();
        while (last.ends_with(".py")) last.resize(last.size() - 3);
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
support::Result<std::string> read_whole_file(const fs::path& file) {
    auto bytes = platform::read_file_bytes(file);
    if (bytes) return std::move(*bytes);
    const int error = bytes.error();
    return support::fail(fmt::format(
        "Could not read {}: {}", support::escape_control_characters(file.string()),
        error == platform::kNotRegularFile ? platform::read_error_text(error) : platform::os_error_text(error)));
}

support::Result<MappingModule> read_module(const fs::path& file, const fs::path& module_base,
                                           const fs::path& project_root) {
    auto source = read_whole_file(file);
    if (!source) return std::unexpected(std::move(source.error()));
    auto module_name = module_name_of(file, module_base);
    if (!module_name) return std::unexpected(std::move(module_name.error()));
    MappingModule module;
    module.path = file;
    module.relative_path = display_relative_path(file, project_root);
    module.root = display_relative_path(module_base, project_root);
    module.module_name = std::move(*module_name);
    module.source_sha256 = support::sha256_hex(*source);
    module.source = std::move(*source);
    return module;
}

}  // namespace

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
    if (!roots.empty()) return roots_from_command_line(*current, roots, target);
    auto loaded = configuration::load_optional_configuration(*current, target);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (!*loaded) {
        if (target) return support::fail(fmt::format("Unknown target name: {}.", *target));
        return inferred_roots(*current);
    }
    return configured_roots(**loaded);
}

support::Result<std::vector<MappingModule>> collect_python_modules(
    const std::vector<configuration::ImportRoot>& import_roots, const fs::path& project_root, bool parse_all) {
    std::vector<fs::path> directories;
    for (const configuration::ImportRoot& root : import_roots) directories.push_back(root.root);
    std::vector<std::vector<python::DiscoveredPythonFile>> discovered = python::discover_python_files(directories);

    // Ordered by path components; the first root that lists a file keeps it.
    std::vector<std::pair<fs::path, fs::path>> ordered;
    for (std::size_t index = 0; index < import_roots.size(); ++index) {
        for (python::DiscoveredPythonFile& entry : discovered[index]) {
            if (!entry.canonical_path || !entry.components) continue;
            if (import_roots[index].inferred && in_tool_directory(*entry.components)) continue;
            ordered.emplace_back(std::move(*entry.canonical_path), import_roots[index].module_base);
        }
    }
    const auto by_path = [](const auto& left, const auto& right) { return left.first < right.first; };
    std::stable_sort(ordered.begin(), ordered.end(), by_path);
    const auto same_path = [](const auto& left, const auto& right) { return left.first == right.first; };
    ordered.erase(std::unique(ordered.begin(), ordered.end(), same_path), ordered.end());
    std::vector<support::Result<MappingModule>> read(ordered.size());
    for_each_file(ordered.size(), !parse_all && is_small_tree(ordered.size()), [&](std::size_t index) {
        read[index] = read_module(ordered[index].first, ordered[index].second, project_root);
    });
    // The first failure in file order ends the collection.
    std::vector<MappingModule> modules;
    modules.reserve(read.size());
    for (auto& module : read) {
        if (!module) return std::unexpected(std::move(module.error()));
        modules.push_back(std::move(*module));
    }
    return modules;
}

}  // namespace quorv::mapping
