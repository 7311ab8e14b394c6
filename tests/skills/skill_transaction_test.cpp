/*
 * Runs skill file transactions on real temporary directories and checks what is on disk after
 * success, failure and interference. InjectedOperations passes calls on to the POSIX operations,
 * but can make one chosen step fail and can run a hook before a step. Scene supplies a repository
 * with one file to replace, one to create and one to remove, and takes the snapshots that the
 * transaction is given. A failure or hook has to be set before the run; afterwards the tests
 * compare file contents, directories and leftover temporary names.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <functional>

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "platform/thread_identity.hpp"
#include "skills/skill_transaction.hpp"
#include "skills_fixture.hpp"

namespace quorv::skills {
namespace {

namespace fs = std::filesystem;
using platform::FileDescriptor;
using platform::OsResult;
using testing::Repository;

// The steps that can fail or be hooked. Removing a file or directory has no entry, so the cleanup
// calls cannot be made to fail here.
enum class Step { MakeDirectory, CreateFile, Write, Sync, SetReadOnly, Rename, HardLink };

// The real operations, one of which fails once, and a hook that plays
// another process acting just before a step.
class InjectedOperations final : public SkillFileOperations {
public:
    // Empty means that nothing fails; fire clears it after the one failure.
    std::optional<Step> failing;
    // Counts from 1, and counts calls of the failing step alone: 2 lets the first such call
    // through and fails the second.
    int occurrence = 1;
    int error = EACCES;
    // Matters for Step::Write alone: the chosen write then reports success with 0 bytes instead of
    // returning the error.
    bool short_write = false;
    // Runs ahead of the failure check, and also for steps made while rolling back. Write, Sync and
    // SetReadOnly work on a descriptor, so they hand it an empty path.
    std::function<void(Step, const fs::path&)> before;

    OsResult<void> make_directory(const fs::path& path) override {
        if (auto failed = fire(Step::MakeDirectory, path)) return std::unexpected(*failed);
        return real().make_directory(path);
    }
    OsResult<FileDescriptor> create_new_file(const fs::path& path) override {
        if (auto failed = fire(Step::CreateFile, path)) return std::unexpected(*failed);
        return real().create_new_file(path);
    }
    OsResult<std::size_t> write_some(int fd, std::string_view bytes) override {
        if (auto failed = fire(Step::Write, {})) {
            if (short_write) return std::size_t{0};
            return std::unexpected(*failed);
        }
        return real().write_some(fd, bytes);
    }
    OsResult<void> sync_file(int fd) override {
        if (auto failed = fire(Step::Sync, {})) return std::unexpected(*failed);
        return real().sync_file(fd);
    }
    OsResult<void> set_read_only(int fd, bool read_only) override {
        if (auto failed = fire(Step::SetReadOnly, {})) return std::unexpected(*failed);
        return real().set_read_only(fd, read_only);
    }
    // The hook sees the source path here, so a test recognises a file being moved aside by its own
    // name.
    OsResult<void> rename_file(const fs::path& from, const fs::path& to) override {
        if (auto failed = fire(Step::Rename, from)) return std::unexpected(*failed);
        return real().rename_file(from, to);
    }
    // The hook sees the destination here, unlike for a rename, so a test can wait for the moment a
    // given target is published.
    OsResult<void> hard_link(const fs::path& from, const fs::path& to) override {
        if (auto failed = fire(Step::HardLink, to)) return std::unexpected(*failed);
        return real().hard_link(from, to);
    }
    // Both removals bypass fire, so neither the hook nor a failure touches them.
    OsResult<void> remove_file(const fs::path& path) override { return real().remove_file(path); }
    OsResult<void> remove_directory(const fs::path& path) override { return real().remove_directory(path); }

private:
    static SkillFileOperations& real() { return posix_skill_file_operations(); }

    std::optional<int> fire(Step step, const fs::path& path) {
        if (before) before(step, path);
        // The order of the two conditions matters: the counter drops just for the chosen step.
        // With occurrence 2, the first matching call brings it to 1 and passes, the second brings
        // it to 0 and fails.
        if (failing != step || --occurrence != 0) return std::nullopt;
        // Disarms the failure, so that the rollback, which may use the same step again, gets the
        // real operations.
        failing.reset();
        return error;
    }
};

// A replaced file, a new file in a directory that does not exist yet, and a
// file to remove.
struct Scene {
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in declaration order.
    Repository repository{{{"skills/a/SKILL.md", "old a\n"}, {"skills/old/SKILL.md", "legacy\n"}}};
    fs::path replaced = repository.path() / "skills/a/SKILL.md";
    // Two directory levels are missing, b and deep, so the transaction has to create both and a
    // rollback has to remove both.
    fs::path created = repository.path() / "skills/b/deep/SKILL.md";
    fs::path removed = repository.path() / "skills/old/SKILL.md";

    // Snapshots are taken when this is called, not when the scene is built. A change made on disk
    // before the call is part of the plan; one made after it counts as interference.
    std::vector<SkillPublication> publications() const {
        // The second snapshot describes a file that does not exist yet, and capturing it must
        // still succeed, or value() throws. The differing modes let a test tell the read-only file
        // from the writable one.
        return {{capture_skill_target_snapshot(replaced).value(), "new a\n", 0644},
                {capture_skill_target_snapshot(created).value(), "new b\n", 0444}};
    }
    std::vector<SkillTargetSnapshot> removals() const { return {capture_skill_target_snapshot(removed).value()}; }

    // Finds staging and backup files alike, since both kinds of name begin with the same prefix.
    // Full paths are returned so that a test can read a kept backup.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(repository.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".quorv-")) names.push_back(entry.path().string());
        }
        return names;
    }

    // Everything as it was before the transaction.
    void expect_untouched() const {
        EXPECT_EQ(repository.read("skills/a/SKILL.md"), "old a\n");
        EXPECT_EQ(repository.read("skills/old/SKILL.md"), "legacy\n");
        // Checking the upper directory covers deep and the file below it as well.
        EXPECT_FALSE(fs::exists(repository.path() / "skills/b"));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
};

// Expected text for a failed file operation. A failure to set the read-only attribute comes back
// without this prefix, so its case in the table spells out the bare system text.
std::string io_error(int error) { return "failed to install skill files: " + platform::os_error_text(error); }

TEST(SkillTransaction, PublishesAndRemovesWithoutLeavingTemporaryNames) {
    Scene scene;
    ASSERT_TRUE(run_skill_transaction(scene.publications(), scene.removals()).has_value());
    EXPECT_EQ(scene.repository.read("skills/a/SKILL.md"), "new a\n");
    EXPECT_EQ(scene.repository.read("skills/b/deep/SKILL.md"), "new b\n");
    EXPECT_FALSE(fs::exists(scene.removed));
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    // Masks the group and other bits away and compares what is left for the owner: mode 0444
    // leaves 0400, while a file that stayed writable would leave 0600.
    EXPECT_EQ(fs::status(scene.created).permissions() & fs::perms::all & ~fs::perms::others_all & ~fs::perms::group_all,
              fs::perms::owner_read);
    // An empty transaction is valid and succeeds.
    EXPECT_TRUE(run_skill_transaction({}, {}).has_value());
}

// A failure at any step leaves every file as it was: replaced files come
// back from their backups, created directories and staging files go.
TEST(SkillTransaction, AFailureAtAnyStepRollsEverythingBack) {
    // The occurrence picks the file. Of the renames, the first moves the replaced file and the
    // second the removed one, as the created file has nothing to move aside. Failing the second
    // hard link means that the first file is already published and has to be taken back.
    const struct {
        const char* name;
        Step step;
        int occurrence;
        bool short_write;
        std::string (*error)(const Scene&);
    } cases[] = {
        {"creating a directory", Step::MakeDirectory, 1, false, [](const Scene&) { return io_error(EACCES); }},
        {"creating the second staging file", Step::CreateFile, 2, false, [](const Scene&) { return io_error(EACCES); }},
        {"writing", Step::Write, 1, false, [](const Scene&) { return io_error(EACCES); }},
        {"a write that accepts nothing", Step::Write, 2, true,
         [](const Scene&) { return std::string("failed to install skill files: failed to write whole buffer"); }},
        {"flushing", Step::Sync, 2, false, [](const Scene&) { return io_error(EACCES); }},
        {"setting the read-only attribute", Step::SetReadOnly, 2, false,
         [](const Scene&) { return platform::os_error_text(EACCES); }},
        {"moving the replaced file aside", Step::Rename, 1, false, [](const Scene&) { return io_error(EACCES); }},
        {"publishing the second file", Step::HardLink, 2, false, [](const Scene&) { return io_error(EACCES); }},
        {"moving the removed file aside", Step::Rename, 2, false, [](const Scene&) { return io_error(EACCES); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene and new operations per case, since a run uses up the armed failure and may
        // alter the files.
        Scene scene;
        InjectedOperations operations;
        operations.failing = c.step;
        operations.occurrence = c.occurrence;
        operations.short_write = c.short_write;
        auto done = run_skill_transaction(scene.publications(), scene.removals(), operations);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), c.error(scene));
        scene.expect_untouched();
    }
}

TEST(SkillTransaction, OtherProcessesNeverLoseTheirFiles) {
    {
        SCOPED_TRACE("a file created at a new target before publication");
        Scene scene;
        InjectedOperations operations;
        // The other process wins the race at the last moment: its file appears just before the
        // link to the new target. A hard link does not replace an existing name, so the step fails
        // with EEXIST instead of overwriting.
        operations.before = [&](Step step, const fs::path& path) {
            if (step == Step::HardLink && path == scene.created)
                scene.repository.write("skills/b/deep/SKILL.md", "theirs\n");
        };
        auto done = run_skill_transaction(scene.publications(), scene.removals(), operations);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), io_error(EEXIST));
        // The rollback must leave the foreign file alone, and with it the directories that hold
        // it.
        EXPECT_EQ(scene.repository.read("skills/b/deep/SKILL.md"), "theirs\n");
        EXPECT_EQ(scene.repository.read("skills/a/SKILL.md"), "old a\n");
        EXPECT_EQ(scene.repository.read("skills/old/SKILL.md"), "legacy\n");
        EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("a file written at a replaced target after it was moved aside");
        Scene scene;
        InjectedOperations operations;
        // By this step the old file has been moved aside, so the write creates a new file under
        // the free name and the link fails with EEXIST. Moving the backup back would now destroy
        // the other file, which is why the old text stays under its temporary name.
        operations.before = [&](Step step, const fs::path& path) {
            if (step == Step::HardLink && path == scene.replaced)
                scene.repository.write("skills/a/SKILL.md", "theirs\n");
        };
        auto done = run_skill_transaction(scene.publications(), scene.removals(), operations);
        ASSERT_FALSE(done.has_value());
        // The backup stays and the error names it.
        const auto kept = scene.leftovers();
        // Has to be an ASSERT: the lines below read the front element.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept.front().find(".quorv-backup-") != std::string::npos);
        EXPECT_EQ(quorv::skills::testing::read_text(kept.front()), "old a\n");
        EXPECT_EQ(done.error(),
                  io_error(EEXIST) + "; the previous " + scene.replaced.string() + " was kept at " + kept.front());
        EXPECT_EQ(scene.repository.read("skills/a/SKILL.md"), "theirs\n");
        EXPECT_FALSE(fs::exists(scene.repository.path() / "skills/b"));
    }
    {
        SCOPED_TRACE("a file to remove edited while it is moved aside");
        Scene scene;
        InjectedOperations operations;
        // The edit falls between the snapshot and the move, so the file that gets moved aside
        // already holds the new text. The transaction has to notice the difference and put the
        // edited text back, not the one it planned with.
        operations.before = [&](Step step, const fs::path& path) {
            if (step == Step::Rename && path == scene.removed)
                scene.repository.write("skills/old/SKILL.md", "edited\n");
        };
        auto done = run_skill_transaction(scene.publications(), scene.removals(), operations);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), "legacy skill target changed during migration: " + scene.removed.string());
        EXPECT_EQ(scene.repository.read("skills/old/SKILL.md"), "edited\n");
        EXPECT_EQ(scene.repository.read("skills/a/SKILL.md"), "old a\n");
        EXPECT_FALSE(fs::exists(scene.repository.path() / "skills/b"));
        EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("a target changed after planning");
        Scene scene;
        // Kept in a variable so that the snapshot is older than the write below; calling
        // publications() in the run itself would capture the changed text and find no conflict.
        const auto publications = scene.publications();
        scene.repository.write("skills/a/SKILL.md", "changed\n");
        auto done = run_skill_transaction(publications, scene.removals());
        EXPECT_EQ(done.error(), "skill target changed during update: " + scene.replaced.string());
        EXPECT_EQ(scene.repository.read("skills/a/SKILL.md"), "changed\n");
        EXPECT_FALSE(fs::exists(scene.repository.path() / "skills/b"));
    }
}

// Every removal is moved aside before any is deleted, so two in one
// directory need two temporary names.
TEST(SkillTransaction, TwoRemovalsInOneDirectoryGetTheirOwnNames) {
    Repository repository({{"skills/x/one.md", "1"}, {"skills/x/two.md", "2"}});
    const fs::path one = repository.path() / "skills/x/one.md";
    const fs::path two = repository.path() / "skills/x/two.md";
    // Nothing is published, so the run consists of the two removals.
    auto done = run_skill_transaction(
        {}, {capture_skill_target_snapshot(one).value(), capture_skill_target_snapshot(two).value()});
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_FALSE(fs::exists(one));
    EXPECT_FALSE(fs::exists(two));
}

TEST(SkillTransaction, RunsOutOfTemporaryNames) {
    Repository repository;
    // Has to match the names the transaction builds, which contain the process and thread
    // identifiers, so the run must stay on this thread. For process 42 and thread 7 the loop below
    // occupies .quorv-stage-42-7-0 up to .quorv-stage-42-7-999.
    const std::string prefix = fmt::format(".quorv-stage-{}-{}-", ::getpid(), platform::thread_identifier());
    for (int attempt = 0; attempt < 1000; ++attempt) repository.write("skills/" + prefix + std::to_string(attempt), "");
    const fs::path target = repository.path() / "skills/SKILL.md";
    auto done = run_skill_transaction({{capture_skill_target_snapshot(target).value(), "x", 0644}}, {});
    EXPECT_EQ(done.error(), "Could not allocate a skill transaction staging path.");
    // Running out of names is an ordinary error, raised before the target appears.
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace quorv::skills
