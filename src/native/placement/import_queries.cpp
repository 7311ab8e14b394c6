/*
 * Holds four planners with empty bodies. Each leaves the caller's list as it was, entries already
 * in it included, and reads neither the facts nor the context, so calling them adds no repository
 * query.
 */
#include "native/placement/import_queries.hpp"

namespace quorv::native {

void plan_meaningful_result_queries(std::vector<RepositoryQuery>&, const facts::PythonModuleFacts&,
                                    const NativeRuleContext&) {}
void plan_package_internal_queries(std::vector<RepositoryQuery>&, const facts::PythonModuleFacts&,
                                   const NativeRuleContext&) {}
void plan_private_main_entry_queries(std::vector<RepositoryQuery>&, const facts::PythonModuleFacts&,
                                     const NativeRuleContext&) {}
void plan_public_facade_queries(std::vector<RepositoryQuery>&, const facts::PythonModuleFacts&,
                                const NativeRuleContext&) {}

}  // namespace quorv::native
