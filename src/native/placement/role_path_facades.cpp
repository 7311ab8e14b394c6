/*
 * Judges by path depth and file name whether a module sits directly where only packages belong.
 * The checks in root_level_direct_modules run from the shallowest place to the deepest and the
 * first that applies returns, so a module gets at most one finding, placed at 0, 0.
 */
#include "native/placement/role_names.hpp"
#include "native/placement/role_path_checks.hpp"
#include "native/placement/unit_path_parts.hpp"

namespace quorv::native {
namespace {

bool is_public_facade_of(const facts::PythonModuleFacts&, std::string_view) { return false; }

}  // namespace

NativeFindings root_level_direct_modules(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    std::string_view file_name = unit_file_name(context);
    if (context.root_kind == "tooling" || file_name.empty() || file_name == "__init__.py" ||
        file_name == "__main__.py") {
        return {};
    }
    const std::size_t segments = context.relative_parts.size();
    if (segments == 1) {
        if (is_public_facade_of(input.facts, context.source_root_name)) return {};
        return {new_native_finding(code, 0, 0,
                                   "runtime roots may contain only package protocol modules and domain packages")};
    }
    // The missing index is tested first, since the second half dereferences it. With a domain
    // index of 1, two parts are reported here, three go on to the role name check, and four or
    // more pass.
    if (!context.domain_index || segments <= *context.domain_index + 1) {
        return {new_native_finding(code, 0, 0,
                                   "structural ownership groups must contain domain packages, not direct modules")};
    }
    if (segments == *context.domain_index + 2 && !is_role_file_name(file_name)) {
        return {new_native_finding(code, 0, 0, "top-level domains must not contain ad hoc direct modules")};
    }
    return {};
}

NativeFindings public_facade_imports(const NativeRuleInput&, std::string_view) { return {}; }

}  // namespace quorv::native
