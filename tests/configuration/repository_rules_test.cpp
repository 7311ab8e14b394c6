/*
 * Pins down the error messages and check order for the repository_rules and dupes tables of a
 * configuration file. The repository_rules cases go through the full loader beside a valid target,
 * whereas the dupes cases parse a small text and hand the single table to its own reader. Many
 * inputs hold more than one problem, so the expected message also fixes which check comes first.
 * The last test covers the path and class name form used by contract entries.
 */
#include "configuration/repository_rules.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "configuration/dupes_settings_reading.hpp"
#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing_support::load_error;
using testing_support::parse_table;

// A minimal valid target that begins with a table header. The cases put their text before it,
// because a top-level key such as repository_rules = 3 would belong to targets.app if it came
// after.
constexpr std::string_view target = "[targets.app]\nanalyzer = \"python\"\nroots = [\"src\"]\n";

TEST(RepositoryRules, ChecksItsKeysInOrder) {
    // Unknown keys are listed in sorted order, so zeta and alpha are reported as alpha, zeta.
    // Selector lists are checked in a fixed order and not as written: select is reported although
    // the bad warn stands first in the text.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"repository_rules = 3\n", "Config key repository_rules must be a table."},
        {"[repository_rules]\nzeta = 1\nalpha = 2\n", "Unknown repository_rules config key(s): alpha, zeta."},
        {"[repository_rules]\ncache = true\n", "Config key cache must be a table."},
        {"[repository_rules]\ncache = { enable = true }\n", "Unknown cache config key(s): enable."},
        {"[repository_rules]\nskills = { name = \"x\", title = \"y\" }\n", "Unknown skills config key(s): title."},
        {"[repository_rules]\nskills = 1\n", "Config key skills must be a table."},
        {"[repository_rules]\ncache = { enabled = 1 }\n", "Config key cache.enabled must be a boolean."},
        {"[repository_rules]\nrule_options = { QPRSS001 = { max_statements = 3 } }\n",
         "Rule options for QPRSS001 are supported only by the Rust analyzer."},
        {"[repository_rules]\nwarn = [\"bad\"]\nselect = [\"worse\"]\n",
         "Config key select contains invalid selector worse."},
        {"[repository_rules]\nrule_modules = \"x\"\n", "Config key rule_modules must be a list of strings."},
        {"[repository_rules]\nrule_paths = [\"\"]\n", "Config key rule_paths must contain non-empty strings."},
        {"[[repository_rules.rule_exceptions]]\nrule = \"XAB1\"\npath = \"a.py\"\nreason = \"r\"\nsymbols = [\"f\"]\n",
         "Repository rule exceptions support file-level exceptions only."},
        {"[[repository_rules.rule_ignores]]\nrules = []\npaths = [\"a\"]\nreason = \"r\"\n",
         "Rule ignore selectors must not be empty."},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(load_error(text + std::string(target)), message) << text;
    }
    // An empty message means that the load succeeded. It does so despite exclude = 3, which the
    // dupes reader rejects, so loading a target does not validate the dupes table.
    EXPECT_EQ(load_error(std::string(target) + "[repository_rules]\nselect = [\"XAB1\"]\nrule_options = { QPDG022 = { "
                                               "approved_loader_boundaries = [\"a\"] } }\n"
                                               "[dupes]\nexclude = 3\n"),
              "");
}

TEST(RepositoryRules, BesideTargetsOnlyTwoTablesMayStand) {
    // The two permitted tables and targets itself are left out, and the rest comes back sorted:
    // zz, ab becomes ab, zz.
    EXPECT_EQ(
        top_level_keys_beside_targets(parse_table("targets = {}\ndupes = {}\nrepository_rules = {}\nzz = 1\nab = 2")),
        (std::vector<std::string>{"ab", "zz"}));
}

// Reads the dupes table out of a parsed text. A missing table arrives as a null node, which yields
// default settings. The parsed table dies on return, so the settings must own their strings.
support::Result<DupesSettings> dupes(std::string_view text) {
    const auto table = parse_table(text);
    return parse_dupes_settings(table.get("dupes"));
}

TEST(DupesSettings, YieldsTrimmedGlobsAndExemptions) {
    auto empty = dupes("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, DupesSettings{});
    auto settings = dupes(R"(
        [dupes]
        exclude = ["  src/gen/**  ", "*.pb.py"]
        [[dupes.allowlist]]
        paths = ["a/**", " b "]
        reason = "mirrors"
        [[dupes.contract_exemptions]]
        contract = "pkg/base.py:Base"
        forbidden_owners = ["pkg/x.py:Émile"]
        paths = ["pkg/**"]
        reason = "protocol"
    )");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->exclude, (std::vector<std::string>{"src/gen/**", "*.pb.py"}));
    EXPECT_EQ(settings->allowlist, (std::vector<std::vector<std::string>>{{"a/**", "b"}}));
    // Stops here on a wrong size, because the next line takes the first element.
    ASSERT_EQ(settings->contract_exemptions.size(), 1u);
    const auto& exemption = settings->contract_exemptions[0];
    EXPECT_EQ(exemption.contract, (ContractClass{"pkg/base.py", "Base"}));
    EXPECT_EQ(exemption.forbidden_owners, (std::vector<ContractClass>{{"pkg/x.py", "Émile"}}));
    EXPECT_EQ(exemption.paths, std::vector<std::string>{"pkg/**"});
}

TEST(DupesSettings, ReportsTheFirstProblem) {
    // Entries are numbered from 1. An allowlist entry without any keys is reported for its reason,
    // so reason comes before paths there. In a contract entry a malformed forbidden_owners wins
    // over the missing paths and reason.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"dupes = 1", "Config key dupes must be a table."},
        {"[dupes]\nzz = 1\nexclude = []\naa = 2\n", "Unknown dupes config key(s): aa, zz."},
        {"[dupes]\nexclude = [\"  \"]\n", "Config key dupes.exclude must be a list of non-empty path glob strings."},
        {"[dupes]\nexclude = [3]\n", "Config key dupes.exclude must be a list of non-empty path glob strings."},
        {"[dupes]\nexclude = \"a\"\n", "Config key dupes.exclude must be a list of non-empty path glob strings."},
        {"[dupes]\nexclude = [\"[z-a].py\"]\n",
         "Config key dupes.exclude: Invalid path glob [z-a].py: error parsing glob '**/[z-a].py': invalid range; 'z' > "
         "'a'"},
        {"[dupes]\nexclude = [\"{a\"]\n",
         "Config key dupes.exclude: Path glob contains an unmatched opening brace: {a."},
        {"[dupes]\nallowlist = {}\n", "Config key dupes.allowlist must be an array of tables."},
        // Shapes of every entry come before any value.
        {"[dupes]\nallowlist = [{ paths = [\"a\"] }, 3]\n", "Config key dupes.allowlist entry 2 must be a table."},
        {"[dupes]\nallowlist = [{ paths = [\"a\"], reason = \"r\", owner = 1, extra = 2 }]\n",
         "Unknown dupes.allowlist entry 1 config key(s): extra, owner."},
        {"[dupes]\nallowlist = [{}]\n", "Config key dupes.allowlist entry 1 needs a non-empty reason."},
        {"[dupes]\nallowlist = [{ reason = \"r\", paths = [] }]\n",
         "Config key dupes.allowlist entry 1 needs a non-empty paths list of path globs."},
        {"[dupes]\nallowlist = [{ reason = \"r\", paths = [\" \"] }]\n",
         "Config key dupes.allowlist entry 1 paths must be a list of non-empty path glob strings."},
        {"[dupes]\ncontract_exemptions = 1\n", "Config key dupes.contract_exemptions must be an array of tables."},
        // Contract entries check paths before reason.
        {"[[dupes.contract_exemptions]]\ncontract = \"a.py:A\"\n",
         "Config key dupes.contract_exemptions entry 1 needs a non-empty paths list of path globs."},
        {"[[dupes.contract_exemptions]]\ncontract = \"a.py:A\"\npaths = [\"x\"]\n",
         "Config key dupes.contract_exemptions entry 1 needs a non-empty reason."},
        {"[[dupes.contract_exemptions]]\ncontract = \"a.py:A\"\nforbidden_owners = \"b.py:B\"\n",
         "Config key dupes.contract_exemptions entry 1 forbidden_owners must be a list of "
         "'relative/path.py:ClassName' strings."},
        {"[[dupes.contract_exemptions]]\ncontract = \"a.py:A\"\nforbidden_owners = [\"b.py:B\", \"c.py\"]\n",
         "Config key dupes.contract_exemptions entry 1 forbidden_owners must be 'relative/path.py:ClassName'."},
    };
    for (const auto& [text, message] : cases) {
        auto settings = dupes(text);
        // Must end the test on an unexpected success, since the next line reads the error.
        ASSERT_FALSE(settings) << text;
        EXPECT_EQ(settings.error(), message) << text;
    }
}

TEST(DupesSettings, ContractClassForm) {
    // The path may consist of the suffix alone, as in .py:A, and the class name may start with an
    // underscore or a letter beyond ASCII.
    for (const char* good : {"pkg/base.py:Base", ".py:A", "a.py:_x9", "a.py:Ünïcode"}) {
        const auto table = parse_table(fmt::format("v = \"{}\"", good));
        EXPECT_TRUE(parse_contract_class(table.get("v"), "k")) << good;
    }
    // Rejected are a missing, ill-formed or second class part, absolute paths, backslashes, empty,
    // "." and ".." segments, and paths that do not end in .py. The four backslashes shrink to two
    // in the C++ string and to one after TOML parsing, so the reader sees a\b.py.
    for (const char* bad : {"a.py", "a.py:", "a.py:9A", "a.py:A-B", "/a.py:A", "a\\\\b.py:A", "a//b.py:A", "./a.py:A",
                            "../a.py:A", "a/.py/:A", "a.pyc:A", "py:A", "a.py:B:C"}) {
        const auto table = parse_table(fmt::format("v = \"{}\"", bad));
        auto parsed = parse_contract_class(table.get("v"), "k");
        ASSERT_FALSE(parsed) << bad;
        // The message names the key passed in by the caller and is the same for each kind of
        // mistake.
        EXPECT_EQ(parsed.error(), "Config key k must be 'relative/path.py:ClassName'.");
    }
    // A null node is what a lookup of an absent key returns. Here it is an error, unlike a missing
    // dupes table, which falls back to defaults.
    EXPECT_FALSE(parse_contract_class(nullptr, "k"));
}

}  // namespace
}  // namespace quorv::configuration
