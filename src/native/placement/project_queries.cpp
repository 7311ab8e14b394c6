#include "native/placement/project_queries.hpp"

namespace quorv::native {

std::vector<RepositoryQuery> plan_project_queries(const facts::PythonModuleFacts&, std::span<const std::string>,
                                                  const NativeRuleContext&) {
    return {};
}

}  // namespace quorv::native
