/*
 * Turns the syntax tree of a pytest module into one record per test function, covering its
 * parameters, parametrize decorators, branch positions and reads of expected fields. A first pass
 * over the top-level statements builds a table of imports, local names and list or tuple
 * constants. A second pass over the function definitions describes those whose names mark them as
 * tests, consulting that table to decide whether a case is a RuleCase construction. Decorators are
 * read by two separate routes: one describes just the first parametrize call in detail, the other
 * counts RuleCase constructions for each of them. The table borrows names and expression pointers
 * from the tree, whereas the resulting records own their strings.
 */
#include "python/tables/test_case_facts.hpp"

#include <algorithm>
#include <limits>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"
#include "python/tables/control_flow_facts.hpp"
#include "python/tables/test_module_layout.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Clamps to the largest 32-bit value, because a plain narrowing cast would wrap a larger count
// round to a small one.
std::uint32_t saturated_count(std::size_t count) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

bool is_sequence_display(const Expr* expression) {
    return node_cast<List>(expression) != nullptr || node_cast<Tuple>(expression) != nullptr;
}

// Gives an empty list for anything but a list or tuple, so callers that must tell "no elements"
// from "not a sequence" check is_sequence_display first.
NodeList<Expr> sequence_elements(const Expr& expression) {
    if (const auto* list = node_cast<List>(&expression)) return list->elts;
    if (const auto* tuple = node_cast<Tuple>(&expression)) return tuple->elts;
    return {};
}

// A generator expression counts too, although it builds no container.
bool is_comprehension(const Expr* expression) {
    return node_cast<ListComp>(expression) != nullptr || node_cast<SetComp>(expression) != nullptr ||
           node_cast<DictComp>(expression) != nullptr || node_cast<GeneratorExp>(expression) != nullptr;
}

// ---- Module bindings ---------------------------------------------------------

void bind_plain_import(ModuleImportContext& context, const Import& statement) {
    // Origins are kept in a set, so repeating the same import adds nothing, while two different
    // modules bound to one name leave two entries, which resolve_constructor_origin rejects as
    // ambiguous.
    for (const Alias* clause : statement.names) {
        // With an alias the name stands for the whole dotted module: "import a.b as m" records m
        // as a.b.
        if (!clause->asname.empty()) {
            context.module_imports[clause->asname.text].insert(std::string(clause->name.text));
            continue;
        }
        // Without an alias Python binds just the first component, so "import a.b" records a as a.
        // When there is no dot, find returns npos and substr keeps the whole name.
        const std::string_view first = clause->name.text.substr(0, clause->name.text.find('.'));
        context.module_imports[first].insert(std::string(first));
    }
}

void bind_from_import(ModuleImportContext& context, const ImportFrom& statement) {
    // A relative import names no absolute module that could be compared with "quorv", so it is
    // left out of the table.
    if (statement.level > 0 || statement.module.empty()) return;
    for (const Alias* clause : statement.names) {
        // A star import does not say which names it binds, so nothing can be recorded for it.
        if (clause->name.text == "*") continue;
        const std::string_view bound = clause->asname.empty() ? clause->name.text : clause->asname.text;
        context.from_imports[bound].insert({std::string(statement.module.text), std::string(clause->name.text)});
    }
}

// Handles one target of an assignment. Unpacking, attribute and subscript targets are not bare
// names and bind nothing here.
void bind_assigned_name(ModuleImportContext& context, const Expr* target, const Expr* value) {
    const auto* name = node_cast<Name>(target);
    if (name == nullptr) return;
    // The name is recorded whatever the value is, since any assignment to it can shadow an import
    // of the same name.
    context.local_names.insert(name->id);
    // Each display is appended, not overwritten, so that locate_case_display can see a repeated
    // assignment. "CASES = []" followed by "CASES = [x]" leaves two entries and the name is not
    // resolved.
    if (is_sequence_display(value)) context.sequence_constants[name->id].push_back(value);
}

// ---- Parametrize decorators -------------------------------------------------

const Call* parametrize_call(const Expr* decorator) {
    const auto* call = node_cast<Call>(decorator);
    if (call == nullptr || dotted_name(call->func) != "pytest.mark.parametrize") return nullptr;
    return call;
}

// Matches the literal spelling pytest.mark.parametrize part by part. Imports are not consulted, so
// "mark.parametrize" does not match, and neither does a decorator that is not called.
const Call* rule_case_parametrize_call(const Expr* decorator) {
    const auto* call = node_cast<Call>(decorator);
    if (call == nullptr) return nullptr;
    const auto parts = name_chain_parts(call->func);
    static constexpr std::string_view expected[] = {"pytest", "mark", "parametrize"};
    return parts && std::ranges::equal(*parts, expected) ? call : nullptr;
}

// Distinguishes an empty literal, which gives an empty string, from an expression that is no
// string literal, which gives nothing.
std::optional<std::string> string_value(const Expr* expression) {
    if (const auto* literal = node_cast<StringLiteral>(expression)) return std::string(literal->value);
    return std::nullopt;
}

// The first "ids" keyword is exactly `lambda case: case.description`.
bool ids_from_case_description(const Keyword& keyword) {
    const auto* lambda = node_cast<Lambda>(keyword.value);
    if (lambda == nullptr || lambda->parameters == nullptr) return false;
    const NodeList<Parameter> ordinary = lambda->parameters->args;
    // The parameter name is part of the pattern: "lambda c: c.description" is rejected even though
    // it behaves the same.
    if (ordinary.size() != 1 || ordinary.front()->name.text != "case") return false;
    const auto parts = name_chain_parts(lambda->body);
    static constexpr std::string_view expected[] = {"case", "description"};
    return parts && std::ranges::equal(*parts, expected);
}

// A list or tuple gives its elements; a comprehension its element (a dict
// comprehension its key); anything else no case.
std::vector<const Expr*> collect_parametrize_cases(const Expr& values) {
    if (is_sequence_display(&values)) {
        const NodeList<Expr> elements = sequence_elements(values);
        return {elements.begin(), elements.end()};
    }
    // An expression has a single node kind, so at most one of these casts sets the element. A
    // comprehension therefore yields one case however many items it would produce at run time:
    // "[Case(x) for x in xs]" gives the single case Case(x).
    const Expr* element = nullptr;
    if (const auto* list = node_cast<ListComp>(&values)) element = list->elt;
    if (const auto* set = node_cast<SetComp>(&values)) element = set->elt;
    if (const auto* generator = node_cast<GeneratorExp>(&values)) element = generator->elt;
    if (const auto* dict = node_cast<DictComp>(&values)) element = dict->key;
    if (element == nullptr) return {};
    return {element};
}

// The constructor is filled in for Case(...) but stays empty for module.Case(...), whose callee is
// an attribute. The position is that of the whole case expression.
ParametrizeCase describe_parametrize_case(const Expr& expression, const NodePositions& positions) {
    ParametrizeCase described;
    if (const auto* call = node_cast<Call>(&expression)) {
        if (const auto* callee = node_cast<Name>(call->func)) described.constructor = std::string(callee->id);
    }
    const SourcePosition start = positions.of(expression);
    described.line = start.line;
    described.column = start.column;
    described.is_dict = node_cast<Dict>(&expression) != nullptr;
    return described;
}

ParametrizeFact describe_parametrize(const Call& call, const NodePositions& positions) {
    ParametrizeFact fact;
    fact.positional_count = saturated_count(call.args.size());
    if (!call.args.empty()) fact.argnames = string_value(call.args.front());
    const auto ids =
        std::ranges::find_if(call.keywords, [](const Keyword* keyword) { return keyword->arg.text == "ids"; });
    fact.has_ids = ids != call.keywords.end();
    // The has_ids test must come first, since ids is the end iterator when no such keyword exists
    // and must not be dereferenced.
    fact.ids_from_description = fact.has_ids && ids_from_case_description(**ids);
    // Values are looked for among the positional arguments alone. If they are passed by keyword,
    // the fact keeps its argnames and ids data, with the value flags false and no cases.
    if (call.args.size() < 2 || call.args[1] == nullptr) return fact;
    const Expr& values = *call.args[1];
    fact.values_are_comprehension = is_comprehension(&values);
    fact.values_are_sequence_literal = is_sequence_display(&values);
    fact.values_are_empty_sequence = fact.values_are_sequence_literal && sequence_elements(values).empty();
    for (const Expr* element : collect_parametrize_cases(values)) {
        if (element != nullptr) fact.cases.push_back(describe_parametrize_case(*element, positions));
    }
    return fact;
}

// Stops at the first match in decorator order. Further stacked parametrize decorators appear only
// through collect_rule_case_parametrizations.
std::optional<ParametrizeFact> first_parametrize(const FunctionDef& function, const NodePositions& positions) {
    for (const Expr* decorator : function.decorators) {
        if (const Call* call = parametrize_call(decorator)) return describe_parametrize(*call, positions);
    }
    return std::nullopt;
}

// ---- RuleCase counting ------------------------------------------------------

struct CaseSource {
    // A null display with unresolved false means there were no values at all; with unresolved
    // true, there were values that could not be traced to a display.
    const Expr* display = nullptr;
    bool unresolved = false;
};

// Which list or tuple, if any, holds the cases of the values argument.
CaseSource locate_case_display(const ModuleImportContext& context, const Expr* values, std::uint32_t decorator_line,
                               const NodePositions& positions) {
    if (values == nullptr) return {};
    if (is_sequence_display(values)) return {values, false};
    const auto* name = node_cast<Name>(values);
    // An imported name has its value in another module, so even a local display of the same name
    // is not used.
    if (name == nullptr || context.from_imports.contains(name->id)) return {nullptr, true};
    const auto constant = context.sequence_constants.find(name->id);
    // Exactly one recorded display is required, because with several it is unclear which one the
    // decorator receives.
    if (constant == context.sequence_constants.end() || constant->second.size() != 1) return {nullptr, true};
    const Expr* display = constant->second.front();
    if (positions.of(*display).line >= decorator_line) return {nullptr, true};
    return {display, false};
}

RuleCaseParametrize describe_rule_case_parametrize(const Call& call, const ModuleImportContext& context,
                                                   const NodePositions& positions) {
    RuleCaseParametrize fact;
    if (!call.args.empty()) {
        if (const auto* names = node_cast<StringLiteral>(call.args.front()))
            fact.argnames = split_argument_names(names->value);
    }
    const Expr* values = call.args.size() >= 2 ? call.args[1] : nullptr;
    // Recorded before resolution is attempted, so the position is available even when the values
    // turn out to be unresolved.
    if (values != nullptr) fact.values_position = positions.of(*values);
    const SourcePosition start = positions.of(call);
    fact.line = start.line;
    fact.column = start.column;
    const CaseSource cases = locate_case_display(context, values, fact.line, positions);
    fact.values_unresolved = cases.unresolved;
    if (cases.display == nullptr) return fact;
    // An empty display skips the loop and ends as resolved with zero cases, which differs from the
    // unresolved result below.
    for (const Expr* element : sequence_elements(*cases.display)) {
        if (!is_rule_case_construction(context, element)) {
            // One foreign element discards the positions gathered so far, so a partial count is
            // never reported. For [RuleCase(), RuleCase(), other] the result is no cases and
            // values_unresolved set.
            fact.rule_cases.clear();
            fact.values_unresolved = true;
            break;
        }
        fact.rule_cases.push_back(positions.of(*element));
    }
    return fact;
}

std::vector<RuleCaseParametrize> collect_rule_case_parametrizations(const FunctionDef& function,
                                                                    const ModuleImportContext& context,
                                                                    const NodePositions& positions) {
    std::vector<RuleCaseParametrize> parametrizations;
    for (const Expr* decorator : function.decorators) {
        if (const Call* call = rule_case_parametrize_call(decorator)) {
            parametrizations.push_back(describe_rule_case_parametrize(*call, context, positions));
        }
    }
    return parametrizations;
}

// ---- One test function ------------------------------------------------------

std::vector<std::string> collect_parameter_names(const Parameters* parameters) {
    std::vector<std::string> names;
    if (parameters == nullptr) return names;
    for (const Parameter* parameter : parameters->args) names.emplace_back(parameter->name.text);
    return names;
}

// Only a bare name is reported. A dotted, subscripted or quoted annotation gives nothing, the same
// result as a missing test_case parameter.
std::optional<std::string> test_case_annotation(const Parameters* parameters) {
    if (parameters == nullptr) return std::nullopt;
    const auto parameter = std::ranges::find_if(
        parameters->args, [](const Parameter* candidate) { return candidate->name.text == "test_case"; });
    if (parameter == parameters->args.end()) return std::nullopt;
    if (const auto* annotation = node_cast<Name>((*parameter)->annotation)) return std::string(annotation->id);
    return std::nullopt;
}

// The parts between the first and last are not examined, so test_case.a.expected_b qualifies as
// well as test_case.expected_b.
bool is_expected_field_chain(const std::vector<std::string_view>& parts) {
    return parts.size() >= 2 && parts.front() == "test_case" && parts.back().size() >= 9 &&
           parts.back().starts_with("expected_");
}

bool reads_expected_field(const FunctionDef& function) {
    for (const Stmt* statement : function.body) {
        for (const SyntaxNodeRef node : breadth_first_nodes(SyntaxNodeRef::statement(*statement))) {
            if (node.kind() != SyntaxKind::Expression) continue;
            const auto* attribute = node.as<Attribute>();
            if (attribute == nullptr) continue;
            // Each attribute met in the walk is tested by itself. In test_case.expected_x.y the
            // full chain fails because it ends in y, but the inner attribute test_case.expected_x
            // qualifies.
            const auto parts = name_chain_parts(attribute);
            if (parts && is_expected_field_chain(*parts)) return true;
        }
    }
    return false;
}

TestFunctionFact describe_test_function(const FunctionDef& function, const ModuleImportContext& context,
                                        const NodePositions& positions) {
    TestFunctionFact fact;
    fact.name = std::string(function.name.text);
    const SourcePosition start = positions.of(function);
    fact.line = start.line;
    fact.column = start.column;
    fact.parameters = collect_parameter_names(function.parameters);
    fact.test_case_annotation = test_case_annotation(function.parameters);
    fact.parametrize = first_parametrize(function, positions);
    fact.reads_expected_field = reads_expected_field(function);
    fact.conditional_positions = collect_conditional_positions({&function}, positions.line_index(), positions.source());
    fact.rule_case_parametrizations = collect_rule_case_parametrizations(function, context, positions);
    return fact;
}

}  // namespace

// Walks from the outermost attribute inwards, so a.b.c is gathered as c, b, a and then reversed.
// The chain must end in a bare name; a call or subscript anywhere along it gives nothing. The
// views borrow the tree's text and must not outlive it.
std::optional<std::vector<std::string_view>> name_chain_parts(const Expr* expression) {
    std::vector<std::string_view> parts;
    const Expr* current = expression;
    while (const auto* attribute = node_cast<Attribute>(current)) {
        parts.push_back(attribute->attr.text);
        current = attribute->value;
    }
    const auto* name = node_cast<Name>(current);
    if (name == nullptr) return std::nullopt;
    parts.push_back(name->id);
    std::ranges::reverse(parts);
    return parts;
}

std::vector<std::string> split_argument_names(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    std::vector<std::string> names;
    std::size_t start = 0;
    // The bound includes text.size() so that the piece after a trailing comma is still visited,
    // and it keeps start within what substr accepts. For "a, b" start goes 0, 2, 5 and the loop
    // ends, since the last piece has no comma and the cut falls at the end, 4.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string_view piece = text.substr(start, comma - start);
        const std::size_t first = piece.find_first_not_of(blanks);
        if (first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(blanks) - first + 1);
            names.emplace_back(piece);
        }
        start = comma + 1;
    }
    return names;
}

// Looks at the direct statements of the body and does not descend, so an import or assignment
// inside a module-level "if" or "try" is not recorded.
ModuleImportContext collect_module_import_context(NodeList<Stmt> body) {
    ModuleImportContext context;
    for (const Stmt* statement : body) {
        if (const auto* plain = node_cast<Import>(statement)) {
            bind_plain_import(context, *plain);
        } else if (const auto* from = node_cast<ImportFrom>(statement)) {
            bind_from_import(context, *from);
        } else if (const auto* function = node_cast<FunctionDef>(statement)) {
            context.local_names.insert(function->name.text);
        } else if (const auto* definition = node_cast<ClassDef>(statement)) {
            context.local_names.insert(definition->name.text);
        } else if (const auto* assignment = node_cast<Assign>(statement)) {
            // A chained assignment such as "A = B = [x]" registers the same display under both
            // names.
            for (const Expr* target : assignment->targets) bind_assigned_name(context, target, assignment->value);
        } else if (const auto* annotated = node_cast<AnnAssign>(statement)) {
            bind_assigned_name(context, annotated->target, annotated->value);
        }
    }
    return context;
}

std::optional<ModuleImportContext::Origin> resolve_constructor_origin(const ModuleImportContext& context,
                                                                      const Expr* callee) {
    const auto parts = name_chain_parts(callee);
    // Shadowing ignores order: a top-level function, class or assignment of the first name blocks
    // resolution, whether it stands before or after the import.
    if (!parts || parts->empty() || context.local_names.contains(parts->front())) return std::nullopt;
    // A single part can only come from a "from" import, because a plain import binds a module, not
    // a member of it.
    if (parts->size() == 1) {
        const auto origins = context.from_imports.find(parts->front());
        if (origins == context.from_imports.end() || origins->second.size() != 1) return std::nullopt;
        return *origins->second.begin();
    }
    const auto modules = context.module_imports.find(parts->front());
    if (modules == context.module_imports.end() || modules->second.size() != 1) return std::nullopt;
    std::string module = *modules->second.begin();
    // Parts between the first and last extend the module path. With "import a.b as m", the callee
    // m.c.D starts from a.b, gains c, and gives the module a.b.c with the name D.
    for (std::size_t middle = 1; middle + 1 < parts->size(); ++middle) {
        module += '.';
        module += (*parts)[middle];
    }
    return ModuleImportContext::Origin{std::move(module), std::string(parts->back())};
}

// Judges the callee by its origin, so both "from quorv import RuleCase as R" with R(...) and
// "import quorv as q" with q.RuleCase(...) are accepted. The call's arguments are not checked.
bool is_rule_case_construction(const ModuleImportContext& context, const Expr* expression) {
    const auto* call = node_cast<Call>(expression);
    if (call == nullptr) return false;
    const auto origin = resolve_constructor_origin(context, call->func);
    return origin && origin->first == "quorv" && origin->second == "RuleCase";
}

std::vector<TestFunctionFact> extract_test_case_facts(NodeList<Stmt> body, const LineIndex& line_index,
                                                      std::string_view source) {
    // Built once from the whole body before any function is described, since each description may
    // need bindings made anywhere at the top level.
    const ModuleImportContext context = collect_module_import_context(body);
    const auto tree = shared_module_tree(body);
    // This is a reference into the tree, so tree has to stay in scope until the loop is done.
    const std::vector<SyntaxNodeRef>& nodes = tree->nodes;
    const NodePositions positions(line_index, source);
    std::vector<TestFunctionFact> functions;
    for (std::size_t index : function_definition_indices(nodes)) {
        // The cast is dereferenced without a check, which relies on the indices pointing at
        // function definitions only.
        const auto& function = *nodes[index].as<FunctionDef>();
        if (is_test_function_name(function.name.text))
            functions.push_back(describe_test_function(function, context, positions));
    }
    return functions;
}

const std::vector<TestFunctionFact>& test_case_facts(const PythonModuleFacts& facts) {
    return facts.table<std::vector<TestFunctionFact>>(
        [&] { return extract_test_case_facts(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
