/*
 * Condenses a module's syntax tree into one table of declarations. Class and type-alias positions
 * come from a flattened walk of the whole tree, whereas statement records, `__all__` names and
 * import names are read from the body's own statements, looking into an `if` only for
 * type-checking imports. Calls that run on import are found by a separate recursive visitor that
 * stays out of function bodies and guarded branches. Small predicates over names and node kinds
 * make the decisions, and one position lookup is shared by the collectors that report places.
 * Classes must be collected before type assignments, because both append to `type_declarations`.
 */
#include "python/tables/module_declarations.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/children.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

bool is_name(const Expr* expression, std::string_view id) {
    const auto* name = node_cast<Name>(expression);
    return name != nullptr && name->id == id;
}

// Matches any bare string literal statement, wherever it stands; callers that mean a docstring
// check the position themselves.
bool is_string_statement(const Stmt* statement) {
    const auto* expression = node_cast<ExprStmt>(statement);
    return expression != nullptr && node_cast<StringLiteral>(expression->value) != nullptr;
}

// This is a suffix test on the dotted decorator name, so both `dataclass` and
// `dataclasses.dataclass` match, as does any other name with that ending.
bool has_dataclass_decorator(const ClassDef& definition) {
    return std::ranges::any_of(definition.decorators,
                               [](const Expr* decorator) { return decorator_name(decorator).ends_with("dataclass"); });
}

// Bases are compared by their last name part with subscripts removed, so `models.BaseModel[T]` is
// tested as "BaseModel". A base without such a name is passed over.
template <class Predicate>
bool any_base(const ClassDef& definition, Predicate predicate) {
    return std::ranges::any_of(definition.bases, [&](const Expr* base) {
        std::optional<std::string_view> name = final_name(base);
        return name.has_value() && predicate(*name);
    });
}

// The underscore test comes first, so a private class is never a model class, even with a
// dataclass decorator or a `BaseModel` base.
bool is_model_class(const ClassDef& definition) {
    if (definition.name.text.starts_with("_")) return false;
    return has_dataclass_decorator(definition) ||
           any_base(definition, [](std::string_view name) { return name == "BaseModel"; });
}

// Dataclasses and `BaseModel` subclasses are ruled out before the type bases are tried, which
// keeps this disjoint from is_model_class. A private class may still qualify here; collect_classes
// records its underscore as a flag.
bool is_type_class(const ClassDef& definition) {
    static constexpr std::array<std::string_view, 8> kTypeBases = {"Enum",    "Flag",     "IntEnum",   "StrEnum",
                                                                   "IntFlag", "Protocol", "TypedDict", "NamedTuple"};
    if (has_dataclass_decorator(definition) || definition.bases.empty()) return false;
    if (any_base(definition, [](std::string_view name) { return name == "BaseModel"; })) return false;
    return any_base(definition,
                    [](std::string_view name) { return std::ranges::find(kTypeBases, name) != kTypeBases.end(); });
}

bool names_exception(std::string_view name) { return name.ends_with("Error") || name.ends_with("Exception"); }

// Either the class's own name or one of its bases is enough: `class Timeout(OSError)` and a
// base-less `class ParseError` both count. The result is independent of the other flags, so a
// dataclass can be an exception class too.
bool is_exception_class(const ClassDef& definition) {
    return names_exception(definition.name.text) || any_base(definition, names_exception);
}

// Only the part after the last dot is compared, and it must match exactly: `engine.rule` counts,
// `my_rule` does not.
bool is_rule_decorator(const Expr* decorator) {
    std::string name = decorator_name(decorator);
    std::string_view last = name;
    if (std::size_t dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
    return last == "rule";
}

// `__name__ == "__main__"` or the bare name TYPE_CHECKING.
bool is_guard_test(const Expr* test) {
    if (is_name(test, "TYPE_CHECKING")) return true;
    const auto* compare = node_cast<Compare>(test);
    // A chained comparison such as `a == b == c` has several operators and is rejected here; the
    // size checks also make the `[0]` accesses below valid.
    if (compare == nullptr || compare->ops.size() != 1 || compare->comparators.size() != 1) return false;
    const auto* right = node_cast<StringLiteral>(compare->comparators[0]);
    return is_name(compare->left, "__name__") && compare->ops[0] == CmpOperator::Eq && right != nullptr &&
           right->value == "__main__";
}

// Accepts the attribute form `typing.TYPE_CHECKING` as well as the bare name, which makes it wider
// than the TYPE_CHECKING case of is_guard_test.
bool is_type_checking_test(const Expr* test) {
    if (is_name(test, "TYPE_CHECKING")) return true;
    const auto* attribute = node_cast<Attribute>(test);
    return attribute != nullptr && attribute->attr.text == "TYPE_CHECKING";
}

bool is_import(const Stmt* statement) {
    return node_cast<Import>(statement) != nullptr || node_cast<ImportFrom>(statement) != nullptr;
}

// Holds only when the `if` has no elif or else and its body consists of nothing but imports; a
// single other statement makes it false.
bool is_type_checking_imports(const If& statement) {
    return statement.elif_else_clauses.empty() && final_name(statement.test) == "TYPE_CHECKING" &&
           std::ranges::all_of(statement.body, is_import);
}

void classify_class(StatementDeclaration& declaration, const ClassDef& definition) {
    declaration.class_name = std::string(definition.name.text);
    declaration.is_model_class = is_model_class(definition);
    declaration.is_type_class = is_type_class(definition);
    declaration.is_exception_class = is_exception_class(definition);
    declaration.is_dataclass = has_dataclass_decorator(definition);
}

void classify_function(StatementDeclaration& declaration, const FunctionDef& definition) {
    declaration.function_name = std::string(definition.name.text);
    declaration.is_rule = std::ranges::any_of(definition.decorators, is_rule_decorator);
}

// Fills one record for a top-level statement. The flags are computed independently of each other,
// and the class, function and `if` parts keep their defaults when the statement is of another
// kind.
StatementDeclaration describe_statement(const Stmt& statement, const NodePositions& positions) {
    StatementDeclaration declaration;
    for (std::string_view name : assigned_names(statement)) declaration.assigned_names.emplace_back(name);
    SourcePosition start = positions.of(statement);
    declaration.line = start.line;
    declaration.column = start.column;
    declaration.is_import = is_import(&statement);
    declaration.is_assignment = statement.kind == NodeKind::Assign || statement.kind == NodeKind::AnnAssign;
    declaration.is_type_statement = statement.kind == NodeKind::TypeAlias;
    declaration.is_string_statement = is_string_statement(&statement);
    // Relies on `assigned_names` being filled above. Since that covers plain and annotated
    // assignments only, `__all__ += [...]` does not set this flag.
    declaration.assigns_all =
        std::ranges::find(declaration.assigned_names, "__all__") != declaration.assigned_names.end();
    if (const auto* definition = node_cast<ClassDef>(&statement)) classify_class(declaration, *definition);
    if (const auto* definition = node_cast<FunctionDef>(&statement)) classify_function(declaration, *definition);
    if (const auto* conditional = node_cast<If>(&statement)) {
        declaration.is_type_checking_imports = is_type_checking_imports(*conditional);
        declaration.is_guard = is_guard_test(conditional->test);
    }
    return declaration;
}

void collect_statements(ModuleDeclarations& declarations, NodeList<Stmt> body, const NodePositions& positions) {
    // A leading docstring is left out, so with one present `statements[0]` describes the body's
    // second statement. Later string statements are kept and carry their own flag.
    std::size_t first = !body.empty() && is_string_statement(body.front()) ? 1 : 0;
    for (const Stmt* statement : body.subspan(first)) {
        StatementDeclaration declaration = describe_statement(*statement, positions);
        // Must come before the push below, which moves the declaration away.
        if (declaration.assigns_all) declarations.all_assignments.push_back({declaration.line, declaration.column});
        declarations.statements.push_back(std::move(declaration));
    }
}

// Looks at classes at any depth, not just those of the module body. One class can enter two lists:
// a dataclass named `ParseError` is both a model class and an exception class.
void collect_classes(ModuleDeclarations& declarations, const std::vector<SyntaxNodeRef>& nodes,
                     const NodePositions& positions) {
    for (SyntaxNodeRef node : nodes) {
        const auto* definition = node.as<ClassDef>();
        if (definition == nullptr) continue;
        SourcePosition start = positions.of(node);
        if (is_model_class(*definition)) declarations.model_classes.push_back(start);
        if (is_type_class(*definition)) {
            declarations.type_declarations.push_back(
                {start.line, start.column, definition->name.text.starts_with("_")});
        }
        if (is_exception_class(*definition)) declarations.exception_classes.push_back(start);
    }
}

bool is_new_type_call(const Expr* value) {
    const auto* call = node_cast<Call>(value);
    if (call == nullptr) return false;
    // final_name looks through subscripts, so without this check a call such as
    // `NewType[int](...)` would match as well.
    if (node_cast<Name>(call->func) == nullptr && node_cast<Attribute>(call->func) == nullptr) return false;
    return final_name(call->func) == "NewType";
}

// Needs a public plain name as target, and then either a `TypeAlias` annotation, as in `Id:
// TypeAlias = int`, or a `NewType` call as the value.
bool is_public_type_alias(const AnnAssign& assignment) {
    const auto* target = node_cast<Name>(assignment.target);
    if (target == nullptr || target->id.starts_with("_")) return false;
    return final_name(assignment.annotation) == "TypeAlias" || is_new_type_call(assignment.value);
}

bool is_public_type_statement(const TypeAlias& alias) {
    const auto* name = node_cast<Name>(alias.name);
    return name != nullptr && !name->id.starts_with("_");
}

// NewType assignments, then TypeAlias annotations, then `type` statements.
void collect_type_assignments(ModuleDeclarations& declarations, const std::vector<SyntaxNodeRef>& nodes,
                              const NodePositions& positions) {
    // Each call makes a full walk for one kind of declaration, so the entries are grouped by kind
    // and follow walk order only within a group.
    auto collect = [&](auto matches) {
        for (SyntaxNodeRef node : nodes) {
            if (node.kind() != SyntaxKind::Statement || !matches(node)) continue;
            SourcePosition start = positions.of(node);
            declarations.type_declarations.push_back({start.line, start.column, false});
        }
    };
    collect([](SyntaxNodeRef node) {
        const auto* assignment = node.as<Assign>();
        return assignment != nullptr && is_new_type_call(assignment->value);
    });
    collect([](SyntaxNodeRef node) {
        const auto* assignment = node.as<AnnAssign>();
        return assignment != nullptr && is_public_type_alias(*assignment);
    });
    collect([](SyntaxNodeRef node) {
        const auto* alias = node.as<TypeAlias>();
        return alias != nullptr && is_public_type_statement(*alias);
    });
}

// An empty body counts as docstring-only too.
bool is_docstring_only(NodeList<Stmt> body) {
    return body.empty() || (body.size() == 1 && is_string_statement(body.front()));
}

bool assigns_all(const Stmt& statement) {
    std::vector<std::string_view> names = assigned_names(statement);
    return std::ranges::find(names, "__all__") != names.end();
}

// Accepts a body made of imports and `__all__` assignments, with string statements and future
// imports ignored, and needs at least one of each of the first two. `from .a import X` followed by
// `__all__ = ["X"]` passes; either line alone fails, and so does any body with a class or an `if`.
bool is_reexport_only(NodeList<Stmt> body) {
    bool imports = false;
    bool all_assignment = false;
    for (const Stmt* statement : body) {
        const auto* from_import = node_cast<ImportFrom>(statement);
        // Must be tested before is_import, otherwise a future import alone would satisfy the
        // import requirement.
        if (from_import != nullptr && from_import->module.text == "__future__") continue;
        if (is_string_statement(statement)) continue;
        if (is_import(statement)) {
            imports = true;
        } else if ((statement->kind == NodeKind::Assign || statement->kind == NodeKind::AnnAssign) &&
                   assigns_all(*statement)) {
            all_assignment = true;
        } else {
            return false;
        }
    }
    return imports && all_assignment;
}

// Counts the classes of the given body only, not nested ones. The count is capped at the 32-bit
// maximum so that the narrowing cast cannot wrap.
std::uint32_t count_classes(NodeList<Stmt> body) {
    auto count = static_cast<std::size_t>(
        std::ranges::count_if(body, [](const Stmt* statement) { return statement->kind == NodeKind::ClassDef; }));
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// Anything but a list, tuple or set display gives an empty list, so `[...] + other` contributes
// nothing. The argument may be null, as all_value returns null for statements that do not assign
// `__all__`.
NodeList<Expr> display_elements(const Expr* value) {
    if (const auto* list = node_cast<List>(value)) return list->elts;
    if (const auto* tuple = node_cast<Tuple>(value)) return tuple->elts;
    if (const auto* set = node_cast<Set>(value)) return set->elts;
    return {};
}

// The value of an `__all__ = ...` or `__all__: ... = ...` statement, or null.
const Expr* all_value(const Stmt& statement) {
    if (const auto* assignment = node_cast<Assign>(&statement)) {
        // One matching target among several is enough, as in `names = __all__ = [...]`.
        bool targets_all =
            std::ranges::any_of(assignment->targets, [](const Expr* target) { return is_name(target, "__all__"); });
        return targets_all ? assignment->value : nullptr;
    }
    if (const auto* assignment = node_cast<AnnAssign>(&statement)) {
        return is_name(assignment->target, "__all__") ? assignment->value : nullptr;
    }
    return nullptr;
}

// Adds up the string elements of every `__all__` assignment in the body, in source order with
// duplicates kept. A second assignment therefore extends the result instead of replacing it, and
// elements that are not string literals are skipped.
std::vector<std::string> collect_all_names(NodeList<Stmt> body) {
    std::vector<std::string> names;
    for (const Stmt* statement : body) {
        for (const Expr* element : display_elements(all_value(*statement))) {
            if (const auto* text = node_cast<StringLiteral>(element)) names.emplace_back(text->value);
        }
    }
    return names;
}

// Lists the names that runtime imports bind in the module. `import a.b as c` gives "c", `from m
// import x` gives "x", and `import a.b` gives "a", because Python binds only the top package
// there. A star import names nothing and is skipped.
std::vector<std::string> collect_runtime_import_names(NodeList<Stmt> body) {
    std::vector<std::string> names;
    for (const ModuleImport& import : collect_module_imports(body).runtime) {
        for (const ImportClause& clause : import.names) {
            if (clause.name == "*") continue;
            if (clause.alias) {
                names.push_back(*clause.alias);
            } else if (import.is_from) {
                names.push_back(clause.name);
            } else {
                names.push_back(clause.name.substr(0, clause.name.find('.')));
            }
        }
    }
    return names;
}

// Compares whole dotted parts, so "app.main.cli" matches and "app.domain" does not.
bool has_main_part(std::string_view module) {
    while (true) {
        std::size_t dot = module.find('.');
        if (module.substr(0, dot) == "main") return true;
        if (dot == std::string_view::npos) return false;
        module.remove_prefix(dot + 1);
    }
}

std::vector<std::string> collect_main_import_names(NodeList<Stmt> body) {
    std::vector<std::string> names;
    for (const Stmt* statement : body) {
        const auto* import = node_cast<ImportFrom>(statement);
        // `from . import main` has no module text and is passed over; the test concerns the module
        // imported from, not the imported names.
        if (import == nullptr || import->module.empty() || !has_main_part(import->module.text)) continue;
        for (const Alias* alias : import->names) {
            names.emplace_back(alias->asname.empty() ? alias->name.text : alias->asname.text);
        }
    }
    return names;
}

std::vector<MainCall> collect_main_calls(NodeList<Stmt> body, const NodePositions& positions) {
    std::vector<MainCall> calls;
    // Takes the first function called `main` among the body's own statements; one nested in a
    // class or an `if` is not considered, and without a match the result is empty.
    auto main = std::ranges::find_if(body, [](const Stmt* statement) {
        const auto* function = node_cast<FunctionDef>(statement);
        return function != nullptr && function->name.text == "main";
    });
    if (main == body.end()) return calls;
    // The whole subtree is walked breadth first, so calls come out level by level: in `f(g())`,
    // `f` precedes `g`.
    for (SyntaxNodeRef node : breadth_first_nodes(SyntaxNodeRef::statement(**main))) {
        if (node.kind() != SyntaxKind::Expression) continue;
        const auto* call = node.as<Call>();
        if (call == nullptr) continue;
        SourcePosition start = positions.of(node);
        std::optional<std::string> callee;
        // The callee is set only for a call on a plain name; `app.run()` is recorded with its
        // position but no callee.
        if (const auto* name = node_cast<Name>(call->func)) callee = std::string(name->id);
        calls.push_back({std::move(callee), start.line, start.column});
    }
    return calls;
}

// The calls that run when the module is imported. Only statements can hold
// such calls, so expressions are not entered.
class ImportTimeCalls {
public:
    ImportTimeCalls(std::vector<SourcePosition>& out, const NodePositions& positions)
        : out_(out), positions_(positions) {}

    // Entry point of the recursion. The depth check bounds the stack on deeply nested input, at
    // the price that calls below the limit are not reported. An elif chain gets its own route so
    // that guards inside it are recognised.
    void visit(SyntaxNodeRef node, std::size_t depth) {
        if (depth > kMaxWalkDepth) return;
        if (node.kind() == SyntaxKind::Statement) {
            visit_statement(node, depth);
        } else if (node.kind() == SyntaxKind::ElifElseChain) {
            visit_clauses(node.clauses(), depth);
        } else {
            visit_children(node, depth);
        }
    }

private:
    void visit_statement(SyntaxNodeRef node, std::size_t depth) {
        // A function's body does not run on import, so the walk stops here. A class body does run,
        // which is why classes fall through to visit_children.
        if (node.as<FunctionDef>() != nullptr) return;
        // Only a statement that consists of a call is recorded, at the statement's start; `x =
        // f()` is not.
        if (const auto* expression = node.as<ExprStmt>(); expression != nullptr && node_cast<Call>(expression->value)) {
            out_.push_back(positions_.of(node));
            return;
        }
        // The guarded body is skipped, but its elif and else branches are still visited, since
        // they run when the guard is false.
        if (const auto* conditional = node.as<If>(); conditional != nullptr && is_guard_test(conditional->test)) {
            visit_after_guard(conditional->elif_else_clauses, depth);
            return;
        }
        visit_children(node, depth);
    }

    // An elif chain whose first branch is guarded skips that branch.
    void visit_clauses(NodeList<ElifElseClause> clauses, std::size_t depth) {
        // A null test marks an else clause, so it has to be ruled out before the guard test. For
        // `elif TYPE_CHECKING: a()` followed by `else: b()`, only `b()` is reported.
        if (!clauses.empty() && clauses.front()->test != nullptr && is_guard_test(clauses.front()->test)) {
            visit_after_guard(clauses.subspan(1), depth);
        } else {
            visit_children(SyntaxNodeRef::elif_else_chain(clauses), depth);
        }
    }

    // The branches after a guarded one: an else body, or the chain from the next elif.
    void visit_after_guard(NodeList<ElifElseClause> rest, std::size_t depth) {
        if (rest.empty()) return;
        if (rest.front()->test == nullptr) {
            for (const Stmt* statement : rest.front()->body) visit(SyntaxNodeRef::statement(*statement), depth + 1);
        } else {
            // Going back through visit_clauses tests the next elif as well, so several guarded
            // branches in a row are each skipped.
            visit_clauses(rest, depth + 1);
        }
    }

    void visit_children(SyntaxNodeRef node, std::size_t depth) {
        std::vector<SyntaxNodeRef> children;
        syntax_children(children, node);
        for (SyntaxNodeRef child : children) {
            // This filter is what keeps expressions out of the walk; a new node kind that can
            // contain statements has to be added to may_hold_statements to be entered.
            if (may_hold_statements(child.kind())) visit(child, depth + 1);
        }
    }

    static bool may_hold_statements(SyntaxKind kind) {
        return kind == SyntaxKind::Statement || kind == SyntaxKind::ElifElseChain ||
               kind == SyntaxKind::ExceptHandler || kind == SyntaxKind::MatchCase;
    }

    // Refers to the caller's vector, which must outlive the visitor.
    std::vector<SourcePosition>& out_;
    const NodePositions& positions_;
};

// Keeps each name as written and the alias apart from it; working out the bound name is left to
// collect_runtime_import_names.
ModuleImport describe_import(const Stmt& statement) {
    ModuleImport import;
    NodeList<Alias> aliases;
    if (const auto* plain = node_cast<Import>(&statement)) aliases = plain->names;
    if (const auto* from = node_cast<ImportFrom>(&statement)) {
        aliases = from->names;
        import.is_from = true;
        import.level = from->level;
        // The module stays unset for plain imports and for `from . import x`, where only the level
        // tells where the name comes from.
        if (!from->module.empty()) import.module = std::string(from->module.text);
    }
    for (const Alias* alias : aliases) {
        ImportClause clause{std::string(alias->name.text), std::nullopt};
        if (!alias->asname.empty()) clause.alias = std::string(alias->asname.text);
        import.names.push_back(std::move(clause));
    }
    return import;
}

// Takes only the imports standing directly in the list; those nested deeper are ignored.
void append_imports(std::vector<ModuleImport>& out, NodeList<Stmt> statements) {
    for (const Stmt* statement : statements) {
        if (is_import(statement)) out.push_back(describe_import(*statement));
    }
}

}  // namespace

// Only plain name targets count: `a = b = 1` gives "a" and "b", while `a, b = pair` and `obj.x =
// 1` give nothing. The result holds views, so callers that keep the names copy them.
std::vector<std::string_view> assigned_names(const Stmt& statement) {
    std::vector<std::string_view> names;
    if (const auto* assignment = node_cast<Assign>(&statement)) {
        for (const Expr* target : assignment->targets) {
            if (const auto* name = node_cast<Name>(target)) names.push_back(name->id);
        }
    } else if (const auto* annotated = node_cast<AnnAssign>(&statement)) {
        if (const auto* name = node_cast<Name>(annotated->target)) names.push_back(name->id);
    }
    return names;
}

std::string decorator_name(const Expr* expression) { return dotted_name(expression); }

// Strips outer subscripts first, then takes the name or the last attribute: `Generic[T]` gives
// "Generic" and `typing.Protocol[T]` gives "Protocol". A call or a literal gives nothing.
std::optional<std::string_view> final_name(const Expr* expression) {
    while (const auto* subscript = node_cast<Subscript>(expression)) expression = subscript->value;
    if (const auto* name = node_cast<Name>(expression)) return name->id;
    if (const auto* attribute = node_cast<Attribute>(expression)) return attribute->attr.text;
    return std::nullopt;
}

// Splits imports by when their names exist. An unconditional import goes into both lists, the body
// of a type-checking `if` only into `annotation`, and its else body only into `runtime`. Imports
// under any other condition, or in a `try`, are not collected.
ModuleImportLists collect_module_imports(NodeList<Stmt> body) {
    ModuleImportLists lists;
    for (const Stmt* statement : body) {
        if (is_import(statement)) {
            lists.runtime.push_back(describe_import(*statement));
            lists.annotation.push_back(lists.runtime.back());
        } else if (const auto* conditional = node_cast<If>(statement);
                   conditional != nullptr && is_type_checking_test(conditional->test)) {
            append_imports(lists.annotation, conditional->body);
            // In Python an else can only come last, so checking the final clause is enough to find
            // it; elif branches are left out of both lists.
            const auto& clauses = conditional->elif_else_clauses;
            if (!clauses.empty() && clauses.back()->test == nullptr)
                append_imports(lists.runtime, clauses.back()->body);
        }
    }
    return lists;
}

ModuleDeclarations extract_module_declarations(NodeList<Stmt> body, const LineIndex& line_index,
                                               std::string_view source) {
    NodePositions positions(line_index, source);
    const auto tree = shared_module_tree(body);
    const std::vector<SyntaxNodeRef>& nodes = tree->nodes;
    ModuleDeclarations declarations;
    // Has to precede collect_type_assignments, so that type classes come before aliases in
    // `type_declarations`.
    collect_classes(declarations, nodes, positions);
    collect_statements(declarations, body, positions);
    collect_type_assignments(declarations, nodes, positions);
    declarations.docstring_only = is_docstring_only(body);
    declarations.reexport_only = is_reexport_only(body);
    declarations.class_count = count_classes(body);
    declarations.all_names = collect_all_names(body);
    declarations.runtime_import_names = collect_runtime_import_names(body);
    ImportTimeCalls import_time_calls(declarations.import_time_calls, positions);
    // Each statement starts at depth 0, so the depth limit applies to the nesting within one
    // statement and not to the length of the module.
    for (const Stmt* statement : body) import_time_calls.visit(SyntaxNodeRef::statement(*statement), 0);
    declarations.main_import_names = collect_main_import_names(body);
    declarations.main_calls = collect_main_calls(body, positions);
    return declarations;
}

const ModuleDeclarations& module_declarations(const PythonModuleFacts& facts) {
    return facts.table<ModuleDeclarations>(
        [&] { return extract_module_declarations(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
