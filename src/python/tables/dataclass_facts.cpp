/*
 * Scans the statements directly in a module body and records each class that carries a decorator
 * whose name ends in "dataclass". A single decorator is chosen per class, and both the frozen flag
 * and the plain-spelling flag are read from it, while the fields come from the class body. The
 * accessor at the end hands the extraction to the module's fact table as a callback.
 */
#include "python/tables/dataclass_facts.hpp"

#include <algorithm>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/spans.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// The test is on the suffix, so a name such as "my_dataclass" matches too. With several matches
// the first in decorator order wins, and null means the class is not recorded.
const Expr* dataclass_decorator(const ClassDef& definition) {
    auto found = std::ranges::find_if(
        definition.decorators, [](const Expr* decorator) { return decorator_name(decorator).ends_with("dataclass"); });
    return found == definition.decorators.end() ? nullptr : *found;
}

// The first keyword named "frozen" decides; only the literal True freezes.
bool is_frozen(const Expr& decorator) {
    // A bare `@dataclass` is no call and has no keywords to read, so it is never frozen.
    const auto* call = node_cast<Call>(&decorator);
    if (call == nullptr) return false;
    for (const Keyword* keyword : call->keywords) {
        // An unpacked `**options` argument has no name and is passed over, whatever it may
        // contain.
        if (keyword == nullptr || keyword->arg.empty() || keyword->arg.text != "frozen") continue;
        const auto* value = node_cast<BooleanLiteral>(keyword->value);
        return value != nullptr && value->value;
    }
    return false;
}

std::vector<std::string> field_names(const ClassDef& definition) {
    std::vector<std::string> fields;
    for (const Stmt* statement : definition.body) {
        // Only the presence of an annotation counts, not what it says: `x: int` and `x: int = 3`
        // both give "x", while `x = 3` gives nothing.
        const auto* assignment = node_cast<AnnAssign>(statement);
        if (assignment == nullptr) continue;
        if (const auto* target = node_cast<Name>(assignment->target)) fields.emplace_back(target->id);
    }
    return fields;
}

}  // namespace

std::vector<DataclassDeclaration> extract_dataclass_facts(NodeList<Stmt> body, const LineIndex& line_index,
                                                          std::string_view source) {
    std::vector<DataclassDeclaration> dataclasses;
    for (const Stmt* statement : body) {
        const auto* definition = node_cast<ClassDef>(statement);
        if (definition == nullptr) continue;
        const Expr* decorator = dataclass_decorator(*definition);
        if (decorator == nullptr) continue;
        SourcePosition start = start_position_or_default(SyntaxNodeRef::statement(*statement), line_index, source);
        dataclasses.push_back({std::string(definition->name.text), field_names(*definition), start.line, start.column,
                               is_frozen(*decorator), decorator_name(decorator) == "dataclass"});
    }
    return dataclasses;
}

const std::vector<DataclassDeclaration>& dataclass_facts(const PythonModuleFacts& facts) {
    return facts.table<std::vector<DataclassDeclaration>>(
        [&] { return extract_dataclass_facts(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
