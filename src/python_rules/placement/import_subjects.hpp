#pragma once

// The modules a unit's imports name and the subjects built from them, which
// the import-based rules and their query planners share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/module_facts.hpp"
#include "python_rules/engine/repository_facts.hpp"
#include "python_rules/engine/rule_context.hpp"

namespace quorv::python {
struct ImportFact;
}

namespace quorv::python_rules {

// The modules one import statement names, as dotted parts; a relative
// import resolves against the unit's own package.
std::vector<std::vector<std::string>> resolve_import_modules(const python::ImportFact& record,
                                                             const NativeRuleContext& context);
// Every import's modules, in import table order.
std::vector<std::vector<std::string>> collect_imported_modules(const python::PythonModuleFacts& facts,
                                                               const NativeRuleContext& context);
// Every import's modules, each followed by its imported members for a
// from-import.
std::vector<std::vector<std::string>> collect_import_targets(const python::PythonModuleFacts& facts,
                                                             const NativeRuleContext& context);
// The root module `module_name`.py beside the unit's root package.
std::string public_facade_subject(const NativeRuleContext& context, std::string_view module_name);

// The directory holding a runtime root, for the module paths below it.
struct RuntimeRoot {
    std::string base;
};

// The first runtime root whose name is the module's first part.
std::optional<RuntimeRoot> runtime_root_named(const NativeRuleContext& context, std::string_view first_part);

// A private entry below a domain's main/: `app.domain.main._run`.
bool names_private_main_entry(const std::vector<std::string>& parts);

}  // namespace quorv::python_rules
