/*
 * Turns the syntax tree of one Python module into plain facts: its imports, its functions and
 * methods with their statements, and its classes with the types of their attributes.
 * extract_map_facts drives the pass over the top-level statements; the function and class builders
 * it calls reduce each statement to what it binds, assigns and calls. Expressions end up as chains
 * of levels made by ExpressionBuilder, spelled out by cutting byte ranges from the source. The
 * tree and the text passed along with it must therefore belong together, since the nodes' offsets
 * index into that text.
 */
#include "mapping/map_facts.hpp"

#include <unordered_map>
#include <utility>

#include "python/navigation/children.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::mapping {

namespace {

using namespace python::syntax;
using python::SyntaxKind;
using python::SyntaxNodeRef;

// True for a UTF-8 byte of the form 10xxxxxx, which lies inside a character. An offset equal to
// the text's size gives false, so a node may end exactly where the text does.
bool is_continuation_byte(std::string_view text, std::size_t offset) {
    return offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
}

// Whether the source text of a node can be taken from the text.
bool has_spelling(const Node& node, std::string_view text) {
    std::size_t start = node.start();
    std::size_t end = node.end();
    // Rejects empty, reversed and overlong spans before a substr is made from them; callers
    // subtract start from end without checking again.
    if (start >= end || end > text.size()) return false;
    // A span that cuts a character is refused too: in "é", bytes C3 A9, a node starting at offset
    // 1 would start on A9, and A9 & C0 is 80.
    return !is_continuation_byte(text, start) && !is_continuation_byte(text, end);
}

std::uint32_t start_line(SyntaxNodeRef node, const python::LineIndex& line_index, std::string_view text) {
    return python::start_position_or_default(node, line_index, text).line;
}

// One level of an expression chain: its kind and the sub-expression followed.
std::pair<ExpressionKind, const Expr*> classify(const Expr& expression) {
    // A subscript is followed through the value it indexes, not through the index, and a call
    // through its callee, not its arguments. A null second member ends the chain.
    switch (expression.kind) {
        case NodeKind::Call: return {ExpressionKind::Call, static_cast<const Call&>(expression).func};
        case NodeKind::Attribute: return {ExpressionKind::Attribute, static_cast<const Attribute&>(expression).value};
        case NodeKind::Subscript: return {ExpressionKind::Subscript, static_cast<const Subscript&>(expression).value};
        case NodeKind::Name: return {ExpressionKind::Name, nullptr};
        case NodeKind::StringLiteral: return {ExpressionKind::String, nullptr};
        default: return {ExpressionKind::Other, nullptr};
    }
}

// Walks with an explicit stack: sources nest deeper than a thread's stack allows.
template <class Visit>
void walk_preorder(SyntaxNodeRef root, Visit&& visit) {
    // The visitor returns false to keep the walk out of a node's subtree; the node's siblings are
    // still visited.
    std::vector<SyntaxNodeRef> stack{root};
    std::vector<SyntaxNodeRef> children;
    while (!stack.empty()) {
        SyntaxNodeRef node = stack.back();
        stack.pop_back();
        if (!visit(node)) continue;
        children.clear();
        python::syntax_children(children, node);
        // Pushed in reverse so that the first child is popped first, which keeps the visits in the
        // order syntax_children gives.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

// Builds the expressions of one statement. In a chain like `f()()()` or
// `x.a().b()` the callee of each call is a level of the callee of the call
// around it, which is walked first: the levels under a call are kept and
// shared by the later calls, so that a chain of n calls holds n levels and
// its text once, not n of each.
class ExpressionBuilder {
public:
    explicit ExpressionBuilder(std::string_view text) : text_(text) {}

    // For the call `x.a().b()` the walk first asks for the callee `x.a().b`: four levels are made,
    // and `x.a` is kept because a call stands above it. When the walk reaches the inner call
    // `x.a()`, its callee is found here and copied out instead of being built again.
    MappingExpression build(const Expr& expression) {
        if (auto known = built_.find(&expression); known != built_.end()) return *known->second;
        // The chain is walked top-down without recursion, down to a level
        // already built, and its levels made bottom-up.
        std::vector<const Expr*> nodes;
        // Stays null when the chain is walked to its end; otherwise the kept level that becomes
        // the child of the last node collected.
        std::shared_ptr<const MappingExpression> below;
        for (const Expr* node = &expression; node != nullptr;) {
            nodes.push_back(node);
            auto [kind, next] = classify(*node);
            if (next == nullptr) break;
            // Only callees are kept, so a lookup can succeed just below a call and is skipped
            // elsewhere.
            if (kind == ExpressionKind::Call) {
                if (auto known = built_.find(next); known != built_.end()) {
                    below = known->second;
                    break;
                }
            }
            node = next;
        }
        // One copy of the top expression's text serves the levels made below; levels taken from an
        // earlier build keep the text they already share.
        const Source source = source_of(expression);
        // Runs from the last node down to index 1. With three nodes it makes 2 and then 1; with
        // one node it does nothing. Index 0 is the requested expression, made after the loop and
        // returned by value.
        for (std::size_t index = nodes.size(); index-- > 1;) {
            auto level = std::make_shared<MappingExpression>(make_level(*nodes[index], source, std::move(below)));
            // The node one index up is the parent, so this keeps exactly the levels a later build
            // may ask for as the callee of an inner call.
            if (nodes[index - 1]->kind == NodeKind::Call) built_.emplace(nodes[index], level);
            below = std::move(level);
        }
        return make_level(expression, source, std::move(below));
    }

private:
    // The text of the top of a chain, from `start` in the source.
    struct Source {
        // Null when the top has no usable span; each level then falls back to a copy of its own.
        std::shared_ptr<const std::string> text;
        std::size_t start = 0;
    };

    Source source_of(const Expr& top) const {
        if (!has_spelling(top, text_)) return {};
        return {std::make_shared<const std::string>(text_.substr(top.start(), top.end() - top.start())), top.start()};
    }

    // A level's text is a part of its top's, unless the top has none.
    ExpressionText spelling(const Expr& node, const Source& source) const {
        if (!has_spelling(node, text_)) return {};
        std::size_t size = node.end() - node.start();
        // Both ends are checked before start is subtracted, so the offset cannot wrap. With a top
        // starting at 10 and seven bytes long, a level spanning 10 to 13 becomes offset 0, size 3.
        if (source.text != nullptr && node.start() >= source.start &&
            node.end() <= source.start + source.text->size()) {
            return ExpressionText(source.text, node.start() - source.start, size);
        }
        return ExpressionText(std::string(text_.substr(node.start(), size)));
    }

    // Fills in one level from its node and the finished level below it. `parts` is the dotted
    // path, and it survives only names, attributes and subscripts: `a.b[0].c` gives a, b, c, while
    // `f().x` gives none because a call leaves its parts empty.
    MappingExpression make_level(const Expr& node, const Source& source,
                                 std::shared_ptr<const MappingExpression> child) const {
        MappingExpression level;
        level.kind = classify(node).first;
        level.spelling = spelling(node, source);
        level.child = std::move(child);
        // Read back from the level, since `child` has just been moved from.
        const MappingExpression* below = level.child.get();
        switch (level.kind) {
            case ExpressionKind::Name: level.parts = {std::string(static_cast<const Name&>(node).id)}; break;
            case ExpressionKind::String:
                level.string_value = std::string(static_cast<const StringLiteral&>(node).value);
                break;
            case ExpressionKind::Subscript:
                if (below != nullptr) level.parts = below->parts;
                break;
            case ExpressionKind::Attribute:
                // Without a path below there is nothing to extend, and starting one here would
                // make `f().x` look like the plain name `x`.
                if (below != nullptr && !below->parts.empty()) {
                    level.parts = below->parts.extended(std::string(static_cast<const Attribute&>(node).attr.text));
                }
                break;
            default: break;
        }
        return level;
    }

    std::string_view text_;
    // Keyed by node address, so the tree must outlive the builder and its nodes must not move.
    std::unordered_map<const Expr*, std::shared_ptr<const MappingExpression>> built_;
};

bool is_definition(SyntaxNodeRef node) { return node.as<FunctionDef>() != nullptr || node.as<ClassDef>() != nullptr; }

// Matches the literal name `self`, whatever the method calls its first parameter. In `self.a.b`
// the object of `b` is an attribute, not a name, so only the inner `self.a` matches.
bool is_self_attribute(const Expr* expression) {
    const auto* attribute = node_cast<Attribute>(expression);
    if (attribute == nullptr) return false;
    const auto* object = node_cast<Name>(attribute->value);
    return object != nullptr && object->id == "self";
}

bool is_control_flow(const Stmt& statement) {
    switch (statement.kind) {
        case NodeKind::For:
        case NodeKind::While:
        case NodeKind::If:
        case NodeKind::With:
        case NodeKind::Match:
        case NodeKind::Try: return true;
        default: return false;
    }
}

// Keeps a missing annotation, value or return type apart from an expression of kind Other.
std::optional<MappingExpression> optional_expression(const Expr* expression, std::string_view text) {
    if (expression == nullptr) return std::nullopt;
    return build_mapping_expression(*expression, text);
}

MappingParameter build_mapping_parameter(const Parameter& parameter, std::string_view text) {
    return {std::string(parameter.name.text), optional_expression(parameter.annotation, text)};
}

// Parameters come grouped by kind, not in source order: `def f(a, *rest, b, **kw)` gives a, b,
// rest, kw. Nothing in the result marks the starred ones.
std::vector<MappingParameter> build_parameters(const Parameters* parameters, std::string_view text) {
    std::vector<MappingParameter> built;
    if (parameters == nullptr) return built;
    for (NodeList<Parameter> group : {parameters->posonly, parameters->args, parameters->kwonly}) {
        for (const Parameter* parameter : group) built.push_back(build_mapping_parameter(*parameter, text));
    }
    for (const Parameter* parameter : {parameters->vararg, parameters->kwarg}) {
        if (parameter != nullptr) built.push_back(build_mapping_parameter(*parameter, text));
    }
    return built;
}

// `with VALUE as NAME:` with one item binds NAME for its body, unless the
// body binds the name again.
void bind_with_item(MappingStatement& statement, const With& with, std::string_view text) {
    if (with.items.size() != 1) return;
    const WithItem* item = *with.items.begin();
    const auto* target = node_cast<Name>(item->optional_vars);
    // A tuple or attribute target, or no `as` at all, leaves the statement without a binding.
    if (target == nullptr || item->context_expr == nullptr) return;
    TextSet rebound;
    for (const Stmt* inner : with.body) collect_assigned_names(SyntaxNodeRef::statement(*inner), false, rebound);
    if (rebound.contains(target->id)) return;
    statement.binding_name = std::string(target->id);
    statement.binding_value = build_mapping_expression(*item->context_expr, text);
}

// Records the one name a statement binds and, where known, its value and annotation. Chained or
// unpacking assignments such as `a = b = v` and `a, b = v` bind no single name and leave these
// fields empty; their names still reach assigned_names by way of collect_assigned_names.
void bind(MappingStatement& statement, const Stmt& node, std::string_view text) {
    if (const auto* with = node_cast<With>(&node)) {
        bind_with_item(statement, *with, text);
    } else if (const auto* assign = node_cast<Assign>(&node)) {
        const auto* target = assign->targets.size() == 1 ? node_cast<Name>(assign->targets[0]) : nullptr;
        if (target == nullptr) return;
        statement.binding_name = std::string(target->id);
        statement.binding_value = optional_expression(assign->value, text);
    } else if (const auto* augmented = node_cast<AugAssign>(&node)) {
        // Only the name is set: the result of `x += y` depends on the old value, so `y` is not
        // given as the value of `x`.
        if (const auto* target = node_cast<Name>(augmented->target)) statement.binding_name = std::string(target->id);
    } else if (const auto* annotated = node_cast<AnnAssign>(&node)) {
        // `x: T` without a value still binds the name here, with the annotation set and the value
        // empty.
        const auto* target = node_cast<Name>(annotated->target);
        if (target == nullptr) return;
        statement.binding_name = std::string(target->id);
        statement.binding_annotation = optional_expression(annotated->annotation, text);
        statement.binding_value = optional_expression(annotated->value, text);
    }
}

// Maps class-level names to their annotations. A repeated annotation replaces the earlier one, but
// a plain binding shadows the name for good: after `x: A`, `x = B()` and `x: C`, the second
// statement has erased x and the third is ignored, so the map has no x.
TextMap<ClassReference> collect_class_attributes(const ClassDef& definition, std::string_view text) {
    TextMap<ClassReference> attributes;
    TextSet shadowed;
    for (const Stmt* statement : definition.body) {
        const auto* annotated = node_cast<AnnAssign>(statement);
        const auto* target = annotated != nullptr ? node_cast<Name>(annotated->target) : nullptr;
        if (target != nullptr) {
            std::string name(target->id);
            if (!shadowed.contains(name) && annotated->annotation != nullptr) {
                attributes.insert_or_assign(
                    name, ClassReference{build_mapping_expression(*annotated->annotation, text), true});
            }
            continue;
        }
        TextSet names;
        collect_assigned_names(SyntaxNodeRef::statement(*statement), false, names);
        for (const std::string& name : names) {
            shadowed.insert(name);
            attributes.erase(name);
        }
    }
    return attributes;
}

// What one statement says of one `self` attribute. The flag in the reference is true when the
// expression is an annotation and false when it is the callee of a call whose result is stored.
struct InstanceCandidate {
    std::string name;
    ClassReference reference;
};

// The annotation of the method's parameter `name`, when it has one.
const Expr* parameter_annotation(const FunctionDef& method, std::string_view name) {
    if (method.parameters == nullptr) return nullptr;
    const Parameters& parameters = *method.parameters;
    // `*args` and `**kwargs` are left out: their annotations describe the elements, while the name
    // itself holds a tuple or a dict.
    for (NodeList<Parameter> group : {parameters.posonly, parameters.args, parameters.kwonly}) {
        for (const Parameter* parameter : group) {
            if (parameter->name.text == name) return parameter->annotation;
        }
    }
    return nullptr;
}

// Recognises three forms: `self.app = app` with an annotated parameter, `self.db = Database(url)`,
// and `self.db: Database`. Returning nothing is not neutral: the caller then drops every `self`
// attribute the statement stores to.
std::optional<InstanceCandidate> instance_candidate(const FunctionDef& method, const Stmt& statement,
                                                    std::string_view text) {
    if (const auto* assign = node_cast<Assign>(&statement)) {
        if (assign->targets.size() != 1 || !is_self_attribute(assign->targets[0])) return std::nullopt;
        const auto& target = static_cast<const Attribute&>(*assign->targets[0]);
        // self.app = app, from a parameter annotated with its class.
        if (const auto* value = node_cast<Name>(assign->value)) {
            const Expr* annotation = parameter_annotation(method, value->id);
            // A bare name that is not an annotated parameter says nothing of the type, so the
            // attribute counts as unrecognised.
            if (annotation == nullptr) return std::nullopt;
            return InstanceCandidate{std::string(target.attr.text),
                                     {build_mapping_expression(*annotation, text), true}};
        }
        const auto* call = node_cast<Call>(assign->value);
        if (call == nullptr || call->func == nullptr) return std::nullopt;
        return InstanceCandidate{std::string(target.attr.text), {build_mapping_expression(*call->func, text), false}};
    }
    if (const auto* annotated = node_cast<AnnAssign>(&statement)) {
        if (!is_self_attribute(annotated->target) || annotated->annotation == nullptr) return std::nullopt;
        const auto& target = static_cast<const Attribute&>(*annotated->target);
        return InstanceCandidate{std::string(target.attr.text),
                                 {build_mapping_expression(*annotated->annotation, text), true}};
    }
    return std::nullopt;
}

// An attribute survives only while every assignment to it, in the direct
// statements of every method, has a recognised form and all of them agree.
TextMap<ClassReference> collect_instance_attributes(const ClassDef& definition, std::string_view text) {
    TextMap<ClassReference> attributes;
    // Names ruled out for the whole class. Without this set, `self.a = A()` in a later method
    // would bring back an attribute that `self.a = None` had removed.
    TextSet poisoned;
    auto poison = [&](const std::string& name) {
        poisoned.insert(name);
        attributes.erase(name);
    };
    for (const Stmt* member : definition.body) {
        const auto* method = node_cast<FunctionDef>(member);
        if (method == nullptr) continue;
        for (const Stmt* statement : method->body) {
            std::optional<InstanceCandidate> candidate = instance_candidate(*method, *statement, text);
            TextSet stores;
            // Looks through the whole statement, so a store nested in an `if` or one of two
            // chained targets is seen although it yields no candidate.
            collect_self_attribute_stores(SyntaxNodeRef::statement(*statement), stores);
            for (const std::string& name : stores) {
                if (!candidate || name != candidate->name) poison(name);
            }
            if (!candidate) continue;
            auto existing = attributes.find(candidate->name);
            // A first assignment has nothing to conflict with, and repeating an equal one changes
            // nothing; a differing one removes the attribute instead of letting the last win.
            bool conflicts = existing != attributes.end() && !(existing->second == candidate->reference);
            if (poisoned.contains(candidate->name) || conflicts) {
                poison(candidate->name);
            } else {
                attributes.insert_or_assign(candidate->name, std::move(candidate->reference));
            }
        }
    }
    return attributes;
}

}  // namespace

// Uses a builder for this expression alone, so nothing is shared with expressions built by other
// calls.
MappingExpression build_mapping_expression(const Expr& expression, std::string_view text) {
    return ExpressionBuilder(text).build(expression);
}

// Adds the names bound under `root` to `names`, keeping what is there. `nested` says whether the
// root itself counts as lying inside the scope: if false, a definition given as root is entered
// and its own name left out, while definitions met below it give their name and are not entered.
void collect_assigned_names(SyntaxNodeRef root, bool nested, TextSet& names) {
    std::vector<std::pair<SyntaxNodeRef, bool>> stack{{root, nested}};
    std::vector<SyntaxNodeRef> children;
    while (!stack.empty()) {
        auto [node, inside] = stack.back();
        stack.pop_back();
        if (const auto* function = node.as<FunctionDef>(); function != nullptr && inside) {
            names.insert(std::string(function->name.text));
            continue;
        }
        if (const auto* definition = node.as<ClassDef>(); definition != nullptr && inside) {
            names.insert(std::string(definition->name.text));
            continue;
        }
        if (node.as<Lambda>() != nullptr) continue;
        // Names in any context other than Load count, deletions included.
        if (const auto* name = node.as<Name>(); name != nullptr && name->ctx != ExprContext::Load) {
            names.insert(std::string(name->id));
        }
        if (node.kind() == SyntaxKind::Alias) {
            const auto& alias = static_cast<const Alias&>(*node.node());
            // `import a.b` binds only `a`, and `import a.b as c` binds `c`. With no dot, find
            // returns npos and the whole name is taken.
            std::string_view bound =
                alias.asname.empty() ? alias.name.text.substr(0, alias.name.text.find('.')) : alias.asname.text;
            names.insert(std::string(bound));
        }
        children.clear();
        python::syntax_children(children, node);
        // Everything below the root is inside, whatever was passed for `nested`.
        for (auto child = children.rbegin(); child != children.rend(); ++child) stack.emplace_back(*child, true);
    }
}

void collect_call_sites(SyntaxNodeRef root, const python::LineIndex& line_index, std::string_view text,
                        std::vector<MappingCall>& calls) {
    // One builder serves the whole walk; with outer calls visited before inner ones, the callees
    // of a chain are already kept when their own calls come up.
    ExpressionBuilder builder(text);
    walk_preorder(root, [&](SyntaxNodeRef node) {
        // Applies to the root as well, so a nested function or class given as the statement yields
        // no calls.
        if (node.as<Lambda>() != nullptr || is_definition(node)) return false;
        if (const auto* call = node.as<Call>(); call != nullptr && call->func != nullptr) {
            // The line is that of the call's first token. A call starts where its callee does, so
            // the calls of a chain spread over several lines share the chain's first line.
            calls.push_back({builder.build(*call->func), start_line(node, line_index, text)});
        }
        return true;
    });
}

// Adds the attributes of `self` that are stored to or deleted under `root`, leaving lambdas and
// definitions unentered because their code does not run with the statement.
void collect_self_attribute_stores(SyntaxNodeRef root, TextSet& names) {
    walk_preorder(root, [&](SyntaxNodeRef node) {
        if (node.as<Lambda>() != nullptr || is_definition(node)) return false;
        const auto* attribute = node.as<Attribute>();
        if (attribute != nullptr && attribute->ctx != ExprContext::Load && is_self_attribute(attribute)) {
            names.insert(std::string(attribute->attr.text));
        }
        return true;
    });
}

// Sums up a statement together with what is nested in it: an `if` yields a single entry, holding
// the names and calls of its branches and flagged as control flow.
MappingStatement build_mapping_statement(const Stmt& statement, const python::LineIndex& line_index,
                                         std::string_view text) {
    MappingStatement built;
    bind(built, statement, text);
    collect_assigned_names(SyntaxNodeRef::statement(statement), false, built.assigned_names);
    collect_call_sites(SyntaxNodeRef::statement(statement), line_index, text, built.calls);
    built.control_flow = is_control_flow(statement);
    return built;
}

// `owning_class` is empty for a module-level function. One entry is made for each direct statement
// of the body, in source order.
MapFunctionFacts build_function_facts(const FunctionDef& definition, const std::optional<std::string>& owning_class,
                                      const python::LineIndex& line_index, std::string_view text) {
    MapFunctionFacts facts{std::string(definition.name.text), owning_class, {}};
    facts.syntax.line = start_line(SyntaxNodeRef::statement(definition), line_index, text);
    facts.syntax.parameters = build_parameters(definition.parameters, text);
    facts.syntax.returns = optional_expression(definition.returns, text);
    for (const Stmt* statement : definition.body) {
        facts.syntax.statements.push_back(build_mapping_statement(*statement, line_index, text));
    }
    return facts;
}

MapClassFacts build_class_facts(const ClassDef& definition, const python::LineIndex& line_index,
                                std::string_view text) {
    MapClassFacts facts;
    facts.name = std::string(definition.name.text);
    facts.line = start_line(SyntaxNodeRef::statement(definition), line_index, text);
    for (const Expr* base : definition.bases) {
        if (base != nullptr) facts.bases.push_back(build_mapping_expression(*base, text));
    }
    facts.class_attributes = collect_class_attributes(definition, text);
    facts.instance_attributes = collect_instance_attributes(definition, text);
    return facts;
}

// Only direct statements of the module and direct members of its classes are looked at: a function
// under a top-level `if`, or a class within a class, gets no entry. Methods share the functions
// list and are told apart by their owner; two definitions of the same name both stay, in source
// order.
MapFileFacts extract_map_facts(NodeList<Stmt> module, const python::LineIndex& line_index, std::string_view text) {
    MapFileFacts facts;
    facts.imports = python::collect_module_imports(module);
    for (const Stmt* statement : module) {
        if (const auto* function = node_cast<FunctionDef>(statement)) {
            facts.functions.push_back(build_function_facts(*function, std::nullopt, line_index, text));
        } else if (const auto* definition = node_cast<ClassDef>(statement)) {
            facts.classes.push_back(build_class_facts(*definition, line_index, text));
            std::optional<std::string> owner = std::string(definition->name.text);
            for (const Stmt* member : definition->body) {
                if (const auto* method = node_cast<FunctionDef>(member)) {
                    facts.functions.push_back(build_function_facts(*method, owner, line_index, text));
                }
            }
        }
    }
    return facts;
}

}  // namespace quorv::mapping
