/*
 * Builds project indexes from short Python sources and checks how imports, base classes, protocols
 * and repeated definitions end up in them. Sources take one of two routes: all modules at once
 * through extract_python_map_facts, or one share per module from extract_module_index, merged by
 * build_project_index or by IndexMerge. Both routes must give the same index. The order of the
 * modules matters, since a later definition of a key replaces an earlier one.
 */
#include "mapping/index_building.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/file_loops.hpp"
#include "mapping/map_fixture.hpp"

namespace quorv::mapping {
namespace {

using testing::index_of;
using testing::module_of;

// The reference points into the imports the function holds, so the index has to outlive it. A
// function key that is not in the index makes at() throw.
const ImportView& runtime_view(const ProjectIndex& index, const std::string& function) {
    return index.functions.at(function).imports->runtime;
}

TEST(MapIndexBuilding, ImportViewsResolveRelativeAndAliasedImports) {
    ProjectIndex index = index_of({
        {"app/api.py",
         "from .models import User\nfrom .. import x\nfrom ... import y\nimport os.path\nimport os.path as osp\n"
         "from typing import *\ndef f(): pass\n"},
        {"app/__init__.py", "from .models import User\ndef g(): pass\n"},
    });
    const ImportView& api = runtime_view(index, "app.api.f");
    EXPECT_EQ(api.symbols.at("User"), (std::pair<std::string, std::string>{"app.models", "User"}));
    EXPECT_EQ(api.modules.at("User"), "app.models.User");
    // app.api lies in package app, so one dot means app, while two and three dots climb past the
    // top-level package. Such imports leave no symbol behind.
    EXPECT_FALSE(api.symbols.contains("x"));
    EXPECT_FALSE(api.symbols.contains("y"));
    // A plain import of os.path binds only the first name, os; with an alias, the alias stands for
    // the whole dotted path.
    EXPECT_EQ(api.modules.at("os"), "os");
    EXPECT_EQ(api.modules.at("osp"), "os.path");
    EXPECT_FALSE(api.symbols.contains("os"));
    EXPECT_EQ(api.symbols.at("*"), (std::pair<std::string, std::string>{"typing", "*"}));
    EXPECT_EQ(api.modules.at("*"), "typing.*");
    // In app/__init__.py the module is the package itself, so one dot is app again and not its
    // parent.
    EXPECT_EQ(runtime_view(index, "app.g").modules.at("User"), "app.models.User");
}

TEST(MapIndexBuilding, BaseKeysAndProtocolFlags) {
    ProjectIndex index = index_of({{"app/k.py",
                                    "from lib import Base\nimport pkg.mod as mod\nfrom typing import Protocol as P\n"
                                    "import typing_extensions as te\n"
                                    "class A(Base[T], mod.Mixin, make_base(), Local): pass\n"
                                    "class B(Protocol[T]): pass\n"
                                    "class C(typing.Protocol): pass\n"
                                    "class D(P): pass\n"
                                    "class E(te.Protocol): pass\n"
                                    "class F(ProtocolBase, abc.ABC): pass\n"}});
    // The subscript is dropped from Base[T], the alias mod is replaced by pkg.mod, and a name that
    // was not imported is taken as the module's own, though no Local exists. The call make_base()
    // yields no key.
    EXPECT_EQ(index.classes.at("app.k.A").base_keys,
              (std::vector<std::string>{"lib.Base", "pkg.mod.Mixin", "app.k.Local"}));
    std::vector<std::string> protocols;
    for (const auto& [key, definition] : index.classes)
        if (definition.protocol) protocols.push_back(key);
    // B and C count although neither the name Protocol nor typing itself is bound by an import
    // here; D and E are recognised through their aliases. F shows that a name merely beginning
    // with Protocol does not count.
    EXPECT_EQ(protocols, (std::vector<std::string>{"app.k.B", "app.k.C", "app.k.D", "app.k.E"}));
}

TEST(MapIndexBuilding, ProtocolImplementationsFollowBasesThroughClasses) {
    ProjectIndex index = index_of({{"m.py",
                                    "from typing import Protocol\n"
                                    "class P1(Protocol): pass\n"
                                    "class P2(P1, Protocol): pass\n"
                                    "class C(P2): pass\n"
                                    "class P(Protocol): pass\n"
                                    "class B(P): pass\n"
                                    "class D(B, E): pass\n"
                                    "class E(D, Lib): pass\n"
                                    "class Unused(Protocol): pass\n"
                                    "class Only(lib.Thing): pass\n"}});
    const auto& table = index.protocol_implementations;
    // P2 is a protocol, so it is not listed as an implementation of P1, yet C is still found
    // through it.
    EXPECT_EQ(table.at("m.P1"), (std::vector<std::string>{"m.C"}));
    EXPECT_EQ(table.at("m.P2"), (std::vector<std::string>{"m.C"}));
    // B names P directly, D reaches it through B, and E through D. D and E are also bases of each
    // other, so the search has to end in spite of the cycle.
    EXPECT_EQ(table.at("m.P"), (std::vector<std::string>{"m.B", "m.D", "m.E"}));
    EXPECT_TRUE(table.at("m.Unused").empty());
    // Each protocol has an entry, even one with no implementations; the base lib.Thing gets none.
    EXPECT_EQ(table.size(), 4u);
}

TEST(MapIndexBuilding, LaterDefinitionsReplaceEarlierOnesAndMergingEqualsOneExtraction) {
    // Both paths name module m, so their keys collide and the second file has to win.
    std::vector<MappingModule> modules = {module_of("m.py", "def f(): return 1\nclass K: pass\n"),
                                          module_of("m/__init__.py", "def f(): return 2\nclass K(Protocol): pass\n")};
    auto whole = extract_python_map_facts(modules);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->functions.at("m.f").path, modules[1].path);
    EXPECT_TRUE(whole->classes.at("m.K").protocol);

    std::vector<ProjectIndex> shares;
    for (const MappingModule& module : modules) shares.push_back(*extract_module_index(module));
    EXPECT_EQ(build_project_index(std::move(shares)), *whole);
    EXPECT_EQ(build_project_index({}), ProjectIndex{});
}

// Files in path order need not give their keys in key order: a file whose
// keys sort before those merged already, and a third definition of a key,
// still leave the last definition of each key and every other key.
TEST(MapIndexBuilding, SharesMergeWhateverTheOrderOfTheirKeys) {
    std::vector<MappingModule> modules = {
        module_of("m.py", "def f(): return 1\ndef z(): pass\nclass K: pass\n"),
        module_of("a.py", "def g(): pass\nclass K: pass\n"),
        module_of("m/__init__.py", "def f(): return 2\nclass K(Protocol): pass\n"),
        module_of("b.py", "def h(): pass\n"),
        module_of("m/x.py", "def f(): return 3\n"),
        module_of("n.py", "def f(): return 4\n"),
        module_of("m/__init__.py", "def f(): return 5\nclass A: pass\n"),
    };
    std::vector<ProjectIndex> shares;
    for (const MappingModule& module : modules) shares.push_back(*extract_module_index(module));
    // Copies are taken here because the merge below consumes the shares.
    const ProjectIndex last = shares[6];
    const ProjectIndex protocol = shares[2];
    ProjectIndex merged = build_project_index(std::move(shares));
    std::vector<std::string> keys;
    for (const auto& [key, function] : merged.functions) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a.g", "b.h", "m.f", "m.x.f", "m.z", "n.f"}));
    EXPECT_EQ(merged.functions.at("m.f"), last.functions.at("m.f"));
    EXPECT_EQ(merged.functions.at("m.z").path, modules[0].path);
    std::vector<std::string> classes;
    for (const auto& [key, definition] : merged.classes) classes.push_back(key);
    EXPECT_EQ(classes, (std::vector<std::string>{"a.K", "m.A", "m.K"}));
    // Replacement goes by key and not by module: the last m/__init__.py defines A but no K, so K
    // stays as the third share gave it, just as m.z survives from m.py.
    EXPECT_EQ(merged.classes.at("m.K"), protocol.classes.at("m.K"));
    EXPECT_TRUE(merged.classes.at("m.K").protocol);
}

// What runs beside the protocol table sees every merged definition, on a
// small tree's index and on a larger one's, whose table is built on the
// pool; the index it leaves is the one merged without it, table included,
// and its definitions stay where that code saw them.
TEST(MapIndexBuilding, TheMergedDefinitionsAreSeenBesideTheProtocolTable) {
    prepare_the_pool();
    for (std::size_t count : {std::size_t{2}, small_tree_files * 2}) {
        std::vector<MappingModule> modules = {
            module_of("p.py", "from typing import Protocol\nclass P(Protocol):\n    def run(self): pass\n")};
        for (std::size_t index = 1; index < count; ++index) {
            const std::string name = "m" + std::to_string(index);
            modules.push_back(module_of(name + ".py", "from p import P\nclass C(P):\n    def run(self): pass\n"));
        }
        std::vector<ProjectIndex> shares;
        for (const MappingModule& module : modules) shares.push_back(*extract_module_index(module));
        // The shares are passed by copy here, since they are moved into the merge below.
        const ProjectIndex expected = build_project_index(shares);
        ASSERT_EQ(expected.protocol_implementations.at("p.P").size(), count - 1);

        IndexMerge merge;
        for (ProjectIndex& share : shares) merge.add(std::move(share));
        std::vector<std::string> seen;
        const FunctionDefinition* last = nullptr;
        ProjectIndex merged = std::move(merge).finish([&](const ProjectIndex& index) {
            for (const auto& [key, function] : index.functions) seen.push_back(key);
            last = &index.functions.rbegin()->second;
        });
        EXPECT_EQ(merged, expected) << count;
        EXPECT_EQ(seen.size(), expected.functions.size()) << count;
        // Equal addresses show that the definitions were not copied to new places after the
        // callback saw them, so pointers taken there remain usable in the returned index.
        EXPECT_EQ(last, &merged.functions.rbegin()->second) << count;
    }
}

TEST(MapIndexBuilding, TheFirstFailingFileEndsTheExtraction) {
    // Both a.py and b.py fail, and the error has to name the one that comes first in the input.
    // The second half confirms that b.py fails on its own too.
    auto failed = extract_python_map_facts(std::vector<MappingModule>{
        module_of("a.py", "def f(:\n"), module_of("b.py", "# coding: rot13\n"), module_of("c.py", "x = 1\n")});
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Could not parse /project/a.py: ")) << failed.error();

    auto undecodable = extract_python_map_facts(std::vector<MappingModule>{module_of("b.py", "# coding: rot13\n")});
    ASSERT_FALSE(undecodable.has_value());
    EXPECT_TRUE(undecodable.error().starts_with("Could not parse /project/b.py: unsupported Python source encoding"))
        << undecodable.error();
}

}  // namespace
}  // namespace quorv::mapping
