/*
 * Lists a module's top-level functions and finds, inside their bodies, calls that stand as a whole
 * statement, so that their result goes unused. Two passes run over the module body: the first
 * describes the functions, the second gathers a function's local names and walks its statements.
 * The walker hands such a call to a resolver, which traces the callee to a function of this module
 * or to an import, and drops what it cannot trace. Resolver and walker borrow the syntax tree, the
 * locals and the output vector, so these must outlive them.
 */
#include "python/tables/top_level_definitions.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/children.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

constexpr std::array<std::string_view, 3> kNoValueNames = {"None", "NoReturn", "Never"};

bool is_no_value_name(std::string_view name) { return std::ranges::find(kNoValueNames, name) != kNoValueNames.end(); }

// Judges a dotted annotation by its last name alone, so `Never`, `typing.Never` and the string
// "typing.Never" all count as giving no value. Other shapes, such as `Optional[int]`, are
// meaningful.
bool is_meaningful_annotation(const Expr* annotation) {
    if (annotation == nullptr || node_cast<NoneLiteral>(annotation) != nullptr) return false;
    if (const auto* name = node_cast<Name>(annotation)) return !is_no_value_name(name->id);
    if (const auto* attribute = node_cast<Attribute>(annotation)) return !is_no_value_name(attribute->attr.text);
    if (const auto* text = node_cast<StringLiteral>(annotation)) {
        std::string_view value = text->value;
        if (value.empty()) return true;
        // Without a dot rfind gives npos, and adding one wraps to 0, so the whole text is kept.
        // For "typing.Never" the dot is at 6 and the text from 7 is "Never".
        return !is_no_value_name(value.substr(value.rfind('.') + 1));
    }
    return true;
}

using LocalNames = std::unordered_set<std::string_view>;

// Parameters and every bare name stored anywhere in the definition.
LocalNames local_names_of(const FunctionDef& function) {
    LocalNames names;
    for (std::string_view name : parameter_names(function.parameters)) names.insert(name);
    for (SyntaxNodeRef node : breadth_first_nodes(SyntaxNodeRef::statement(function))) {
        const auto* name = node.as<Name>();
        if (name != nullptr && name->ctx == ExprContext::Store) names.insert(name->id);
    }
    return names;
}

std::string_view bound_name(const Alias& clause) {
    return clause.asname.empty() ? clause.name.text : clause.asname.text;
}

// Resolves callees against the statements of the module body only.
class CalleeResolver {
public:
    explicit CalleeResolver(NodeList<Stmt> body) : body_(body) {}

    // Handles `f()` and `m.f()`; a deeper chain such as `a.b.f()`, or a call on another call's
    // result, gives nothing. The line and column stay at their defaults until the walker fills
    // them in.
    std::optional<DiscardedCall> resolve(const Expr* callee, const LocalNames& locals) const {
        if (const auto* name = node_cast<Name>(callee)) return resolve_name(name->id, locals);
        if (const auto* attribute = node_cast<Attribute>(callee)) {
            if (const auto* owner = node_cast<Name>(attribute->value))
                return resolve_module_attribute(owner->id, attribute->attr.text);
        }
        return std::nullopt;
    }

private:
    std::optional<DiscardedCall> resolve_name(std::string_view name, const LocalNames& locals) const {
        // A local binding hides the module-level name, so the call cannot be tied to a definition
        // and is left out. After that, a top-level function wins over a from-import of the same
        // name, wherever each stands in the body.
        if (locals.contains(name)) return std::nullopt;
        for (const Stmt* statement : body_) {
            const auto* function = node_cast<FunctionDef>(statement);
            if (function != nullptr && function->name.text == name)
                return DiscardedCall{std::string(name), std::nullopt};
        }
        for (const Stmt* statement : body_) {
            const auto* from = node_cast<ImportFrom>(statement);
            // Relative imports are passed over, because their module text alone does not name a
            // full module path.
            if (from == nullptr || from->level != 0 || from->module.empty()) continue;
            for (const Alias* clause : from->names) {
                if (bound_name(*clause) == name) {
                    // For `from m import f as g`, the call `g()` is matched through `g` but
                    // recorded as `f` from `m`.
                    return DiscardedCall{std::string(clause->name.text), std::string(from->module.text)};
                }
            }
        }
        return std::nullopt;
    }

    // `m.f()` where a plain import binds `m`; `import a.b` binds no plain name here.
    std::optional<DiscardedCall> resolve_module_attribute(std::string_view owner, std::string_view attribute) const {
        for (const Stmt* statement : body_) {
            const auto* plain = node_cast<Import>(statement);
            if (plain == nullptr) continue;
            for (const Alias* clause : plain->names) {
                // `import a.b as m` binds `m`, so `m.f()` is recorded as `f` from `a.b`.
                bool binds = clause->asname.empty()
                                 ? clause->name.text.find('.') == std::string_view::npos && clause->name.text == owner
                                 : clause->asname.text == owner;
                if (binds) return DiscardedCall{std::string(attribute), std::string(clause->name.text)};
            }
        }
        return std::nullopt;
    }

    NodeList<Stmt> body_;
};

const Call* statement_call(const ExprStmt& statement) {
    const Expr* value = statement.value;
    if (const auto* awaited = node_cast<Await>(value)) value = awaited->value;
    return node_cast<Call>(value);
}

class DiscardedCallWalker {
public:
    DiscardedCallWalker(std::vector<DiscardedCall>& out, const CalleeResolver& resolver, const LocalNames& locals,
                        const LineIndex& line_index, std::string_view source)
        : out_(out), resolver_(resolver), locals_(locals), line_index_(line_index), source_(source) {}

    void visit(SyntaxNodeRef node, std::size_t depth) {
        if (depth > kMaxWalkDepth) return;
        // Nested definitions are cut off with their whole subtree, so a call statement inside an
        // inner function is not attributed to the outer one.
        if (node.as<FunctionDef>() != nullptr || node.as<ClassDef>() != nullptr || node.as<Lambda>() != nullptr) return;
        if (const auto* statement = node.as<ExprStmt>()) {
            if (const Call* call = statement_call(*statement)) {
                if (auto resolved = resolver_.resolve(call->func, locals_)) {
                    SourcePosition start = start_position_or_default(node, line_index_, source_);
                    // The position is that of the statement, so for `await f()` it points at
                    // `await`, not at `f`.
                    resolved->line = start.line;
                    resolved->column = start.column;
                    out_.push_back(std::move(*resolved));
                }
                // Stops here even for an unresolved callee: the arguments are expressions and hold
                // no further call statements.
                return;
            }
        }
        std::vector<SyntaxNodeRef> children;
        syntax_children(children, node);
        for (SyntaxNodeRef child : children) visit(child, depth + 1);
    }

private:
    std::vector<DiscardedCall>& out_;
    const CalleeResolver& resolver_;
    const LocalNames& locals_;
    const LineIndex& line_index_;
    std::string_view source_;
};

}  // namespace

std::optional<TopLevelFunction> describe_top_level_function(const Stmt& statement) {
    const auto* function = node_cast<FunctionDef>(&statement);
    if (function == nullptr) return std::nullopt;
    return TopLevelFunction{std::string(function->name.text), is_meaningful_annotation(function->returns)};
}

TopLevelDefinitions extract_top_level_definitions(NodeList<Stmt> body, const LineIndex& line_index,
                                                  std::string_view source) {
    TopLevelDefinitions definitions;
    // Built on the whole body before the walks begin, so a call to a function defined further down
    // still resolves.
    const CalleeResolver resolver(body);
    for (const Stmt* statement : body) {
        if (auto function = describe_top_level_function(*statement))
            definitions.functions.push_back(std::move(*function));
    }
    for (const Stmt* statement : body) {
        const auto* function = node_cast<FunctionDef>(statement);
        if (function == nullptr) continue;
        const LocalNames locals = local_names_of(*function);
        DiscardedCallWalker walker(definitions.discarded_calls, resolver, locals, line_index, source);
        // Starts at the inner statements because visit returns at once on a function definition;
        // passing the function itself would record nothing.
        for (const Stmt* inner : function->body) walker.visit(SyntaxNodeRef::statement(*inner), 0);
    }
    return definitions;
}

const TopLevelDefinitions& top_level_definitions(const PythonModuleFacts& facts) {
    return facts.table<TopLevelDefinitions>(
        [&] { return extract_top_level_definitions(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
