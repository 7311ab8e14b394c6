#pragma once
// The sixteen lazily computed fact tables of a Python module: their record
// types, one slot each, and their getters.
//
// Each table lives in src/facts/tables/<getter>.{hpp,cpp}: the header
// defines the records and declares the extractor, the source defines the
// extractor and the getter, whose body is the one line that binds the
// extractor to its slot:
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

#include "facts/lazy_table.hpp"

namespace quorv::facts {

class PythonModuleFacts;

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
using FactTableSlots =
    std::tuple<LazyTable<std::vector<CommentFact>>, LazyTable<HygieneFacts>, LazyTable<TopLevelDefinitions>,
               LazyTable<std::vector<FunctionReturnKind>>, LazyTable<FunctionMetricsTable>,
               LazyTable<std::vector<DataclassDeclaration>>, LazyTable<ImportFacts>, LazyTable<AnnotationFacts>,
               LazyTable<std::vector<RuleCallFact>>, LazyTable<ModuleDeclarations>, LazyTable<TestModuleLayout>,
               LazyTable<ControlFlowFacts>, LazyTable<std::vector<TestFunctionFact>>,
               LazyTable<std::vector<ClassDeclaration>>, LazyTable<std::vector<StateMutation>>,
               LazyTable<std::vector<StateResolution>>>;

const std::vector<CommentFact>& comment_facts(const PythonModuleFacts& facts);
const HygieneFacts& hygiene_facts(const PythonModuleFacts& facts);
const TopLevelDefinitions& top_level_definitions(const PythonModuleFacts& facts);
const std::vector<FunctionReturnKind>& function_return_kinds(const PythonModuleFacts& facts);
const FunctionMetricsTable& function_metrics(const PythonModuleFacts& facts);
const std::vector<DataclassDeclaration>& dataclass_facts(const PythonModuleFacts& facts);
const ImportFacts& import_facts(const PythonModuleFacts& facts);
const AnnotationFacts& annotation_facts(const PythonModuleFacts& facts);
const std::vector<RuleCallFact>& rule_call_facts(const PythonModuleFacts& facts);
const ModuleDeclarations& module_declarations(const PythonModuleFacts& facts);
const TestModuleLayout& test_module_layout(const PythonModuleFacts& facts);
const ControlFlowFacts& control_flow_facts(const PythonModuleFacts& facts);
const std::vector<TestFunctionFact>& test_case_facts(const PythonModuleFacts& facts);
const std::vector<ClassDeclaration>& class_declarations(const PythonModuleFacts& facts);
const std::vector<StateMutation>& state_mutations(const PythonModuleFacts& facts);
const std::vector<StateResolution>& state_resolution(const PythonModuleFacts& facts);

}  // namespace quorv::facts
