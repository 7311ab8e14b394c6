#pragma once

// The repository queries a unit's imports and discarded calls lead to: the
// package markers, private main entries, public facades and meaningful
// results that the layers, shape and roles rules read back.

#include <vector>

#include "facts/module_facts.hpp"
#include "native/engine/repository_facts.hpp"
#include "native/engine/rule_context.hpp"

namespace quorv::native {

void plan_meaningful_result_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                    const NativeRuleContext& context);
void plan_package_internal_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                   const NativeRuleContext& context);
void plan_private_main_entry_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                     const NativeRuleContext& context);
void plan_public_facade_queries(std::vector<RepositoryQuery>& queries, const facts::PythonModuleFacts& facts,
                                const NativeRuleContext& context);

}  // namespace quorv::native
