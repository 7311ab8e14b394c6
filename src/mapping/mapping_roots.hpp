#pragma once
// Which directories hold the modules of a map run, which directory its paths
// and its cache belong to, and the modules themselves in a fixed order.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/root_resolution.hpp"
#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::mapping {

struct MapRoots {
    // Printed paths are relative to it; the map cache lies beneath it.
    std::filesystem::path project_root;
    // `inferred` roots skip tool and environment directories.
    std::vector<configuration::ImportRoot> import_roots;
    // Whether the cache is used when the command line does not say.
    bool cache_enabled = true;
    model::Analyzer analyzer = model::default_analyzer;
};

struct MappingModule {
    std::filesystem::path path;  // absolute and canonical
    std::string relative_path;   // to the project root, "/" separators
    std::string root;            // the module base, relative to the project root
    std::string module_name;
    std::string source;
    std::string source_sha256;
};

// From `--root` texts, else the named or only configured target, else the
// directory `src` (or the repository root itself).
support::Result<MapRoots> resolve_mapping_roots(const std::vector<std::string>& roots,
                                                const std::optional<std::string>& target);

// Every Python file below the roots once, ordered by path components. A run
// that will parse them all reads them on the pool it parses on; any other
// reads a small tree on this thread.
support::Result<std::vector<MappingModule>> collect_python_modules(
    const std::vector<configuration::ImportRoot>& import_roots, const std::filesystem::path& project_root,
    bool parse_all = false);

// collect_python_modules in two steps: the files found, then their modules read.
struct ListedModule {
    std::filesystem::path path;  // absolute and canonical
    std::filesystem::path module_base;
};
std::vector<ListedModule> list_python_modules(const std::vector<configuration::ImportRoot>& import_roots);
support::Result<std::vector<MappingModule>> read_python_modules(const std::vector<ListedModule>& listed,
                                                                const std::filesystem::path& project_root,
                                                                bool parse_all = false);

// Given each module as soon as its source is read and hashed, with the
// source's bytes, on whichever thread read it: true when the run needs no
// more of the source.
using SourceTaker = std::function<bool(std::size_t index, const MappingModule& module, std::string_view source)>;

// As read_python_modules, each source read through a buffer of its thread
// and handed to `take`; a module keeps its source only where `take` does not
// take it. The modules of a small tree are read on this thread, a larger
// tree's taken by the pool's threads in order.
support::Result<std::vector<MappingModule>> read_python_modules_taking(const std::vector<ListedModule>& listed,
                                                                       const std::filesystem::path& project_root,
                                                                       const SourceTaker& take);

// `path` without a leading `base` when it lies beneath it, as "/"-separated text.
std::string display_relative_path(const std::filesystem::path& path, const std::filesystem::path& base);

}  // namespace quorv::mapping
