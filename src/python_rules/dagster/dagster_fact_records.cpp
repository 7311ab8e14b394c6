/*
 * Turns the import, function, class and call tables of one module into the plain records that the
 * Dagster checks read. Each reader fetches its table from the facts, reserves room for as many
 * records as there are rows, and converts the rows one by one in table order. The records hold
 * their own strings and lists, so a check can keep, filter or copy them without going back to the
 * tables.
 */
#include "python_rules/dagster/dagster_facts.hpp"

#include "python/tables/class_declarations.hpp"
#include "python/tables/function_metrics.hpp"
#include "python/tables/import_facts.hpp"
#include "python/tables/rule_call_facts.hpp"

namespace quorv::python_rules::dagster {

std::vector<ImportRecord> read_imports(const python::PythonModuleFacts& facts) {
    const std::vector<python::ImportFact>& table = python::import_facts(facts).imports;
    std::vector<ImportRecord> imports;
    imports.reserve(table.size());
    for (const python::ImportFact& fact : table) {
        ImportRecord record;
        record.module_parts = fact.module;
        record.names.reserve(fact.names.size());
        // Both spellings are kept because they serve different lookups: `written` gives the module
        // names of a plain import, while `local` is what a callee in the code is matched against.
        for (const python::ImportedNameClause& name : fact.names) record.names.push_back({name.name, name.local_name});
        record.line = fact.line;
        record.column = fact.column;
        record.level = fact.level;
        record.is_from = fact.is_from;
        imports.push_back(std::move(record));
    }
    return imports;
}

FunctionTable read_functions(const python::PythonModuleFacts& facts) {
    const python::FunctionMetricsTable& table = python::function_metrics(facts);
    FunctionTable functions;
    functions.functions.reserve(table.functions.size());
    for (const python::FunctionMetrics& metrics : table.functions) {
        functions.functions.push_back({metrics.name, metrics.line, metrics.column});
    }
    // These indices fit the copied list because the loop above makes one record per row in the
    // same order. Skipping or sorting rows there would make them point at other functions.
    functions.top_level = table.top_level;
    return functions;
}

std::vector<ClassRecord> read_classes(const python::PythonModuleFacts& facts) {
    const std::vector<python::ClassDeclaration>& table = python::class_declarations(facts);
    std::vector<ClassRecord> classes;
    classes.reserve(table.size());
    for (const python::ClassDeclaration& declaration : table) {
        classes.push_back(
            {declaration.name, declaration.bases, declaration.line, declaration.column, declaration.top_level});
    }
    return classes;
}

std::vector<CallRecord> read_calls(const python::PythonModuleFacts& facts) {
    const std::vector<python::RuleCallFact>& table = python::rule_call_facts(facts);
    std::vector<CallRecord> calls;
    calls.reserve(table.size());
    for (const python::RuleCallFact& fact : table) {
        CallRecord call;
        call.name_parts = fact.callee.parts;
        call.dotted = fact.callee.dotted_name;
        // A call without an owner function leaves `enclosing` empty, so readers must test it
        // before use.
        if (fact.owner_function)
            call.enclosing = EnclosingFunction{fact.owner_function->name, fact.owner_function->line};
        call.line = fact.line;
        call.column = fact.column;
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace quorv::python_rules::dagster
