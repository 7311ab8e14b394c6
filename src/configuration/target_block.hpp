#pragma once

// One `[targets.<name>]` block that `init` or `target add` writes.

#include <string>
#include <vector>

#include "configuration/configuration.hpp"
#include "model/analyzer.hpp"

namespace quorv::configuration {

struct TargetBlock {
    // Written as given: callers pass valid TOML bare keys only.
    std::string name;
    // Repository-relative with "/" separators, "." for the repository.
    std::string root;
    std::vector<std::string> roots;
    std::vector<std::string> tests;
    std::vector<std::string> tooling;
    std::vector<std::string> rule_packs;
    std::vector<std::string> select;
    TestLayout test_layout = TestLayout::Mirrored;
    model::Analyzer analyzer = model::default_analyzer;

    friend bool operator==(const TargetBlock&, const TargetBlock&) = default;
};

// The SvelteKit target proposed for a project at `root`.
TargetBlock sveltekit_target_block(std::string name, std::string root, std::vector<std::string> tests);

}  // namespace quorv::configuration
