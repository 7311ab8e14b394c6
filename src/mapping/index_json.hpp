#pragma once
// The compact JSON form of the project index records, as the map cache
// stores and fingerprints them. Writing is deterministic: fixed key order,
// maps and sets already sorted, every key written, absent values as null.
// Reading takes keys in any order, skips unknown ones, accepts the array
// form of a record and allows at most 127 nested objects and arrays.

#include <memory>
#include <string>
#include <string_view>

#include "mapping/index_model.hpp"
#include "support/json_cursor.hpp"
#include "support/result.hpp"

namespace quorv::mapping {

// Fails only at a path that is not valid UTF-8, with
// "path contains invalid UTF-8 characters".
support::Status write_project_index_json(const ProjectIndex& index, std::string& out);
support::Status write_function_definition_json(const FunctionDefinition& function, std::string& out);
support::Status write_class_definition_json(const ClassDefinition& definition, std::string& out);
void write_function_syntax_json(const FunctionSyntax& syntax, std::string& out);
void write_mapping_statement_json(const MappingStatement& statement, std::string& out);
void write_mapping_expression_json(const MappingExpression& expression, std::string& out);
void write_mapping_call_json(const MappingCall& call, std::string& out);
void write_mapping_parameter_json(const MappingParameter& parameter, std::string& out);
void write_class_reference_json(const ClassReference& reference, std::string& out);
void write_module_imports_json(const ModuleImports& imports, std::string& out);
void write_import_view_json(const ImportView& view, std::string& out);

// The envelope of a stored map record whose payload is a file's index.
struct MapFileRecord {
    std::string identity;
    ProjectIndex payload;
    std::string payload_fingerprint;
    // The payload's text as stored, a view into the text read.
    std::string_view payload_text;
};

// A whole stored file record; only white space may follow it.
support::Result<MapFileRecord> read_map_file_record(std::string_view text);
// The same, each function's syntax left as its text within `text`, read on
// first use; for a record whose payload fingerprint is checked before use.
support::Result<MapFileRecord> read_map_file_record_deferred(std::shared_ptr<const std::string> text);

// A function's syntax from its compact JSON, with at most `max_depth` nested
// containers.
support::Result<FunctionSyntax> read_function_syntax_json(std::string_view text, int max_depth);

// The cursor stands at the value; reading consumes it.
support::Result<MappingExpression> read_mapping_expression(support::json::Cursor& cursor);

}  // namespace quorv::mapping
