/*
 * Feeds sets of runtime, test and tooling roots to resolve_policy_roots and compares the error
 * text it gives back, no error meaning that the roots are accepted. The files are written to disk
 * first, since the answers depend on what exists there, and each case then fills its own
 * Configuration.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "check/preparation/policy_roots.hpp"

namespace quorv::check {
namespace {

using testing::FixtureRepository;

struct PolicyCase {
    std::vector<std::string> roots;
    std::vector<std::string> tests;
    std::vector<std::string> tooling;
    std::string error;  // "{ROOT}" is the target root; empty: accepted
};

TEST(DriverPolicyRoots, ChecksTheThreeGroups) {
    FixtureRepository repository;
    repository.write("src/billing/a.py", "");
    repository.write("src/x.py", "");
    repository.write("tests/billing/test_a.py", "");
    // The last row is accepted although its tests path is missing, while a missing runtime root is
    // an error.
    const std::vector<PolicyCase> cases{
        {{"src"}, {"src"}, {}, "Configured path cannot belong to both roots and tests: {ROOT}/src"},
        {{"src/billing"},
         {"tests/billing"},
         {},
         "Runtime and test roots must not claim the same import package: billing"},
        {{"src"}, {}, {"tools/src"}, "Runtime and tooling roots must not claim the same import package: src"},
        {{"missing", "other"}, {}, {}, "Configured root path(s) do not exist: missing, other."},
        {{"src/x.py"}, {}, {}, "Configured root path(s) do not exist: src/x.py."},
        {{"/"}, {}, {}, "Configured path must resolve inside the repository: /"},
        {{"./src/../src"}, {"absent"}, {}, ""},
    };
    for (const PolicyCase& entry : cases) {
        configuration::Configuration configuration;
        configuration.roots = entry.roots;
        configuration.tests = entry.tests;
        configuration.tooling = entry.tooling;
        auto checked = resolve_policy_roots(repository.root(), configuration);
        std::string expected = entry.error;
        // The repository's location is known at run time, so the six characters of "{ROOT}" are
        // swapped for it here; a text without the marker stays as written.
        if (auto at = expected.find("{ROOT}"); at != std::string::npos)
            expected.replace(at, 6, repository.root().string());
        // A failure is labelled with the first root, so a row needs at least one runtime root.
        EXPECT_EQ(checked ? std::string() : checked.error(), expected) << entry.roots.front();
    }
}

TEST(DriverPolicyRoots, PositionalFileIsAcceptedAsOneFile) {
    FixtureRepository repository;
    repository.write("src/x.py", "");
    configuration::Configuration configuration;
    configuration.roots = {"src/x.py"};
    // The table above refuses this same path with the third argument left out; passing true is
    // what lets a file stand as a root.
    EXPECT_TRUE(resolve_policy_roots(repository.root(), configuration, true));
}

}  // namespace
}  // namespace quorv::check
