/*
 * Runs the whole dead-code analysis on small projects and compares the declarations and modules it
 * reports as unreachable. Most tests are tables of scenarios that expect_unreachable turns into
 * modules, analyses and checks in order; the last two call the analysis directly to test root
 * patterns and source positions. A scenario needs something to start from, such as a top-level
 * package, __all__, a package's __main__ or a declared entry point, or else its modules are
 * reported whole.
 */
#include "python/dead_code/reachability.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/dead_code/dead_code_fixture.hpp"

namespace quorv::python {
namespace {

using testing::dead_code_modules;
using testing::describe_unreachable;
using testing::ModuleSource;

// The expected texts are in node order: a module comes before its own declarations, and modules
// follow the order of the sources.
struct Scenario {
    const char* name;
    std::vector<ModuleSource> modules;
    std::vector<std::string> unreachable;
    std::vector<DeclaredEntryPoint> entry_points = {};
};

void expect_unreachable(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    const std::vector<DeadCodeModule> modules = dead_code_modules(scenario.modules);
    const DeadCodeReport report = dead_code_analysis(modules, scenario.entry_points, {});
    EXPECT_EQ(describe_unreachable(report, modules), scenario.unreachable);
    // No root patterns were passed in, so none can be stale.
    EXPECT_TRUE(report.stale_roots.empty());
}

// Reaching a module does not reach what it declares. The plugin entry tool.plug keeps the module
// alive but still leaves hook reported, and app.core is reached through run while unused is not.
TEST(DeadCodeReachability, EntriesAndWhatTheyReach) {
    // In the first scenario app exports run, run calls helper, and the module app.core comes with
    // them; nothing imports app.extra, so both it and lonely are listed. The script entry drops
    // its leading blanks and the bracketed extra before main is looked up. In the last scenario x
    // leads from a to b and back, so the search must stop by itself, while the imports still reach
    // both modules.
    const std::vector<Scenario> scenarios = {
        {"a top-level package exports what it imports; the rest of a module can stay unreached",
         {{"app", "from app.core import run\n", true},
          {"app.core",
           "def run():\n    return helper()\n\ndef helper():\n    return 1\n\ndef unused():\n    return 2\n"},
          {"app.extra", "def lonely():\n    pass\n"}},
         {"function app.core.unused", "module app.extra", "function app.extra.lonely"}},
        {"__all__ exports only the names it lists",
         {{"lib.tools", "__all__ = [\"exported\"]\ndef exported():\n    pass\ndef hidden():\n    pass\n"}},
         {"function lib.tools.hidden"}},
        {"a package's __main__ is entered, a module named __main__ alone is not",
         {{"app.__main__", "from app.cli import main\nmain()\n"},
          {"app.cli", "def main():\n    pass\ndef other():\n    pass\n"},
          {"__main__", "def f():\n    pass\n"}},
         {"function app.cli.other", "module __main__", "function __main__.f"}},
        {"declared entry points: the first word, an attribute path, a whole module",
         {{"tool.cli", "def main():\n    pass\ndef spare():\n    pass\n"}, {"tool.plug", "def hook():\n    pass\n"}},
         {"function tool.cli.spare", "function tool.plug.hook"},
         {{"script", "  tool.cli:main [extra]"}, {"plugin", "tool.plug"}}},
        {"cycles that nothing reaches are reported whole",
         {{"d", "def p():\n    return q()\ndef q():\n    return p()\n"}},
         {"module d", "function d.p", "function d.q"}},
        {"bindings that point at each other resolve to nothing and end",
         {{"a", "from b import x\n"},
          {"b", "from a import x\n"},
          {"c", "__all__ = [\"f\"]\nfrom a import x\ndef f():\n    return x\n"}},
         {}},
    };
    for (const Scenario& scenario : scenarios) expect_unreachable(scenario);
}

// Importing a name is not yet a use of it. The consumer imports the function sub2 without calling
// it, so sub2 is reported, whereas a top-level package exports the names it imports.
TEST(DeadCodeReachability, ImportsStarImportsAndAliases) {
    // The star import does not bind _hidden, so the call to it in user reaches nothing. In lib.pkg
    // no declaration is called sub, so that import reaches the submodule, but sub2 means the
    // function and leaves the submodule of that name unreached. The consumer's module-level
    // __getattr__ is not reported although nothing refers to it. Both fast.impl and slow.impl stay
    // alive as alternatives, while in seq the second import hides fast2.impl.
    const std::vector<Scenario> scenarios = {
        {"a star import brings the source's public names only",
         {{"helpers", "def tool():\n    pass\ndef _hidden():\n    pass\n"},
          {"user", "from helpers import *\n__all__ = [\"f\"]\ndef f():\n    tool()\n    _hidden()\n    print()\n"}},
         {"function helpers._hidden"}},
        {"from . import inside a package's __init__ names the submodule",
         {{"app", "from . import views\n", true}, {"app.views", "def index():\n    pass\n"}, {"app.orphan", "X = 1\n"}},
         {"function app.views.index", "module app.orphan", "constant app.orphan.X"}},
        {"from pkg import sub reaches the submodule unless the package binds the name",
         {{"lib.pkg", "def sub2():\n    pass\n", true},
          {"lib.pkg.sub", "X = 1\n"},
          {"lib.pkg.sub2", "Y = 1\n"},
          {"consumer",
           "__all__ = [\"f\"]\nfrom lib.pkg import sub, sub2\ndef f():\n    pass\ndef __getattr__(name):\n    pass\n"}},
         {"function lib.pkg.sub2", "constant lib.pkg.sub.X", "module lib.pkg.sub2", "constant lib.pkg.sub2.Y"}},
        {"a module-level alias is followed through attribute access",
         {{"tasks", "def run_all():\n    pass\ndef other():\n    pass\n"},
          {"a", "import tasks\nt = tasks\n"},
          {"b", "import a\n__all__ = [\"go\"]\ndef go():\n    a.t.run_all()\n"}},
         {"function tasks.other"}},
        {"a name imported in try and except may be either; imported twice in a row it is the second",
         {{"fast", "def impl():\n    pass\n"},
          {"slow", "def impl():\n    pass\n"},
          {"fast2", "def impl():\n    pass\n"},
          {"slow2", "def impl():\n    pass\n"},
          {"user",
           "__all__ = [\"f\"]\ntry:\n    from fast import impl\nexcept ImportError:\n    from slow import impl\n"
           "def f():\n    impl()\n"},
          {"seq", "__all__ = [\"g\"]\nfrom fast2 import impl\nfrom slow2 import impl\ndef g():\n    impl()\n"}},
         {"function fast2.impl"}},
        {"relative imports resolve from the importing module",
         {{"pkg", "", true},
          {"pkg.sub", "def top():\n    pass\ndef spare():\n    pass\n", true},
          {"pkg.sub.mod", "from .x import y\nfrom . import top\n__all__ = [\"f\"]\ndef f():\n    y()\n    top()\n"},
          {"pkg.sub.x", "def y():\n    pass\ndef unused():\n    pass\n"}},
         {"function pkg.sub.spare", "function pkg.sub.x.unused"}},
    };
    for (const Scenario& scenario : scenarios) expect_unreachable(scenario);
}

// What matters is which declaration owns a reference: it counts once that owner is reached.
// Defaults and annotations run with the enclosing code, so default_value and Model are reached
// although api is not, while body_only depends on api itself.
TEST(DeadCodeReachability, ReferencesFollowWhenCodeRuns) {
    // FastAPI's get registers items, but route on that object and head on a Blueprint are not
    // taken as registrations. The quoted annotation that does not parse adds nothing. In run, the
    // comprehension variable helper hides the module's function, even for the call inside inner,
    // so m.helper is reported. A dynamic import with a full name reaches plugins.csv but not its
    // handle function; the relative form with a second argument is not followed, so plugins.json
    // is reported. The lambda's call to g counts only if handler is reached.
    const std::vector<Scenario> scenarios = {
        {"application objects keep the functions their decorators register",
         {{"svc.api",
           "import atexit\nfrom atexit import register\nfrom fastapi import FastAPI\nfrom flask import Blueprint\n"
           "__all__ = [\"app\", \"bp\"]\napp = FastAPI()\nbp = Blueprint(\"x\")\n"
           "@app.get(\"/items\")\ndef items():\n    pass\n"
           "@app.route(\"/\")\ndef wrong_table():\n    pass\n"
           "@bp.head(\"/\")\ndef flask_head():\n    pass\n"
           "@atexit.register\ndef cleanup():\n    pass\n"
           "@register\ndef cleanup_too():\n    pass\n"
           "def unrelated():\n    pass\n"}},
         {"function svc.api.wrong_table", "function svc.api.flask_head", "function svc.api.unrelated"}},
        {"headers belong to the enclosing owner, and a declaration never reaches itself",
         {{"m",
           "__all__ = [\"other\"]\ndef other():\n    pass\ndef default_value():\n    pass\n"
           "def api(x=default_value(), y: \"Model\" = None, z: \"not valid(\" = None):\n    return body_only()\n"
           "def body_only():\n    pass\n"
           "class Model:\n    pass\n"
           "def recursive(n=recursive):\n    pass\n"}},
         {"function m.api", "function m.body_only", "function m.recursive"}},
        {"method bodies belong to the class, class bodies to both",
         {{"m",
           "__all__ = [\"Service\"]\ndef for_method():\n    pass\ndef for_body():\n    pass\n"
           "def for_unused_method():\n    pass\n"
           "class Service:\n    marker = for_body()\n    def start(self):\n        return for_method()\n"
           "class Unused:\n    marker = for_body()\n    def go(self):\n        return for_unused_method()\n"}},
         {"function m.for_unused_method", "class m.Unused"}},
        {"function bodies: globals, locals hiding module names, dynamic imports",
         {{"m",
           "import importlib\n__all__ = [\"run\"]\ncache = {}\ndef helper():\n    pass\ndef loader():\n    pass\n"
           "def run():\n    global cache\n    cache\n    cache = {}\n"
           "    def inner():\n        return helper()\n"
           "    def outer_local():\n        return inner()\n"
           "    [helper for helper in range(3)]\n"
           "    importlib.import_module(\"plugins.csv\")\n"
           "    importlib.import_module(\".json\", \"plugins\")\n"
           "    return outer_local()\n"},
          {"plugins.csv", "def handle():\n    pass\n"},
          {"plugins.json", ""}},
         {"function m.helper", "function m.loader", "function plugins.csv.handle", "module plugins.json"}},
        {"a lambda in a module-level value belongs to the constant",
         {{"m", "__all__ = [\"f\"]\ndef f():\n    pass\ndef g():\n    pass\nhandler = lambda: g()\n"}},
         {"function m.g", "constant m.handler"}},
    };
    for (const Scenario& scenario : scenarios) expect_unreachable(scenario);
}

TEST(DeadCodeReachability, ConfiguredRoots) {
    const std::vector<DeadCodeModule> modules = dead_code_modules({
        {"plugins.csv",
         "def handle_csv():\n    pass\ndef helper():\n    pass\ndef run():\n    def handle_local():\n"
         "        pass\n"},
        {"app", "from plugins.csv import run\n", true},
    });
    // The position in this list matters, since stale roots are reported by index. A pair is stale
    // when its patterns name no declaration, not when the match was redundant.
    const std::vector<DeadCodeRootPatterns> roots = {
        {{"plugins.*"}, {"handle_*"}},
        {{"plugins.*"}, {"missing"}},
        {{"plugins.csv"}, {""}},               // module nodes are never named
        {{"plugins.csv"}, {"handle_csv"}},     // the same declaration again
        {{"app"}, {"run"}},                    // app binds run by import only
        {{"plugins.csv"}, {"run"}},            // reachable anyway: still a match
        {{"plugins.csv"}, {"*handle_local"}},  // locals are never named
        {{"plugins.csv"}, {"[x"}},             // a pattern that cannot compile
    };
    const DeadCodeReport report = dead_code_analysis(modules, {}, roots);
    // handle_csv is kept by the patterns and run by the import in app, which leaves helper.
    // handle_local is not reported either, although nothing calls it.
    EXPECT_EQ(describe_unreachable(report, modules), std::vector<std::string>{"function plugins.csv.helper"});
    // Indexes 0, 3 and 5 are the ones that matched. Index 3 names handle_csv a second time and
    // index 5 names run, which app already exports, and both still count.
    EXPECT_EQ(report.stale_roots, (std::vector<std::size_t>{1, 2, 4, 6, 7}));
}

TEST(DeadCodeReachability, WithoutEntriesEverythingIsReportedInNodeOrder) {
    // Neither module is a package, has __all__ or is named as an entry, so the analysis has
    // nowhere to start.
    const std::vector<DeadCodeModule> modules =
        dead_code_modules({{"a", "X = 1\ndef f():\n    pass\n"}, {"b", "class C:\n    pass\n"}});
    const DeadCodeReport report = dead_code_analysis(modules, {}, {});
    EXPECT_EQ(describe_unreachable(report, modules),
              (std::vector<std::string>{"module a", "constant a.X", "function a.f", "module b", "class b.C"}));
    // Lines count from 1 and columns from 0. Index 2 is the function f, on the second line of its
    // source; index 3 is the module b, placed at the start of its own.
    EXPECT_EQ(report.unreachable[2].line, 2u);
    EXPECT_EQ(report.unreachable[3].line, 1u);
    EXPECT_EQ(report.unreachable[3].column, 0u);
}

}  // namespace
}  // namespace quorv::python
