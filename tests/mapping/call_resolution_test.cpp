/*
 * Indexes small Python sources given as text and checks which functions their calls lead to and
 * which classes their expressions name. `edges_of` runs the call resolver for one function and
 * prints each edge as a short string, so a whole result can be compared as a list in order. The
 * call tests cover parameters, local variables, attributes, imports and protocols. The class
 * lookup tests below call the helpers directly, without going through a call. Expected line
 * numbers count the lines of the Python text, not of the C++ around it.
 */
#include "mapping/call_resolution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/class_lookup.hpp"
#include "mapping/map_fixture.hpp"

namespace quorv::mapping {
namespace {

using testing::Files;
using testing::index_of;

// "key" or "key@qualifier" for a resolved edge, "spelling: reason @line" otherwise.
std::vector<std::string> edges_of(const ProjectIndex& index, const std::string& key,
                                  std::optional<std::string> qualifier = std::nullopt) {
    // A new cache for each call keeps methods found in one index from answering for another; the
    // protocol test indexes two versions of the same module one after the other.
    MethodCache cache;
    const FunctionDefinition& function = index.functions.at(key);
    if (!qualifier && function.owning_class) qualifier = join_dotted_name(function.module_name, *function.owning_class);
    std::vector<std::string> edges;
    for (const MapEdge& edge : resolve_call_targets(function, qualifier, index, cache)) {
        // Only a resolved edge has a target to dereference. The others keep spelling, reason and
        // line, so two failing calls with the same spelling remain distinguishable.
        if (edge.resolved()) {
            edges.push_back(function_key(*edge.target) + (edge.qualifier ? "@" + *edge.qualifier : ""));
        } else {
            edges.push_back(edge.spelling + ": " + std::string(unresolved_reason_text(edge.reason)) + " @" +
                            std::to_string(edge.line));
        }
    }
    // The result holds plain strings, so a caller may pass a temporary index, which lives until
    // the end of the full expression.
    return edges;
}

using Edges = std::vector<std::string>;

TEST(MapCallResolution, ParametersLocalsAndInstantiations) {
    // Adding or removing a Python line above a call shifts the `@` numbers expected below.
    ProjectIndex index = index_of({{"app/m.py",
                                    "class Repo:\n"
                                    "    def save(self): pass\n"
                                    "class Other:\n"
                                    "    def save(self): pass\n"
                                    "class Client: pass\n"
                                    "def helper(): pass\n"
                                    "def calls(callback, client, typed: Client):\n"
                                    "    callback()\n"
                                    "    callback()\n"
                                    "    client.session.get()\n"
                                    "    typed.session.get()\n"
                                    "    helper()\n"
                                    "    helper()\n"
                                    "    print(len([]))\n"
                                    "    Repo()\n"
                                    "def locals_():\n"
                                    "    repo = Repo()\n"
                                    "    repo.save()\n"
                                    "    other = Repo()\n"
                                    "    other = Other()\n"
                                    "    other.save()\n"
                                    "    for each in items:\n"
                                    "        each = Repo()\n"
                                    "        each.save()\n"
                                    "    data = load()\n"
                                    "    data.items()\n"}});
    // The two calls of `callback` stay separate, but the two of `helper` give a single edge. An
    // annotation with an indexed class changes the reason from `parameter method` to `dynamic
    // attribute`. `print`, `len` and `Repo()` leave no edge, neither resolved nor unresolved.
    EXPECT_EQ(edges_of(index, "app.m.calls"), (Edges{"callback: parameter call @8", "callback: parameter call @9",
                                                     "client.session.get: parameter method @10",
                                                     "typed.session.get: dynamic attribute @11", "app.m.helper"}));
    // Only `repo` has one clear class. `other` is assigned from two classes, `each` is also a loop
    // variable, and `load` is not in the index, so their calls are left out without a reason.
    EXPECT_EQ(edges_of(index, "app.m.locals_"), (Edges{"app.m.Repo.save@app.m.Repo"}));
}

TEST(MapCallResolution, SelfAttributesReturnsAndModuleAttributes) {
    ProjectIndex index = index_of({
        {"app/tasks.py", "def run(): pass\n"},
        {"app/store.py",
         "class Store:\n"
         "    def get(self): pass\n"
         "def make_store() -> Store: pass\n"
         "def make_plain(): pass\n"},
        {"app/worker.py",
         "import app.tasks as tasks\n"
         "from app.tasks import run as go\n"
         "import pkg\n"
         "from app.store import Store, make_store, make_plain\n"
         "class Base:\n"
         "    def step(self): pass\n"
         "class Worker(Base):\n"
         "    store: Store\n"
         "    def __init__(self):\n"
         "        self.other = make_store()\n"
         "    def run(self):\n"
         "        self.step()\n"
         "        self.missing()\n"
         "        self.queue.put()\n"
         "        self.store.get()\n"
         "        tasks.run()\n"
         "        go()\n"
         "        pkg.tasks.run()\n"
         "        s = make_store()\n"
         "        s.get()\n"
         "        p = make_plain()\n"
         "        p.get()\n"
         "        make_plain().get()\n"
         "        make_store().get()\n"},
    });
    // `self.store.get()`, `s.get()` and `make_store().get()` all reach `Store.get`, through the
    // class annotation and the return annotation, and are listed once at the first call.
    // `tasks.run()` and `go()` merge in the same way. `pkg` is not indexed, so its call
    // disappears. Without a return annotation `p.get()` disappears too, whereas the chained
    // `make_plain().get()` is reported as a dynamic attribute.
    EXPECT_EQ(edges_of(index, "app.worker.Worker.run"),
              (Edges{"app.worker.Base.step@app.worker.Worker", "self.missing: self method @13",
                     "self.queue.put: dynamic attribute @14", "app.store.Store.get@app.store.Store", "app.tasks.run",
                     "app.store.make_store", "app.store.make_plain", "make_plain().get: dynamic attribute @23"}));
}

TEST(MapCallResolution, ProtocolReceiversDispatchToTheirOnlyImplementation) {
    Files files = {{"app/p.py",
                    "from typing import Protocol\n"
                    "class Store(Protocol):\n"
                    "    def get(self): ...\n"
                    "class MemStore(Store):\n"
                    "    def get(self): pass\n"
                    "def use(store: Store):\n"
                    "    store.get()\n"}};
    // The call on the protocol type goes to `MemStore`, the one class that implements it.
    EXPECT_EQ(edges_of(index_of(files), "app.p.use"), (Edges{"app.p.MemStore.get@app.p.MemStore"}));
    files[0].second += "class DbStore(MemStore): pass\n";
    EXPECT_EQ(edges_of(index_of(files), "app.p.use"), (Edges{"store.get: protocol dispatch @7"}));
}

TEST(MapClassLookup, ExpressionsNameIndexedClasses) {
    ProjectIndex index = index_of({
        {"app/models.py", "class User: pass\nclass Repo: pass\n"},
        {"app/repo.py",
         "from app.models import User as Member, Repo\nimport app.models as models\n"
         "class Repo: pass\n"
         "def f(): pass\n"},
    });
    // Names are looked up from inside `f`, so the imports and classes of `app/repo.py` decide what
    // they mean.
    const FunctionDefinition& scope = index.functions.at("app.repo.f");
    auto resolved = [&](const MappingExpression& expression) -> std::string {
        const ClassDefinition* found =
            resolve_class_expression(expression, ResolutionScope::of(scope), index, ImportViewKind::Runtime);
        return found ? class_key(*found) : "none";
    };
    // All annotations made here carry the same text `'x'`, so different results can only come from
    // `string_value`.
    auto string_annotation = [](std::string value) {
        MappingExpression expression(ExpressionKind::String, "'x'", {});
        expression.string_value = std::move(value);
        return expression;
    };
    // The module both imports a `Repo` and defines one later; the local class wins.
    EXPECT_EQ(resolved(MappingExpression(ExpressionKind::Name, "Repo", {"Repo"})), "app.repo.Repo");
    EXPECT_EQ(resolved(MappingExpression(ExpressionKind::Name, "Member", {"Member"})), "app.models.User");
    EXPECT_EQ(resolved(MappingExpression(ExpressionKind::Attribute, "models.User", {"models", "User"})),
              "app.models.User");
    // The expression text is just `x`, so the three name parts decide. They spell the full path of
    // the class, although the module binds no name `app`.
    EXPECT_EQ(resolved(MappingExpression(ExpressionKind::Attribute, "x", {"app", "models", "User"})),
              "app.models.User");
    EXPECT_EQ(resolved(string_annotation("app.models.User")), "app.models.User");
    EXPECT_EQ(resolved(string_annotation(" Member ")), "app.models.User");
    // The part in brackets is dropped, and the class before it is the one found.
    EXPECT_EQ(resolved(string_annotation("Repo[ int ]")), "app.repo.Repo");
    for (std::string bad : {"1x", "a..b", ""}) EXPECT_EQ(resolved(string_annotation(bad)), "none") << bad;
    // Subscripts and calls that carry no name parts give no class, whatever their text says.
    EXPECT_EQ(resolved(MappingExpression(ExpressionKind::Subscript, "x[0]", {})), "none");
    EXPECT_EQ(resolved(MappingExpression(ExpressionKind::Call, "Repo()", {})), "none");
}

TEST(MapClassLookup, MethodsThroughBasesWithoutResolutionOrder) {
    // `C` reaches one method along two paths, `Z` inherits two different ones, and `L` and `M` are
    // each other's base, which a lookup has to survive without running forever.
    ProjectIndex index = index_of({{"m.py",
                                    "from typing import Protocol\n"
                                    "class Base:\n"
                                    "    def run(self): pass\n"
                                    "class A(Base): pass\n"
                                    "class B(Base): pass\n"
                                    "class C(A, B): pass\n"
                                    "class X(Base):\n"
                                    "    def run(self): pass\n"
                                    "class Y(Base):\n"
                                    "    def run(self): pass\n"
                                    "class Z(X, Y): pass\n"
                                    "class P(Protocol):\n"
                                    "    def get(self): ...\n"
                                    "class Q(P): pass\n"
                                    "class L(M): pass\n"
                                    "class M(L): pass\n"}});
    auto method = [&](const std::string& class_name, const std::string& name, bool skip) -> std::string {
        // The cache and the stack are new for every lookup, so no earlier answer or visited class
        // affects the next one.
        MethodCache cache;
        LookupStack stack;
        const FunctionDefinition* found = find_method(index.classes.at(class_name), name, index, cache, stack, skip);
        return found ? function_key(*found) : "none";
    };
    // Both `A` and `B` lead to the same `Base.run`, so there is no conflict.
    EXPECT_EQ(method("m.C", "run", false), "m.Base.run");
    EXPECT_EQ(method("m.X", "run", false), "m.X.run");
    // `X.run` and `Y.run` are different functions, so nothing is chosen. Python itself would take
    // `X.run` by its method resolution order.
    EXPECT_EQ(method("m.Z", "run", false), "none");
    EXPECT_EQ(method("m.Q", "get", false), "m.P.get");
    // With the last argument set, the method that the protocol `P` declares no longer counts, and
    // `Q` has no other.
    EXPECT_EQ(method("m.Q", "get", true), "none");
    EXPECT_EQ(method("m.L", "run", false), "none");

    // Indirect bases are included, the shared `Base` appears once and `m.C` itself is not part of
    // the set.
    EXPECT_EQ(collect_class_ancestors("m.C", index), (TextSet{"m.A", "m.B", "m.Base"}));
    // In a cycle a class becomes its own ancestor: from `m.L` the walk goes to `m.M` and back to
    // `m.L`, and then ends.
    EXPECT_EQ(collect_class_ancestors("m.L", index), (TextSet{"m.L", "m.M"}));
}

}  // namespace
}  // namespace quorv::mapping
