/*
 * Turns short Python sources into the module list that the dead-code analysis takes, and its
 * report back into short texts. Both steps keep the order of their input, so a module's index in
 * the sources is also its index in the list, and tests can compare whole vectors.
 */
#pragma once
// Small multi-module projects for the dead-code tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/dead_code/graph.hpp"
#include "python/dead_code/reachability.hpp"
#include "python/module_facts.hpp"

namespace quorv::python::testing {

struct ModuleSource {
    std::string name;
    std::string source;
    bool package = false;  // an __init__.py
};

inline std::vector<DeadCodeModule> dead_code_modules(const std::vector<ModuleSource>& sources) {
    std::vector<DeadCodeModule> modules;
    for (const ModuleSource& source : sources) {
        PythonModuleFactsHandle facts = build_module_facts(source.source, {3, 12});
        EXPECT_NE(facts, nullptr) << "module did not parse: " << source.name;
        // A package counts as top-level only when its name has no dot: app does, pkg.sub does not.
        const bool one_part = source.name.find('.') == std::string::npos;
        modules.push_back({source.name, facts, source.package && one_part, source.package});
    }
    return modules;
}

// "kind module.name" for declarations, "module name" for whole modules.
inline std::vector<std::string> describe_unreachable(const DeadCodeReport& report,
                                                     const std::vector<DeadCodeModule>& modules) {
    std::vector<std::string> described;
    for (const GraphNode& node : report.unreachable) {
        // node.module is an index, so modules must be the list the report was made from.
        std::string text = node.kind + " " + modules[node.module].name;
        if (!node.name.empty()) text += "." + node.name;
        described.push_back(text);
    }
    return described;
}

}  // namespace quorv::python::testing
