#pragma once
// The raw map facts of one parsed module: its import records, one summary per
// module-level function and per method of a module-level class, and one entry
// per module-level class with its bases and typed attributes. Nothing here
// refers back into the syntax tree or the source once extraction returns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/index_model.hpp"
#include "python/line_index.hpp"
#include "python/navigation/syntax_node_ref.hpp"
#include "python/syntax/ast.hpp"
#include "python/tables/module_declarations.hpp"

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
    python::ModuleImportLists imports;
    std::vector<MapFunctionFacts> functions;
    std::vector<MapClassFacts> classes;
};

MapFileFacts extract_map_facts(python::syntax::NodeList<python::syntax::Stmt> module,
                               const python::LineIndex& line_index, std::string_view text);

MapFunctionFacts build_function_facts(const python::syntax::FunctionDef& definition,
                                      const std::optional<std::string>& owning_class,
                                      const python::LineIndex& line_index, std::string_view text);
MapClassFacts build_class_facts(const python::syntax::ClassDef& definition, const python::LineIndex& line_index,
                                std::string_view text);
MappingStatement build_mapping_statement(const python::syntax::Stmt& statement, const python::LineIndex& line_index,
                                         std::string_view text);
MappingExpression build_mapping_expression(const python::syntax::Expr& expression, std::string_view text);

// The names a node binds, nested definitions contributing only their names.
void collect_assigned_names(python::SyntaxNodeRef node, bool nested, TextSet& names);
// The calls below a node in pre-order, outside lambdas and nested definitions.
void collect_call_sites(python::SyntaxNodeRef node, const python::LineIndex& line_index, std::string_view text,
                        std::vector<MappingCall>& calls);
// The attribute names stored or deleted on self below a node.
void collect_self_attribute_stores(python::SyntaxNodeRef node, TextSet& names);

}  // namespace quorv::mapping
