/*
 * Checks that apply_rule_ignores returns, in their given order, the faults that no ignore covers.
 * An ignore covers a fault when a selector matches its code and a pattern matches its path taken
 * relative to the target.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/rule_ignores.hpp"

namespace quorv::analysis {
namespace {

model::Fault fault(std::string code, std::string path, std::optional<std::uint32_t> line = std::nullopt,
                   std::optional<std::uint32_t> column = std::nullopt) {
    model::Fault fault;
    fault.code = std::move(code);
    fault.path = std::move(path);
    fault.line = line;
    fault.column = column;
    return fault;
}

std::vector<std::string> codes_and_paths(const std::vector<model::Fault>& faults) {
    std::vector<std::string> texts;
    for (const model::Fault& fault : faults) texts.push_back(fault.code + " " + fault.path);
    return texts;
}

TEST(DriverRuleIgnores, DropsOnlyFaultsOfMatchingSelectorsBeneathTheTarget) {
    std::vector<configuration::RuleIgnore> ignores{{{"QFA"}, {"pkg/**"}, "generated"}};
    std::vector<model::Fault> faults{fault("QFA001", "web/pkg/x.py"), fault("QFH002", "web/pkg/x.py"),
                                     fault("QFA001", "web/other/y.py"), fault("QFA001", "pkg/x.py")};

    // One fault goes: the second stays for its code, the third for its path, and pkg/x.py because
    // it does not lie beneath web.
    EXPECT_THAT(codes_and_paths(apply_rule_ignores(faults, "web", ignores)),
                ::testing::ElementsAre("QFH002 web/pkg/x.py", "QFA001 web/other/y.py", "QFA001 pkg/x.py"));
    std::vector<configuration::RuleIgnore> other{{{"QFB"}, {"pkg/**"}, "generated"}};
    EXPECT_EQ(apply_rule_ignores(faults, "web", other).size(), 4u);
    // With an empty target the paths are matched as they stand, so pkg/x.py now goes and
    // web/pkg/x.py stays.
    EXPECT_EQ(apply_rule_ignores(faults, "", ignores).size(), 3u);
}

}  // namespace
}  // namespace quorv::analysis
