/*
 * Tests the digest that fingerprint_skill_inputs computes over what the generated skill guidance
 * depends on. Most cases take a digest, change the repository or the loaded context, take it again
 * and state whether the two must differ. Fixed digests then guard against a change in the
 * computation itself, which a comparison of before and after cannot notice. The last test covers
 * an input file that cannot be read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "skills/input_fingerprint.hpp"
#include "skills_fixture.hpp"

namespace quorv::skills {
namespace {

using testing::Files;
using testing::own_rules;
using testing::Repository;

// The cases edit this text by searching for exact pieces such as "max_role_depth = 2", the list of
// roots and the table headers. A change of spacing or quoting here has to be repeated in those
// searches.
constexpr std::string_view kConfiguration = R"([targets.web]
analyzer = "typescript"
root = "web"
roots = ["src", "lib"]
tests = ["tests"]
shadcn = "components.json"
rule_packs = ["typescript"]
select = ["QPTSR301", "QPTSP001"]

[targets.web.thresholds]
max_role_depth = 2

[targets.web.skills]
name = "shop"
)";

Files fixture(std::string configuration_path = "quorv.toml", std::string configuration = std::string(kConfiguration)) {
    return {{"web/src/app.ts", "export const app = 1;\n"},
            {"web/lib/", ""},
            {"web/tests/", ""},
            {"web/components.json", "{\"style\": \"default\"}\n"},
            {std::move(configuration_path), std::move(configuration)}};
}

// Replaces the first occurrence only. A piece that is not found fails the test by name, where a
// silently unchanged text would look like a fingerprint that ignores the edit.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Loads the repository anew on each call, so edits to its files since the last call are seen. A
// change to the context is applied after loading and before the digest is taken. On failure it
// records the error and returns an empty string.
std::string fingerprint_of(const Repository& repository, const std::function<void(SkillContext&)>& change = {}) {
    SkillContext context = repository.loaded();
    if (change) change(context);
    auto fingerprint = fingerprint_skill_inputs(context);
    EXPECT_TRUE(fingerprint.has_value()) << (fingerprint ? "" : fingerprint.error());
    return fingerprint.value_or("");
}

// A case uses edit, change or both. The loop calls edit without testing it, so each row must
// supply one, if need be an empty lambda, since calling an empty std::function throws. An absent
// change is skipped.
struct FingerprintCase {
    const char* name;
    bool changes;
    // Edits the repository after the first fingerprint.
    std::function<void(Repository&)> edit;
    // Or changes the loaded context.
    std::function<void(SkillContext&)> change = {};
};

TEST(InputFingerprint, ChangesExactlyWithTheInputsOfTheGuidance) {
    // The digest follows the meaning of the configuration and not its text: reordering tables and
    // keys keeps it, but reordering the entries of a list changes it. Source files are not part of
    // it, while a file the configuration names, such as components.json, is.
    const std::vector<FingerprintCase> cases{
        {"nothing changed", false, [](Repository&) {}},
        {"a source file changed", false, [](Repository& r) { r.write("web/src/app.ts", "export const app = 2;\n"); }},
        {"tables and keys reordered", false,
         [](Repository& r) {
             r.write("quorv.toml",
                     "[targets.web.skills]\nname = \"shop\"\n\n[targets.web.thresholds]\n"
                     "max_role_depth = 2\n\n[targets.web]\nselect = [\"QPTSR301\", \"QPTSP001\"]\n"
                     "rule_packs = [\"typescript\"]\nshadcn = \"components.json\"\ntests = [\"tests\"]\n"
                     "roots = [\"src\", \"lib\"]\nroot = \"web\"\nanalyzer = \"typescript\"\n");
         }},
        {"a web input file changed", true,
         [](Repository& r) { r.write("web/components.json", "{\"style\": \"new-york\"}\n"); }},
        {"a threshold changed", true,
         [](Repository& r) {
             r.write("quorv.toml", replaced(std::string(kConfiguration), "max_role_depth = 2", "max_role_depth = 3"));
         }},
        {"a list reordered", true,
         [](Repository& r) {
             r.write("quorv.toml", replaced(std::string(kConfiguration), R"(["src", "lib"])", R"(["lib", "src"])"));
         }},
        {"a selector added", true,
         [](Repository& r) {
             r.write("quorv.toml",
                     replaced(std::string(kConfiguration), R"("QPTSP001"])", R"("QPTSP001", "QPTSR001"])"));
         }},
        {"the configuration moved into pyproject.toml", true,
         [](Repository& r) {
             // The old file goes first so that the repository holds one configuration.
             std::filesystem::remove(r.path() / "quorv.toml");
             std::string table = std::string(kConfiguration);
             // Each header gets the prefix by dropping its bracket: "[targets.web]" becomes
             // "[tool.quorv.targets.web]". The closing bracket is part of the search, so the short
             // header cannot match the two longer ones.
             for (std::string_view header : {"[targets.web.thresholds]", "[targets.web.skills]", "[targets.web]"})
                 table = replaced(table, header, "[tool.quorv." + std::string(header.substr(1)));
             r.write("pyproject.toml", table);
         }},
        {"a rule message changed", true, [](Repository&) {},
         [](SkillContext& context) { own_rules(context).catalogue.own(0).message += "!"; }},
        {"a rule gained an option", true, [](Repository&) {},
         [](SkillContext& context) {
             // Adds an option to a rule that is already loaded, which shows that the digest covers
             // rule metadata and not just files.
             model::RuleOptionMetadata option;
             option.name = "limit";
             option.kind = "integer";
             option.current_value = std::int64_t{4};
             own_rules(context).blocking.own(0).options.push_back(option);
         }},
        {"only the analyzers of a rule changed", false, [](Repository&) {},
         [](SkillContext& context) { own_rules(context).blocking.own(0).analyzers.clear(); }},
    };
    for (const FingerprintCase& c : cases) {
        Repository repository(fixture());
        const std::string before = fingerprint_of(repository);
        // Without this check a failed fingerprint could pass unnoticed as "unchanged", because two
        // empty strings compare equal.
        ASSERT_EQ(before.size(), 64u) << c.name;
        c.edit(repository);
        const std::string after = fingerprint_of(repository, c.change);
        EXPECT_EQ(after != before, c.changes) << c.name;
    }
}

// Installed skill files carry these digests: a build that computes another
// one for the same inputs finds every installed skill out of date.
TEST(InputFingerprint, StaysTheDigestInstalledSkillsCarry) {
    const std::string api =
        "[targets.api]\nanalyzer = \"python\"\nroot = \"api\"\nroots = [\"src\"]\n"
        "ignore = [\"QFA\"]\n\n[targets.api.skills]\nname = \"shop\"\n";
    Files aggregate = fixture("quorv.toml", std::string(kConfiguration) + "\n" + api);
    aggregate.emplace_back("api/src/shop/__init__.py", "");
    // Removing the root line turns the same target into one that starts at the repository root, so
    // its package lies under src/ and not under api/src/.
    const Files single{{"src/shop/__init__.py", ""}, {"quorv.toml", replaced(api, "root = \"api\"\n", "")}};
    const struct {
        const char* name;
        Files files;
        const char* digest;
    } cases[] = {
        {"one Python target", single, "4d300e5b1ef926414982db1b2aec9adfea6070b008b31d5028fbc83c7db014ca"},
        {"a web and a Python target", aggregate, "9ede1d580ea6b94145a3cb3ad8eefd2101e805c3695acc1ea647015b0ec408ef"},
    };
    for (const auto& c : cases) EXPECT_EQ(fingerprint_of(Repository(c.files)), c.digest) << c.name;
}

TEST(InputFingerprint, AnUnreadableWebInputNamesTheConfiguredPath) {
    Repository repository(fixture());
    // The file is removed before loading, and the failure is expected from the fingerprint. The
    // message names components.json as configured, without the target's root web/ in front; the
    // rest depends on the system and is left open.
    std::filesystem::remove(repository.path() / "web/components.json");
    auto fingerprint = fingerprint_skill_inputs(repository.loaded());
    ASSERT_FALSE(fingerprint.has_value());
    EXPECT_TRUE(fingerprint.error().starts_with("Could not fingerprint configured target dependency components.json: "))
        << fingerprint.error();
    // A plan takes the digest only where a skill file asks for it, but checks
    // these reads at once: they must fail alike.
    auto readable = read_skill_input_files(repository.loaded());
    ASSERT_FALSE(readable.has_value());
    EXPECT_EQ(readable.error(), fingerprint.error());
}

}  // namespace
}  // namespace quorv::skills
