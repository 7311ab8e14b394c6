/*
 * Checks the repository guidance that goes into a skill, from the compiled asset to the rendered
 * lines. The rendering tests load one Python repository, alter a copy of its context and look for
 * lines that should appear, repeat or vanish. The asset tests read named sections and run the
 * ownership check, which demands that binding sentences name a known core rule or be marked as
 * advisory. Both halves meet in the rule codes: a line names the rule that owns it, and switching
 * a rule off can remove its lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "catalogue/builtin_catalogue.hpp"
#include "skills/guidance_asset.hpp"
#include "skills/repository_guidance.hpp"
#include "skills_fixture.hpp"

namespace quorv::skills {
namespace {

using testing::own_rules;
using testing::Repository;

// Collects the built-in rules in the list type that the ownership check uses to look up the codes
// named in guidance.
catalogue::RuleList builtin_rule_list() {
    const auto rules = catalogue::rule_catalogue();
    catalogue::RuleList list;
    for (const model::RuleMetadata& rule : *rules) list.share(rule);
    return list;
}

// Only src/app and tests are configured. The directories src/jobs, tools and bin exist as well, so
// that cases can switch them on later by editing the loaded configuration.
Repository python_repository() {
    return Repository({{"src/app/", ""},
                       {"src/jobs/", ""},
                       {"tests/", ""},
                       {"tools/", ""},
                       {"bin/", ""},
                       {"quorv.toml", "roots = [\"src/app\"]\ntests = [\"tests\"]\nselect = [\"QF\"]\n"}});
}

// Compares whole lines, indentation included. "src/app/" therefore counts only the lines that
// consist of exactly that path, not tree entries or sentences that contain it.
std::size_t count(const GuidanceLines& lines, std::string_view line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// For lines whose ending is of no interest to the case, such as a rule sentence that goes on after
// its limit.
bool has_prefix(const GuidanceLines& lines, std::string_view prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
}

// Removes the rule from the blocking list only and does not touch the catalogue here. A code that
// matches nothing erases nothing, so a misspelt one would leave the case running with its rule
// still active.
void deactivate(SkillContext& context, std::string_view code) {
    own_rules(context).blocking.erase_if([&](const model::RuleMetadata& rule) { return rule.code == code; });
}

// One scenario: change edits a private copy of the loaded context before rendering, and expect
// inspects the rendered lines.
struct GuidanceCase {
    const char* name;
    std::function<void(SkillContext&)> change;
    std::function<void(const GuidanceLines&)> expect;
};

TEST(RoleGuidance, FollowsTheActiveRulesAndTheConfiguredPaths) {
    const std::vector<GuidanceCase> cases{
        {"roots, tests and default limits fill the placeholders", [](SkillContext&) {},
         [](const GuidanceLines& lines) {
             // The root path heads two trees in the output.
             EXPECT_EQ(count(lines, "src/app/"), 2u);
             EXPECT_EQ(count(lines, "tests/"), 1u);
             // Runtime imports start at the last part of the root, so src/app is imported as app.
             // The test import on the next line spells out the full mirrored path instead:
             // tests.unit.src.app.
             EXPECT_EQ(count(lines, "from app.invoices.models import Invoice"), 4u);
             EXPECT_EQ(count(lines, "from tests.unit.src.app.invoices._test_types import ReadInvoiceTestCase"), 1u);
             EXPECT_TRUE(has_prefix(lines, "Enforced by QFR204: Generic package names are banned: `base`, `common`"));
             // A placeholder that survived in even one line would reach the reader of the skill,
             // so each line is searched for each of the four.
             for (const std::string& line : lines) {
                 for (std::string_view placeholder : {"__OWNERSHIP_ROOT__", "__ROOT__", "__TEST__", "__TOOL__"})
                     EXPECT_EQ(line.find(placeholder), std::string::npos) << line;
             }
         }},
        {"without QFR306 there is no repository guidance", [](SkillContext& c) { deactivate(c, "QFR306"); },
         [](const GuidanceLines& lines) { EXPECT_TRUE(lines.empty()); }},
        {"tooling without QFR705 gets no tooling tree and no error",
         [](SkillContext& c) {
             c.config.tooling = {"tools"};
             // The tree belongs to QFR705, but the mirror line for tests depends only on the
             // configured tooling path. That is why one is expected zero times and the other once.
             deactivate(c, "QFR705");
         },
         [](const GuidanceLines& lines) {
             EXPECT_EQ(count(lines, "### Tooling"), 0u);
             EXPECT_EQ(count(lines, "Tooling-backed tests mirror under `tests/<scope>/tools/<area>/`."), 1u);
         }},
        {"two tooling roots with QFR705 repeat the tree and the mirror line",
         [](SkillContext& c) {
             c.config.tooling = {"tools", "bin"};
         },
         [](const GuidanceLines& lines) {
             // The heading is written once for the section, while the tree, the rule sentence and
             // the mirror line are repeated for tools and bin.
             EXPECT_EQ(count(lines, "### Tooling"), 1u);
             EXPECT_EQ(count(lines, "tools/"), 1u);
             EXPECT_EQ(count(lines, "bin/"), 1u);
             // The leaf tree and the two tooling trees.
             EXPECT_EQ(count(lines, "    └── exceptions.py"), 3u);
             EXPECT_EQ(count(lines,
                             "Enforced by QFR705: Tool packages use the canonical role directories and files "
                             "shown below."),
                       2u);
             EXPECT_EQ(count(lines, "Tooling-backed tests mirror under `tests/<scope>/bin/<area>/`."), 1u);
         }},
        {"two ownership roots repeat the runtime template and drop the examples",
         [](SkillContext& c) {
             c.config.ownership_roots = {"src/app", "src/jobs"};
         },
         [](const GuidanceLines& lines) {
             // With two roots the leaf template comes out once per root. The role examples and the
             // test type example, which spell out imports from one root, are left out.
             EXPECT_EQ(count(lines, "Leaf domain:"), 2u);
             EXPECT_EQ(count(lines, "src/jobs/"), 2u);
             EXPECT_EQ(count(lines, "### Role Examples"), 0u);
             EXPECT_EQ(count(lines, "    └── src/jobs/<domain>[/<subdomain>]/"), 1u);
             EXPECT_EQ(count(lines, "`_test_types.py`:"), 0u);
         }},
        {"role limits and the depth come from the role tables",
         [](SkillContext& c) {
             // Values chosen so that they can be recognised in the text: 20 must show up in the
             // QFR301 sentence, 30 in the QFR302 sentence and 2 as the configured depth.
             c.config.roles["helpers"]["max_helpers_container_modules"] = 20;
             c.config.roles["main"]["max_main_container_modules"] = 30;
             c.config.thresholds["max_role_depth"] = 2;
         },
         [](const GuidanceLines& lines) {
             EXPECT_TRUE(has_prefix(lines,
                                    "Enforced by QFR301: Each `_helpers/` container has an effective module "
                                    "limit; its configured role base is 20."));
             EXPECT_TRUE(has_prefix(lines,
                                    "Enforced by QFR302: Each `main/` container has an effective module limit; "
                                    "its configured role base is 30."));
             EXPECT_TRUE(has_prefix(lines, "Enforced by QFR301 and QFR302: Configured base `max_role_depth` is 2."));
         }},
        {"a root of . imports from the root itself", [](SkillContext& c) { c.config.roots = {"."}; },
         [](const GuidanceLines& lines) { EXPECT_EQ(count(lines, "from ..invoices.models import Invoice"), 4u); }},
        {"without QFR204 and QFR403 their lines go, the bucket line stays",
         [](SkillContext& c) {
             deactivate(c, "QFR204");
             deactivate(c, "QFR403");
         },
         [](const GuidanceLines& lines) {
             // The prefix has to run as far as "Generic package names". The bucket line also
             // begins with "Enforced by QFR204" and is expected to stay, so a shorter prefix would
             // match it.
             EXPECT_FALSE(has_prefix(lines, "Enforced by QFR204: Generic package names"));
             EXPECT_FALSE(has_prefix(lines, "Enforced by QFR403:"));
             EXPECT_TRUE(has_prefix(lines, "Enforced by QFR204: Generic bucket names"));
             EXPECT_TRUE(has_prefix(lines, "Enforced by QFR310:"));
         }},
        {"without tests there is no tests section", [](SkillContext& c) { c.config.tests.clear(); },
         [](const GuidanceLines& lines) {
             EXPECT_EQ(count(lines, "### Tests"), 0u);
             // Dropping the last section must still leave exactly one blank line at the end: the
             // last line is empty and the one before it is not.
             EXPECT_TRUE(lines.back().empty());
             EXPECT_FALSE(lines[lines.size() - 2].empty());
         }},
        {"a project prefix reaches trees and dotted test imports, not the import root",
         [](SkillContext& c) { c.project_prefix = "svc"; },
         [](const GuidanceLines& lines) {
             EXPECT_EQ(count(lines, "svc/src/app/"), 2u);
             // The prefix appears twice in the dotted path, once before the tests root and once
             // before the source path mirrored below it. The runtime import in the next check has
             // no prefix.
             EXPECT_EQ(count(lines, "from svc.tests.unit.svc.src.app.invoices._test_types import ReadInvoiceTestCase"),
                       1u);
             EXPECT_EQ(count(lines, "from app.invoices.models import Invoice"), 4u);
         }},
    };
    const Repository repository = python_repository();
    const SkillContext base = repository.loaded();
    for (const GuidanceCase& c : cases) {
        // Each case starts from a fresh copy of the loaded context, so changes do not pile up from
        // one case to the next.
        SkillContext context = base;
        c.change(context);
        auto lines = render_role_guidance(context);
        ASSERT_TRUE(lines.has_value()) << c.name << ": " << lines.error();
        // The checks run inside the case's own function, where a failure would otherwise not say
        // which case it belongs to.
        SCOPED_TRACE(c.name);
        c.expect(*lines);
    }
}

// A missing threshold or rule constraint is reported as an error, not replaced by a default that
// would put a wrong number into the guidance.
TEST(RoleGuidance, MissingCatalogueFactsAreErrors) {
    const Repository repository = python_repository();
    SkillContext context = repository.loaded();
    // The threshold is erased after loading, so the error has to come from rendering and not from
    // reading the configuration.
    context.config.thresholds.erase("max_role_depth");
    EXPECT_EQ(render_role_guidance(context).error(), "Effective configuration has no max_role_depth threshold.");
    EXPECT_EQ(rule_constraint_values(context.rules->catalogue, "QFR204", "nothing").error(),
              "Rule QFR204 has no canonical nothing constraint.");
}

TEST(GuidanceAsset, SectionsKeepTheirSchema) {
    // These sections must end in an empty line, which keeps them apart when they are joined to
    // other text. The emptiness check comes first because back() needs at least one line.
    for (std::string_view name : {"authoring_lookup", "custom_authority", "navigation", "repository", "rule_context",
                                  "work_practices", "tooling_tests", "duplicated_code"}) {
        auto lines = load_compiled_guidance(name);
        ASSERT_TRUE(lines.has_value()) << name;
        ASSERT_FALSE(lines->empty()) << name;
        EXPECT_EQ(lines->back(), "") << name;
    }
    // The tooling section exists but holds no lines, so it is kept out of the loop. That differs
    // from a name the asset does not have, which is an error.
    EXPECT_EQ(load_compiled_guidance("tooling").value(), std::vector<std::string>{});
    EXPECT_EQ(load_compiled_guidance("skills").error(), "Compiled skills guidance has no skills section.");
    EXPECT_EQ(guidance_section("{\"a\": [1]}", "a").error(), "Compiled skills guidance a contains a non-string.");
    // Only the start is compared, since the parser's own message follows it.
    EXPECT_TRUE(guidance_section("[", "a").error().starts_with("Invalid compiled skills guidance asset: "));
    EXPECT_TRUE(embedded_guidance_text().ends_with("}\r\n"));
}

// Outside code blocks the repository section has twelve normative lines
// owned by core rules and three advisory ones, and passes its own check.
TEST(GuidanceAsset, RepositoryGuidanceIsOwnedByCatalogueRules) {
    const auto lines = load_compiled_guidance("repository").value();
    const catalogue::RuleList catalogue = builtin_rule_list();
    ASSERT_TRUE(check_guidance_ownership(lines, catalogue).has_value());
    std::size_t owned = 0;
    std::size_t advisory = 0;
    bool code = false;
    for (const std::string& line : lines) {
        // A fence line flips the state and is skipped itself, so neither the fences nor the code
        // between them are counted.
        if (line.starts_with("```")) {
            code = !code;
            continue;
        }
        // Normative: refused once its owner or advisory prefix is hidden.
        const bool normative = !code && !check_guidance_ownership({"x " + line}, catalogue).has_value();
        // The check above has already passed for the unchanged lines, so a line that is refused
        // only with "x " in front owes its acceptance to its prefix. "Advisory: prefer small
        // modules." is such a line.
        if (normative && line.starts_with("Advisory:")) ++advisory;
        if (normative && line.starts_with("Enforced by ")) ++owned;
    }
    EXPECT_EQ(owned, 12u);
    EXPECT_EQ(advisory, 3u);
}

// Fence lines and the code inside them are exempt, and a rule code in a sentence that binds nobody
// is not looked up. A binding line needs "Advisory:" in that exact case, or "Enforced by", a list
// of core codes and a colon. Without the colon it counts as unowned, without a core code it has no
// owner, and in a list a single unknown code is enough to refuse the line.
TEST(GuidanceAsset, OwnershipCheckCases) {
    const catalogue::RuleList catalogue = builtin_rule_list();
    const struct {
        std::vector<std::string> lines;
        std::string error;
    } cases[] = {
        {{"```text", "you must only do this", "```"}, ""},
        {{"```python must only"}, ""},
        {{"Advisory: prefer small modules."}, ""},
        {{"advisory: prefer small modules."}, "Unowned normative repository guidance: advisory: prefer small modules."},
        {{"Names QFX999 but says nothing binding."}, ""},
        {{"Enforced by QFR301, QFR302, and QFR401: Entry modules belong in main/."}, ""},
        {{"Enforced by the core rules: Domains must be named."},
         "Repository guidance has no canonical rule owner: Enforced by the core rules: Domains must be named."},
        {{"Enforced by QPTSR301: Domains must be named."},
         "Repository guidance has no canonical rule owner: Enforced by QPTSR301: Domains must be named."},
        {{"Enforced by QFR301 and QFZ999: Domains must be named."},
         "Repository guidance names unknown rule QFZ999: Enforced by QFR301 and QFZ999: Domains must be named."},
        {{"Enforced by QFR301 Domains must be named."},
         "Unowned normative repository guidance: Enforced by QFR301 Domains must be named."},
    };
    for (const auto& c : cases) {
        auto checked = check_guidance_ownership(c.lines, catalogue);
        // A passing check is turned into an empty string, so one column describes both outcomes.
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.lines.front();
    }
}

}  // namespace
}  // namespace quorv::skills
