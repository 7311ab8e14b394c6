#pragma once
// The raw map facts of one parsed module: its import records, one summary per
// module-level function and per method of a module-level class, and one entry
// per module-level class with its bases and typed attributes. Nothing here
// refers back into the syntax tree or the source once extraction returns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facts/line_index.hpp"
#include "facts/navigation/syntax_node_ref.hpp"
#include "facts/syntax/ast.hpp"
#include "facts/tables/module_declarations.hpp"
#include "mapping/index_model.hpp"

namespace quorv::mapping {

struct MapFunctionFacts {
    std::string name;
    std::optional<std::string> owning_class;
    FunctionSyntax syntax;
};

struct MapClassFacts {
    std::string name;
    std::uint32_t line = 1;
    std::vector<MappingExpression> bases;
    TextMap<ClassReference> class_attributes;
    TextMap<ClassReference> instance_attributes;
};

struct MapFileFacts {
    // Runtime and annotation import records, as the module's facts list them.
    facts::ModuleImportLists imports;
    std::vector<MapFunctionFacts> functions;
    std::vector<MapClassFacts> classes;
};

MapFileFacts extract_map_facts(facts::syntax::NodeList<facts::syntax::Stmt> module, const facts::LineIndex& line_index,
                               std::string_view text);

MapFunctionFacts build_function_facts(const facts::syntax::FunctionDef& definition,
                                      const std::optional<std::string>& owning_class,
                                      const facts::LineIndex& line_index, std::string_view text);
MapClassFacts build_class_facts(const facts::syntax::ClassDef& definition, const facts::LineIndex& line_index,
                                std::string_view text);
MappingStatement build_mapping_statement(const facts::syntax::Stmt& statement, const facts::LineIndex& line_index,
                                         std::string_view text);
MappingExpression build_mapping_expression(const facts::syntax::Expr& expression, std::string_view text);

// The names a node binds, nested definitions contributing only their names.
void collect_assigned_names(facts::SyntaxNodeRef node, bool nested, TextSet& names);
// The calls below a node in pre-order, outside lambdas and nested definitions.
void collect_call_sites(facts::SyntaxNodeRef node, const facts::LineIndex& line_index, std::string_view text,
                        std::vector<MappingCall>& calls);
// The attribute names stored or deleted on self below a node.
void collect_self_attribute_stores(facts::SyntaxNodeRef node, TextSet& names);

}  // namespace quorv::mapping
