#pragma once

// The repository queries a unit's imports and discarded calls lead to: the
// package markers, private main entries, public facades and meaningful
// results that the layers, shape and roles rules read back.

#include <string>
#include <string_view>
#include <vector>

#include "facts/module_facts.hpp"
#include "native/engine/repository_facts.hpp"
#include "native/engine/rule_context.hpp"

namespace quorv::facts {
struct ImportFact;
}

namespace quorv::native {

// The modules one import statement names, as dotted parts; a relative
// import resolves against the unit's own package.
std::vector<std::vector<std::string>> resolve_import_modules(const facts::ImportFact& record,
                                                             const NativeRuleContext& context);
// Every import's modules, in import table order.
std::vector<std::vector<std::string>> collect_imported_modules(const facts::PythonModuleFacts& facts,
                                                               const NativeRuleContext& context);
// Every import's modules, each followed by its imported members for a
// from-import.
std::vector<std::vector<std::string>> collect_import_targets(const facts::PythonModuleFacts& facts,
                                                             const NativeRuleContext& context);
// The root module `module_name`.py beside the unit's root package.
std::string public_facade_subject(const NativeRuleContext& context, std::string_view module_name);

void plan_meaningful_result_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                    const NativeRuleContext& context);
void plan_package_internal_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                   const NativeRuleContext& context);
void plan_private_main_entry_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                     const NativeRuleContext& context);
void plan_public_facade_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                const NativeRuleContext& context);

}  // namespace quorv::native
