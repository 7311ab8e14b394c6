/*
 * Renders the skill document from two TOML fixtures and compares the result with stored golden
 * files. Each case writes its fixture into a fresh repository, loads the skill context from that
 * directory and renders it as Markdown. The text then goes through the masking step, which checks
 * the printed policy fingerprints against the same context before hiding them, so a wrong digest
 * still fails although the golden file holds a placeholder.
 */
#include <gtest/gtest.h>

#include <regex>

#include "skills/input_fingerprint.hpp"
#include "skills/skill_document.hpp"
#include "skills_fixture.hpp"

namespace quorv::skills {
namespace {

using testing::Files;
using testing::Repository;

// A path ending in a slash becomes a directory, other entries become files. The raw string hands
// its backslashes to the TOML parser, so the first override reason holds plain quotes around the
// word frozen once parsed, next to a non-ASCII letter.
const Files kSingleTarget{
    {".git/", ""},
    {"src/billing/core.py", "def run() -> None:\n    pass\n"},
    {"tests/", ""},
    {"scripts/", ""},
    {"quorv.toml",
     R"([targets.billing]
analyzer = "python"
roots = ["src/billing"]
tests = ["tests"]
tooling = ["scripts"]
rule_packs = ["dagster"]
select = ["QFR30", "QFR204", "QFR401", "QFR705", "QFN001", "QFT405", "QPDG022"]
warn = ["QFS001", "QFR403"]
ignore = ["QFR308"]

[targets.billing.skills]
name = "Billing Service"

[targets.billing.thresholds]
max_statements = 30

[targets.billing.roles.helpers]
max_helpers_container_modules = 12

[targets.billing.contracts]
"build_*" = "returns-value"

[targets.billing.rule_options.QPDG022]
approved_loader_boundaries = ["billing.loaders"]

[[targets.billing.threshold_overrides]]
paths = ["src/billing/legacy/**", "src/billing/core.py"]
thresholds = { max_statements = 60, max_file_lines = 900 }
reason = "Legacy: \"frozen\", für now"

[[targets.billing.threshold_overrides]]
paths = ["src/billing/io/**"]
thresholds = { max_file_lines = 500 }
reason = "Not read by an active rule"

[[targets.billing.rule_exceptions]]
rule = "QFR307"
path = "src/billing/core.py"
reason = "Kept during the split"
symbols = ["run"]

[[targets.billing.rule_exceptions]]
rule = "QFR306"
path = "src/billing/core.py"
reason = "Whole file"

[[targets.billing.rule_ignores]]
rules = ["QFS"]
paths = ["src/billing/generated/**"]
reason = "Generated code"
)"},
};

// Both targets carry the skill name shop. The directories follow root joined with roots:
// services/api and src/api give services/api/src/api.
const Files kMultiTarget{
    {".git/", ""},
    {"services/api/src/api/", ""},
    {"services/api/tests/", ""},
    {"web/src/", ""},
    {"web/tests/", ""},
    {"web/components.json", "{\"aliases\": {}}\n"},
    {"quorv.toml",
     R"([targets.api]
analyzer = "python"
root = "services/api"
roots = ["src/api"]
tests = ["tests"]
ownership_roots = ["src/api"]
select = ["QFR306", "QFR307", "QFS001"]

[targets.api.skills]
name = "shop"

[targets.web]
analyzer = "typescript"
root = "web"
roots = ["src"]
tests = ["tests"]
test_layout = "colocated"
shadcn = "components.json"
rule_packs = ["typescript"]
select = ["QPTSR301", "QPTSP001"]

[targets.web.skills]
name = "shop"

[repository_rules]
select = ["QFR307"]
)"},
};

// Each target's policy fingerprint, checked against its context and then
// masked: it digests the whole catalogue, which the golden text should not
// have to follow.
std::string masked_fingerprints(std::string text, const SkillContext& context) {
    // Matches 64 lower-case hex digits; a digest in another form is not collected, and the count
    // check below fails.
    static const std::regex line("Target policy fingerprint: `([0-9a-f]{64})`");
    std::vector<std::string> printed;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) printed.push_back((*it)[1]);
    EXPECT_EQ(printed.size(), context.targets.size());
    // Pairs by position, so the document must print its targets in context order. The double bound
    // keeps a wrong count from reading past either list, and a failed fingerprint becomes an empty
    // string, which cannot equal 64 digits.
    for (std::size_t i = 0; i < printed.size() && i < context.targets.size(); ++i)
        EXPECT_EQ(printed[i], fingerprint_skill_inputs(context.targets[i]).value_or(""));
    return std::regex_replace(text, line, "Target policy fingerprint: `<fingerprint>`");
}

// The whole generated document, byte for byte, for a single target and for
// an aggregate of two targets with repository rules.
TEST(SkillDocument, MatchesTheReviewedGoldenTexts) {
    const struct {
        const char* golden;
        const Files* files;
    } cases[] = {{"python_single_target.md", &kSingleTarget}, {"aggregate_targets.md", &kMultiTarget}};
    for (const auto& c : cases) {
        Repository repository(*c.files);
        const SkillContext context = repository.loaded();
        auto rendered = render_skill_markdown(context);
        // ASSERT leaves the test, because the dereference below needs a rendered text; a failure
        // in the first case therefore skips the second.
        ASSERT_TRUE(rendered.has_value()) << c.golden << ": " << rendered.error();
        testing::expect_golden(c.golden, masked_fingerprints(*rendered, context));
    }
}

}  // namespace
}  // namespace quorv::skills
