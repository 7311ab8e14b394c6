#pragma once

// The kind of source root a file sits under. Its wire names ("root", "test",
// "tooling") are what cache records, custom-rule payloads and planning keys
// hold; convert at those edges and compare the enum inside.

#include <optional>
#include <string_view>

namespace quorv::configuration {

enum class RootKind {
    Runtime,
    Test,
    Tooling,
};

// The kind's wire name: "root", "test" or "tooling".
std::string_view root_kind_name(RootKind kind);

// The kind a wire name stands for; empty for any other text.
std::optional<RootKind> parse_root_kind(std::string_view name);

}  // namespace quorv::configuration
