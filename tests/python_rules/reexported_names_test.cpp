/*
 * Checks that names a module both imports and lists in __all__ are reported once each.
 */
#include "python_rules/families/roles_reexports.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;

// The result does not follow __all__, which starts with refund. The name local is left out because
// it is defined here, not imported.
TEST(ReexportedNames, ImportedNamesOfAllOnceInTextOrder) {
    auto facts = testing::parse_python(
        "from app.pay import pay, refund\nimport app.tax as tax\n"
        "__all__ = ['refund', 'pay', 'local', 'refund', 'tax']\n"
        "def local() -> None:\n    pass\n");
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(reexported_runtime_names(python::module_declarations(*facts)), (std::vector{"pay"s, "refund"s, "tax"s}));
}

}  // namespace
}  // namespace quorv::python_rules
