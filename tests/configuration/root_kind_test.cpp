#include "configuration/root_kind.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace quorv::configuration {
namespace {

// The wire names are what cache records and custom-rule payloads hold: they
// must not drift, and must read back to the same kind.
TEST(RootKind, WireNamesReadBackToTheirKind) {
    const struct {
        RootKind kind;
        std::string_view name;
    } cases[] = {
        {RootKind::Runtime, "root"},
        {RootKind::Test, "test"},
        {RootKind::Tooling, "tooling"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(root_kind_name(test.kind), test.name);
        EXPECT_EQ(parse_root_kind(test.name), test.kind) << test.name;
    }
}

// The configuration keys and near spellings are not wire names.
TEST(RootKind, OtherTextsAreNoKind) {
    for (std::string_view text : {"", "roots", "tests", "Root", "runtime", "tooling "}) {
        EXPECT_FALSE(parse_root_kind(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace quorv::configuration
