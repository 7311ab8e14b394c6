#pragma once
// The canonical text of a web syntax tree, shared by the parser's golden
// trees (tests/web/tree_shapes) and the facts dump's tree mode
// (bench/web_facts_dump.cpp), so a golden is that tool's output: one line a
// node in pre-order with depth, kind, field, span, flags and, for anonymous
// tokens, their text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "shared/quoted_text.hpp"
#include "web/syntax/syntax_tree.hpp"

namespace quorv::test_support {

// Spans are those of `text`, moved by `base` (a Svelte script's offset in
// its component); each line starts with `indent`.
inline std::string web_tree_text(std::string_view text, const std::vector<web::syntax::NodeRecord>& nodes,
                                 std::uint64_t base = 0, std::string_view indent = "") {
    namespace syntax = web::syntax;
    std::string out = fmt::format("{}nodes {}\n", indent, nodes.size());
    std::vector<std::uint32_t> depth(nodes.size(), 0);
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        const syntax::NodeRecord& r = nodes[i];
        if (r.parent != syntax::kNoNode) depth[i] = depth[r.parent] + 1;
        std::string flags;
        if (r.flags & syntax::kNamed) flags += 'n';
        if (r.flags & syntax::kMissing) flags += 'm';
        if (r.flags & syntax::kExtra) flags += 'x';
        std::string field = r.field == syntax::Field::none ? "-" : std::string(syntax::field_name(r.field));
        std::string shown =
            r.kind == syntax::NodeKind::Token ? " " + token_text(text.substr(r.start, r.end - r.start)) : "";
        out += fmt::format("{}  {} {} {} {}-{} {}{}\n", indent, depth[i], syntax::node_kind_name(r.kind), field,
                           r.start + base, r.end + base, flags.empty() ? "-" : flags, shown);
    }
    return out;
}

}  // namespace quorv::test_support
