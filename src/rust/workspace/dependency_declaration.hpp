#pragma once

// One dependency as a manifest declares it, in the forms the rules read.

#include <optional>
#include <string>

namespace quorv::rust {

struct DependencyDeclaration {
    std::string key;
    // The version requirement when written as text: the declaration itself
    // or a table's `version`.
    std::optional<std::string> version;
    bool git = false;
    bool rev = false;
    // A table's `path`, when written as text.
    std::optional<std::string> path;

    friend bool operator==(const DependencyDeclaration&, const DependencyDeclaration&) = default;
};

}  // namespace quorv::rust
