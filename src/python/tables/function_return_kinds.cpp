/*
 * Describes what each function promises through its return annotation and what its body does.
 * Definitions are taken from the shared tree and sorted into source order, then each one goes
 * through two independent steps: a scan of its body for value returns and yields, and a
 * classification of its annotation. Quoted annotations are parsed first and then classified by the
 * same code as unquoted ones.
 */
#include "python/tables/function_return_kinds.hpp"

#include <algorithm>
#include <array>

#include "python/expression_rendering.hpp"
#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/children.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// One row of the lookup table: the last part of an annotation's name and the kind it stands for.
struct KindByName {
    std::string_view name;
    std::string_view kind;
};

constexpr std::array<KindByName, 10> kinds_by_final_name{{
    {"None", "none"},
    {"NoReturn", "none"},
    {"Never", "none"},
    {"bool", "bool"},
    {"TypeGuard", "type-guard"},
    {"TypeIs", "type-is"},
    {"Iterator", "iterator"},
    {"Generator", "generator"},
    {"AsyncIterator", "async-iterator"},
    {"AsyncGenerator", "async-generator"},
}};

// Drops any qualifier, so `Iterator` and `typing.Iterator` are looked up alike.
std::optional<std::string_view> final_name_of(const Expr& expression) {
    if (const auto* name = node_cast<Name>(&expression)) return name->id;
    if (const auto* attribute = node_cast<Attribute>(&expression)) return attribute->attr.text;
    return std::nullopt;
}

// Both a bare `return` and `return None` fail this test.
bool is_value_return(const Return& statement) {
    return statement.value != nullptr && statement.value->kind != NodeKind::NoneLiteral;
}

// A node the scan stops at, with what it contributes.
bool stops_scan(SyntaxNodeRef node, ReturnScan& scan) {
    const Node* raw = node.node();
    // An entry without an underlying node cannot be judged by kind, so the scan goes on into its
    // children.
    if (raw == nullptr) return false;
    switch (raw->kind) {
        case NodeKind::FunctionDef:
        case NodeKind::ClassDef:
        case NodeKind::Lambda: return true;
        case NodeKind::Return: {
            const auto& statement = static_cast<const Return&>(*raw);
            // Only the first offset is kept, so the result depends on the scan visiting nodes in
            // source order.
            if (is_value_return(statement) && !scan.return_offset) scan.return_offset = statement.start();
            return true;
        }
        case NodeKind::Yield:
        case NodeKind::YieldFrom: scan.yields = true; return true;
        default: return false;
    }
}

// Builds the record for one definition; `node` must be a function definition.
FunctionReturnKind return_kind_of(SyntaxNodeRef node, const LineIndex& line_index, std::string_view source,
                                  PythonVersion version) {
    const auto& function = *node.as<FunctionDef>();
    FunctionReturnKind record;
    SourcePosition start = start_position_or_default(node, line_index, source);
    record.line = start.line;
    record.column = start.column;
    std::optional<std::uint32_t> return_offset;
    // The body statements are scanned one at a time, because a scan started at the function node
    // itself would stop there at once. This also keeps decorators and parameter defaults out of
    // the result.
    for (const Stmt* statement : function.body) {
        ReturnScan scan = scan_function_returns(SyntaxNodeRef::statement(*statement));
        // The earliest statement with a value return wins; later statements are still scanned,
        // since a yield may follow.
        if (!return_offset) return_offset = scan.return_offset;
        record.yields = record.yields || scan.yields;
    }
    if (return_offset) {
        // Clamped so that an offset beyond the text is looked up at its end.
        LinePosition position = line_index.position(std::min<std::size_t>(*return_offset, source.size()));
        record.return_position = SourcePosition{position.line, position.column};
    }
    ReturnAnnotation annotation = classify_return_annotation(function.returns, version);
    record.kind = std::move(annotation.kind);
    record.annotation = std::move(annotation.annotation);
    record.name = std::string(function.name.text);
    return record;
}

}  // namespace

// Depth-first in child order, with an explicit stack: the first return met
// is the one an earlier child holds.
ReturnScan scan_function_returns(SyntaxNodeRef node) {
    ReturnScan scan;
    std::vector<SyntaxNodeRef> stack{node};
    std::vector<SyntaxNodeRef> children;
    while (!stack.empty()) {
        SyntaxNodeRef current = stack.back();
        stack.pop_back();
        if (stops_scan(current, scan)) continue;
        children.clear();
        syntax_children(children, current);
        // Pushed in reverse so that the first child ends up on top. With children A and B, A and
        // everything below it is handled before B, which makes the first recorded return the
        // earliest one.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return scan;
}

std::string classify_annotation_expression(const Expr& expression) {
    // A subscript is judged by what is subscripted: `Iterator[int]` is "iterator", and
    // `Optional[bool]` is "other" because `Optional` is not in the table.
    const Expr* judged = &expression;
    if (const auto* subscript = node_cast<Subscript>(judged)) {
        judged = subscript->value;
    } else if (judged->kind == NodeKind::NoneLiteral) {
        return "none";
    }
    if (judged == nullptr) return "other";
    std::optional<std::string_view> name = final_name_of(*judged);
    // Unions such as `bool | None` end here, having neither a name nor an attribute at the top.
    if (!name) return "other";
    for (const KindByName& entry : kinds_by_final_name) {
        if (entry.name == *name) return std::string(entry.kind);
    }
    return "other";
}

ReturnAnnotation classify_return_annotation(const Expr* annotation, PythonVersion version) {
    if (annotation == nullptr) return {"missing", "missing"};
    if (const auto* text = node_cast<StringLiteral>(annotation)) {
        // Starts out as "other", which stands if the text does not parse. For `"Iterator[int]"`
        // the kind becomes "iterator" and the annotation stays Iterator[int].
        ReturnAnnotation result{"other", std::string(text->value)};
        auto parsed = parse_python_expression(text->value, version);
        if (parsed && parsed->expression != nullptr) result.kind = classify_annotation_expression(*parsed->expression);
        return result;
    }
    return {classify_annotation_expression(*annotation), render_expression(*annotation)};
}

std::vector<FunctionReturnKind> extract_return_kinds(NodeList<Stmt> body, const LineIndex& line_index,
                                                     std::string_view source, PythonVersion version) {
    const auto tree = shared_module_tree(body);
    const std::vector<SyntaxNodeRef>& nodes = tree->nodes;
    // Pairs each definition with its start, so the sort does not have to work out positions while
    // comparing.
    struct Located {
        SourcePosition start;
        SyntaxNodeRef node;
    };
    std::vector<Located> definitions;
    for (std::size_t index : function_definition_indices(nodes)) {
        definitions.push_back({start_position_or_default(nodes[index], line_index, source), nodes[index]});
    }
    // The index list puts asynchronous definitions after synchronous ones, so it has to be
    // reordered to follow the source.
    std::ranges::stable_sort(definitions, {}, &Located::start);
    std::vector<FunctionReturnKind> kinds;
    kinds.reserve(definitions.size());
    for (const Located& definition : definitions) {
        kinds.push_back(return_kind_of(definition.node, line_index, source, version));
    }
    return kinds;
}

const std::vector<FunctionReturnKind>& function_return_kinds(const PythonModuleFacts& facts) {
    return facts.table<std::vector<FunctionReturnKind>>(
        [&] { return extract_return_kinds(facts.body(), facts.line_index(), facts.source(), facts.target_version()); });
}

}  // namespace quorv::python
