#pragma once
// The markup checks of a component, in their fixed order: snippet names, the
// structure of the tree, whether the component has markup of its own, the
// top-level style and scripts with their context and language, and at most one
// script per context. What they find is the component's outline, or the first
// problem as a message over a byte range of the text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/svelte/markup_tree.hpp"

namespace quorv::web::svelte {

enum class ScriptContext : std::uint8_t { Module = 0, Instance = 1 };

// "Module" or "Instance".
std::string_view context_text(ScriptContext context);

struct ScriptOutline {
    std::size_t element_start = 0;
    std::size_t content_start = 0;
    std::size_t content_end = 0;
    ScriptContext context = ScriptContext::Instance;
    bool typescript = false;
};

struct ComponentOutline {
    std::vector<ScriptOutline> scripts;  // by element start
    bool has_component_markup = false;
};

struct MarkupProblem {
    std::string message;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const MarkupProblem&, const MarkupProblem&) = default;
};

// The checks over a tree that read_markup built from `tree.text()`.
std::expected<ComponentOutline, MarkupProblem> outline_component(const MarkupTree& tree);

// The start tag of an element and its tag name, read from the text; nothing
// when the element has no start tag or its start tag no name.
std::optional<std::pair<NodeId, std::string_view>> element_tag_name(const MarkupTree& tree, NodeId element);

}  // namespace quorv::web::svelte
