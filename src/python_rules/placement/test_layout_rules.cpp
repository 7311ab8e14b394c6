/*
 * Checks that a test file's directories mirror a configured runtime or tooling root and an area
 * inside it. A single decision chain yields at most one verdict per file, and a rule code produces
 * a finding only when it equals that verdict's code, so the codes exclude one another. The chain
 * needs the repository in one case, to learn whether the mirrored area exists.
 * plan_test_layout_queries follows the same steps to queue that question, so changes to the path
 * handling must be made in both places.
 */
#include "python_rules/placement/test_layout_rules.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "python_rules/engine/unit_path_parts.hpp"
#include "support/name_sets.hpp"

namespace quorv::python_rules {
namespace {

// run_test_layout_rules turns away codes that are not listed here, so a verdict with a new code
// could not be reported until it is added.
constexpr std::array<std::string_view, 8> test_layout_codes{"QFT001", "QFT002", "QFT003", "QFT004",
                                                            "QFT005", "QFT006", "QFT007", "QFT008"};

// The message is an owned string because scope_message builds its text at run time, while the
// codes are literals.
struct LayoutVerdict {
    std::string_view code;
    std::string message;
};

// Scopes unit, api and e2e give "test scope must be unit, api, or e2e". The comma before "or" also
// appears with two scopes.
std::string scope_message(const std::vector<std::string>& scopes) {
    if (scopes.empty()) return "test scope must be one of the configured test scopes";
    if (scopes.size() == 1) return fmt::format("test scope must be {}", scopes.front());
    std::span<const std::string> leading(scopes.data(), scopes.size() - 1);
    return fmt::format("test scope must be {}, or {}", join_parts(leading, ", "), scopes.back());
}

// Expects a root that match_mirrored_root accepted, so part_count is at most mirrored.size(). Once
// the equal case has returned, the index that reads the area is within range.
std::optional<LayoutVerdict> mirrored_area_verdict(const NativeRuleContext& context, const MirroredRoot& root,
                                                   std::span<const std::string> mirrored) {
    const bool runtime = root.kind == configuration::RootKind::Runtime;
    if (root.part_count == mirrored.size()) {
        if (runtime)
            return LayoutVerdict{"QFT004", "runtime tests must include an area beneath the configured source root"};
        return LayoutVerdict{"QFT007", "tooling tests must include an area beneath the configured tooling root"};
    }
    const std::string& area = mirrored[root.part_count];
    // For runtime roots the name __root__ stands in for an area and passes without a repository
    // check. Tooling roots have no such exception.
    if (runtime && area == "__root__") return std::nullopt;
    // For root src/app and mirrored directories src, app, billing, the area is billing and the
    // subject is src/app/billing. The planner has to build the identical string.
    if (repository_fact_is_true(context, RepositoryQueryKind::Exists, fmt::format("{}/{}", root.path, area), ""))
        return std::nullopt;
    if (runtime) return LayoutVerdict{"QFT006", "runtime tests must mirror a real configured source package area"};
    return LayoutVerdict{"QFT008", "tooling tests must mirror a real configured tooling area"};
}

// No root is mirrored: judge against the runtime roots' parents.
LayoutVerdict unmirrored_verdict(const NativeRuleContext& context, std::span<const std::string> mirrored) {
    // The first runtime root that stops the loop decides, so the configured order matters. With
    // root src/app, the parent is src: directories src/other give QFT005, src alone gives QFT004,
    // and lib matches no parent and moves on to the next root.
    for (const SourceRootEntry& root : context.source_roots) {
        if (root.kind != configuration::RootKind::Runtime) continue;
        std::vector<std::string> parts = split_text(root.path, '/');
        const std::size_t parent_count = parts.size() < 2 ? 0 : parts.size() - 1;
        // A root of one part has no parent to compare, so it stops the loop at once. Otherwise the
        // length check must come first, since std::equal would read past the end of a shorter
        // mirrored list.
        const bool stops =
            parts.size() < 2 || (parent_count <= mirrored.size() &&
                                 std::equal(parts.begin(), parts.begin() + parent_count, mirrored.begin()));
        if (!stops) continue;
        if (parent_count < mirrored.size()) return {"QFT005", "runtime tests must mirror a configured source package"};
        return {"QFT004", "runtime tests must mirror a configured package and area"};
    }
    return {"QFT003", "test directories must mirror a configured runtime or tooling root"};
}

// The order of checks is part of the result, because the first failure hides later ones. The
// length check also makes front() and the subtraction further down valid.
std::optional<LayoutVerdict> test_layout_verdict(const NativeRuleContext& context, std::string_view file_name) {
    if (file_name == "__init__.py" || file_name == "conftest.py") return std::nullopt;
    const std::vector<std::string>& segments = context.relative_parts;
    if (segments.size() < 3) {
        return LayoutVerdict{"QFT001", "test directories must live under <configured-tests>/<scope>/..."};
    }
    if (std::ranges::find(context.test_scopes, segments.front()) == context.test_scopes.end()) {
        return LayoutVerdict{"QFT002", scope_message(context.test_scopes)};
    }
    std::span<const std::string> mirrored(segments.data() + 1, segments.size() - 2);
    if (auto root = deepest_mirrored_root(mirrored, context.source_roots)) {
        return mirrored_area_verdict(context, *root, mirrored);
    }
    return unmirrored_verdict(context, mirrored);
}

std::string_view file_name_of(std::string_view unit_path) {
    std::size_t slash = unit_path.rfind('/');
    return slash == std::string_view::npos ? unit_path : unit_path.substr(slash + 1);
}

}  // namespace

bool is_test_layout_rule_code(std::string_view code) {
    return std::ranges::find(test_layout_codes, code) != test_layout_codes.end();
}

// Compares whole parts, so root src/app does not match src/application. The size test guards
// std::equal, which checks only the length of its first range.
std::optional<MirroredRoot> match_mirrored_root(std::span<const std::string> mirrored, const SourceRootEntry& root) {
    std::vector<std::string> parts = split_text(root.path, '/');
    if (parts.size() > mirrored.size() || !std::equal(parts.begin(), parts.end(), mirrored.begin())) {
        return std::nullopt;
    }
    return MirroredRoot{root.kind, root.path, parts.size()};
}

std::optional<MirroredRoot> deepest_mirrored_root(std::span<const std::string> mirrored,
                                                  const std::vector<SourceRootEntry>& roots) {
    std::optional<MirroredRoot> deepest;
    for (const SourceRootEntry& root : roots) {
        if (root.kind != configuration::RootKind::Runtime && root.kind != configuration::RootKind::Tooling) continue;
        auto match = match_mirrored_root(mirrored, root);
        // Matches of equal depth have the same parts, so a tie arises only when one path is
        // configured twice. The later entry's kind then decides between the runtime and tooling
        // codes.
        if (match && (!deepest || match->part_count >= deepest->part_count)) deepest = std::move(match);
    }
    return deepest;
}

void check_python_test_layout(NativeFindings& findings, std::string_view code, const NativeRuleContext& context,
                              std::string_view file_name) {
    // Works out the full verdict on every call, even when it ends up with a code other than the
    // requested one.
    auto verdict = test_layout_verdict(context, file_name);
    if (verdict && verdict->code == code) findings.push_back(new_native_finding(code, 0, 0, verdict->message));
}

FamilyAnswer run_test_layout_rules(const NativeRuleInput& input, std::string_view code) {
    if (!is_test_layout_rule_code(code)) return NotMine{};
    NativeFindings findings;
    check_python_test_layout(findings, code, input.context, file_name_of(input.context.unit_path));
    return findings;
}

void plan_test_layout_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts&,
                              const NativeRuleContext& context) {
    const std::vector<std::string>& segments = context.relative_parts;
    if (context.root_kind != configuration::RootKind::Test || segments.size() < 3) return;
    if (support::is_one_of(segments.back(), {"__init__.py", "conftest.py"})) return;
    std::span<const std::string> mirrored(segments.data() + 1, segments.size() - 2);
    std::optional<MirroredRoot> winner = deepest_mirrored_root(mirrored, context.source_roots);
    // Without a matching root, or with no directory left after it, the verdict follows from the
    // path alone, so nothing is queued.
    if (!winner || winner->part_count >= mirrored.size()) return;
    const std::string& area = mirrored[winner->part_count];
    if (winner->kind == configuration::RootKind::Runtime && area == "__root__") return;
    queries.push_back({RepositoryQueryKind::Exists, winner->path + "/" + area, ""});
}

}  // namespace quorv::python_rules
