/*
 * Runs the dead-code rule over a small Python project held in strings and compares its findings
 * with expected lists. project() parses the sources and enabled_settings() supplies the configured
 * roots; the tests hand both to run_dead_code_rule with a list of codes. One test instead looks at
 * the modules that select_production_modules keeps and build_dead_code_modules describes. Sources,
 * roots and expectations are tied together, so moving a line of Python or reordering the roots
 * changes the positions and messages.
 */
#include "python_rules/families/dead_code_rule.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

using testing::parse_python;

constexpr const char* unreachable_help =
    "Investigate the production entry mechanism before deleting code. Export an intentional public API or "
    "configure a reasoned root for dynamic dispatch.";
constexpr const char* stale_help =
    "Remove or correct the stale configured root; matching does not depend on current reachability.";

// root_kind must be a name that parse_root_kind accepts, because its value is taken without a
// check. parts is the dotted module name, so an __init__.py gets the parts of its package.
PythonModuleHandle module(std::string path, std::string root_kind, std::vector<std::string> parts, std::string source) {
    return new_python_module_handle(std::move(path), configuration::parse_root_kind(root_kind).value(),
                                    std::move(parts), parse_python(std::move(source)));
}

// A top-level package that uses one helper, a helper only the tests use,
// a module nothing imports, and a stub that is never analysed.
std::vector<PythonModuleHandle> project() {
    return {
        module("app/__init__.py", "root", {"app"}, "from app.core import run\n"),
        module("app/core.py", "root", {"app", "core"}, "def run():\n    pass\n\ndef for_tests():\n    pass\n"),
        module("app/unused.py", "root", {"app", "unused"}, "VALUE = 1\n"),
        module("app/core.pyi", "root", {"app", "core"}, "def stub_only() -> None: ...\n"),
        module("tests/test_core.py", "test", {"tests", "test_core"},
               "from app.core import for_tests\n\ndef test_it():\n    for_tests()\n"),
    };
}

python::DeadCodeSettings enabled_settings() {
    python::DeadCodeSettings settings;
    settings.enabled = true;
    settings.config_path = "/repo/quorv.toml";
    // Messages number these entries from one. Entry 1 matches app.core.run; entry 2 names a module
    // the project lacks; entry 3 covers existing modules, but none declares "missing". So 2 and 3
    // are the stale ones.
    settings.roots = {
        {{"app.core"}, {"run"}, "kept"},
        {{"app.gone"}, {"*"}, "renamed"},
        {{"app.*"}, {"missing"}, "never existed"},
    };
    return settings;
}

NativeFinding finding(std::string code, std::string message, std::string remediation, std::string path,
                      std::uint32_t line, std::uint32_t column) {
    return {std::move(code), std::move(message), std::move(remediation), std::move(path), line, column};
}

TEST(DeadCodeRule, ReportsWhatTheSelectedCodesAskFor) {
    // A stale root is reported against the configuration file, at 1:0, not against a Python
    // module.
    const NativeFinding stale_two =
        finding("QFL107", "dead_code.roots entry 2 matches no existing production declaration", stale_help,
                "/repo/quorv.toml", 1, 0);
    const NativeFinding stale_three =
        finding("QFL107", "dead_code.roots entry 3 matches no existing production declaration", stale_help,
                "/repo/quorv.toml", 1, 0);
    // tests/test_core.py imports and calls this function, yet it is still expected: use from a
    // test module does not make production code reachable.
    const NativeFinding for_tests =
        finding("QFL106", "unreachable function app.core.for_tests", unreachable_help, "app/core.py", 4, 0);
    const NativeFinding unused_module =
        finding("QFL108", "unreachable module app.unused", unreachable_help, "app/unused.py", 1, 0);
    const NativeFinding unused_value =
        finding("QFL106", "unreachable constant app.unused.VALUE", unreachable_help, "app/unused.py", 1, 0);
    struct Case {
        std::vector<std::string> codes;
        NativeFindings expected;
    };
    // Order counts in the comparison: stale roots come first, and the finding for app.unused
    // precedes the one for its constant although both sit at 1:0. Codes of other rules add
    // nothing, and an empty list of codes gives no findings.
    const std::vector<Case> cases = {
        {{"QFL106", "QFL107", "QFL108", "QFA001"}, {stale_two, stale_three, for_tests, unused_module, unused_value}},
        {{"QFL107"}, {stale_two, stale_three}},
        {{"QFL108"}, {unused_module}},
        {{"QFL106"}, {for_tests, unused_value}},
        {{"QFA001", "QFL105"}, {}},
        {{}, {}},
    };
    const std::vector<PythonModuleHandle> modules = project();
    for (const Case& c : cases) {
        EXPECT_EQ(run_dead_code_rule(c.codes, enabled_settings(), modules), c.expected)
            << ::testing::PrintToString(c.codes);
    }
}

TEST(DeadCodeRule, DisabledAnalysisReportsNothing) {
    python::DeadCodeSettings settings = enabled_settings();
    // The same settings and codes give five findings while the switch is on.
    settings.enabled = false;
    const std::vector<std::string> codes = {"QFL106", "QFL107", "QFL108"};
    EXPECT_TRUE(run_dead_code_rule(codes, settings, project()).empty());
}

TEST(DeadCodeRule, AnalysedModules) {
    const std::vector<PythonModuleHandle> modules = project();
    // The result holds pointers to the handles, so the vector passed in must outlive it.
    const std::vector<const PythonModuleHandle*> production = select_production_modules(modules);
    // The test module and the .pyi stub drop out of the five. The assertion is fatal because the
    // checks below index the list.
    ASSERT_EQ(production.size(), 3u);
    const std::vector<python::DeadCodeModule> analysed = build_dead_code_modules(production);
    EXPECT_EQ(analysed[0].name, "app");
    EXPECT_TRUE(analysed[0].is_package);
    EXPECT_TRUE(analysed[0].is_root_package);
    EXPECT_EQ(analysed[1].name, "app.core");
    EXPECT_FALSE(analysed[1].is_package);

    // Two name parts make this a package but not a root package, unlike app above.
    const std::vector<PythonModuleHandle> nested = {module("app/sub/__init__.py", "root", {"app", "sub"}, "")};
    const std::vector<python::DeadCodeModule> package = build_dead_code_modules(select_production_modules(nested));
    EXPECT_TRUE(package[0].is_package);
    EXPECT_FALSE(package[0].is_root_package);
}

TEST(DeadCodeRule, DeclaredEntryPointsKeepCodeAlive) {
    python::DeadCodeSettings settings = enabled_settings();
    settings.roots.clear();
    // The target names a module and a member around the colon. It keeps both app.unused and VALUE
    // alive, and run stays reachable through the import in app/__init__.py even with the roots
    // cleared.
    settings.entry_points = {{"script", "app.unused:VALUE"}};
    const std::vector<std::string> codes = {"QFL106", "QFL108"};
    const NativeFindings findings = run_dead_code_rule(codes, settings, project());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, "unreachable function app.core.for_tests");
}

}  // namespace
}  // namespace quorv::python_rules
