#pragma once

// Small in-memory projects for the call map's tests: files given by their
// path below a module base, indexed as a map run would index them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mapping/index_building.hpp"
#include "mapping/mapping_roots.hpp"
#include "support/sha256.hpp"

namespace quorv::mapping::testing {

inline const std::filesystem::path fixture_root = "/project";

// "app/jobs.py" gives app.jobs, "app/__init__.py" gives app.
inline std::string module_name_of(std::string path) {
    path.resize(path.size() - 3);
    if (path.ends_with("__init__")) path.resize(path.size() - std::string_view("/__init__").size());
    for (char& c : path)
        if (c == '/') c = '.';
    return path;
}

inline MappingModule module_of(const std::string& path, const std::string& source) {
    return MappingModule{fixture_root / path, path, "", module_name_of(path), source, support::sha256_hex(source)};
}

using Files = std::vector<std::pair<std::string, std::string>>;

inline std::vector<MappingModule> modules_of(const Files& files) {
    std::vector<MappingModule> modules;
    for (const auto& [path, source] : files) modules.push_back(module_of(path, source));
    return modules;
}

inline ProjectIndex index_of(const Files& files) {
    auto index = extract_python_map_facts(modules_of(files));
    EXPECT_TRUE(index.has_value()) << index.error();
    return index ? std::move(*index) : ProjectIndex{};
}

}  // namespace quorv::mapping::testing
