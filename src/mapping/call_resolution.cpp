/*
 * Walks a function's statements in order, carrying a table of what class each local name holds,
 * and turns the calls of each statement into map edges using the table as it stands before that
 * statement's own assignment takes effect. For a call on an attribute, the class of the receiver
 * is inferred recursively through names, attributes and return annotations, and the method is then
 * looked up on that class. Receiver inference and call resolution call each other, so both carry a
 * depth and share a counter of cut-off attempts. Doubt is kept as a value of its own: a name whose
 * class is uncertain still shadows classes, functions and modules of the same name.
 */
#include "mapping/call_resolution.hpp"

#include <array>
#include <set>
#include <unordered_map>
#include <utility>

namespace quorv::mapping {

namespace {

// Receiver chains are followed recursively; a chain this deep is left
// unresolved rather than exhausting the stack. The receivers of a
// statement's calls are inferred from the innermost call out, so that a
// chain of calls `x.a().b()…` is followed one level at a time, at any length.
constexpr int max_chain_depth = 1000;

using LocalTable = TextMap<std::optional<std::string>>;

// Three states matter. A definition means the class is indexed; null with `known` means something
// is there but its class can't be followed, which `attribute_edge` reports as an unresolved edge;
// null without `known` normally means the call is left out.
struct Receiver {
    const ClassDefinition* definition = nullptr;
    bool known = false;
};

// What a local name is known to hold at one call: nothing is known of it
// (absent), it holds an unknown value, or an instance of an indexed class.
struct Entry {
    bool present = false;
    // Points into the table's own string, so it is valid only until that table entry changes.
    const std::string* class_key = nullptr;
};

// The local class table as one call sees it: names assigned inside the
// enclosing control-flow statement count as unknown.
class Environment {
public:
    // Keeps a reference and a pointer, not copies: the table and the set must outlive the
    // environment. The table must also stay unchanged while the environment is in use, since
    // cached receivers are not recomputed.
    Environment(const LocalTable& table, const TextSet* unknown) : table_(table), unknown_(unknown) {}

    Entry find(std::string_view name) const {
        // Tested before the table, so a name the statement assigns hides the class it held
        // earlier: it is present, but with no class.
        if (unknown_ != nullptr && unknown_->contains(name)) return {true, nullptr};
        auto found = table_.find(name);
        if (found == table_.end()) return {};
        return {true, found->second ? &*found->second : nullptr};
    }
    // True also for a name with an unknown value. Callers use it to test for shadowing, not to
    // learn whether a class is known.
    bool has(std::string_view name) const { return find(name).present; }

    // The receivers inferred in this environment, by the level they were
    // inferred for: the levels of a chain are shared by its calls.
    std::unordered_map<const MappingExpression*, Receiver>& receivers() const { return receivers_; }

private:
    const LocalTable& table_;
    const TextSet* unknown_;
    // Filled through const references, hence mutable. The key is the node's address, so two equal
    // spellings at different nodes are inferred separately.
    mutable std::unordered_map<const MappingExpression*, Receiver> receivers_;
};

// Descends through attributes alone and stops at a call: `x.y.z` gives the name `x`, but `x.a().b`
// gives the call `x.a()`. A chain that passes through a call therefore never counts as rooted in a
// local name.
const MappingExpression& root_of(const MappingExpression& expression) {
    const MappingExpression* current = &expression;
    while (current->kind == ExpressionKind::Attribute && current->child) current = current->child.get();
    return *current;
}

bool is_receiver_name(const MappingExpression& expression) {
    if (expression.kind != ExpressionKind::Name) return false;
    std::string name = last_dotted_segment(expression);
    return name == "self" || name == "cls";
}

// Holds the state for resolving one function: the edges already seen and the cut counter span all
// its statements, while receiver caches live in an Environment per statement. The function,
// qualifier, index and method cache are held by reference and must outlive it.
class CallResolver {
public:
    CallResolver(const FunctionDefinition& function, const std::optional<std::string>& qualifier,
                 const ProjectIndex& index, MethodCache& cache)
        : function_(function), qualifier_(qualifier), index_(index), cache_(cache) {
        for (const MappingParameter& parameter : function.syntax->parameters) parameters_.insert(parameter.name);
        free_parameters_ = untyped_parameter_names(function.syntax->parameters);
    }

    // Edges come out in statement order and, within a statement, in the order of its calls.
    // `ambiguous` only grows, so a name that lands in it never regains a class later in the
    // function.
    std::vector<MapEdge> resolve() {
        LocalTable table = initial_table();
        TextSet ambiguous;
        std::vector<MapEdge> edges;
        for (const MappingStatement& statement : function_.syntax->statements) {
            if (statement.control_flow) {
                classify_control_flow(statement, table, edges);
                // After the statement it is uncertain which of its assignments ran, so the names
                // stay unknown. With `if c: x = A()` followed by `x = A()`, `x` still has no
                // class.
                for (const std::string& name : statement.assigned_names) forget(table, ambiguous, name);
                continue;
            }
            Environment environment(table, nullptr);
            // Must run before the binding is applied: in `x = x.copy()` the call concerns the old
            // `x`, not the value being assigned.
            classify_all(statement.calls, environment, edges);
            if (statement.binding_name) {
                apply_binding(table, ambiguous, *statement.binding_name, binding_class(statement, table));
            } else {
                for (const std::string& name : statement.assigned_names) forget(table, ambiguous, name);
            }
        }
        return edges;
    }

private:
    // The class self and cls denote: the qualifier when the walk gives one,
    // else the owning class.
    std::string self_class_key() const {
        // The qualifier can be a subclass of the owning class. When a method of Base is walked
        // with Child as qualifier, `self.run()` is looked up on Child first and finds its
        // override. Without a qualifier the function must have an owning class, which the caller
        // checks before calling.
        if (qualifier_) return *qualifier_;
        return join_dotted_name(function_.module_name, *function_.owning_class);
    }

    // `scope` is the function the expression is written in, not necessarily the one being
    // resolved, because the same name can be imported differently in another module.
    const ClassDefinition* resolve_class(const MappingExpression& expression, const FunctionDefinition& scope,
                                         ImportViewKind view) const {
        return resolve_class_expression(expression, ResolutionScope::of(scope), index_, view);
    }

    LocalTable initial_table() const {
        LocalTable table;
        // Every parameter is entered first, even without a usable annotation, so that it shadows a
        // class or function of the same name. The second loop then gives a class to those whose
        // annotation resolves.
        for (const MappingParameter& parameter : function_.syntax->parameters)
            table.insert_or_assign(parameter.name, std::nullopt);
        for (const MappingParameter& parameter : function_.syntax->parameters) {
            if (!parameter.annotation) continue;
            if (const ClassDefinition* definition =
                    resolve_class(*parameter.annotation, function_, ImportViewKind::Annotation)) {
                table.insert_or_assign(parameter.name, class_key(*definition));
            }
        }
        return table;
    }

    // Inside a control-flow statement every name it assigns is unknown, but
    // for the name of a `with` item, which holds what the item's context
    // manager enters.
    void classify_control_flow(const MappingStatement& statement, const LocalTable& table,
                               std::vector<MapEdge>& edges) {
        const ClassDefinition* entered = statement.binding_name ? entered_class(statement, table) : nullptr;
        if (entered == nullptr) {
            Environment environment(table, &statement.assigned_names);
            classify_all(statement.calls, environment, edges);
            return;
        }
        // Works on a copy so that the class given to the `with` name does not leak into the
        // statements that follow. The assigned names are blanked first and the bound name set
        // last; in the other order, a bound name that is also listed as assigned would lose its
        // class.
        LocalTable inner = table;
        for (const std::string& name : statement.assigned_names) inner.insert_or_assign(name, std::nullopt);
        inner.insert_or_assign(*statement.binding_name, class_key(*entered));
        Environment environment(inner, nullptr);
        classify_all(statement.calls, environment, edges);
    }

    // The class of `with VALUE as NAME`: the return annotation of the
    // manager's __enter__ when it names an indexed class, else the manager's
    // own class unless __enter__ is annotated otherwise.
    const ClassDefinition* entered_class(const MappingStatement& statement, const LocalTable& table) {
        const ClassDefinition* manager = binding_class(statement, table);
        if (manager == nullptr) return nullptr;
        LookupStack stack;
        const FunctionDefinition* enter = find_method(*manager, "__enter__", index_, cache_, stack, false);
        if (enter == nullptr || !enter->syntax->returns) return manager;
        if (const ClassDefinition* returned = returned_class(enter)) return returned;
        // An annotation that names no indexed class leaves the entered value unknown, except
        // `Self`, also in a dotted form such as `typing.Self`, which stands for the manager's
        // class.
        return last_dotted_segment(*enter->syntax->returns) == "Self" ? manager : nullptr;
    }

    static void forget(LocalTable& table, TextSet& ambiguous, const std::string& name) {
        ambiguous.insert(name);
        table.insert_or_assign(name, std::nullopt);
    }

    // A name keeps a class only while every binding it received named that
    // same class and it never held an unknown value.
    static void apply_binding(LocalTable& table, TextSet& ambiguous, const std::string& name,
                              const ClassDefinition* definition) {
        // Traced for one name: `x = A()` stores A; a second `x = A()` changes nothing; `x = B()`
        // makes it ambiguous; a further `x = A()` ends here and leaves it unknown. A parameter
        // without a class is already in the table with no value, so assigning to it can't give it
        // one.
        if (definition == nullptr || ambiguous.contains(name)) {
            if (definition == nullptr) ambiguous.insert(name);
            table.insert_or_assign(name, std::nullopt);
            return;
        }
        std::string key = class_key(*definition);
        auto found = table.find(name);
        if (found == table.end()) {
            table.emplace(name, std::move(key));
        } else if (!found->second || *found->second != key) {
            forget(table, ambiguous, name);
        }
    }

    const ClassDefinition* binding_class(const MappingStatement& statement, const LocalTable& table) {
        // An annotation decides alone: if it names no indexed class, the assigned value is not
        // consulted and the name becomes unknown.
        if (statement.binding_annotation) {
            return resolve_class(*statement.binding_annotation, function_, ImportViewKind::Annotation);
        }
        if (!statement.binding_value) return nullptr;
        const MappingExpression& value = *statement.binding_value;
        Environment environment(table, nullptr);
        if (value.kind == ExpressionKind::Call && value.child) {
            const MappingExpression& callee = *value.child;
            const MappingExpression& root = root_of(callee);
            // If the callee starts at a local name, that name hides any class spelled the same, so
            // `Foo()` with a local `Foo` is not taken as constructing the class.
            bool local_root = root.kind == ExpressionKind::Name && environment.has(last_dotted_segment(root));
            if (!local_root) {
                // Calling a class yields an instance of it. If the callee is no class, the return
                // annotation of the called function decides.
                if (const ClassDefinition* definition = resolve_class(callee, function_, ImportViewKind::Runtime)) {
                    return definition;
                }
            }
            return returned_class(resolve_called_function(callee, environment, 0));
        }
        if (value.kind == ExpressionKind::Name) {
            Entry entry = environment.find(last_dotted_segment(value));
            return entry.class_key != nullptr ? find_class_by_key(index_, *entry.class_key) : nullptr;
        }
        return nullptr;
    }

    // The annotation is resolved in the scope of the called function, whose imports may differ
    // from the caller's.
    const ClassDefinition* returned_class(const FunctionDefinition* called) const {
        if (called == nullptr || !called->syntax->returns) return nullptr;
        return resolve_class(*called->syntax->returns, *called, ImportViewKind::Annotation);
    }

    const FunctionDefinition* function_under(const std::optional<std::string>& key) const {
        return key ? find_function_by_key(index_, *key) : nullptr;
    }

    // An imported symbol wins over a function of the same name in this module. With `load`
    // imported from `pkg.util` the key is `pkg.util.load`; without the import, in module `app`, it
    // is `app.load`.
    std::string name_call_key(const MappingExpression& callee) const {
        std::string name = last_dotted_segment(callee);
        const ImportView& runtime = function_.imports->runtime;
        auto symbol = runtime.symbols.find(name);
        if (symbol != runtime.symbols.end()) return join_dotted_name(symbol->second.first, symbol->second.second);
        return join_dotted_name(function_.module_name, name);
    }

    // alias.function() for an alias of the runtime imports; one level only.
    std::optional<std::string> module_attribute_key(const MappingExpression& callee) const {
        if (!callee.child || callee.child->kind != ExpressionKind::Name) return std::nullopt;
        const ImportView& runtime = function_.imports->runtime;
        auto module = runtime.modules.find(last_dotted_segment(*callee.child));
        if (module == runtime.modules.end()) return std::nullopt;
        return join_dotted_name(module->second, last_dotted_segment(callee));
    }

    // A receiver inferred past the depth limit is not kept: it would stand
    // for the receiver where the limit is far.
    Receiver infer_receiver_class(const MappingExpression& receiver, const Environment& environment, int depth) {
        auto& known = environment.receivers();
        // Looked up before the depth test, so a cached level answers at any depth. This is what
        // lets `classify_all` handle chains longer than the limit.
        if (auto found = known.find(&receiver); found != known.end()) return found->second;
        if (depth > max_chain_depth) return ++cut_, Receiver{};
        // If the counter moved during the computation, some level below gave up for depth, and the
        // result may be emptier than one started nearer to it. Such a result is returned but not
        // cached.
        const std::size_t cut = cut_;
        Receiver inferred = compute_receiver_class(receiver, environment, depth);
        if (cut_ == cut) known.emplace(&receiver, inferred);
        return inferred;
    }

    // Tries the cases from the most specific on: self or cls, a local name, a class named
    // directly, a call, an attribute. A call adds two to the depth before its own receiver is
    // reached and an attribute adds one, so an uncached chain of calls is cut after about 500
    // levels.
    Receiver compute_receiver_class(const MappingExpression& receiver, const Environment& environment, int depth) {
        if (receiver.kind == ExpressionKind::Name) {
            std::string name = last_dotted_segment(receiver);
            // Must precede the table lookup: self is normally a parameter without annotation,
            // which the table lists as unknown. The class may still be missing from the index,
            // which gives a known receiver without a definition.
            if ((name == "self" || name == "cls") && function_.owning_class) {
                return {find_class_by_key(index_, self_class_key()), true};
            }
            Entry entry = environment.find(name);
            if (entry.present) {
                // Stops here instead of trying the name as a class, because the local hides it.
                if (entry.class_key == nullptr) return {};
                return {find_class_by_key(index_, *entry.class_key), true};
            }
            if (const ClassDefinition* definition = resolve_class(receiver, function_, ImportViewKind::Runtime)) {
                return {definition, true};
            }
            return {};
        }
        if (!local_rooted(receiver, environment)) {
            if (const ClassDefinition* definition = resolve_class(receiver, function_, ImportViewKind::Runtime)) {
                return {definition, true};
            }
        }
        if (receiver.kind == ExpressionKind::Call && receiver.child) {
            const MappingExpression& callee = *receiver.child;
            if (!local_rooted(callee, environment)) {
                if (const ClassDefinition* definition = resolve_class(callee, function_, ImportViewKind::Runtime)) {
                    return {definition, true};
                }
            }
            const FunctionDefinition* called = resolve_called_function(callee, environment, depth + 1);
            if (called == nullptr) return {};
            // A function without a return annotation gives a known receiver with no class, so a
            // call on its result shows as unresolved. If it is annotated with a class that isn't
            // indexed, the receiver is unknown: with `load() -> str` and `str` not indexed,
            // `load().strip()` is left out.
            if (!called->syntax->returns) return {nullptr, true};
            const ClassDefinition* definition = returned_class(called);
            return {definition, definition != nullptr};
        }
        if (receiver.kind == ExpressionKind::Attribute && receiver.child) {
            Receiver object = infer_receiver_class(*receiver.child, environment, depth + 1);
            // Passes the `known` flag up the chain, so that `a.b.c` is reported or dropped the
            // same way as the part where inference stopped.
            if (object.definition == nullptr) return {nullptr, object.known};
            std::string attribute = last_dotted_segment(receiver);
            const ClassReference* reference = nullptr;
            // For self.repo.save() this looks up `repo` on the class of self. An instance
            // attribute takes precedence over a class attribute of the same name.
            if (auto found = object.definition->instance_attributes.find(attribute);
                found != object.definition->instance_attributes.end()) {
                reference = &found->second;
            } else if (auto declared = object.definition->class_attributes.find(attribute);
                       declared != object.definition->class_attributes.end()) {
                reference = &declared->second;
            }
            if (reference == nullptr) return {nullptr, true};
            // A typed attribute whose class is not indexed is still known:
            // its calls show as unresolved rather than vanish.
            const ClassDefinition* definition =
                resolve_class_expression(reference->expression, ResolutionScope::of(*object.definition), index_,
                                         reference->annotation ? ImportViewKind::Annotation : ImportViewKind::Runtime);
            return {definition, true};
        }
        return {};
    }

    bool local_rooted(const MappingExpression& expression, const Environment& environment) const {
        const MappingExpression& root = root_of(expression);
        return root.kind == ExpressionKind::Name && environment.has(last_dotted_segment(root));
    }

    // Used to reach a return annotation, not to make an edge. A protocol receiver is therefore not
    // narrowed to its implementation here: the method is looked up on the protocol itself.
    const FunctionDefinition* resolve_called_function(const MappingExpression& callee, const Environment& environment,
                                                      int depth) {
        if (depth > max_chain_depth) return ++cut_, nullptr;
        if (callee.kind == ExpressionKind::Attribute && callee.child) {
            Receiver object = infer_receiver_class(*callee.child, environment, depth + 1);
            if (object.definition != nullptr) {
                LookupStack stack;
                return find_method(*object.definition, last_dotted_segment(callee), index_, cache_, stack, false);
            }
            // A receiver that starts at a local name can't be a module alias, even if an import
            // has the same name.
            if (local_rooted(*callee.child, environment)) return nullptr;
            return function_under(module_attribute_key(callee));
        }
        if (callee.kind == ExpressionKind::Name) {
            if (environment.has(last_dotted_segment(callee))) return nullptr;
            return find_function_by_key(index_, name_call_key(callee));
        }
        return nullptr;
    }

    static MapEdge resolved(const FunctionDefinition* target, std::optional<std::string> qualifier) {
        MapEdge edge;
        edge.target = target;
        edge.qualifier = std::move(qualifier);
        return edge;
    }

    static MapEdge unresolved(std::string_view spelling, UnresolvedReason reason, std::uint32_t line) {
        MapEdge edge;
        edge.spelling = std::string(spelling);
        edge.reason = reason;
        edge.line = line;
        return edge;
    }

    // Exactly one implementing class answers for the method.
    std::optional<MapEdge> protocol_edge(const ClassDefinition& protocol, const std::string& method) {
        // An answer is a pair of function and implementing class. If only B of the implementations
        // A and B has the method, B answers; if both inherit it from one base, the pairs still
        // differ, there are two answers and no edge is chosen.
        auto listed = index_.protocol_implementations.find(class_key(protocol));
        std::set<std::pair<std::string, std::string>> answers;
        const FunctionDefinition* target = nullptr;
        if (listed != index_.protocol_implementations.end()) {
            for (const std::string& implementation : listed->second) {
                const ClassDefinition* definition = find_class_by_key(index_, implementation);
                if (definition == nullptr) continue;
                LookupStack stack;
                if (const FunctionDefinition* found = find_method(*definition, method, index_, cache_, stack, true)) {
                    if (answers.emplace(function_key(*found), implementation).second) target = found;
                }
            }
        }
        if (answers.size() != 1) return std::nullopt;
        return resolved(target, answers.begin()->second);
    }

    // Infers the receiver, then either looks the method up on its class or picks the reason for an
    // unresolved edge. An empty result means that the call is left out of the map.
    std::optional<MapEdge> attribute_edge(const MappingCall& call, const Environment& environment) {
        const MappingExpression& callee = call.callee;
        if (!callee.child) return std::nullopt;
        const MappingExpression& receiver = *callee.child;
        std::string method = last_dotted_segment(callee);
        Receiver inferred = infer_receiver_class(receiver, environment, 0);
        if (inferred.definition == nullptr) {
            const MappingExpression& root = root_of(receiver);
            // Comes before the other reasons and looks at the root of the receiver, so `p.a.b()`
            // on an untyped parameter `p` counts as a parameter method, not as a dynamic
            // attribute.
            if (root.kind == ExpressionKind::Name && free_parameters_.contains(last_dotted_segment(root))) {
                return unresolved(callee.spelling, UnresolvedReason::ParameterMethod, call.line);
            }
            if (is_receiver_name(receiver)) return unresolved(callee.spelling, UnresolvedReason::SelfMethod, call.line);
            if (inferred.known) return unresolved(callee.spelling, UnresolvedReason::DynamicAttribute, call.line);
            // A local of unknown content is dropped silently; past this point the receiver can
            // still be a module alias.
            if (local_rooted(receiver, environment)) return std::nullopt;
            if (const FunctionDefinition* target = function_under(module_attribute_key(callee))) {
                return resolved(target, std::nullopt);
            }
            return std::nullopt;
        }
        // Handled before the ordinary lookup, which could otherwise return the protocol's own
        // declaration as the target.
        if (inferred.definition->protocol) {
            if (auto edge = protocol_edge(*inferred.definition, method)) return edge;
            return unresolved(callee.spelling, UnresolvedReason::ProtocolDispatch, call.line);
        }
        LookupStack stack;
        if (const FunctionDefinition* target =
                find_method(*inferred.definition, method, index_, cache_, stack, false)) {
            // The qualifier is the class of the receiver, not the one that defines the method, so
            // that self inside an inherited method still denotes the subclass.
            return resolved(target, class_key(*inferred.definition));
        }
        return unresolved(
            callee.spelling,
            is_receiver_name(receiver) ? UnresolvedReason::SelfMethod : UnresolvedReason::DynamicAttribute, call.line);
    }

    std::optional<MapEdge> classify_call(const MappingCall& call, const Environment& environment) {
        const MappingExpression& callee = call.callee;
        if (callee.kind == ExpressionKind::Name) {
            std::string name = last_dotted_segment(callee);
            // Parameters are also in the table unless a caller changes `initial_table`, so this
            // test must come before the next one, which would drop the call without an edge.
            if (parameters_.contains(name)) return unresolved(name, UnresolvedReason::ParameterCall, call.line);
            if (environment.has(name)) return std::nullopt;
            if (const FunctionDefinition* target = find_function_by_key(index_, name_call_key(callee))) {
                return resolved(target, std::nullopt);
            }
            return std::nullopt;
        }
        if (callee.kind == ExpressionKind::Attribute) return attribute_edge(call, environment);
        return std::nullopt;
    }

    // The receivers first, from the last call, the innermost of a chain, on.
    void classify_all(const std::vector<MappingCall>& calls, const Environment& environment,
                      std::vector<MapEdge>& edges) {
        // Fills the receiver cache from the inside out. For `x.a().b().c()` the calls are listed
        // as c, b, a; going backwards infers `x`, then `x.a()`, then `x.a().b()`, each finding the
        // level below already cached. The forward loop afterwards keeps the edges in the listed
        // order.
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->callee.kind == ExpressionKind::Attribute && call->callee.child)
                infer_receiver_class(*call->callee.child, environment, 0);
        }
        for (const MappingCall& call : calls) classify(call, environment, edges);
    }

    // Resolved edges to the same (function, qualifier) count once.
    void classify(const MappingCall& call, const Environment& environment, std::vector<MapEdge>& edges) {
        std::optional<MapEdge> edge = classify_call(call, environment);
        if (!edge) return;
        // Unresolved edges skip this test, so repeated ones each remain with their own line. The
        // same function under two qualifiers also stays as two edges, since self means a different
        // class in each.
        if (edge->resolved()) {
            auto seen = std::pair{function_key(*edge->target), edge->qualifier};
            if (!seen_.insert(std::move(seen)).second) return;
        }
        edges.push_back(std::move(*edge));
    }

    const FunctionDefinition& function_;
    const std::optional<std::string>& qualifier_;
    const ProjectIndex& index_;
    MethodCache& cache_;
    TextSet parameters_;
    TextSet free_parameters_;
    std::set<std::pair<std::string, std::optional<std::string>>> seen_;
    // How many inferences the depth limit cut short.
    std::size_t cut_ = 0;
};

}  // namespace

std::string_view unresolved_reason_text(UnresolvedReason reason) {
    // Indexed by the enumerator's value, so the order must match `UnresolvedReason`: SelfMethod is
    // 2 and gives "self method". A new reason needs its text at the same position and a larger
    // array, as the index is not checked.
    static constexpr std::array<std::string_view, 5> texts = {"parameter call", "parameter method", "self method",
                                                              "protocol dispatch", "dynamic attribute"};
    return texts[static_cast<std::size_t>(reason)];
}

// Each call starts with fresh local state; just the method cache is carried over from one function
// to the next by the caller. The edges hold bare pointers to their targets and do not own them.
std::vector<MapEdge> resolve_call_targets(const FunctionDefinition& function,
                                          const std::optional<std::string>& qualifier, const ProjectIndex& index,
                                          MethodCache& cache) {
    return CallResolver(function, qualifier, index, cache).resolve();
}

}  // namespace quorv::mapping
