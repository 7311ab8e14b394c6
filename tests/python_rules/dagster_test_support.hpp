/*
 * Turns pairs of path and source into parsed units, runs one rule on one unit and reduces the
 * answer to places a test can compare. The constructor settles units, modules and test paths; run
 * then derives a new context from the unit's path on each call, and places unpacks what run
 * returns. expect_rule_case drives that whole path for one table row. Setup mistakes are recorded
 * as nonfatal test failures, so the helpers still return a value and the test goes on.
 */
#pragma once

// A small Dagster project for the pack's tests: the runtime root src/pkg,
// the test root tests and the tooling root scripts, each file parsed once.

#include <cstdint>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "python_rules/dagster/dagster_family.hpp"
#include "python_rules/engine/module_handle.hpp"

namespace quorv::python_rules::testing {

struct ProjectFile {
    std::string path;
    std::string source;
};

// A finding's place; an empty path stands for the unit's own file.
struct At {
    std::string path;
    // The defaults are the start of a file, the place the tests expect for findings about a whole
    // file or directory.
    std::uint32_t line = 1;
    std::uint32_t column = 0;

    friend bool operator==(const At&, const At&) = default;
    // GoogleTest finds this overload by argument-dependent lookup and uses it to print places when
    // a comparison fails.
    friend void PrintTo(const At& at, std::ostream* out) {
        *out << (at.path.empty() ? "<unit>" : at.path) << ":" << at.line << ":" << at.column;
    }
};

struct DagsterRoot {
    configuration::RootKind kind;
    std::string path;
};

// Only the runtime root can be changed; the test and tooling roots are fixed.
inline std::vector<DagsterRoot> dagster_roots(const std::string& runtime_root = "src/pkg") {
    return {{configuration::RootKind::Runtime, runtime_root},
            {configuration::RootKind::Test, "tests"},
            {configuration::RootKind::Tooling, "scripts"}};
}

// The result has at least one element, even for an empty path, so callers may use back() on it.
// "src/pkg" gives "src" and "pkg".
inline std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

class DagsterProject {
public:
    explicit DagsterProject(const std::vector<ProjectFile>& files, const std::string& runtime_root = "src/pkg")
        : roots_(dagster_roots(runtime_root)) {
        for (const ProjectFile& file : files) {
            const DagsterRoot* root = root_of(file.path);
            EXPECT_NE(root, nullptr) << file.path;
            // EXPECT_NE does not leave the constructor, so this check keeps the null root from
            // being dereferenced. The file is then left out of the project.
            if (root == nullptr) continue;
            std::vector<std::string> parts = split_path(root->path);
            // Module names start with the last segment of the root: src/pkg/billing/a.py becomes
            // pkg, billing, a.
            std::vector<std::string> module_parts{parts.back()};
            for (std::string part : split_path(file.path.substr(root->path.size() + 1))) {
                if (part.ends_with(".py")) part.resize(part.size() - 3);
                module_parts.push_back(std::move(part));
            }
            // A package is named by its directory, so src/pkg/__init__.py becomes just pkg. The
            // root segment stays in front, so the list does not become empty.
            if (module_parts.back() == "__init__") module_parts.pop_back();
            units_.push_back(
                new_python_module_handle(file.path, root->kind, std::move(module_parts), parse_python(file.source)));
            // As in a check run: test sources are units, but not modules.
            if (root->kind == configuration::RootKind::Test)
                test_paths_.push_back(file.path);
            else
                modules_.push_back(units_.back());
        }
    }

    // A path outside the roots gives a default context. Otherwise the parts are relative to the
    // root and keep the file name with its suffix.
    NativeRuleContext context_for(const std::string& path) const {
        NativeRuleContext context;
        const DagsterRoot* root = root_of(path);
        if (root == nullptr) return context;
        context.root_kind = root->kind;
        context.unit_path = path;
        context.relative_parts = split_path(path.substr(root->path.size() + 1));
        context.source_root_name = split_path(root->path).back();
        context.file_name = context.relative_parts.back();
        for (const DagsterRoot& each : roots_) context.source_roots.push_back({each.kind, each.path});
        context.tooling_names = {"scripts"};
        context.test_scopes = {"unit"};
        // Cuts three characters for ".py" without checking, so unit paths must end in it.
        const std::string stem = context.file_name.substr(0, context.file_name.size() - 3);
        // The role is set only when the stem equals a role name exactly; otherwise role_name keeps
        // its default.
        for (ModuleRole role : {ModuleRole::Types, ModuleRole::Models, ModuleRole::Constants, ModuleRole::Exceptions}) {
            if (stem == module_role_name(role)) context.role_name = role;
        }
        context.native_options = options_;
        return context;
    }

    // The value is JSON text, and a second call for the same code and name replaces the first.
    // Options reach a rule through the context, so set them before calling run.
    void set_option(const std::string& code, const std::string& name, const std::string& json) {
        options_[code][name] = json;
    }

    FamilyAnswer run(std::string_view code, const std::string& path) const {
        for (const PythonModuleHandle& unit : units_) {
            // The first unit with this path is used, so a path listed twice would hide its second
            // source.
            if (unit.path != path) continue;
            const NativeRuleContext context = context_for(path);
            return run_dagster_rules(NativeRuleInput{*unit.facts, context, modules_, {}, test_paths_}, code);
        }
        ADD_FAILURE() << "no project file " << path;
        // NotMine carries no findings, so places adds a failure of its own after this one.
        return NotMine{};
    }

    // The places of the findings, or a failure for an error or a refusal.
    std::vector<At> places(std::string_view code, const std::string& path) const {
        FamilyAnswer answer = run(code, path);
        const auto* findings = std::get_if<NativeFindings>(&answer);
        EXPECT_NE(findings, nullptr) << code << " did not answer with findings for " << path;
        std::vector<At> seen;
        if (findings == nullptr) return seen;
        for (const NativeFinding& finding : *findings) {
            EXPECT_EQ(finding.code, code);
            EXPECT_FALSE(finding.message.has_value());
            EXPECT_FALSE(finding.remediation.has_value());
            // Places keep the order in which the rule reported them, and the comparison in
            // expect_rule_case depends on that order.
            seen.push_back({finding.path.value_or(""), finding.line, finding.column});
        }
        return seen;
    }

    // The span views this project's own storage and must not outlive it. Test files are not in it.
    std::span<const PythonModuleHandle> modules() const { return modules_; }

private:
    const DagsterRoot* root_of(const std::string& path) const {
        for (const DagsterRoot& root : roots_) {
            // The added slash stops src/pkg from matching src/pkgx/a.py. It also guarantees that
            // the callers' size() + 1 stays within the path.
            if (path.starts_with(root.path + "/")) return &root;
        }
        return nullptr;
    }

    std::vector<DagsterRoot> roots_;
    std::vector<PythonModuleHandle> units_;
    std::vector<PythonModuleHandle> modules_;
    std::vector<std::string> test_paths_;
    NativeOptions options_;
};

// One rule, one project, one unit, the exact findings.
struct RuleCase {
    std::string name;
    std::string code;
    std::vector<ProjectFile> files;
    std::string unit;
    std::vector<At> expected;
    // Last and defaulted, so table rows can leave it out.
    std::string runtime_root = "src/pkg";
};

inline void PrintTo(const RuleCase& rule_case, std::ostream* out) { *out << rule_case.name; }

inline void expect_rule_case(const RuleCase& rule_case) {
    const DagsterProject project(rule_case.files, rule_case.runtime_root);
    EXPECT_EQ(project.places(rule_case.code, rule_case.unit), rule_case.expected) << rule_case.name;
}

}  // namespace quorv::python_rules::testing
