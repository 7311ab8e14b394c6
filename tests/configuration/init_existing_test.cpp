/*
 * Covers what happens when a repository already has a configuration. find_existing_configuration
 * looks for the file in one directory, and refuse_existing_configuration then decides between a
 * harmless "nothing to do" and an error. That decision depends on whether the file can be read and
 * accepted and on whether explicit options were given. The tests compare complete messages where
 * they can, since these texts tell the user how to go on.
 */
#include "configuration/init_existing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing::StartsWith;
using testing_support::TempRepository;

// Setting yes does not count as an explicit option, so these options lead to the "nothing to do"
// outcome when the configuration is usable.
reporting::InitOptions plain_yes() {
    reporting::InitOptions options;
    options.yes = true;
    return options;
}

// A name is an explicit option, which is enough to turn that outcome into a refusal.
reporting::InitOptions named(std::string name) {
    reporting::InitOptions options = plain_yes();
    options.name = std::move(name);
    return options;
}

// Separates two layers: a failed search throws and so fails the test, while an empty optional
// means the search worked and found no configuration. Tests that expect a failure call the
// function directly.
std::optional<fs::path> existing(const TempRepository& repository) {
    auto found = find_existing_configuration(repository.path());
    if (!found) throw std::runtime_error(found.error());
    return *found;
}

TEST(FindExistingConfiguration, LooksOnlyInTheRepositoryDirectory) {
    TempRepository repository;
    repository.write("quorv.toml", "roots = [\"src\"]\n");
    repository.write("sub/pyproject.toml", "[project]\nname = \"x\"\n");
    EXPECT_EQ(existing(repository), repository.path() / "quorv.toml");
    // The parent holds a quorv.toml and sub has a pyproject.toml without a tool section, so
    // neither file may be returned.
    auto nested = find_existing_configuration(repository.path() / "sub");
    ASSERT_TRUE(nested);
    EXPECT_FALSE(*nested);  // no upward search
}

// Each write replaces the previous pyproject.toml, so the three contents are judged independently.
// Detection is wider than validity: a quorv entry of the wrong type still counts as an existing
// configuration.
TEST(FindExistingConfiguration, PyprojectCountsWithAnyToolQuorvEntry) {
    TempRepository repository;
    repository.write("pyproject.toml", "[project]\nname = \"x\"\n[tool.other]\n");
    EXPECT_FALSE(existing(repository));
    repository.write("pyproject.toml", "[tool]\nquorv = 3\n");
    EXPECT_EQ(existing(repository), repository.path() / "pyproject.toml");
    // The text cannot be parsed, yet it mentions tool.quorv and is reported as existing, so that a
    // damaged configuration is not mistaken for none.
    repository.write("pyproject.toml", "this is not toml [tool.quorv\n");
    EXPECT_EQ(existing(repository), repository.path() / "pyproject.toml");
}

// The link target is a usable file in the same repository, yet the search returns an error and not
// an empty result. A caller can thus tell a refused file from an absent one.
TEST(FindExistingConfiguration, RefusesALinkedConfiguration) {
    TempRepository repository;
    repository.write("real.toml", "roots = [\"src\"]\n");
    fs::create_symlink(repository.path() / "real.toml", repository.path() / "quorv.toml");
    auto found = find_existing_configuration(repository.path());
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error(), StartsWith("Refusing unsafe or unreadable repository file quorv.toml: "));
}

// Finding a usable file is a success with exit code 0, and the message goes to standard output,
// which makes a repeated run harmless.
TEST(RefuseExistingConfiguration, NothingToDoWithoutExplicitOptions) {
    TempRepository repository;
    const fs::path path = repository.write("quorv.toml", "roots = [\"src\"]\n");
    auto outcome = refuse_existing_configuration(path, plain_yes());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->stdout_text, "Quorv configuration already exists: " + path.string() + " (nothing to do)\n");
    EXPECT_EQ(outcome->stderr_text, "");
    EXPECT_EQ(outcome->exit_code, 0);
}

TEST(RefuseExistingConfiguration, ExplicitOptionsAreRefusedWithAdviceForTheFileKind) {
    TempRepository repository;
    const fs::path quorv = repository.write("quorv.toml", "roots = [\"src\"]\n");
    auto refused = refuse_existing_configuration(quorv, named("demo"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Quorv configuration already exists: " + quorv.string() +
                                   "\nRefusing to overwrite it, so explicit init options were not applied. Edit that "
                                   "file, use quorv target add for a safe explicit addition, or delete it and rerun "
                                   "quorv init.");

    // Both files now exist in the repository, but the path passed in decides which advice is
    // given. The wording differs because quorv target add works on quorv.toml only.
    const fs::path pyproject = repository.write("pyproject.toml", "[tool.quorv]\nroots = [\"src\"]\n");
    refused = refuse_existing_configuration(pyproject, named("demo"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Quorv configuration already exists: " + pyproject.string() +
                                   "\nRefusing to overwrite it, so explicit init options were not applied. Edit "
                                   "[tool.quorv] in pyproject.toml manually; quorv target add supports quorv.toml "
                                   "only, or delete it and rerun quorv init.");
}

// The file is checked even without explicit options, so a broken configuration does not end in
// "nothing to do". The message has three parts: the path, the reader's own error and the advice;
// the parser's detail in the middle is left open.
TEST(RefuseExistingConfiguration, UnusableConfigurationNamesTheReaderFailure) {
    TempRepository repository;
    const fs::path path = repository.write("pyproject.toml", "garbage [tool.quorv\n");
    auto refused = refuse_existing_configuration(path, plain_yes());
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), StartsWith("Quorv configuration already exists but is not usable: " + path.string() +
                                            "\nConfiguration is not valid TOML: "));
    EXPECT_THAT(refused.error(), testing::EndsWith("\nEdit that file, or delete it and rerun quorv init."));

    // This text is valid TOML but has an empty roots list, so content the loader rejects is
    // reported as unusable in the same way as a syntax error.
    const fs::path invalid = repository.write("quorv.toml", "roots = []\n");
    refused = refuse_existing_configuration(invalid, plain_yes());
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), StartsWith("Quorv configuration already exists but is not usable: "));
}

// The path is handed over without the file being there, as if it had been deleted after the
// search.
TEST(RefuseExistingConfiguration, GoneOrNotUtf8) {
    TempRepository repository;
    auto gone = refuse_existing_configuration(repository.path() / "quorv.toml", plain_yes());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "Configuration disappeared: " + (repository.path() / "quorv.toml").string());

    // The text before the bad byte, from roots up to the opening quote, takes indices 0 to 9,
    // which puts the byte at index 10.
    const fs::path path = repository.write("quorv.toml", "roots = [\"\xff\"]\n");
    auto invalid = refuse_existing_configuration(path, plain_yes());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Configuration is not UTF-8: invalid utf-8 sequence of 1 bytes from index 10");
}

}  // namespace
}  // namespace quorv::configuration
