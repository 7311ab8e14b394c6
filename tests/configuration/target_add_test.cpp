/*
 * Runs the target add command on temporary repositories and checks both its answer and the files
 * it leaves. The command takes a lock file, checks the request, appends a rendered block to
 * quorv.toml and clears its working files. The fixture supplies the directories, add starts a run,
 * and configuration and leftovers show the state afterwards. Refusals are held to two promises:
 * the configuration stays byte for byte the same, and the run leaves no files of its own.
 * check_target_path is tested directly at the end.
 */
#include "configuration/target_add.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "configuration/fixture.hpp"
#include "configuration/loading.hpp"
#include "configuration/render_toml.hpp"
#include "repository_io/guarded_files.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::TempRepository;

// A configuration with one explicit target block, the form that target add requires. It has no
// final line feed, which the append test relies on.
constexpr std::string_view kExplicit = "[targets.app]\nanalyzer = \"python\"\nroots = [\"app\"]";
constexpr std::string_view kLockMessage =
    "Could not acquire exclusive repository operation lock .quorv-target-add.lock: File exists (os error 17). "
    "Another Quorv operation may be running; remove a stale regular lock only after confirming it is inactive.";

// Binary mode keeps the bytes as they are, so comparisons also notice changed line endings. A
// missing file reads as an empty string.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names of entries the command may leave behind: lock, marker, staging files.
std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".quorv-target-add")) names.push_back(name);
    }
    return names;
}

// Sets a variable for one scope. The destructor removes it and does not bring back an earlier
// value. The name is kept as a pointer, so it must outlive the object, and copying is disabled
// because the copy's destructor would remove the variable too early.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedEnvironment() { ::unsetenv(name_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
};

// Each test gets a new repository with app, the root of the existing target, and apps/web with the
// src directory that a SvelteKit target must have.
class TargetAdd : public testing::Test {
protected:
    void SetUp() override {
        repository_.mkdir("app");
        repository_.mkdir("apps/web/src");
    }

    // Calls the command in this process, so a test can hold a lock or set the environment around
    // it.
    support::Status add(std::string name, std::string path) {
        return run_target_add(repository_.path(), reporting::TargetAddArguments{std::move(name), std::move(path)});
    }

    std::string configuration() const { return read(repository_.path() / "quorv.toml"); }

    TempRepository repository_;
};

TEST_F(TargetAdd, AppendsTheRenderedBlockAfterAnEmptyLine) {
    repository_.write("quorv.toml", kExplicit);  // no final line feed
    ASSERT_TRUE(add("web", "apps/web"));
    // The expected text is rendered from the same block the command should use, so this test pins
    // the placing and the choice of block, not the TOML layout.
    const TargetBlock block = target_add_block({"web", "apps/web"});
    EXPECT_EQ(block, sveltekit_target_block("web", "apps/web", {}));
    // The first line feed ends the unfinished last line and the second makes the empty line. The
    // old text must come back unchanged in front of them.
    EXPECT_EQ(configuration(), std::string(kExplicit) + "\n\n" + *render_configuration_toml({block}));
    EXPECT_THAT(leftovers(repository_.path()), testing::IsEmpty());

    // Loading the result by target name shows that the joined text is a working configuration and
    // not just the expected bytes.
    auto loaded = load_configuration(repository_.path(), "web");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->configuration.root, "apps/web");
    EXPECT_THAT(loaded->configuration.select, ElementsAre("QPSK"));
}

TEST_F(TargetAdd, RefusalsLeaveTheConfigurationUnchanged) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A null message marks the case whose text ends in the TOML parser's own wording, so just the
    // prefix is compared. In the last case the stray byte follows the ten bytes of roots = [" and
    // therefore sits at index 10; it opens a two-byte sequence that the quote after it cannot
    // finish.
    for (const Case& c : {
             Case{"roots = [\"app\"]\n",
                  "Refusing to convert a legacy or ambiguous configuration; target add requires existing explicit "
                  "[targets.<name>] blocks."},
             Case{"[targets.web]\nanalyzer = \"python\"\nroots = [\"app\"]\n",
                  "Target web already exists; no changes made."},
             Case{"roots = [\n", nullptr},
             Case{"roots = [\"\xc3\"]\n", "quorv.toml is not UTF-8: invalid utf-8 sequence of 1 bytes from index 10"},
         }) {
        repository_.write("quorv.toml", c.text);
        auto added = add("web", "apps/web");
        ASSERT_FALSE(added) << c.text;
        if (c.message != nullptr)
            EXPECT_EQ(added.error(), c.message);
        else
            EXPECT_THAT(added.error(), HasSubstr("quorv.toml: Configuration is not valid TOML: "));
        // Even input that cannot be decoded must stay as it was, so the raw bytes are compared.
        EXPECT_EQ(configuration(), c.text);
        EXPECT_THAT(leftovers(repository_.path()), testing::IsEmpty());
    }
}

// Settings in pyproject.toml do not count here, although the repository is configured.
TEST_F(TargetAdd, RequiresAnExistingQuorvToml) {
    repository_.write("pyproject.toml", "[tool.quorv]\nroots = [\"app\"]\n");
    auto added = add("web", "apps/web");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), "quorv target add requires existing quorv.toml.");
    EXPECT_THAT(leftovers(repository_.path()), testing::IsEmpty());
}

TEST_F(TargetAdd, EmptyPathPassesThePathCheckButNotTheConfigurationCheck) {
    repository_.write("quorv.toml", kExplicit);
    // The empty path stands for the repository root, which needs a src directory to pass the path
    // check. Without it the run would stop earlier with another message.
    repository_.mkdir("src");
    auto added = add("web", "");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), "Config key targets.web.root must be a non-empty string.");
    EXPECT_EQ(configuration(), kExplicit);
}

TEST_F(TargetAdd, HeldLockRefusesAtOnceAndIsNotTakenOver) {
    repository_.write("quorv.toml", kExplicit);
    auto directory = platform::DirectoryHandle::open(repository_.path());
    ASSERT_TRUE(directory);
    // Takes the lock under the command's own name, as another running command would.
    auto held = repository_io::acquire_repository_lock(*directory, kTargetAddLockName);
    ASSERT_TRUE(held) << held.error();
    auto added = add("web", "apps/web");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), kLockMessage);
    EXPECT_EQ(configuration(), kExplicit);
    // The refused run must leave this file alone, since the lock belongs to someone else.
    EXPECT_THAT(leftovers(repository_.path()), ElementsAre(".quorv-target-add.lock"));
    repository_io::release_repository_lock(*held);
    // The same request works once the lock is released, so the refusal left nothing behind that
    // blocks later runs.
    EXPECT_TRUE(add("web", "apps/web"));
}

// The pause holds the lock with a ready marker; a second run meanwhile is
// refused, and the first one still writes.
TEST_F(TargetAdd, ConcurrentRunIsRefusedWhileTheFirstHoldsTheLock) {
    repository_.write("quorv.toml", kExplicit);
    // The leading plus is accepted. The environment is shared by the whole process, so the
    // variable is set before the thread starts and removed after it has been joined.
    ScopedEnvironment pause("QUORV_TEST_TARGET_ADD_PAUSE_MS", "+500");
    support::Status first;
    std::thread runner([&] { first = add("web", "apps/web"); });
    const fs::path marker = repository_.path() / kTargetAddReadyMarker;
    // Waits for the marker for at most 500 steps of 5 ms, about 2.5 seconds, so a run that never
    // gets ready cannot hang the test.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool saw_marker = fs::exists(marker);
    auto second = add("other", "apps/web");
    // The assertions wait until after the join. A failed ASSERT returns at once, and destroying a
    // thread that can still be joined ends the program. The join also makes it valid to read
    // first.
    runner.join();
    ASSERT_TRUE(saw_marker);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), kLockMessage);
    ASSERT_TRUE(first) << first.error();
    EXPECT_THAT(configuration(), HasSubstr("[targets.web]\n"));
    EXPECT_THAT(configuration(), testing::Not(HasSubstr("[targets.other]")));
    EXPECT_THAT(leftovers(repository_.path()), testing::IsEmpty());
}

TEST_F(TargetAdd, InvalidPauseReleasesTheLockAndWritesNothing) {
    repository_.write("quorv.toml", kExplicit);
    // The value is neither trimmed nor defaulted: a leading space and an empty text are both
    // errors. The last number is 2 to the power of 64, one more than an unsigned 64-bit integer
    // can hold.
    for (auto [value, message] :
         {std::pair{"abc", "invalid digit found in string"}, std::pair{"", "cannot parse integer from empty string"},
          std::pair{"+", "invalid digit found in string"}, std::pair{" 5", "invalid digit found in string"},
          std::pair{"18446744073709551616", "number too large to fit in target type"}}) {
        ScopedEnvironment pause("QUORV_TEST_TARGET_ADD_PAUSE_MS", value);
        auto added = add("web", "apps/web");
        ASSERT_FALSE(added) << value;
        EXPECT_EQ(added.error(), std::string("Invalid target-add test pause: ") + message);
        EXPECT_EQ(configuration(), kExplicit);
        // The pause is read while the lock is held, so an early exit has to remove the lock file
        // as well.
        EXPECT_THAT(leftovers(repository_.path()), testing::IsEmpty());
    }
}

TEST(CheckTargetPath, RefusesEscapesLinksAndMissingSource) {
    TempRepository repository;
    TempRepository outside;
    outside.mkdir("src");
    repository.mkdir("real/src");
    repository.mkdir("nosrc");
    repository.mkdir("filesrc");
    repository.write("filesrc/src", "");
    repository.write("plain", "");
    repository.mkdir("linksrc");
    // Both links lead to real directories outside, so they are refused for being links and not
    // because something is missing.
    fs::create_directory_symlink(outside.path() / "src", repository.path() / "linksrc/src");
    fs::create_directory_symlink(outside.path(), repository.path() / "linked");

    struct Case {
        const char* path;
        std::string message;
    };
    // Paths are judged by their parts: real/../real ends up inside but is refused for its two
    // dots, while single dots are allowed. A plain file gets the same message as a link.
    for (const Case& c : {
             Case{"real", ""},
             Case{"./real/.", ""},
             Case{"..", "Target path must remain inside the repository."},
             Case{"real/../real", "Target path must remain inside the repository."},
             Case{"/real", "Target path must remain inside the repository."},
             Case{"missing/x",
                  "Target path missing/x is not an existing safe directory: No such file or directory "
                  "(os error 2)"},
             Case{"linked", "Target path linked must not contain symlinks and must remain inside the repository."},
             Case{"plain", "Target path plain must not contain symlinks and must remain inside the repository."},
             Case{"nosrc", "SvelteKit target path nosrc must contain a src directory."},
             Case{"filesrc", "SvelteKit target path filesrc must contain a non-symlink src directory."},
             Case{"linksrc", "SvelteKit target path linksrc must contain a non-symlink src directory."},
         }) {
        auto checked = check_target_path(repository.path(), c.path);
        // Success becomes an empty string, so accepted and refused paths go through one
        // comparison.
        EXPECT_EQ(checked ? std::string() : checked.error(), c.message) << c.path;
    }
}

}  // namespace
}  // namespace quorv::configuration
