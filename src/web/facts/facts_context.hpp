#pragma once
// What the passes of one extraction share: the text, its line index, and the
// three tables of the top-level pass, keyed by the start offset of a
// function node.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "web/facts/web_module_facts.hpp"
#include "web/syntax/parse.hpp"
#include "web/syntax/visitor.hpp"

namespace quorv::web {

struct FactsContext {
    const syntax::ParsedSource& parsed;
    syntax::LineIndex lines;
    std::unordered_set<std::uint32_t> exported_functions;
    std::unordered_map<std::uint32_t, std::string> export_owners;
    std::unordered_map<std::uint32_t, std::string_view> function_names;  // of the source text

    FactsContext(const syntax::ParsedSource& p, std::string_view text) : parsed(p), lines(text) {}

    SourceLocation location(syntax::Node node) const { return lines.location(node.start(), node.end()); }
    std::string_view text() const { return lines.text(); }
};

// A facts visitor made for a walk it shares with others; `part` calls into `visitor`.
struct FactsWalkPart {
    std::unique_ptr<syntax::Visitor> visitor;
    syntax::SharedWalkPart part;
};

template <typename V, typename... Args>
FactsWalkPart make_facts_walk_part(Args&&... args) {
    auto visitor = std::make_unique<V>(std::forward<Args>(args)...);
    syntax::SharedWalkPart part = syntax::shared_walk_part(*visitor);
    return {std::move(visitor), part};
}

// The passes and visitors. The top-level pass runs first; the visitors
// share one walk, the model and function-name visitors first (the others
// read what they find); the public contract scan comes last.
void run_top_level_pass(FactsContext& context, WebModuleFacts& facts);
FactsWalkPart model_visitor(FactsContext& context, WebModuleFacts& facts);
FactsWalkPart function_name_visitor(FactsContext& context);
FactsWalkPart function_visitor(FactsContext& context, WebModuleFacts& facts);
FactsWalkPart test_case_visitor(FactsContext& context, WebModuleFacts& facts);
FactsWalkPart json_and_title_visitor(FactsContext& context, WebModuleFacts& facts);
FactsWalkPart behaviour_visitor(FactsContext& context, WebModuleFacts& facts);
void run_public_contract_scan(FactsContext& context, WebModuleFacts& facts);

// The model of an interface or an object-literal type alias (nothing for any
// other alias).
std::optional<WebModelFact> build_model(const FactsContext& context, syntax::Node declaration, bool exported);

}  // namespace quorv::web
