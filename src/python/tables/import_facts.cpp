/*
 * Builds a module's import table from one flattened breadth-first walk of its syntax tree. Two
 * collecting passes fill `imports` and remember, for each walk position, the index its entry got.
 * A third pass over the same nodes writes the sequence, taking imports from that map and testing
 * the remaining nodes for private capitalised attributes. Sequence entries refer to imports by
 * index, so `imports` must not be reordered once the sequence exists.
 */
#include "python/tables/import_facts.hpp"

#include <unordered_map>
#include <unordered_set>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/spans.hpp"
#include "support/unicode.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Splits "a.b" into "a" and "b". Empty text gives no parts at all instead of one empty part, which
// is how a from-import without a module name ends up with an empty list.
std::vector<std::string> split_module(std::string_view module) {
    std::vector<std::string> parts;
    if (module.empty()) return parts;
    while (true) {
        std::size_t dot = module.find('.');
        parts.emplace_back(module.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        module.remove_prefix(dot + 1);
    }
}

ImportFact describe_import(const Stmt& statement, SourcePosition start, bool module_level) {
    ImportFact fact;
    fact.line = start.line;
    fact.column = start.column;
    fact.module_level = module_level;
    NodeList<Alias> clauses;
    if (const auto* plain = node_cast<Import>(&statement)) clauses = plain->names;
    if (const auto* from = node_cast<ImportFrom>(&statement)) {
        clauses = from->names;
        fact.is_from = true;
        fact.level = from->level;
        fact.module = split_module(from->module.text);
    }
    fact.names.reserve(clauses.size());
    for (const Alias* clause : clauses) fact.names.push_back(imported_name(*clause));
    return fact;
}

}  // namespace

ImportedNameClause imported_name(const Alias& clause) {
    std::string_view name = clause.name.text;
    // Without a dot, `rfind` returns npos and adding 1 wraps to 0, so the whole name is kept;
    // "a.b" gives "b".
    std::string_view local = clause.asname.empty() ? name.substr(name.rfind('.') + 1) : clause.asname.text;
    return {std::string(name), std::string(local)};
}

std::optional<std::string_view> attribute_root_name(const Expr* expression) {
    // Iterative: attribute chains are not bounded by the parser's nesting limit.
    while (const auto* attribute = node_cast<Attribute>(expression)) expression = attribute->value;
    if (const auto* name = node_cast<Name>(expression)) return name->id;
    return std::nullopt;
}

bool is_private_capitalised_name(std::string_view name) {
    if (name.size() < 2 || name.front() != '_') return false;
    // Decoding starts after the underscore and reads a whole code point, so a non-ASCII capital is
    // judged as one letter. "_Ab" passes, while "_ab" and "__A" do not.
    std::size_t offset = 1;
    char32_t second = support::unicode::next_code_point(name, offset);
    return (second >= U'A' && second <= U'Z') || support::unicode::is_uppercase(second);
}

ImportFacts extract_import_facts(NodeList<Stmt> body, const LineIndex& line_index, std::string_view source) {
    ImportFacts facts;
    const auto tree = shared_module_tree(body);
    const std::vector<SyntaxNodeRef>& nodes = tree->nodes;
    // Membership goes by statement address, so an import nested in a function or a `try` is not
    // found here and counts as not module-level.
    const std::unordered_set<const Stmt*> top_level(body.begin(), body.end());
    // Walk position → index in `imports`, for the sequence pass.
    std::unordered_map<std::size_t, std::size_t> import_at;
    auto collect = [&](NodeKind kind) {
        for (std::size_t position = 0; position < nodes.size(); ++position) {
            const Node* node = nodes[position].node();
            if (nodes[position].kind() != SyntaxKind::Statement || node->kind != kind) continue;
            const auto& statement = static_cast<const Stmt&>(*node);
            SourcePosition start = start_position_or_default(nodes[position], line_index, source);
            import_at.emplace(position, facts.imports.size());
            facts.imports.push_back(describe_import(statement, start, top_level.contains(&statement)));
        }
    };
    // These two calls fix the layout of `imports`. With `import a` at position 3 and `from b
    // import c` at position 5, the from-import gets index 0 and the plain one index 1, yet the
    // sequence lists index 1 first.
    collect(NodeKind::ImportFrom);
    collect(NodeKind::Import);
    for (std::size_t position = 0; position < nodes.size(); ++position) {
        if (auto found = import_at.find(position); found != import_at.end()) {
            facts.sequence.emplace_back(import_sequence::Import{found->second});
            continue;
        }
        const auto* attribute = nodes[position].as<Attribute>();
        if (attribute == nullptr || !is_private_capitalised_name(attribute->attr.text)) continue;
        SourcePosition start = start_position_or_default(nodes[position], line_index, source);
        std::optional<std::string> root;
        // The root stays empty when the chain starts at something other than a name, as in
        // `f().x._Y`.
        if (auto name = attribute_root_name(attribute->value)) root = std::string(*name);
        facts.sequence.emplace_back(import_sequence::PrivateAttribute{std::string(attribute->attr.text),
                                                                      std::move(root), start.line, start.column});
    }
    return facts;
}

const ImportFacts& import_facts(const PythonModuleFacts& facts) {
    return facts.table<ImportFacts>(
        [&] { return extract_import_facts(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
