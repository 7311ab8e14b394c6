// Tooling packages keep every source in an explicit role: orchestration
// under rules/main, policy under rules/_helpers, and rule modules named
// after their policy rather than after one rule code.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"

namespace quorv::rust_rules {
namespace {

// Names accepted for a file placed straight in a domain or source root. The match is exact and
// case-sensitive, so Types.rs does not count.
constexpr std::array<std::string_view, 5> role_files{"mod.rs", "types.rs", "errors.rs", "models.rs", "constants.rs"};

bool is_role_file(std::string_view name) {
    return std::find(role_files.begin(), role_files.end(), name) != role_files.end();
}

bool is_role_directory(std::string_view name) { return name == "main" || name == "_helpers"; }

// The segments are relative to the source root. Only paths with something below a leading rules/
// can bypass: rules/naming.rs does because it is not a role file, rules/types.rs does not, and
// rules/extra/a.rs does because its second segment is neither main nor _helpers. Anything deeper
// under rules/main passes whatever its name.
bool bypasses_rules_roles(const std::vector<std::string_view>& segments) {
    if (segments.size() < 2 || segments.front() != "rules") return false;
    if (segments.size() == 2) return !is_role_file(segments.back());
    return !is_role_directory(segments[1]);
}

bool lies_in_explicit_role(const std::vector<std::string_view>& segments) {
    // Needs at least one segment, since back() on an empty vector is undefined.
    const std::string_view name = segments.back();
    if (segments.size() == 1) return name == "lib.rs" || name == "main.rs" || is_role_file(name);
    // These two directories are settled before the depth tests, so tests/common/a.rs passes
    // although common is no role directory.
    if (segments.front() == "bin" || segments.front() == "tests") return true;
    if (segments.size() == 2) return is_role_file(name);
    // With three or more segments just the second one decides: billing/main/run.rs passes and
    // billing/other/run.rs draws RSR705.
    return is_role_directory(segments[1]);
}

// A stem such as rsr310 or RSL104.
bool names_one_rule_code(std::string_view path) {
    std::string stem(module_stem(file_name_of(path)));
    // The unsigned char parameter matters because tolower is undefined for negative char values,
    // which non-ASCII bytes can be.
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The length test comes first so that indexes 2 to 5 below exist. It also lets longer stems
    // through: rsr310_naming is not taken for a bare code.
    if (stem.size() != 6 || !stem.starts_with("rs")) return false;
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    return stem[2] >= 'a' && stem[2] <= 'z' && is_digit(stem[3]) && is_digit(stem[4]) && is_digit(stem[5]);
}

}  // namespace

Findings check_rust_tooling_roles(const CrateGroupInput& input) {
    Findings findings;
    for (const rust::RustSourceFile& file : input.structural_files) {
        const std::vector<std::string_view> segments = split_path_segments(file.source_relative_path);
        auto add = [&](std::string_view code, std::string_view message, std::string_view remediation) {
            findings.push_back(
                rust::new_rust_finding(std::nullopt, std::string(message), code, file.path, remediation));
        };
        // The checks are independent, so one file can draw several findings: rules/rsr310.rs gets
        // RSR704, RSR705 and RSR706.
        if (bypasses_rules_roles(segments))
            add("RSR704", "tooling rules/ implementation bypasses an explicit role boundary",
                "keep orchestration under rules/main and supporting policy under rules/_helpers");
        if (!lies_in_explicit_role(segments))
            add("RSR705", "tooling package contains source outside an explicit role",
                "use main/, _helpers/, or a reserved role file directly beneath the domain");
        if (std::find(segments.begin(), segments.end(), "rules") != segments.end() && names_one_rule_code(file.path))
            add("RSR706", "rule module filename repeats one rule code instead of naming its policy",
                "rename the module after the policy or rule family it implements");
    }
    return findings;
}

}  // namespace quorv::rust_rules
