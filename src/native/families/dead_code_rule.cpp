/*
 * Returns an empty list whatever the codes, settings and modules are.
 */
#include "native/families/dead_code_rule.hpp"

namespace quorv::native {

NativeFindings run_dead_code_rule(std::span<const std::string>, const facts::DeadCodeSettings&,
                                  std::span<const PythonModuleHandle>) {
    return {};
}

}  // namespace quorv::native
