#pragma once

// The JSON text of the web module facts that custom rules read: one
// element per import, function, class, model, binding, call, resource and
// re-export, each with the location of its span in the file.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_record_table.hpp"
#include "web/facts/resolved_import.hpp"
#include "web/facts/web_module_facts.hpp"

namespace quorv::web_rules {

// Specifier to resolved target path (none when unresolved); a later pair of
// the same specifier wins.
using ResolvedImportTable = std::map<std::string, std::optional<std::string>, std::less<>>;

ResolvedImportTable resolved_import_table(const std::vector<web::ResolvedImport>& imports);

// The fact sets of one file with what their records are written with.
struct FileFactSets {
    std::string_view path;
    std::span<const quorv::web::WebModuleFacts* const> sets;
    const ResolvedImportTable& resolved;
};

// {path, line, column}: the span's start; offsets are not part of it.
void write_web_location(support::json::TextWriter& writer, std::string_view path,
                        const quorv::web::SourceLocation& span);

// Each list is the concatenation over the file's fact sets, in set order.
void write_web_imports(support::json::TextWriter& writer, const FileFactSets& file);
void write_web_functions(support::json::TextWriter& writer, const FileFactSets& file);
void write_web_classes(support::json::TextWriter& writer, const FileFactSets& file);
void write_web_models(support::json::TextWriter& writer, const FileFactSets& file);
void write_web_bindings(support::json::TextWriter& writer, const FileFactSets& file);
void write_web_calls(support::json::TextWriter& writer, const FileFactSets& file);
void write_web_resources(support::json::TextWriter& writer, const FileFactSets& file);
void write_web_re_exports(support::json::TextWriter& writer, const FileFactSets& file);

}  // namespace quorv::web_rules
