/*
 * Feeds short Python snippets to run_role_rules and compares the findings with expected lines,
 * columns and messages. role_context describes the unit being judged, run parses the snippet and
 * flattens the answer, and expect_cases drives both over tables of cases. Where a unit sits
 * matters as much as its text, so the same snippet often appears under several paths and roles to
 * show where a rule reports and where it stays silent. Lines count from 1 and columns from 0; a
 * finding at 0:0 concerns the module as a whole.
 */
#include "python_rules/families/roles.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An entry written as {6, 0} leaves message at nullopt. Equality covers all three fields, so such
// an entry also demands that the finding carries no message of its own.
struct Seen {
    std::uint32_t line;
    std::uint32_t column;
    std::optional<std::string> message = std::nullopt;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Seen. Without it a failed comparison would print raw bytes instead of a position and a
// message.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.line << ":" << seen.column << " " << seen.message.value_or("<catalogue>");
}

// A unit below the source root `app` of kind `root_kind`, its role taken
// from `role` as the engine would have set it.
NativeRuleContext role_context(std::vector<std::string> relative_parts, std::optional<std::string> role = std::nullopt,
                               std::string root_kind = "root") {
    NativeRuleContext context;
    // The result is unwrapped without a check, so root_kind must be a spelling that
    // parse_root_kind accepts; the cases here use root and tooling.
    context.root_kind = configuration::parse_root_kind(root_kind).value();
    context.source_root_name = "app";
    context.relative_parts = relative_parts;
    // The full path is the source root followed by the relative parts: billing, main, export.py
    // becomes app, billing, main, export.py. Change the name here together with source_root_name,
    // or the two descriptions of the unit disagree.
    context.path_components = {"app"};
    context.path_components.insert(context.path_components.end(), relative_parts.begin(), relative_parts.end());
    // Without a role the field keeps its default, which is how the cases describe an ordinary
    // module such as service.py.
    if (role) context.role_name = parse_module_role(*role).value();
    return context;
}

std::vector<Seen> run(const std::string& code, const NativeRuleContext& context, const std::string& source) {
    // Here testing is the project's own nested namespace, not GoogleTest's, which is why the using
    // declarations above start with a leading double colon.
    auto facts = testing::parse_python(source);
    if (!facts) return {};
    FamilyAnswer answered = run_role_rules(NativeRuleInput{*facts, context, {}}, code);
    auto* findings = std::get_if<NativeFindings>(&answered);
    // ASSERT macros return without a value and do not compile in a function that returns a vector,
    // so this is an EXPECT. Execution goes on after a failure, hence the null check before
    // findings is dereferenced.
    EXPECT_NE(findings, nullptr) << code << " was not answered with findings";
    std::vector<Seen> seen;
    if (findings == nullptr) return seen;
    for (const NativeFinding& finding : *findings) {
        // Seen has no place for the code, remediation or path, so they are checked here: the code
        // must be the one asked for and the other two must be unset.
        EXPECT_EQ(finding.code, code);
        EXPECT_FALSE(finding.remediation);
        EXPECT_FALSE(finding.path);
        seen.push_back({finding.line, finding.column, finding.message});
    }
    return seen;
}

// An empty expected list still requires the rule to answer with findings, namely none; a refusal
// of the code fails inside run.
struct RoleCase {
    std::string code;
    NativeRuleContext context;
    std::string source;
    std::vector<Seen> expected;
};

// Vector equality is ordered, so a rule must report in the listed order as well as at the listed
// places. Code and source are streamed because the rows share one assertion and a failure would
// not otherwise name its row.
void expect_cases(const std::vector<RoleCase>& cases) {
    for (const RoleCase& entry : cases) {
        EXPECT_EQ(run(entry.code, entry.context, entry.source), entry.expected) << entry.code << "\n" << entry.source;
    }
}

TEST(RoleRules, RefusesCodesThatAreNotItsOwn) {
    auto facts = testing::parse_python("x = 1\n");
    const NativeRuleContext context = role_context({"x.py"});
    // The codes are one character short, one too long, of another prefix, and well formed but
    // unknown. Matching by prefix alone would wrongly accept some of them.
    for (const char* code : {"QFR00", "QFR0011", "QFL001", "QFR999"}) {
        EXPECT_TRUE(is_not_mine(run_role_rules(NativeRuleInput{*facts, context, {}}, code))) << code;
    }
}

TEST(RoleRules, RoleModulesHoldOnlyTheirKind) {
    const std::string docstring_then_function = "\"\"\"Doc.\"\"\"\nimport os\ndef f(): pass\n";
    expect_cases({
        {"QFR001",
         role_context({"models.py"}, "models"),
         "\"\"\"Doc.\"\"\"\nimport os\n@dataclass\nclass A: pass\nclass B(BaseModel): pass\n\"\"\"Late.\"\"\"\ndef "
         "f(): pass\n",
         {{6, 0}, {7, 0}}},
        {"QFR001", role_context({"service.py"}), docstring_then_function, {}},
        {"QFR002",
         role_context({"types.py"}, "types"),
         "X = int\ntype Y = list[int]\nif TYPE_CHECKING:\n    import os\nclass C(Enum): pass\nclass P(Protocol): pass\n"
         "def f(): pass\n",
         {{7, 0}}},
        {"QFR003",
         role_context({"constants.py"}, "constants"),
         "LIMIT = 3\nLIMIT_T: int = 4\ndef f(): pass\n",
         {{3, 0}}},
        {"QFR004",
         role_context({"exceptions.py"}, "exceptions"),
         "class ParseError(ValueError): pass\nclass Broken(ParseError): pass\nclass Thing: pass\n",
         {{3, 0}}},
    });
}

TEST(RoleRules, DeclarationsOutsideTheirRoleModule) {
    // The findings are 2:0 and 5:4, the class lines and not the decorator lines above them, and
    // the second shows that classes nested in functions are searched too.
    const std::string models = "@dataclass\nclass A: pass\ndef f():\n    @dataclass\n    class B: pass\n";
    const std::string types = "class P(Protocol): pass\nclass _Q(Protocol): pass\n";
    const std::string constants = "MAX_SIZE = 1\nX1 = Y2 = 2\n_MAX = 3\nMax = 4\nx1 = 5\n";
    const std::string exceptions = "class ParseError(ValueError): pass\n";
    expect_cases({
        {"QFR101", role_context({"service.py"}), models, {{2, 0}, {5, 4}}},
        {"QFR101", role_context({"models.py"}, "models"), models, {}},
        {"QFR102", role_context({"service.py"}), types, {{1, 0}, {2, 0}}},
        {"QFR102", role_context({"billing", "_helpers", "util.py"}, "helpers"), types, {{1, 0}}},
        {"QFR102", role_context({"types.py"}, "types"), types, {}},
        {"QFR103", role_context({"service.py"}), constants, {{1, 0}, {2, 0}, {2, 0}}},
        {"QFR103", role_context({"constants.py"}, "constants"), constants, {}},
        {"QFR104", role_context({"service.py"}), exceptions, {{1, 0}}},
        {"QFR104", role_context({"exceptions.py"}, "exceptions"), exceptions, {}},
    });
}

TEST(RoleRules, HelpersRulesModulesAndPrivateDeclarationOrder) {
    NativeRuleContext rules = role_context({"rules", "checks.py"}, "rules", "tooling");
    NativeRuleContext rules_package = role_context({"rules", "__init__.py"}, "rules", "tooling");
    const std::string rules_source =
        "import os\n@rule\ndef a(): pass\n@rules.rule(x)\ndef b(): pass\ndef c(): pass\nX = 1\n";
    const std::string rules_message = "rules/ modules may contain only imports and @rule functions";
    expect_cases({
        {"QFR205",
         role_context({"_helpers", "util.py"}, "helpers"),
         "class Public: pass\nclass _Private: pass\n@dataclass\nclass Model: pass\nclass E(Enum): pass\n",
         {{1, 0}}},
        {"QFR404", role_context({"_helpers", "util.py"}, "helpers"), "__all__ = ['a']\n", {{1, 0}}},
        {"QFR404", role_context({"util.py"}), "__all__ = ['a']\n", {}},
        {"QFR704", rules, rules_source, {{6, 0, rules_message}, {7, 0, rules_message}}},
        {"QFR704", rules_package, rules_source, {}},
        {"QFR503",
         role_context({"service.py"}),
         "_EARLY = 1\ndef f(): pass\n_CACHE = {}\n@dataclass\nclass _Row: pass\nPUBLIC = 2\n",
         {{3, 0, "private constants must appear before top-level functions"},
          {5, 0, "private dataclasses must appear before top-level functions"}}},
    });
}

TEST(RoleRules, EntryModulesUnderMain) {
    NativeRuleContext entry = role_context({"billing", "main", "export.py"}, "main");
    // role_context does not derive these two flags from the path, so a case about an entry module
    // has to set them by hand.
    entry.under_main_directory = true;
    entry.main_module_file = true;
    expect_cases({
        {"QFR401",
         entry,
         "import os\ndef run(): pass\ndef _a(): pass\ndef _b(): pass\ndef _c(): pass\nX = 1\n",
         {{5, 0, "main/ entry modules may define at most two private glue functions"},
          {6, 0, "main/ entry modules may contain only imports and top-level functions"}}},
        {"QFR401", entry, "def run(): pass\ndef go(): pass\n", {{0, 0, "entry modules need one public function"}}},
        {"QFR401", role_context({"billing", "export.py"}), "X = 1\n", {}},
    });
}

TEST(RoleRules, PackageFilesAndReExportShims) {
    // The two shims differ only in where the name comes from. In api.py, directly in the source
    // root, the relative import passes and the import from another package is reported.
    const std::string shim = "from .core import run\n__all__ = [\"run\"]\n";
    const std::string foreign_shim = "from other import run\n__all__ = [\"run\"]\n";
    expect_cases({
        {"QFR402", role_context({"billing", "__init__.py"}), "\"\"\"Doc.\"\"\"\n", {}},
        {"QFR402",
         role_context({"billing", "__init__.py"}),
         "import os\n",
         {{0, 0, "nested __init__.py must be empty"}}},
        {"QFR402", role_context({"__init__.py"}), "import os\nx = 1\n", {}},
        {"QFR403",
         role_context({"billing", "shim.py"}),
         shim,
         {{0, 0, "internal modules must not be re-export shims"}}},
        {"QFR403", role_context({"billing", "exceptions.py"}, "exceptions"), shim, {}},
        {"QFR403", role_context({"billing", "__init__.py"}), shim, {}},
        // Directly in the source root, a facade of the package passes.
        {"QFR403", role_context({"api.py"}), shim, {}},
        {"QFR403", role_context({"api.py"}), foreign_shim, {{0, 0, "internal modules must not be re-export shims"}}},
        {"QFR406",
         role_context({"__init__.py"}),
         "\"\"\"Doc.\"\"\"\nfrom .a import b\n__all__ = ['b']\n__all__ = ['b']\ndef f(): pass\n",
         {{4, 0, "public surface may define __all__ once"}, {5, 0}}},
        {"QFR406", role_context({"billing", "__init__.py"}), "def f(): pass\n", {}},
    });
}

TEST(RoleRules, ClassesModules) {
    const NativeRuleContext classes = role_context({"billing", "classes", "invoice.py"}, "classes");
    const NativeRuleContext package = role_context({"billing", "classes", "__init__.py"}, "classes");
    // Beta comes before Alpha in both the import and __all__, and appears twice in the latter. The
    // expected findings name Alpha first and Beta once, so the rule has to sort and remove
    // duplicates. Own is declared locally and is no re-export.
    const std::string reexports =
        "from .a import Beta, Alpha\nclass Own: pass\n__all__ = [\"Beta\", \"Alpha\", \"Beta\", \"Own\"]\n";
    expect_cases({
        {"QFR501", classes, "class A: pass\n", {}},
        {"QFR501", classes, "class A: pass\nclass B: pass\n", {{0, 0, "classes modules must define one class"}}},
        {"QFR501", package, "x = 1\n", {}},
        {"QFR504",
         classes,
         reexports,
         {{0, 0, "classes modules must not publicly re-export imported runtime symbol 'Alpha'"},
          {0, 0, "classes modules must not publicly re-export imported runtime symbol 'Beta'"}}},
        {"QFR504", package, reexports, {}},
    });
}

TEST(RoleRules, LineBudgets) {
    NativeRuleContext source = role_context({"service.py"});
    // The limit is inclusive: three lines pass and four are reported, and the final newline does
    // not count as a further line. Without a threshold in the context the same four lines give no
    // finding.
    source.thresholds = {{"max_file_lines", 3}};
    NativeRuleContext script = role_context({"release.py"}, std::nullopt, "tooling");
    script.thresholds = {{"max_script_entrypoint_lines", 2}};
    // The threshold is the same as for script, so the missing finding is due to the extra
    // directory alone: QFR703 judges scripts directly in the root.
    NativeRuleContext nested_script = role_context({"tools", "release.py"}, std::nullopt, "tooling");
    nested_script.thresholds = script.thresholds;
    expect_cases({
        {"QFR601", source, "a = 1\nb = 2\nc = 3\n", {}},
        {"QFR601", source, "a = 1\nb = 2\nc = 3\nd = 4\n", {{0, 0, "source file has 4 lines"}}},
        {"QFR601", role_context({"service.py"}), "a = 1\nb = 2\nc = 3\nd = 4\n", {}},
        {"QFR703", script, "a = 1\nb = 2\nc = 3\n", {{0, 0, "direct script has 3 lines (limit: 2)"}}},
        {"QFR703", nested_script, "a = 1\nb = 2\nc = 3\n", {}},
    });
}

TEST(RoleRules, DirectScripts) {
    const NativeRuleContext script = role_context({"release.py"}, std::nullopt, "tooling");
    const NativeRuleContext nested = role_context({"tools", "release.py"}, std::nullopt, "tooling");
    const std::string good =
        "import argparse\nfrom app.main.release import publish\ndef _parse_args(): pass\ndef main():\n"
        "    _parse_args()\n    publish()\nif __name__ == \"__main__\":\n    main()\n";
    const std::string printing = "def main():\n    print('x')\n    obj.method()\n";
    const std::string missing_entry = "direct scripts must import and call an entry function from a main/ module";
    const std::string only_entries = "direct script main() may call only _parse_args() and imported main/ entries";
    expect_cases({
        {"QFR701", script, good, {}},
        {"QFR702", script, good, {}},
        {"QFR701",
         script,
         "X = 1\ndef helper(): pass\n",
         {{0, 0, "direct scripts must define exactly one public main() function"},
          {1, 0, "direct scripts may contain only imports, command functions, and guards"},
          {2, 0, "direct scripts may define only main(), _parse_args(), and _build_parser()"}}},
        {"QFR702", script, "def helper(): pass\n", {{0, 0, missing_entry}}},
        {"QFR702", script, printing, {{0, 0, missing_entry}, {2, 4, only_entries}, {3, 4, only_entries}}},
        {"QFR701", nested, "X = 1\n", {}},
        {"QFR702", nested, printing, {}},
    });
}

}  // namespace
}  // namespace quorv::python_rules
