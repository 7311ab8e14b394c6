/*
 * Publishes and removes a set of skill files as one unit, undoing the finished steps when a later
 * one fails. New contents are first written to staging files beside their targets, then each old
 * target is renamed to a backup and the staging file is hard-linked into its place, and last the
 * files to remove are renamed aside. Old contents are deleted only in finish, after every step has
 * succeeded; until then roll_back can rename them back. The staged records, created directories
 * and reserved names held by Transaction tell both endings what there is to clean up or restore.
 */
#include "skills/skill_transaction.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "platform/thread_identity.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// Bounds the numeric suffix of a staging name to 0 through 999.
constexpr int kStagingAttempts = 1000;

// The optional fields record progress for roll_back: backup_path is set once the old file sits
// under its backup name, published once the new file is linked and its snapshot taken.
struct StagedPublication {
    SkillPublication publication;
    fs::path staging_path;
    std::optional<fs::path> backup_path;
    std::optional<SkillTargetSnapshot> published;
};

// The removal path is chosen before any target is touched; moved becomes true only when a file
// really sits there, so roll_back does not try to return one that never left.
struct StagedRemoval {
    SkillTargetSnapshot planned;
    fs::path removal_path;
    bool moved = false;
};

// An entry of any kind, a dangling link included, occupies its name.
bool occupied(const fs::path& path) {
    auto metadata = own_metadata(path);
    return metadata || metadata.error() != ENOENT;
}

class Transaction {
public:
    explicit Transaction(SkillFileOperations& operations) : operations_(operations) {}

    // The snapshots are all checked before anything is created, so a failure in these loops
    // returns without a rollback. A failure in apply comes back with the rollback's own notes
    // appended to its message.
    support::Status run(std::vector<SkillPublication> publications, std::vector<SkillTargetSnapshot> removals) {
        for (const SkillPublication& publication : publications) {
            if (auto same = verify_skill_target_unchanged(publication.snapshot); !same) return same;
        }
        for (const SkillTargetSnapshot& removal : removals) {
            if (auto same = verify_skill_target_unchanged(removal); !same) return same;
        }
        if (auto done = apply(std::move(publications), std::move(removals)); !done) {
            return support::fail(roll_back(std::move(done.error())));
        }
        finish();
        return {};
    }

private:
    // Staging all contents before the first commit means that a full disk or a failed write leaves
    // the targets untouched. Removals come last, when the new files are already in place.
    support::Status apply(std::vector<SkillPublication> publications, std::vector<SkillTargetSnapshot> removals) {
        for (SkillPublication& publication : publications) {
            if (auto staged = stage(std::move(publication)); !staged) return staged;
        }
        for (SkillTargetSnapshot& removal : removals) {
            auto name = allocate("delete", removal.path);
            if (!name) return std::unexpected(std::move(name.error()));
            removals_.push_back(StagedRemoval{std::move(removal), std::move(*name), false});
        }
        for (StagedPublication& staged : publications_) {
            if (auto committed = commit(staged); !committed) return committed;
        }
        for (StagedRemoval& removal : removals_) {
            if (auto moved = move_aside(removal); !moved) return moved;
        }
        return {};
    }

    // Backup and removal names are not created on disk when chosen, so checking the disk alone
    // could hand out the same name twice. With reserved_, two removals in one directory get
    // suffixes 0 and 1.
    support::Result<fs::path> allocate(std::string_view label, const fs::path& file) {
        auto name = allocate_skill_staging_path(file, label, reserved_);
        if (name) reserved_.insert(*name);
        return name;
    }

    // Walks up to the first existing ancestor, then creates downwards. If only /p exists, /p/a/b
    // collects b and then a, and the reverse loop makes a before b.
    support::Status create_missing_directories(const fs::path& parent) {
        std::vector<fs::path> missing;
        for (fs::path directory = parent; !directory.empty(); directory = directory.parent_path()) {
            if (exists_following_links(directory)) break;
            missing.push_back(directory);
            // The root is its own parent, so without this check the walk would not end there.
            if (directory == directory.parent_path()) break;
        }
        for (auto directory = missing.rbegin(); directory != missing.rend(); ++directory) {
            if (auto made = operations_.make_directory(*directory); !made)
                return support::fail(install_io_error(made.error()));
            // Recorded one by one, so that a failure further down still lets roll_back remove the
            // directories already made.
            created_directories_.push_back(*directory);
        }
        return {};
    }

    // A write may take only part of the buffer, so the loop drops what was written and goes on. An
    // interrupted write is retried, while a write of zero bytes fails, since it would otherwise
    // repeat forever.
    support::Status write_content(int fd, std::string_view content) {
        while (!content.empty()) {
            auto written = operations_.write_some(fd, content);
            if (!written) {
                if (written.error() == EINTR) continue;
                return support::fail(install_io_error(written.error()));
            }
            if (*written == 0) return support::fail("failed to install skill files: failed to write whole buffer");
            content.remove_prefix(std::min(*written, content.size()));
        }
        return {};
    }

    support::Status stage(SkillPublication publication) {
        // A copy, because publication is moved into the record below while target is still needed.
        const fs::path target = publication.snapshot.path;
        const fs::path parent = target.parent_path();
        if (parent.empty() || parent == target) return support::fail("Publication target has no parent.");
        // The ancestors are checked before directories are created below them; the parent itself
        // can be checked only once it exists.
        if (auto safe = check_skill_target_ancestors(parent); !safe) return safe;
        if (auto made = create_missing_directories(parent); !made) return made;
        if (auto safe = check_skill_target_directory(parent); !safe) return safe;
        // The staging file shares the target's directory, because a hard link cannot cross file
        // systems.
        auto staging_path = allocate("stage", target);
        if (!staging_path) return std::unexpected(std::move(staging_path.error()));
        auto file = operations_.create_new_file(*staging_path);
        if (!file) return support::fail(install_io_error(file.error()));
        // Recorded at once, so that a failure from here on removes the file.
        publications_.push_back(StagedPublication{std::move(publication), *staging_path, std::nullopt, std::nullopt});
        const StagedPublication& staged = publications_.back();
        if (auto written = write_content(file->get(), staged.publication.content); !written) return written;
        if (auto synced = operations_.sync_file(file->get()); !synced)
            return support::fail(install_io_error(synced.error()));
        if (staged.publication.mode) {
            // Read-only means that no write bit is set for owner, group or others: 0444 & 0222 is
            // 0, while 0644 & 0222 leaves 0200.
            const bool read_only = (*staged.publication.mode & 0222) == 0;
            if (auto set = operations_.set_read_only(file->get(), read_only); !set)
                return support::fail(platform::os_error_text(set.error()));
        }
        // Closed explicitly because close can still report an error, and here no target has been
        // changed yet.
        if (int closed = file->close(); closed != 0) return support::fail(install_io_error(closed));
        return {};
    }

    // Moves a file that was moved aside back to its path, unless another
    // file has taken that path meanwhile.
    void move_back(const fs::path& moved, const fs::path& original) { (void)operations_.rename_file(moved, original); }

    support::Status commit(StagedPublication& staged) {
        const SkillTargetSnapshot& planned = staged.publication.snapshot;
        const fs::path& target = planned.path;
        // Checked again, since staging the whole set took time in which the target may have
        // changed.
        if (auto same = verify_skill_target_unchanged(planned); !same) return same;
        if (planned.content) {
            auto backup = allocate("backup", target);
            if (!backup) return std::unexpected(std::move(backup.error()));
            if (auto moved = operations_.rename_file(target, *backup); !moved)
                return support::fail(install_io_error(moved.error()));
            // The target could still change between the check and the rename. Looking at the file
            // under its backup name shows what was really moved.
            auto observed = capture_skill_target_snapshot(*backup);
            if (!observed || !same_file_state(*observed, planned)) {
                move_back(*backup, target);
                // Still occupied means the move back did not succeed. Recording the backup lets
                // roll_back try once more and name the path if that fails too.
                if (occupied(*backup)) staged.backup_path = *backup;
                return support::fail(observed ? changed_target_error(target) : std::move(observed.error()));
            }
            staged.backup_path = std::move(*backup);
        }
        // A POSIX hard link fails when the target name exists, so a file that appeared there
        // meanwhile is not overwritten. Afterwards both names refer to one file, and removing the
        // staging name leaves the target intact.
        if (auto linked = operations_.hard_link(staged.staging_path, target); !linked)
            return support::fail(install_io_error(linked.error()));
        auto published = capture_skill_target_snapshot(target);
        if (!published) return std::unexpected(std::move(published.error()));
        staged.published = std::move(*published);
        return {};
    }

    // Follows the same order as commit: check, rename, then look at what was moved. The file is
    // kept under its removal path until finish deletes it.
    support::Status move_aside(StagedRemoval& removal) {
        const fs::path& path = removal.planned.path;
        if (auto same = verify_skill_target_unchanged(removal.planned); !same) return same;
        if (auto moved = operations_.rename_file(path, removal.removal_path); !moved)
            return support::fail(install_io_error(moved.error()));
        auto observed = capture_skill_target_snapshot(removal.removal_path);
        if (!observed || !same_file_state(*observed, removal.planned)) {
            move_back(removal.removal_path, path);
            removal.moved = occupied(removal.removal_path);
            if (!observed) return std::unexpected(std::move(observed.error()));
            return support::fail(fmt::format("legacy skill target changed during migration: {}", path.string()));
        }
        removal.moved = true;
        return {};
    }

    // Runs only after apply has succeeded. Errors are ignored because the new files are in place
    // by now; a failed deletion leaves a hidden leftover but does not fail the install.
    void finish() {
        for (const StagedPublication& staged : publications_) {
            (void)operations_.remove_file(staged.staging_path);
            if (staged.backup_path) (void)operations_.remove_file(*staged.backup_path);
        }
        for (const StagedRemoval& removal : removals_) (void)operations_.remove_file(removal.removal_path);
    }

    // Undoes what was done, newest first. Nothing is deleted that is not the
    // transaction's own: a target is deleted only while it still is the
    // published file, and a backup that cannot go back stays and is named.
    std::string roll_back(std::string error) {
        for (auto removal = removals_.rbegin(); removal != removals_.rend(); ++removal) {
            if (!removal->moved) continue;
            if (auto back = operations_.rename_file(removal->removal_path, removal->planned.path); !back)
                error += fmt::format("; a file to remove was kept at {}", removal->removal_path.string());
        }
        for (auto staged = publications_.rbegin(); staged != publications_.rend(); ++staged) {
            const fs::path& target = staged->publication.snapshot.path;
            if (staged->published) {
                auto current = capture_skill_target_snapshot(target);
                // The comparison keeps a file that somebody changed or replaced after publication
                // from being deleted.
                if (current && *current == *staged->published) (void)operations_.remove_file(target);
            }
            if (staged->backup_path) {
                if (auto back = operations_.rename_file(*staged->backup_path, target); !back)
                    error +=
                        fmt::format("; the previous {} was kept at {}", target.string(), staged->backup_path->string());
            }
            (void)operations_.remove_file(staged->staging_path);
        }
        // Reverse order of creation, so a child directory goes before its parent.
        for (auto directory = created_directories_.rbegin(); directory != created_directories_.rend(); ++directory)
            (void)operations_.remove_directory(*directory);
        return error;
    }

    // Held by reference, so the operations object must outlive the transaction.
    SkillFileOperations& operations_;
    std::vector<StagedPublication> publications_;
    std::vector<StagedRemoval> removals_;
    std::vector<fs::path> created_directories_;
    std::set<fs::path> reserved_;
};

}  // namespace

// Only picks a name and creates nothing. The process and thread identifiers keep concurrent runs
// apart, and the suffix steps over names that are reserved or left on disk.
support::Result<fs::path> allocate_skill_staging_path(const fs::path& file, std::string_view label,
                                                      const std::set<fs::path>& reserved) {
    const fs::path directory = file.parent_path();
    if (directory.empty() || directory == file) return support::fail("Skill target has no parent.");
    const std::string prefix = fmt::format(".quorv-{}-{}-{}-", label, ::getpid(), platform::thread_identifier());
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        fs::path candidate = directory / (prefix + std::to_string(attempt));
        if (!reserved.contains(candidate) && !occupied(candidate)) return candidate;
    }
    return support::fail("Could not allocate a skill transaction staging path.");
}

// Each call uses a fresh Transaction, because its records are not cleared after a run.
support::Status run_skill_transaction(std::vector<SkillPublication> publications,
                                      std::vector<SkillTargetSnapshot> removals, SkillFileOperations& operations) {
    return Transaction(operations).run(std::move(publications), std::move(removals));
}

}  // namespace quorv::skills
