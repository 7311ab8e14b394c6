#pragma once

// The JSON forms of the web module facts that custom rules read: one
// element per import, function, class, model, binding, call, resource and
// re-export, each with the location of its span in the file.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/source_file.hpp"
#include "support/json.hpp"
#include "web/facts/resolved_import.hpp"
#include "web/facts/web_module_facts.hpp"

namespace quorv::web_rules {

// Specifier to resolved target path (none when unresolved); a later pair of
// the same specifier wins.
using ResolvedImportTable = std::map<std::string, std::optional<std::string>, std::less<>>;

ResolvedImportTable resolved_import_table(const std::vector<web::ResolvedImport>& imports);

// {path, line, column}: the span's start; offsets are not part of it.
support::json::Value web_location_value(std::string_view path, const quorv::web::SourceLocation& span);

support::json::Value web_import_value(const quorv::web::WebImportFact& import, std::string_view path,
                                      const ResolvedImportTable& resolved);
support::json::Value web_function_value(const quorv::web::WebFunctionFact& function, std::string_view path);
support::json::Value web_class_value(const quorv::web::WebClassFact& type, std::string_view path);
support::json::Value web_model_value(const quorv::web::WebModelFact& model, std::string_view path);
support::json::Value web_binding_value(const quorv::web::WebBindingFact& binding, std::string_view path);
support::json::Value web_call_value(const quorv::web::WebCallFact& call, std::string_view path);
support::json::Value web_resource_value(const quorv::web::WebResourceFact& resource, std::string_view path);

// The eight lists of a file, each the concatenation over its fact sets in
// order, added to `file` under their keys.
void add_web_fact_lists(support::json::Object& file, std::span<const quorv::web::WebModuleFacts* const> fact_sets,
                        std::string_view path, const ResolvedImportTable& resolved);

}  // namespace quorv::web_rules
