/*
 * Checks how Python modules become a reference graph: which declarations get nodes, which entries
 * are recorded, and what a name in a module's scope stands for. Some tests read the finished
 * result of build_reference_graph; others stop at declared_builder, where only the top-level
 * statements have been declared, and look at the scopes. Nodes refer to modules by index, so the
 * order of modules and statements in a test matters.
 */
#include "python/dead_code/graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "python/dead_code/dead_code_fixture.hpp"
#include "python/dead_code/resolution.hpp"

namespace quorv::python {
namespace {

using testing::dead_code_modules;
using testing::ModuleSource;

// The builder after every module's declarations, before any reference.
GraphBuilder declared_builder(const std::vector<DeadCodeModule>& modules) {
    GraphBuilder builder;
    builder.modules = modules;
    // These lists are indexed by module number and must have their full size before the loop
    // passes module_scopes[module] on.
    builder.module_scopes.resize(modules.size());
    builder.star_imports.resize(modules.size());
    builder.star_export_cache.resize(modules.size());
    builder.module_index = index_module_names(modules);
    for (std::size_t module = 0; module < modules.size(); ++module) {
        // The module's own node goes in before its declarations. With a single module it is node 0
        // and the first declaration is node 1, the number ImportBindings expects for a function.
        add_node(builder, module, "", "module", 0);
        for (const syntax::Stmt* statement : modules[module].facts->body()) {
            declare_top_level_statement(builder, module, builder.module_scopes[module], false, *statement);
        }
    }
    return builder;
}

std::vector<std::string> described_entries(const ReferenceGraph& graph) {
    std::vector<std::string> entries;
    for (const GraphEntry& entry : graph.entries) {
        std::string target = "none";
        if (entry.node) {
            const GraphNode& node = graph.nodes[*entry.node];
            // A whole module shows as its bare name, as in app; a declaration follows a colon, as
            // in app:public.
            target = graph.modules[node.module] + (node.name.empty() ? "" : ":" + node.name);
        }
        entries.push_back(entry.kind + " " + entry.name + " -> " + target);
    }
    return entries;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::ranges::sort(texts);
    return texts;
}

TEST(DeadCodeGraph, DeclaredEntryPointsWithoutModules) {
    // With no modules to look in, nothing resolves, yet each declared entry point stays in the
    // graph without a node. Its text is kept as written, including the leading space, the
    // bracketed extra and the text that is only blanks.
    const std::vector<DeclaredEntryPoint> entry_points = {
        {"script", " tool.cli:main [color]"}, {"plugin", "   "}, {"plugin", "tool:"}};
    const ReferenceGraph graph = build_reference_graph({}, entry_points);
    EXPECT_TRUE(graph.nodes.empty());
    EXPECT_TRUE(graph.edges.empty());
    EXPECT_EQ(described_entries(graph), (std::vector<std::string>{"script  tool.cli:main [color] -> none",
                                                                  "plugin     -> none", "plugin tool: -> none"}));
}

TEST(DeadCodeGraph, ModuleEntriesAndExportedNames) {
    // app is a top-level package, so its public names are exported, including tool from the star
    // import, while _secret and _hidden stay out for their underscore. app.impl and lib.star are
    // dotted modules without __all__ and yield no entry. In lib.mod the list decides: _b is
    // exported despite its underscore, and c is not.
    const std::vector<DeadCodeModule> modules = dead_code_modules({
        {"app", "from app.impl import *\nfrom app.impl import _secret\n_hidden = 1\npublic = 2\n", true},
        {"app.impl", "def tool():\n    pass\ndef _secret():\n    pass\n"},
        {"app.__main__", ""},
        {"lib.mod", "__all__ = [\"a\", \"_b\"]\na = 1\n_b = 2\nc = 3\n"},
        {"lib.star", "from app.impl import *\n"},
    });
    const ReferenceGraph graph = build_reference_graph(modules, {});
    // The order of one module's exports follows its scope's hash order.
    EXPECT_EQ(sorted(described_entries(graph)), sorted({
                                                    "package app -> app",
                                                    "export app:public -> app:public",
                                                    "export app:tool -> app.impl:tool",
                                                    "main app.__main__ -> app.__main__",
                                                    "export lib.mod -> lib.mod",
                                                    // Bound and listed: a name is a candidate twice.
                                                    "export lib.mod:a -> lib.mod:a",
                                                    "export lib.mod:a -> lib.mod:a",
                                                    "export lib.mod:_b -> lib.mod:_b",
                                                    "export lib.mod:_b -> lib.mod:_b",
                                                }));
}

TEST(DeadCodeGraph, DeclarationNodes) {
    const std::vector<DeadCodeModule> modules =
        dead_code_modules({{"m",
                            "__all__ = []\n"
                            "__all__: list = []\n"
                            "X = lookup\n"
                            "X = 1\n"
                            "def f():\n    pass\n"
                            "f = 2\n"
                            "if flag:\n    Y = 1\nelse:\n    Y = 2\n"
                            "def run():\n"
                            "    if flag:\n        def helper():\n            pass\n"
                            "    else:\n        def helper():\n            pass\n"
                            "class Service:\n"
                            "    def start(self):\n"
                            "        class Handler:\n            pass\n"}});
    const ReferenceGraph graph = build_reference_graph(modules, {});
    std::vector<std::string> described;
    for (const GraphNode& node : graph.nodes) {
        described.push_back(node.kind + " " + node.name + " " + std::to_string(node.line) + ":" +
                            std::to_string(node.column));
    }
    EXPECT_EQ(described, (std::vector<std::string>{
                             "module  1:0",
                             "constant __all__ 2:0",
                             "constant X 3:0",
                             "function f 5:0",
                             "constant Y 9:4",
                             "function run 12:0",
                             "class Service 19:0",
                             "local run.<locals>.helper 14:8",
                             "local run.<locals>.helper 17:8",
                             "local Service.start.<locals>.Handler 21:8",
                         }));
    // Each declaration, local or not, has an edge to its module, node 0, so reaching it also
    // reaches the module. The search needs sorted edges, which the next check confirms.
    for (std::size_t node = 1; node < graph.nodes.size(); ++node) {
        EXPECT_TRUE(std::ranges::binary_search(graph.edges, std::pair<std::size_t, std::size_t>{node, 0})) << node;
    }
    EXPECT_TRUE(std::ranges::is_sorted(graph.edges));
    // Equal edges would be neighbours in a sorted list, so this rules out duplicates.
    EXPECT_EQ(std::ranges::adjacent_find(graph.edges), graph.edges.end());
}

TEST(DeadCodeGraph, BindingsInBlocksMayHoldEitherValue) {
    const std::vector<DeadCodeModule> modules = dead_code_modules({{"m",
                                                                    "try:\n    from a import x\nexcept ImportError:\n"
                                                                    "    from b import x\n"
                                                                    "try:\n    from a import y\nexcept ImportError:\n"
                                                                    "    from a import y\n"
                                                                    "from a import z\nfrom b import z\n"}});
    const GraphBuilder builder = declared_builder(modules);
    const Scope& scope = builder.module_scopes[0];
    // The try and except branches are alternatives, so x keeps both origins in source order.
    EXPECT_EQ(scope.at("x"), SymbolValue::of_one_of(
                                 {SymbolValue::of_imported_name("a", "x"), SymbolValue::of_imported_name("b", "x")}));
    // Two equal alternatives fold into the plain value.
    EXPECT_EQ(scope.at("y"), SymbolValue::of_imported_name("a", "y"));
    // Outside a block, the later import replaces the earlier one.
    EXPECT_EQ(scope.at("z"), SymbolValue::of_imported_name("b", "z"));
}

TEST(DeadCodeResolution, ImportBindings) {
    struct Case {
        const char* module;
        bool package;
        const char* source;
        const char* name;
        SymbolValue value;
    };
    // A plain dotted import binds its first part, a, while an alias stands for the whole path
    // a.b.c. In the package app, importing views from the dot means the submodule app.views,
    // unless views is already declared: then the function, node 1, stays. The package app and the
    // module app.api both turn .models into app.models.
    const std::vector<Case> cases = {
        {"m", false, "import a.b.c\n", "a", SymbolValue::of_module("a")},
        {"m", false, "import a.b.c as x\n", "x", SymbolValue::of_module("a.b.c")},
        {"app", true, "from . import views\n", "views", SymbolValue::of_module("app.views")},
        {"app", true, "def views():\n    pass\nfrom . import views\n", "views", SymbolValue::of_node(1)},
        {"app", true, "from . import views as v\n", "v", SymbolValue::of_imported_name("app", "views")},
        {"app", true, "from .models import User\n", "User", SymbolValue::of_imported_name("app.models", "User")},
        {"app.api", false, "from .models import User\n", "User", SymbolValue::of_imported_name("app.models", "User")},
    };
    for (const Case& c : cases) {
        const std::vector<DeadCodeModule> modules = dead_code_modules({{c.module, c.source, c.package}});
        const GraphBuilder builder = declared_builder(modules);
        const Scope& scope = builder.module_scopes[0];
        ASSERT_TRUE(scope.contains(c.name)) << c.source;
        EXPECT_EQ(scope.at(c.name), c.value) << c.source;
    }
}

TEST(DeadCodeResolution, AbsoluteModuleOfRelativeImports) {
    struct Case {
        const char* module;
        bool package;
        std::uint32_t level;
        std::optional<std::string_view> text;
        const char* absolute;
    };
    // Level 0 takes the text as it is. A plain module drops one part per level, so level 1 in
    // pkg.sub.mod starts at pkg.sub and level 2 at pkg; a package drops one fewer, so level 1 in
    // pkg.sub stays there. With more levels than parts, only the text remains.
    const std::vector<Case> cases = {
        {"pkg.sub.mod", false, 0, "x.y", "x.y"},
        {"pkg.sub.mod", false, 0, std::nullopt, ""},
        {"pkg.sub.mod", false, 1, "x", "pkg.sub.x"},
        {"pkg.sub.mod", false, 2, std::nullopt, "pkg"},
        {"pkg.sub", true, 1, std::nullopt, "pkg.sub"},
        {"pkg.sub", true, 1, "x", "pkg.sub.x"},
        {"pkg.mod", false, 5, "x", "x"},
        {"pkg.mod", false, 5, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(absolute_import_module(c.module, c.package, c.level, c.text), c.absolute)
            << c.module << " level " << c.level;
    }
}

TEST(DeadCodeResolution, NamesOfAStarImport) {
    const std::vector<DeadCodeModule> modules = dead_code_modules({
        {"listed", "__all__ = [\"_private\", \"shown\"]\nfrom elsewhere import *\n"},
        {"open", "import os\nfrom listed import *\nfrom missing import *\ndef tool():\n    pass\n_inner = 1\n"},
    });
    GraphBuilder builder = declared_builder(modules);
    // __all__ alone decides, even for names the module does not bind itself.
    EXPECT_EQ(star_exported_names(builder, 0), (TextSet{"_private", "shown"}));
    // Without __all__, public bindings count, plus what listed passes on. _private is dropped here
    // for its underscore although listed exports it, and the unknown module missing adds nothing.
    EXPECT_EQ(star_exported_names(builder, 1), (TextSet{"os", "tool", "shown"}));
}

TEST(DeadCodeResolution, DottedNames) {
    // An attribute of a module and a name imported from it give the same text. A project node has
    // none, and neither does a choice, even with a single alternative.
    EXPECT_EQ(symbol_dotted_name(SymbolValue::of_attribute(SymbolValue::of_module("atexit"), "register")),
              "atexit.register");
    EXPECT_EQ(symbol_dotted_name(SymbolValue::of_imported_name("atexit", "register")), "atexit.register");
    EXPECT_EQ(symbol_dotted_name(SymbolValue::of_attribute(SymbolValue::of_node(3), "get")), std::nullopt);
    EXPECT_EQ(symbol_dotted_name(SymbolValue::of_one_of({SymbolValue::of_module("a")})), std::nullopt);
}

}  // namespace
}  // namespace quorv::python
