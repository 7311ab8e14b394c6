#pragma once

// The import-rule builders the layers family calls (and the tests family
// reuses), and the small operations its import resolution relies on.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/tables/import_facts.hpp"
#include "python_rules/engine/native_finding.hpp"
#include "python_rules/engine/rule_context.hpp"
#include "python_rules/engine/unit_path_parts.hpp"

namespace quorv::python_rules {

// A module as its dotted-name components.
using ModuleParts = std::vector<std::string>;

using ImportPredicate = std::function<bool(const python::ImportFact&)>;

// From-imports with one or more leading dots.
NativeFindings collect_relative_import_findings(std::span<const python::ImportFact> imports, std::string_view code);

// One finding per from-import that lists "*".
NativeFindings collect_star_import_findings(std::span<const python::ImportFact> imports, std::string_view code);

// `import T` and `from T import x`, at most one finding per statement;
// `import T.sub`, `from T.sub import x` and relative imports pass.
NativeFindings collect_bare_package_import_findings(std::span<const python::ImportFact> imports, std::string_view code,
                                                    std::string_view package);

NativeFindings collect_predicate_import_findings(std::span<const python::ImportFact> imports,
                                                 const ImportPredicate& predicate, std::string_view code);

// A public main entry, remembered under its module name.
struct MainEntryRecord {
    std::string path;
};

// std::map's ordering of vectors is the one wanted: part by part, bytes, a
// prefix first.
using MainEntryMap = std::map<ModuleParts, MainEntryRecord>;
using ImportedFromOutside = std::set<ModuleParts>;

// One finding on each entry's own file, at line 0, for the entries nobody
// outside their domain imports, in key order.
NativeFindings collect_unimported_main_entry_findings(const MainEntryMap& entries, const ImportedFromOutside& used,
                                                      std::string_view code);

// True when the import's first module part names a tooling package.
bool is_tooling_import(const NativeRuleContext& context, const python::ImportFact& import);

// Appends the components of `path` to `out`, invalid text replaced.
void path_component_texts(std::vector<std::string>& out, const std::filesystem::path& path);

struct ModuleMatchCandidate {
    std::size_t matched = 0;
    std::string path;
};

// The candidate with the most matched parts; the later one on ties.
std::optional<std::string> longest_module_match(std::span<const ModuleMatchCandidate> candidates);

// Each name split at every ".", empty parts kept.
std::vector<ModuleParts> dotted_name_parts(std::span<const python::ImportedNameClause> names);

ModuleParts leading_parts(std::span<const std::string> texts, std::size_t count);

ModuleParts split_dotted(std::string_view text);

}  // namespace quorv::python_rules
