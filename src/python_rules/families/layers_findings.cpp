/*
 * Turns parsed import facts into findings. The four import-rule builders each hand a test on a
 * single statement to one shared loop, which makes one finding per matching statement in the order
 * of the span. The unimported-entry builder works the other way round: it walks a map of entries
 * and reports the keys absent from a set. The rest are small operations on dotted names and paths
 * that module resolution builds on. Nothing is kept between calls.
 */
#include "python_rules/families/layers_findings.hpp"

#include <algorithm>
#include <utility>

#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace {

bool is_relative(const python::ImportFact& import) { return import.is_from && import.level != 0; }

bool imports_star(const python::ImportFact& import) {
    return import.is_from &&
           std::ranges::any_of(import.names, [](const python::ImportedNameClause& name) { return name.name == "*"; });
}

// The two statement forms keep their text differently. A plain import holds the whole dotted text
// in each name, so `import a, T` matches on its second name while "T.sub" differs from "T". A
// from-import holds its module as parts, so the size test is what lets `from T.sub import x` pass,
// and the level test does the same for `from .T import x`.
bool imports_bare_package(const python::ImportFact& import, std::string_view package) {
    if (!import.is_from) {
        return std::ranges::any_of(import.names,
                                   [&](const python::ImportedNameClause& name) { return name.name == package; });
    }
    return import.level == 0 && import.module.size() == 1 && import.module.front() == package;
}

// The predicate sees a whole statement, so a statement with several offending names still gives
// one finding, placed at the statement's own line and column.
template <class Predicate>
NativeFindings import_findings(std::span<const python::ImportFact> imports, std::string_view code,
                               Predicate predicate) {
    NativeFindings findings;
    for (const python::ImportFact& import : imports) {
        if (predicate(import)) findings.push_back(new_native_finding(code, import.line, import.column));
    }
    return findings;
}

bool contains(std::span<const std::string> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

}  // namespace

NativeFindings collect_relative_import_findings(std::span<const python::ImportFact> imports, std::string_view code) {
    return import_findings(imports, code, is_relative);
}

NativeFindings collect_star_import_findings(std::span<const python::ImportFact> imports, std::string_view code) {
    return import_findings(imports, code, imports_star);
}

NativeFindings collect_bare_package_import_findings(std::span<const python::ImportFact> imports, std::string_view code,
                                                    std::string_view package) {
    return import_findings(imports, code,
                           [&](const python::ImportFact& import) { return imports_bare_package(import, package); });
}

// An empty `predicate` throws std::bad_function_call at the first import; with no imports it is
// not called.
NativeFindings collect_predicate_import_findings(std::span<const python::ImportFact> imports,
                                                 const ImportPredicate& predicate, std::string_view code) {
    return import_findings(imports, code, predicate);
}

NativeFindings collect_unimported_main_entry_findings(const MainEntryMap& entries, const ImportedFromOutside& used,
                                                      std::string_view code) {
    NativeFindings findings;
    for (const auto& [key, entry] : entries) {
        if (used.contains(key)) continue;
        NativeFinding finding =
            new_native_finding(code, 0, 0, "public main entry has no importer outside its owning domain");
        // The constructor call above takes no path, so the entry's own file is written in here.
        finding.path = entry.path;
        findings.push_back(std::move(finding));
    }
    return findings;
}

// Compares whole first parts: `import a.b.c` is looked up as "a", and a name without a dot is
// taken entire because substr clamps the npos that find returns. One matching name is enough for a
// plain import. Relative imports do not count, whatever their module is called.
bool is_tooling_import(const NativeRuleContext& context, const python::ImportFact& import) {
    if (context.tooling_names.empty()) return false;
    if (!import.is_from) {
        return std::ranges::any_of(import.names, [&](const python::ImportedNameClause& name) {
            return contains(context.tooling_names, std::string_view(name.name).substr(0, name.name.find('.')));
        });
    }
    return import.level == 0 && !import.module.empty() && contains(context.tooling_names, import.module.front());
}

void path_component_texts(std::vector<std::string>& out, const std::filesystem::path& path) {
    bool leading = true;
    // For "./a/./b/" the components are ".", "a", ".", "b" and an empty text, and the result is
    // ".", "a", "b". A root directory is stored as a single backslash.
    for (const std::filesystem::path& component : path) {
        // Only a leading "." is a component of its own; inner ones and the
        // empty text after a trailing separator are not.
        const bool first = std::exchange(leading, false);
        if (component.empty() || (component == "." && !first)) continue;
        if (component == component.root_directory()) {
            out.emplace_back("\\");
            continue;
        }
        out.push_back(support::unicode::to_valid_utf8(component.string()));
    }
}

std::optional<std::string> longest_module_match(std::span<const ModuleMatchCandidate> candidates) {
    const ModuleMatchCandidate* best = nullptr;
    for (const ModuleMatchCandidate& candidate : candidates) {
        // The >= is what makes a later candidate replace an equal one; with > the first would
        // stay. `best` points into the caller's span, and the path is copied on return.
        if (best == nullptr || candidate.matched >= best->matched) best = &candidate;
    }
    if (best == nullptr) return std::nullopt;
    return best->path;
}

ModuleParts split_dotted(std::string_view text) { return split_text(text, '.'); }

std::vector<ModuleParts> dotted_name_parts(std::span<const python::ImportedNameClause> names) {
    std::vector<ModuleParts> parts;
    parts.reserve(names.size());
    for (const python::ImportedNameClause& name : names) parts.push_back(split_dotted(name.name));
    return parts;
}

// The count is clamped, so asking for more parts than there are returns them all instead of
// running past the end.
ModuleParts leading_parts(std::span<const std::string> texts, std::size_t count) {
    return ModuleParts(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(std::min(count, texts.size())));
}

}  // namespace quorv::python_rules
