#pragma once
// The slots of the lazily computed fact tables of a Python module, one per
// table, and the accessor the getters bind their extractors through. Only
// the module facts and the tables' own sources include this header; a
// consumer includes the header of the table it reads.
//
// Each table lives in src/facts/tables/<getter>.{hpp,cpp}: the header
// defines the records and declares the extractor and the getter, the source
// defines the extractor and the getter, whose body is the one line that
// binds the extractor to its slot:
//
//   const ImportFacts& import_facts(const PythonModuleFacts& facts) {
//     return facts.table<ImportFacts>([&] { return extract_import_facts(facts.body(), facts.line_index(),
//     facts.source()); });
//   }
//
// A getter returns the table computed on its first call; the reference stays
// valid while the module facts live.

#include <tuple>
#include <vector>

#include "python/lazy_table.hpp"
#include "python/module_facts.hpp"

namespace quorv::python {

struct CommentFact;
struct HygieneFacts;
struct TopLevelDefinitions;
struct FunctionReturnKind;
struct FunctionMetricsTable;
struct DataclassDeclaration;
struct ImportFacts;
struct AnnotationFacts;
struct RuleCallFact;
struct ModuleDeclarations;
struct TestModuleLayout;
struct ControlFlowFacts;
struct TestFunctionFact;
struct ClassDeclaration;
struct StateMutation;
struct StateResolution;

// One slot per table; each table type appears once, so a getter finds its
// slot by type.
struct FactTableSlots {
    std::tuple<LazyTable<std::vector<CommentFact>>, LazyTable<HygieneFacts>, LazyTable<TopLevelDefinitions>,
               LazyTable<std::vector<FunctionReturnKind>>, LazyTable<FunctionMetricsTable>,
               LazyTable<std::vector<DataclassDeclaration>>, LazyTable<ImportFacts>, LazyTable<AnnotationFacts>,
               LazyTable<std::vector<RuleCallFact>>, LazyTable<ModuleDeclarations>, LazyTable<TestModuleLayout>,
               LazyTable<ControlFlowFacts>, LazyTable<std::vector<TestFunctionFact>>,
               LazyTable<std::vector<ClassDeclaration>>, LazyTable<std::vector<StateMutation>>,
               LazyTable<std::vector<StateResolution>>>
        slots;
};

template <class Table, class Extract>
const Table& PythonModuleFacts::table(Extract&& extract) const {
    return std::get<LazyTable<Table>>(tables_->slots).get(std::forward<Extract>(extract));
}

}  // namespace quorv::python
