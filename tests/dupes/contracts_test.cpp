/*
 * Writes a small Python project to a temporary directory and checks how classes, their bases and
 * their abstract methods are resolved from its source. The resolver tests share one fixture and go
 * from module files to class descriptions to linearizations. The exemption tests build on the same
 * project: they pass units by pointer and get back one flag for each unit, in the same order, or
 * an error for the whole call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dupes/contracts/contract_classes.hpp"
#include "dupes/contracts/forced_units.hpp"
#include "support/temp_dir.hpp"

namespace quorv::dupes {
namespace {

using configuration::ContractClass;
using configuration::ContractExemption;

std::vector<std::string> names_of(const std::vector<SourceClass>& classes) {
    std::vector<std::string> names;
    for (const SourceClass& c : classes) names.push_back(c.path + ":" + c.name);
    return names;
}

class ContractResolution : public ::testing::Test {
protected:
    // The resolver member is constructed before this body runs, when the directory is still empty.
    // The tests therefore depend on it reading source files when it is asked about them, not at
    // construction.
    ContractResolution() {
        dir.write("pkg/__init__.py", "");
        dir.write("pkg/base.py",
                  "from abc import ABC, abstractmethod\nimport abc\n\nclass Base(ABC):\n    @abstractmethod\n"
                  "    def run(self): ...\n    @abc.abstractmethod\n    async def stop(self): ...\n"
                  "    def close(self): pass\n    @abstractmethod()\n    def odd(self): ...\n");
        dir.write("pkg/impl.py",
                  "from pkg.base import Base\nfrom .base import Base as B\nfrom typing import Generic\n"
                  "from . import models\n\nclass Impl(Base):\n    def run(self): pass\n\nclass Aliased(B): pass\n"
                  "class Typed(Generic[T], object): pass\nclass Loose(models.Base): pass\n"
                  "class Made(make_base()): pass\nclass Mid(Base):\n    def run(self): pass\n"
                  "class Leaf(Mid):\n    def run(self): pass\nclass X(Base, Impl): pass\n");
        // Each class names the other as its base, so a walk over bases that did not watch for
        // repeats would never end.
        dir.write("pkg/cycle.py", "class A(B): pass\nclass B(A): pass\n");
        // This text does not parse as Python; asking for Broken must give an incomplete
        // description, not a failure.
        dir.write("pkg/broken.py", "class Broken(:\n");
        dir.write("pkg/pack/__init__.py", "class Packed: pass\n");
        dir.write("top.py", "from ... import far\nclass Far(far.Thing): pass\n");
    }
    // Must stay declared before resolver, whose initializer calls dir.path(): members are
    // initialized in order of declaration.
    test_support::TempDir dir;
    ContractResolver resolver{dir.path(), {""}};
};

TEST_F(ContractResolution, DescribesMethodsAndBases) {
    const ClassInfo& base = resolver.describe_class({"pkg/base.py", "Base"});
    EXPECT_TRUE(base.complete);
    // ABC comes from outside the project, so it is left out of the bases without making the
    // description incomplete.
    EXPECT_TRUE(base.bases.empty());
    // The bare and the dotted decorator both count, on plain and async methods alike. The
    // decorator written as a call does not, which puts odd among the concrete methods.
    EXPECT_EQ(base.abstract_methods, (std::set<std::string>{"run", "stop"}));
    EXPECT_EQ(base.concrete_methods, (std::set<std::string>{"close", "odd"}));

    EXPECT_EQ(names_of(resolver.describe_class({"pkg/impl.py", "Impl"}).bases),
              std::vector<std::string>{"pkg/base.py:Base"});
    // B is a local alias from a relative import; it is followed back to the name in the defining
    // file, so both spellings give the same class.
    EXPECT_EQ(names_of(resolver.describe_class({"pkg/impl.py", "Aliased"}).bases),
              std::vector<std::string>{"pkg/base.py:Base"});
    EXPECT_EQ(names_of(resolver.class_linearization({"pkg/impl.py", "Impl"})),
              (std::vector<std::string>{"pkg/impl.py:Impl", "pkg/base.py:Base"}));
}

TEST_F(ContractResolution, CompletenessOfOutsideAndUnresolvedBases) {
    // A description is complete when each base is either found or known to lie outside the
    // project. Otherwise an unseen base could still bring in methods.
    struct Case {
        SourceClass source_class;
        bool complete;
    };
    const Case cases[] = {
        {{"pkg/impl.py", "Typed"}, true},     // Generic[T] and object are not the project's
        {{"pkg/impl.py", "Loose"}, false},    // from . import models
        {{"pkg/impl.py", "Made"}, false},     // a call
        {{"pkg/impl.py", "Missing"}, false},  // no such class
        {{"pkg/broken.py", "Broken"}, false}, {{"top.py", "Far"}, false},  // a relative import, whatever it resolves to
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolver.describe_class(c.source_class).complete, c.complete) << c.source_class.name;
}

TEST_F(ContractResolution, ModuleFilesAndPackages) {
    // The last argument is the number of leading dots: 0 looks the module up from the root, 1
    // starts in the directory of the importing file. A package resolves to its __init__.py.
    EXPECT_EQ(resolver.resolve_module_file("pkg/impl.py", "pkg.base", 0), "pkg/base.py");
    EXPECT_EQ(resolver.resolve_module_file("pkg/impl.py", "pack", 1), "pkg/pack/__init__.py");
    EXPECT_EQ(resolver.resolve_module_file("pkg/impl.py", "", 1), std::nullopt);
    EXPECT_EQ(resolver.resolve_module_file("top.py", "x", 3), std::nullopt);  // climbs above the root
    // This is what tells a project import from an outside one such as typing.
    EXPECT_TRUE(resolver.project_module_exists("top.py", "pkg"));
    EXPECT_FALSE(resolver.project_module_exists("top.py", "typing"));
}

TEST_F(ContractResolution, CyclesAndInconsistentOrdersTerminate) {
    // The walk lists A once more when the cycle closes and stops there.
    EXPECT_EQ(names_of(resolver.class_linearization({"pkg/cycle.py", "A"})),
              (std::vector<std::string>{"pkg/cycle.py:A", "pkg/cycle.py:B", "pkg/cycle.py:A"}));
    EXPECT_TRUE(resolver.contract_methods({"pkg/cycle.py", "A"}).empty());
    // X puts Base before Impl, but Impl derives from Base, so no order satisfies both and Python
    // itself would reject the class. The result keeps the bases as written, with Base listed once.
    EXPECT_EQ(names_of(resolver.class_linearization({"pkg/impl.py", "X"})),
              (std::vector<std::string>{"pkg/impl.py:X", "pkg/base.py:Base", "pkg/impl.py:Impl"}));
}

DuplicateUnit python_unit(std::string path, std::string name) {
    DuplicateUnit unit;
    unit.path = std::move(path);
    unit.name = std::move(name);
    return unit;
}

TEST_F(ContractResolution, ForcedUnits) {
    const DuplicateUnit units[] = {
        python_unit("pkg/impl.py", "Impl.run"),       python_unit("pkg/base.py", "Base.run"),
        python_unit("pkg/impl.py", "Mid.run"),        python_unit("pkg/impl.py", "Leaf.run"),
        python_unit("pkg/impl.py", "Impl.close"),     python_unit("pkg/impl.py", "run"),
        python_unit("pkg/impl.py", "Impl.Inner.run"), python_unit("other/impl.py", "Impl.run"),
    };
    std::vector<const DuplicateUnit*> pointers;
    for (const DuplicateUnit& unit : units) pointers.push_back(&unit);

    ContractExemption exemption{{"pkg/base.py", "Base"}, {}, {"pkg/**"}};
    auto flags = apply_contract_exemptions(dir.path(), {""}, {exemption}, pointers);
    // The message is evaluated just when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(flags) << flags.error();
    EXPECT_EQ(*flags, (std::vector<bool>{true, true, true, false, false, false, false, false}));

    // With Mid as a forbidden owner, its run no longer shields the one below it: Leaf.run becomes
    // flagged, and Mid.run stays so.
    exemption.forbidden_owners = {{"pkg/impl.py", "Mid"}};
    flags = apply_contract_exemptions(dir.path(), {""}, {exemption}, pointers);
    ASSERT_TRUE(flags) << flags.error();
    EXPECT_EQ(*flags, (std::vector<bool>{true, true, true, true, false, false, false, false}));
}

TEST_F(ContractResolution, MissingContractsAndOwners) {
    const DuplicateUnit unit = python_unit("pkg/impl.py", "Impl.run");
    const DuplicateUnit* pointers[] = {&unit};
    // No contract file: the entry is skipped even with a bad owner.
    ContractExemption absent{{"pkg/none.py", "Base"}, {{"pkg/none.py", "Nope"}}, {"**"}};
    auto flags = apply_contract_exemptions(dir.path(), {""}, {absent}, pointers);
    ASSERT_TRUE(flags);
    EXPECT_EQ(*flags, std::vector<bool>{false});

    // Here the contract file exists, so the owners are looked up, and one unknown class fails the
    // whole call instead of leaving its flags false.
    ContractExemption bad_owner{{"pkg/base.py", "Base"}, {{"pkg/impl.py", "Nope"}}, {"**"}};
    flags = apply_contract_exemptions(dir.path(), {""}, {bad_owner}, pointers);
    ASSERT_FALSE(flags);
    EXPECT_EQ(flags.error(),
              "Config key dupes.contract_exemptions class pkg/impl.py:Nope was not found in the analysed "
              "source.");
}

}  // namespace
}  // namespace quorv::dupes
