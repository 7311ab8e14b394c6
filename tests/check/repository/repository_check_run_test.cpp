// The repository-level check with a stand-in repository host: a reply that
// fails its checks adds nothing to the report, its cache counters included.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "check/repository/repository_check.hpp"
#include "configuration/loading.hpp"
#include "hosts/stand_in_environment.hpp"

namespace quorv::check {
namespace {

using test_support::StandInEnvironment;
using testing::FixtureRepository;
using testing::WorkingDirectory;

// Loads the configuration and runs the checks from inside the repository, using the same steps for
// the accepted and the refused replies.
std::optional<model::CommandOutcome> run_check(const FixtureRepository& repository,
                                               const std::vector<std::string>& arguments) {
    // Needs a name so that it lives until the function returns: the document is read from the
    // current directory, and the checks must still run there. The old directory comes back
    // afterwards.
    WorkingDirectory inside(repository.root());
    auto document = configuration::read_configuration_document(".");
    if (!document) ADD_FAILURE() << document.error();
    auto targets = configuration::load_target_configurations(*document, std::nullopt);
    if (!targets) ADD_FAILURE() << targets.error();
    auto settings = configuration::load_repository_check_settings(*document);
    if (!settings) ADD_FAILURE() << settings.error();
    return run_repository_checks(arguments, *targets, *settings);
}

std::string repository_host(const std::string& blocking) {
    return "print(json.dumps({'protocol': 1, 'runtime_version': '0.24.0', 'messages': [], 'payload': "
           "{'findings': [{'code': 'XR1', 'path': 'app/models.py', 'line': 1, 'column': 0, 'symbol': None, "
           "'message': 'm', 'remediation': None, 'severity': 'blocking'}], 'blocking_codes': " +
           blocking +
           ", 'warning_codes': [], 'dependencies': [], 'cacheable': True, 'applied_exceptions': 0, "
           "'cache': {'hits': 7, 'misses': 0, 'invalidations': 0, 'writes': 0, 'non_cacheable': 0}}}))\n";
}

TEST(RepositoryCheckRunTest, OnlyAReplyThatPassesItsChecksReachesTheReportAndTheStatistics) {
    FixtureRepository repository;
    repository.write("quorv.toml",
                     "[targets.app]\nanalyzer = \"python\"\nroots = [\"app\"]\nselect = [\"QFA101\"]\n\n"
                     "[repository_rules]\nrule_paths = [\"checks\"]\nselect = [\"XR\"]\n");
    repository.write("app/__init__.py", "");
    repository.write("app/models.py", "count: int = 1\n");
    repository.write("checks/rules.py", "");
    // The first keeps the report free of colour codes for the text search, the second prints the
    // counters that both parts of the test compare.
    const std::vector<std::string> arguments{"--no-color", "--cache-stats"};
    {
        StandInEnvironment host(repository_host("['XR1']"));
        auto outcome = run_check(repository, arguments);
        ASSERT_TRUE(outcome);
        // A reported blocking finding ends with 1; the refused replies below end with 2.
        EXPECT_EQ(outcome->exit_code, 1);
        EXPECT_NE(outcome->stdout_text.str().find("XR1  m\n --> app/models.py:1:0"), std::string::npos)
            << outcome->stdout_text;
        // The structured step missed both files; the host's counters add up.
        EXPECT_EQ(outcome->stderr_text, "Cache: hits=7 misses=2 invalidations=0 writes=2 non_cacheable=0\n");
    }
    struct Case {
        const char* blocking;
        const char* message;
    };
    // The first list holds a core code and the second repeats XR1. In the third XR1 is not listed
    // at all, so its blocking severity matches no tier.
    const Case refused[] = {
        {"['QFA001', 'XR1']", "Repository custom-rule host returned duplicate or overlapping rule tiers."},
        {"['XR1', 'XR1']", "Repository custom-rule host returned duplicate or overlapping rule tiers."},
        {"['XR2']", "Repository custom-rule host returned inconsistent severity."},
    };
    // These runs rely on the one above having written two cache entries, which is why both files
    // are now hits. Counting the refused reply's seven as well would give hits=9.
    for (const Case& c : refused) {
        StandInEnvironment host(repository_host(c.blocking));
        auto outcome = run_check(repository, arguments);
        ASSERT_TRUE(outcome) << c.blocking;
        EXPECT_EQ(outcome->exit_code, 2) << c.blocking;
        // The finding came with a refused reply, so no trace of it may reach the report.
        EXPECT_EQ(outcome->stdout_text.str().find("XR1"), std::string::npos) << c.blocking;
        // The counters are printed even though the run fails, and they come before the error text.
        EXPECT_EQ(outcome->stderr_text,
                  std::string("Cache: hits=2 misses=0 invalidations=0 writes=0 non_cacheable=0\n") + c.message + "\n")
            << c.blocking;
    }
}

}  // namespace
}  // namespace quorv::check
