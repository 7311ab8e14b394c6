#pragma once
// What the passes of one extraction share: the text, its line index, its
// fact calls, and the three tables of the top-level pass, keyed by the start
// offset of a function node.

#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

#include "web/facts/web_module_facts.hpp"
#include "web/syntax/flat_table.hpp"
#include "web/syntax/parse.hpp"
#include "web/syntax/typed_nodes.hpp"
#include "web/syntax/visitor.hpp"

namespace quorv::web {

// A fact call with its dotted callee name: the body counter, the test and
// JSON visitors and the behaviour visitor all ask about the same calls.
struct FactCall {
    syntax::CallView view;
    std::string_view name;  // of the source text, or of the table's built names
};

// The records of one tree whose facts fill the longest lists: a call or
// literal fact is large, and grown one by one a list would move every fact
// several times.
struct RecordCounts {
    std::size_t calls = 0;
    std::size_t literals = 0;  // strings and templates
};

// The fact calls of one tree, each read the first time a visitor asks.
class FactCallTable {
public:
    explicit FactCallTable(const syntax::SyntaxTree& tree);
    // The fact call at `node` (of the table's tree); null for any other node.
    // The reference stays valid for the table's life.
    const FactCall* find(syntax::Node node) const {
        if (!node) return nullptr;
        // Callees are asked about too, and are seldom calls: their kind
        // answers without a look-up.
        if (node.tree()->nodes[node.index()].kind != syntax::NodeKind::CallExpression) return nullptr;
        const std::uint32_t slot = slots_[node.index()];
        if (slot == kUnread) return read(node);
        return slot == kNoCall ? nullptr : &calls_[slot];
    }
    // Counted as the table was made: the lists of facts are reserved from them.
    const RecordCounts& counts() const { return counts_; }

private:
    static constexpr std::uint32_t kUnread = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNoCall = 0xFFFFFFFEu;
    const FactCall* read(syntax::Node node) const;

    // What was read is kept: the questions are the same for every visitor.
    // Per node: unread (not yet asked about), no call, or its place in `calls_`.
    std::unique_ptr<std::uint32_t[]> slots_;
    // Reserved for every call expression of the tree: it never grows past
    // its first buffer, so the facts it hands out stay where they are.
    mutable std::vector<FactCall> calls_;
    mutable std::forward_list<std::string> built_names_;  // the names not written as such in the source
    RecordCounts counts_;
};

// Offsets spread over the text: a product mixes them into the low bits the
// tables keep.
struct OffsetHash {
    std::size_t operator()(std::uint32_t offset) const {
        const std::uint64_t h = offset * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

struct FactsContext {
    const syntax::ParsedSource& parsed;
    syntax::LineIndex lines;
    FactCallTable calls;
    // Keyed by a function's start offset, asked at every function walked.
    syntax::FlatTable<std::uint32_t, bool, OffsetHash> exported_functions;
    syntax::FlatTable<std::uint32_t, std::string, OffsetHash> export_owners;
    syntax::FlatTable<std::uint32_t, std::string_view, OffsetHash> function_names;  // of the source text

    FactsContext(const syntax::ParsedSource& p, std::string_view text) : parsed(p), lines(text), calls(p.tree) {}

    SourceLocation location(syntax::Node node) const { return lines.location(node.start(), node.end()); }
    // The function view of `node`, read once for the visitors that enter the
    // node in turn.
    const std::optional<syntax::FunctionView>& function_at(syntax::Node node) const {
        if (node.index() != function_node_) {
            function_ = syntax::function_view(node);
            function_node_ = node.index();
        }
        return function_;
    }
    // The same for a variable declarator's view.
    const syntax::DeclaratorView& declarator_at(syntax::Node node) const {
        if (node.index() != declarator_.node.index()) declarator_ = syntax::declarator_view(node);
        return declarator_;
    }
    std::string_view text() const { return lines.text(); }

private:
    mutable std::optional<syntax::FunctionView> function_;  // the last one read, at `function_node_`
    mutable std::uint32_t function_node_ = syntax::kNoNode;
    mutable syntax::DeclaratorView declarator_;  // the last one read
};

// The top-level pass runs first; the visitors (behaviour_visitor.hpp,
// declaration_visitors.hpp, test_visitors.hpp) then share one walk, the
// model and function-name visitors first (the others read what they find).
// Their headers are the extraction's alone: one translation unit sees every
// hook, so the walk calls each directly.
void run_top_level_pass(FactsContext& context, WebModuleFacts& facts);

// The model of an interface or an object-literal type alias (nothing for any
// other alias).
std::optional<WebModelFact> build_model(const FactsContext& context, syntax::Node declaration, bool exported);

}  // namespace quorv::web
