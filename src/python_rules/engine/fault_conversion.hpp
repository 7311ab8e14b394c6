#pragma once

// Turns a unit's findings into faults under the codes the user selected.

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "model/check_result.hpp"
#include "python_rules/engine/native_finding.hpp"
#include "python_rules/engine/native_identities.hpp"
#include "python_rules/engine/rule_context.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

// The target root joined with `path` (an absolute path stays), written
// relative to the repository root: "." for the root itself, the whole path
// with "/" separators when it lies outside.
std::string fault_path(const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
                       const std::string& path);

struct FaultFrame {
    const std::filesystem::path& repository_root;
    const std::filesystem::path& target_root;
    const std::string& unit_path;
    const NativeIdentityMap& identities;
    const std::set<std::string, std::less<>>& warning_codes;
};

// Converts the findings of one unit. What they share is worked out once: the
// unit file's repository path, and the rule of a run of findings of one code.
class FaultConverter {
public:
    explicit FaultConverter(const FaultFrame& frame);
    support::Result<model::Fault> convert(NativeFinding finding);

private:
    struct Selected {
        std::string code;
        std::string selected;
        const model::RuleMetadata* rule = nullptr;
        bool warning = false;
    };
    support::Result<const Selected*> select(const std::string& code);

    FaultFrame frame_;
    std::string unit_fault_path_;
    std::optional<Selected> last_;
};

}  // namespace quorv::python_rules
