#pragma once
// Questions about classes that call resolution and the walks ask of the
// index: which class an expression names in a scope, which function a class
// answers for a method name through its bases, and a class's ancestors.
// Results point into the index, which outlives every walk.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "mapping/index_model.hpp"

namespace quorv::mapping {

enum class ImportViewKind { Runtime, Annotation };

// What an expression is read against: a module and its import views.
struct ResolutionScope {
    std::string_view module_name;
    const ModuleImports* imports = nullptr;

    static ResolutionScope of(const FunctionDefinition& function) {
        return {function.module_name, function.imports.get()};
    }
    // A class body: its base expressions and typed attributes.
    static ResolutionScope of(const ClassDefinition& definition) {
        return {definition.module_name, definition.imports.get()};
    }
};

const ClassDefinition* resolve_class_expression(const MappingExpression& expression, const ResolutionScope& scope,
                                                const ProjectIndex& index, ImportViewKind view);

const FunctionDefinition* find_function_by_key(const ProjectIndex& index, std::string_view key);
const ClassDefinition* find_class_by_key(const ProjectIndex& index, std::string_view key);

// (class key, method name, skip-protocol-bases) to the function found, or to
// nothing when the lookup found none. One cache serves one walk.
class MethodCache {
public:
    const std::optional<std::string>* find(std::string_view class_key, std::string_view method, bool skip) const;
    void store(std::string_view class_key, std::string_view method, bool skip, std::optional<std::string> function);

private:
    static std::string key_of(std::string_view class_key, std::string_view method, bool skip);
    std::unordered_map<std::string, std::optional<std::string>> entries_;
};

// The (class key, method name) lookups in progress on the current chain.
using LookupStack = std::set<std::pair<std::string, std::string>, std::less<>>;

// The method's own definition, else the single function all resolvable bases
// agree on; nothing when none or several.
const FunctionDefinition* find_method(const ClassDefinition& definition, std::string_view method,
                                      const ProjectIndex& index, MethodCache& cache, LookupStack& stack,
                                      bool skip_protocol_bases);

// Every indexed class reachable from the class over base keys; the class
// itself only when a cycle of bases leads back to it.
TextSet collect_class_ancestors(const std::string& class_key, const ProjectIndex& index);

}  // namespace quorv::mapping
