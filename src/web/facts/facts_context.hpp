#pragma once
// What the passes of one extraction share: the text, its line index, and the
// three tables of the top-level pass, keyed by the start offset of a
// function node.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "web/facts/web_module_facts.hpp"
#include "web/syntax/parse.hpp"

namespace quorv::web {

struct FactsContext {
    const syntax::ParsedSource& parsed;
    syntax::LineIndex lines;
    std::unordered_set<std::uint32_t> exported_functions;
    std::unordered_map<std::uint32_t, std::string> export_owners;
    std::unordered_map<std::uint32_t, std::string> function_names;

    FactsContext(const syntax::ParsedSource& p, std::string_view text) : parsed(p), lines(text) {}

    SourceLocation location(syntax::Node node) const { return lines.location(node.start(), node.end()); }
    std::string_view text() const { return lines.text(); }
};

// The passes, in the order the extraction runs them.
void run_top_level_pass(FactsContext& context, WebModuleFacts& facts);
void run_model_visitor(FactsContext& context, WebModuleFacts& facts);
void run_function_name_visitor(FactsContext& context);
void run_function_visitor(FactsContext& context, WebModuleFacts& facts);
void run_test_case_visitor(FactsContext& context, WebModuleFacts& facts);
void run_json_and_title_visitor(FactsContext& context, WebModuleFacts& facts);
void run_public_contract_scan(FactsContext& context, WebModuleFacts& facts);
void run_behaviour_visitor(FactsContext& context, WebModuleFacts& facts);

// The model of an interface or an object-literal type alias (nothing for any
// other alias).
std::optional<WebModelFact> build_model(const FactsContext& context, syntax::Node declaration, bool exported);

}  // namespace quorv::web
