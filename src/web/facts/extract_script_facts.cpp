#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "web/facts/behaviour_visitor.hpp"
#include "web/facts/declaration_visitors.hpp"
#include "web/facts/facts_context.hpp"
#include "web/facts/test_visitors.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/syntax/visitor.hpp"

namespace quorv::web {

// Blocks grow with the module up to a bound; a text longer than a block
// gets one of its own. A new block's start is aligned for every type.
void* FactTexts::allocate_in_new_block(std::size_t size, bool with_room) {
    constexpr std::size_t kFirstSize = 256;
    constexpr std::size_t kLargestSize = std::size_t{64} << 10;
    if (!blocks_) {
        blocks_ = std::make_shared<Blocks>();
        blocks_->next_size = kFirstSize;
    }
    Blocks& b = *blocks_;
    const std::size_t block_size = with_room ? size + b.next_size : std::max(b.next_size, size);
    b.blocks.push_back(std::make_unique_for_overwrite<char[]>(block_size));
    b.next_size = std::min(b.next_size * 2, kLargestSize);
    char* room = b.blocks.back().get();
    b.free = room + size;
    b.left = block_size - size;
    return room;
}

std::string_view FactTexts::copy(std::string_view text) {
    char* kept = static_cast<char*>(allocate(text.size(), 1));
    copy_text(kept, text);
    return {kept, text.size()};
}

std::string_view web_model_kind_name(WebModelKind kind) {
    return kind == WebModelKind::Interface ? "interface" : "type_literal_alias";
}

std::expected<WebModuleFacts, SourceSyntaxError> extract_script_facts(std::string_view text, WebSourceKind kind) {
    std::expected<syntax::ParsedSource, SourceSyntaxError> parsed = syntax::parse_checked(text, kind);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    WebModuleFacts facts;
    facts.texts.hold_source(text);
    FactsContext context(*parsed, text);
    run_top_level_pass(context, facts);
    // One walk: at each node the function-name visitor comes before those
    // that read the names (a name is found at the function or above it).
    ModelVisitor models(context, facts);
    FunctionNameVisitor function_names(context);
    FunctionVisitor functions(context, facts);
    TestCaseVisitor test_cases(context, facts);
    JsonAndTitleVisitor json_and_titles(context, facts);
    BehaviourVisitor behaviour(context, facts);
    syntax::walk_together(context.parsed.tree.root(), models, function_names, functions, test_cases, json_and_titles,
                          behaviour);
    facts.texts.release_source();
    return facts;
}

// Every location is moved through one line index of the enclosing text:
// counting line feeds afresh per location grows with the square of a
// large component.
void move_facts_into(WebModuleFacts& facts, std::string_view text, std::uint64_t base) {
    const syntax::LineIndex lines(text);
    auto move = [&](SourceLocation& location) { location = syntax::move_location(lines, base, location); };
    auto move_all = [&](auto& records) {
        for (auto& record : records) move(record.location);
    };
    move_all(facts.imports);
    move_all(facts.classes);
    move_all(facts.models);
    move_all(facts.functions);
    move_all(facts.local_bindings);
    for (auto* bindings : {&facts.bindings, &facts.module_calls}) {
        for (WebBindingFact& b : *bindings) {
            move(b.location);
            if (b.initializer_call_location) move(*b.initializer_call_location);
        }
    }
    for (SourceLocation& l : facts.re_exports) move(l);
    move_all(facts.test_cases);
    move_all(facts.test_titles);
    move_all(facts.json_reads);
    for (SourceLocation& l : facts.explicit_any_locations) move(l);
    move_all(facts.calls);
    move_all(facts.string_literals);
    move_all(facts.imported_state_mutations);
    move_all(facts.returned_objects);
    move_all(facts.resources);
    move_all(facts.returned_functions);
}

}  // namespace quorv::web
