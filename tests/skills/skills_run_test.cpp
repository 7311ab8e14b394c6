/*
 * Drives the skills command on temporary repositories and compares its printed text and exit code.
 * The run helper parses arguments, performs the sync and folds the result into an Outcome; code 0
 * means done or current, 1 that files need an update, 2 that the command refused or failed. Most
 * tests install first, then change files, configuration or environment and run again, either to
 * repair or with --check. Several also ask check_skills_status, whose note follows narrower rules
 * than --check.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "configuration/loading.hpp"
#include "skills/skills_run.hpp"
#include "skills_fixture.hpp"

namespace quorv::skills {
namespace {

namespace fs = std::filesystem;
using testing::Files;
using testing::read_text;
using testing::Repository;
using testing::ScopedEnvironment;

// The name demo leads to the skill directory quorv-demo. The text ends in a newline, so tests can
// append a further table to change the inputs.
constexpr std::string_view kConfiguration =
    "[targets.web]\nanalyzer = \"typescript\"\nroot = \"web\"\nroots = [\"src\"]\nrule_packs = [\"typescript\"]\n"
    "select = [\"QPTSP001\"]\n\n[targets.web.skills]\nname = \"demo\"\n";

// The extra entries come last, and Repository writes entries in this order.
Files demo_files(Files extra = {}) {
    Files files{{".git/", ""}, {"web/src/", ""}, {"quorv.toml", std::string(kConfiguration)}};
    files.insert(files.end(), extra.begin(), extra.end());
    return files;
}

// What a caller of the command sees. Errors land in the same text field as normal output, so whole
// outcomes can be compared at once.
struct Outcome {
    std::string out;
    int code = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Lets GoogleTest print a readable value when a comparison fails, such as 2: followed by the
// message.
std::ostream& operator<<(std::ostream& stream, const Outcome& run) { return stream << run.code << ": " << run.out; }

// A parse error and a sync error both become code 2 with the error as text, so a test tells them
// apart by the message. Otherwise the text and code come from the command itself.
Outcome run(const Repository& repository, const std::vector<std::string>& arguments = {}) {
    auto options = reporting::parse_skills_options(arguments);
    if (!options) return {options.error(), 2};
    auto outcome = run_skills_sync(repository.path(), *options, true);
    if (!outcome) return {outcome.error(), 2};
    return {outcome->stdout_text.str(), outcome->exit_code};
}

// For claude this gives .claude/skills/quorv-demo/SKILL.md, relative to the repository.
std::string skill_file(std::string_view agent) { return fmt::format(".{}/skills/quorv-demo/SKILL.md", agent); }

// The listing the command prints, with {} for the repository.
std::string listing(const Repository& repository, std::string_view header, std::initializer_list<std::string> lines) {
    // Lines keep the order given by the caller, so an expected listing fixes the order as well as
    // the content.
    std::string out = std::string(header) + "\n";
    for (const std::string& line : lines) out += "  " + repository.path().string() + "/" + line + "\n";
    return out;
}

TEST(SkillsRun, InstallsThenFindsEverythingCurrent) {
    Repository repository(demo_files());
    // An install lists opencode, claude, agents, whereas --check below lists the same files
    // alphabetically.
    const Outcome installed{listing(repository, "Updated Quorv skill files:",
                                    {skill_file("opencode"), skill_file("claude"), skill_file("agents")}),
                            0};
    EXPECT_EQ(run(repository), installed);
    EXPECT_EQ(run(repository, {"--check"}),
              (Outcome{listing(repository, "Quorv skill files are current:",
                               {skill_file("agents"), skill_file("claude"), skill_file("opencode")}),
                       0}));
    // A second run with nothing to change still reports the three files as updated.
    EXPECT_EQ(run(repository), installed);
    // Both spellings of --target are accepted, and the repeated claude appears once.
    EXPECT_EQ(
        run(repository, {"--target", "claude", "--target=agents", "--target", "claude"}),
        (Outcome{listing(repository, "Updated Quorv skill files:", {skill_file("claude"), skill_file("agents")}), 0}));
    const std::string text = repository.read(skill_file("claude"));
    // The two marker lines must follow each other directly; the second carries the ownership data.
    EXPECT_TRUE(text.find("<!-- generated-by: quorv skills -->\n<!-- quorv-skill-owner: {") != std::string::npos);
    // An empty note means there is nothing to report.
    EXPECT_EQ(check_skills_status(repository.path(), std::nullopt).value(), "");
}

// Installs a good state for each case, damages it in one way, and expects both the exact --check
// listing and the note from check_skills_status. Collisions give code 2, because a plain run would
// refuse them; the other states give 1.
TEST(SkillsRun, CheckClassifiesEveryProblem) {
    const struct {
        const char* name;
        void (*damage)(Repository&);
        // Written as agent, colon, state; the loop below turns the agent into its file path.
        std::vector<std::string> problems;  // for the claude file, or "*" lines
        int code;
        // Filled just for stale and divergent files. Missing files, a malformed marker and
        // collisions leave it empty although --check reports them.
        std::string note;
    } cases[] = {
        {"inputs changed",
         [](Repository& r) {
             // A changed threshold alters the inputs of the skill, so the three files become stale
             // although nobody touched them.
             r.write("quorv.toml", std::string(kConfiguration) + "\n[targets.web.thresholds]\nmax_role_depth = 3\n");
         },
         {"agents: stale", "claude: stale", "opencode: stale"},
         1,
         "\nQuorv skill files are out of date\n  Run: quorv skills\n"},
        {"file deleted",
         [](Repository& r) { fs::remove(r.path() / skill_file("claude")); },
         {"claude: missing"},
         1,
         ""},
        {"file edited",
         [](Repository& r) { r.write(skill_file("claude"), r.read(skill_file("claude")) + "edit\n"); },
         {"claude: divergent"},
         1,
         "\nQuorv skill files are out of date\n  Run: quorv skills\n"},
        {"marker line deleted",
         [](Repository& r) {
             std::string text = r.read(skill_file("claude"));
             const std::size_t at = text.find("<!-- quorv-skill-owner:");
             // Removes the line together with its newline: if it starts at 40 and the newline is
             // at 200, the count is 200 + 1 - 40 = 161. The first marker line stays, which makes
             // the file malformed and not a hand-written one.
             text.erase(at, text.find('\n', at) + 1 - at);
             r.write(skill_file("claude"), text);
         },
         {"claude: malformed-marker"},
         1,
         ""},
        {"hand-written file",
         [](Repository& r) { r.write(skill_file("claude"), "# mine\n"); },
         {"claude: collision"},
         2,
         ""},
        {"case collision",
         [](Repository& r) { fs::create_directories(r.path() / ".claude/skills/Quorv-Demo"); },
         {"claude: collision"},
         2,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Repository repository(demo_files());
        ASSERT_EQ(run(repository).code, 0);
        c.damage(repository);
        std::string expected = "Quorv skill files require update:\n";
        for (const std::string& problem : c.problems) {
            // For "claude: missing" the colon is at 6, so the first part is the agent claude and
            // the rest, ": missing", is appended to the path unchanged.
            const std::size_t colon = problem.find(':');
            expected += "  " + (repository.path() / skill_file(problem.substr(0, colon))).string() +
                        problem.substr(colon) + "\n";
        }
        EXPECT_EQ(run(repository, {"--check"}), (Outcome{expected, c.code}));
        // The fallback text matches none of the notes, so a failed status call cannot pass for an
        // empty note.
        EXPECT_EQ(check_skills_status(repository.path(), std::nullopt).value_or("error"), c.note);
    }
    // A repository where skills were never installed fails --check, yet the status stays silent
    // about it.
    Repository never_installed(demo_files());
    EXPECT_EQ(run(never_installed, {"--check"}).code, 1);
    EXPECT_EQ(check_skills_status(never_installed.path(), std::nullopt).value(), "");
}

// The note of `check` comes from the configuration the check loaded: the
// status reads no configuration file of its own.
TEST(SkillsRun, StatusOverLoadedConfigurationsReadsNoConfigurationFile) {
    Repository repository(demo_files());
    ASSERT_EQ(run(repository).code, 0);
    // The edit makes the file divergent, so there is a note to compare.
    repository.write(skill_file("claude"), read_text(repository.path() / skill_file("claude")) + "edited\n");
    // Loaded while the file is still valid; the configuration is broken further down.
    auto loaded = configuration::load_target_configurations(repository.path(), std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const std::string from_file = check_skills_status(repository.path(), std::nullopt).value_or("error");
    EXPECT_EQ(from_file, "\nQuorv skill files are out of date\n  Run: quorv skills\n");
    repository.write("quorv.toml", "not toml [\n");
    // Gives the same note although the file on disk no longer parses, which shows that the passed
    // configurations are used.
    EXPECT_EQ(
        check_skills_status(repository.path(), std::nullopt, {std::move(*loaded), std::nullopt}).value_or("error"),
        from_file);
    // The counterpart: without passed configurations the status has to read the broken file and
    // fails. This proves that the break was effective.
    EXPECT_FALSE(check_skills_status(repository.path(), std::nullopt).has_value());
}

TEST(SkillsRun, RefusesToOverwriteWhatItDidNotWrite) {
    // Well-formed marker whose identity names a different skill than the directory it lies in.
    const std::string marker_of_other_identity =
        "<!-- generated-by: quorv skills -->\n<!-- quorv-skill-owner: "
        "{\"content_fingerprint\":\"c\",\"identity\":\"quorv-other\",\"input_fingerprint\":\"i\",\"owner\":\"o\","
        "\"schema\":2} -->\n";
    // Here the identity fits, and the owner value alone differs from this repository's.
    const std::string marker_of_other_owner =
        "<!-- generated-by: quorv skills -->\n<!-- quorv-skill-owner: "
        "{\"content_fingerprint\":\"c\",\"identity\":\"quorv-demo\",\"input_fingerprint\":\"i\",\"owner\":\"o\","
        "\"schema\":2} -->\n";
    const struct {
        const char* name;
        Files files;
        std::string error;  // {} is the repository
        // Whether --force gets past the refusal. It does for content without a marker, but not for
        // a skill of another project or for names that collide.
        bool force_helps;
    } cases[] = {
        {"a file of the user",
         {{skill_file("claude"), "# mine\n"}},
         "refusing to overwrite unmanaged skill file: {}/.claude/skills/quorv-demo/SKILL.md; rerun with --force",
         true},
        {"a directory without SKILL.md",
         {{".claude/skills/quorv-demo/notes.md", "mine"}},
         "refusing to overwrite unmanaged skill file: {}/.claude/skills/quorv-demo/SKILL.md; rerun with --force",
         true},
        {"another project's identity",
         {{skill_file("claude"), marker_of_other_identity}},
         "refusing to overwrite skill owned by another Quorv project: {}/.claude/skills/quorv-demo/SKILL.md",
         false},
        {"another project's owner",
         {{skill_file("claude"), marker_of_other_owner}},
         "refusing to overwrite skill owned by another Quorv project: {}/.claude/skills/quorv-demo/SKILL.md",
         false},
        {"a case collision",
         {{".claude/skills/Quorv-Demo/", ""}},
         "skill identity normalization collides: {}/.claude/skills/quorv-demo and {}/.claude/skills/Quorv-Demo",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The foreign files exist before the first run, so the command meets them without an
        // earlier install of its own.
        Repository repository(demo_files(c.files));
        std::string expected = c.error;
        // Replaces every pair of braces, since the collision message holds two. The loop searches
        // from the start again each time, so it ends only if the inserted path contains no {}
        // itself.
        for (std::size_t at; (at = expected.find("{}")) != std::string::npos;)
            expected.replace(at, 2, repository.path().string());
        EXPECT_EQ(run(repository), (Outcome{expected, 2}));
        // Nothing was written, not even for the other agents.
        EXPECT_FALSE(fs::exists(repository.path() / skill_file("opencode")));
        const Outcome forced = run(repository, {"--force"});
        EXPECT_EQ(forced.code, c.force_helps ? 0 : 2) << forced.out;
        if (c.force_helps) {
            // Forcing replaces the whole skill directory: the user's notes.md goes too, not just
            // SKILL.md.
            EXPECT_FALSE(fs::exists(repository.path() / ".claude/skills/quorv-demo/notes.md"));
        }
    }
}

TEST(SkillsRun, NeverWritesThroughLinks) {
    {
        SCOPED_TRACE("a linked skill file");
        Repository repository(demo_files({{"elsewhere/SKILL.md", "target\n"}}));
        // The parent has to exist first, because creating a symlink does not create directories.
        fs::create_directories(repository.path() / ".claude/skills/quorv-demo");
        fs::create_symlink(repository.path() / "elsewhere/SKILL.md", repository.path() / skill_file("claude"));
        // --force does not lift this refusal: writing through the link would change a file outside
        // the skill directory.
        EXPECT_EQ(run(repository, {"--force"}), (Outcome{"refusing to write unsafe skill target: " +
                                                             (repository.path() / skill_file("claude")).string(),
                                                         2}));
        EXPECT_EQ(repository.read("elsewhere/SKILL.md"), "target\n");
    }
    {
        SCOPED_TRACE("a linked ancestor");
        Repository repository(demo_files({{"elsewhere/", ""}}));
        fs::create_directories(repository.path() / ".claude");
        // Here the link sits above the skill, at .claude/skills, so the final path looks ordinary
        // and the check has to look at the parent directories too.
        fs::create_directory_symlink(repository.path() / "elsewhere", repository.path() / ".claude/skills");
        const Outcome refused = run(repository, {"--force"});
        EXPECT_EQ(refused.code, 2);
        EXPECT_TRUE(refused.out.starts_with("refusing to write unsafe skill target: ")) << refused.out;
        EXPECT_TRUE(fs::is_empty(repository.path() / "elsewhere"));
        // A linked ancestor is an error for --check as well, not a mere need for an update.
        EXPECT_EQ(run(repository, {"--check"}).code, 2);
    }
}

// Two repositories with one skill name share a home directory: the second
// can neither overwrite nor remove the first one's skill.
TEST(SkillsRun, GlobalSkillsOfTwoProjectsStayApart) {
    quorv::test_support::TempDir home;
    // Points the global location at a temporary directory. The guards in this test are destroyed
    // in reverse order, so each one restores the value it found and the last restores the
    // original.
    ScopedEnvironment scoped_home("HOME", home.path().string());
    Repository first(demo_files());
    // Same files and same skill name as the first, so the repository itself is what tells the two
    // owners apart.
    Repository second(demo_files());
    ASSERT_EQ(run(first, {"--global"}).code, 0);
    // The global opencode location lies under .config/opencode, unlike the .opencode directory
    // used inside a repository.
    const fs::path installed = home.path() / ".config/opencode/skills/quorv-demo/SKILL.md";
    const std::string text = read_text(installed);
    ASSERT_FALSE(text.empty());
    const Outcome refused = run(second, {"--global", "--force"});
    EXPECT_EQ(refused,
              (Outcome{"refusing to overwrite skill owned by another Quorv project: " + installed.string(), 2}));
    EXPECT_EQ(read_text(installed), text);
    // The same installed files are current for the first project and a refusal, code 2, for the
    // second.
    EXPECT_EQ(run(first, {"--global", "--check"}).code, 0);
    EXPECT_EQ(run(second, {"--global", "--check"}).code, 2);

    // Without HOME the command falls back to USERPROFILE, set in the next line to a directory that
    // does not exist yet and is created by the install.
    ScopedEnvironment no_home("HOME", std::nullopt);
    ScopedEnvironment profile("USERPROFILE", (home.path() / "profile").string());
    EXPECT_EQ(run(first, {"--global", "--target", "agents"}),
              (Outcome{"Updated Quorv skill files:\n  " +
                           (home.path() / "profile/.agents/skills/quorv-demo/SKILL.md").string() + "\n",
                       0}));
    // With both variables gone there is no place to install to, which is an error and not a silent
    // success.
    ScopedEnvironment no_profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(run(first, {"--global"}),
              (Outcome{"Could not resolve the home directory for global skill installation.", 2}));
}

TEST(SkillsRun, CleansUpWhatThisProjectLeftBehind) {
    // A project skill kept under the target's root. It is published beside the generated skill,
    // with its subdirectories.
    Repository repository(demo_files({{"web/.ai/knowledge/repo/skills/notes/SKILL.md", "# Notes\n"},
                                      {"web/.ai/knowledge/repo/skills/notes/refs/a.md", "a\n"}}));
    ASSERT_EQ(run(repository).code, 0);
    const fs::path published = repository.path() / ".claude/skills/notes";
    EXPECT_EQ(repository.read(".claude/skills/notes/refs/a.md"), "a\n");
    EXPECT_EQ(run(repository, {"--check"}).code, 0);

    // A file of this project at the legacy location goes with the next run,
    // one without a marker stays; so does a stray file.
    repository.write(".claude/skills/quorv/SKILL.md", repository.read(skill_file("claude")));
    repository.write(".agents/skills/quorv/SKILL.md", "# someone's\n");
    repository.write(".claude/skills/quorv-demo/stray.md", "stray\n");
    // With the source gone, the published copies of notes have lost their origin.
    fs::remove_all(repository.path() / "web/.ai");
    // The listing names the copies of notes alone: --check mentions neither the file at the legacy
    // location nor the stray file, though the next run removes both.
    std::string stale = "Quorv skill files require update:\n";
    for (std::string_view agent : {"agents", "claude", "opencode"})
        stale += fmt::format("  {}/.{}/skills/notes/SKILL.md: stale\n", repository.path().string(), agent);
    EXPECT_EQ(run(repository, {"--check"}), (Outcome{stale, 1}));
    ASSERT_EQ(run(repository).code, 0);
    EXPECT_FALSE(fs::exists(published));
    EXPECT_FALSE(fs::exists(repository.path() / ".claude/skills/quorv"));
    EXPECT_FALSE(fs::exists(repository.path() / ".claude/skills/quorv-demo/stray.md"));
    // The legacy file without a marker has no proof of ownership and therefore survives, unlike
    // the one copied from a generated file.
    EXPECT_EQ(repository.read(".agents/skills/quorv/SKILL.md"), "# someone's\n");
    EXPECT_EQ(run(repository, {"--check"}).code, 0);
}

TEST(SkillsRun, KeepsTheReadOnlyStateOfAnInstalledFile) {
    Repository repository(demo_files());
    ASSERT_EQ(run(repository).code, 0);
    const fs::path file = repository.path() / skill_file("claude");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Changes the inputs, so that the next run has new text to install over the read-only file.
    repository.write("quorv.toml", std::string(kConfiguration) + "\n[targets.web.thresholds]\nmax_role_depth = 3\n");
    ASSERT_EQ(run(repository).code, 0);
    // Mode 0444 has no owner write bit, so the result is none; a file replaced with default
    // permissions would show 0200 here.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    // The read-only state does not count as a difference.
    EXPECT_EQ(run(repository, {"--check"}).code, 0);
}

// Feeds project skill sources to a plain run and expects the exact refusal. The table covers
// sources made of plain files and directories; links cannot be expressed as Files, so they are
// built by hand after the loop.
TEST(ProjectSkills, RefuseUnsafeOrAmbiguousBundles) {
    const struct {
        const char* name;
        // Paths are relative to the skills source; the loop adds the prefix. The case with
        // Notes.md and notes.md needs a file system that tells upper from lower case, as otherwise
        // the two are one file.
        Files files;
        std::string error;  // {} is the skills source
    } cases[] = {
        {"a plain file in the source",
         {{"README.md", "x"}},
         "project skill entry must be a regular directory: {}/README.md"},
        {"an upper-case name",
         {{"My-Skill/SKILL.md", "x"}},
         "project skill name must be portable ASCII kebab-case: {}/My-Skill"},
        {"a device name", {{"com7/SKILL.md", "x"}}, "project skill name must be portable ASCII kebab-case: {}/com7"},
        {"the generated identity",
         {{"quorv-demo/SKILL.md", "x"}},
         "duplicate normalized skill identity \"quorv-demo\" conflicts with generated guidance"},
        {"names that differ by case only",
         {{"notes/Notes.md", "x"}, {"notes/notes.md", "x"}, {"notes/SKILL.md", "x"}},
         "project skill bundle has a case-folding path collision: {}/notes/notes.md and {}/notes/Notes.md"},
        {"no top-level SKILL.md",
         {{"notes/docs/SKILL.md", "x"}},
         "project skill bundle has no regular SKILL.md: {}/notes"},
        {"reserved marker lines",
         {{"notes/SKILL.md", "# x\n<!-- synchronized-project-skill-by: quorv skills -->\n"}},
         "canonical project skill contains reserved ownership metadata: {}/notes"},
        {"accepted names", {{"a/SKILL.md", "x"}, {"com0/SKILL.md", "x"}, {"my-skill/SKILL.md", "x"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        for (const auto& [path, text] : c.files) files.emplace_back("web/.ai/knowledge/repo/skills/" + path, text);
        Repository repository(demo_files(files));
        const std::string source = (repository.path() / "web/.ai/knowledge/repo/skills").string();
        std::string expected = c.error;
        for (std::size_t at; (at = expected.find("{}")) != std::string::npos;) expected.replace(at, 2, source);
        const Outcome result = run(repository);
        // A successful run is mapped to an empty string, so the accepted names, com0 among them,
        // are checked by the same comparison as the errors. For a refusal the text must match in
        // full.
        EXPECT_EQ(result.code == 0 ? std::string() : result.out, expected);
    }
    const fs::path bundle = "web/.ai/knowledge/repo/skills/notes";
    Repository linked(demo_files({{(bundle / "SKILL.md").string(), "x"}, {"outside.md", "o"}}));
    // The link points out of the bundle. The bundle is refused for it although its SKILL.md is a
    // regular file.
    fs::create_symlink(linked.path() / "outside.md", linked.path() / bundle / "extra.md");
    EXPECT_EQ(run(linked).out,
              "project skill content cannot be a symlink: " + (linked.path() / bundle / "extra.md").string());
    Repository linked_source(demo_files({{"real/", ""}, {"web/.ai/", ""}}));
    // The link replaces a directory above the skills source, and its destination is empty. The run
    // still refuses instead of treating the source as absent, and the message names the link, not
    // the skills path below it.
    fs::create_directory_symlink(linked_source.path() / "real", linked_source.path() / "web/.ai/knowledge");
    EXPECT_EQ(run(linked_source).out,
              "refusing unsafe project skills source: " + (linked_source.path() / "web/.ai/knowledge").string());
}

}  // namespace
}  // namespace quorv::skills
