#pragma once

// The project inputs of a target: files outside its sources whose content
// changes its report. Their digests enter the target identity; later stages
// read their contents instead of reading the files again.

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/directory_listings.hpp"
#include "check/preparation/prepared_check.hpp"
#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::check {

// The file read whole, with its paths against both roots and its digest.
support::Result<analysis::ProjectInput> read_project_input(const std::filesystem::path& file,
                                                           const std::filesystem::path& repository_root,
                                                           const std::filesystem::path& target_root);

// Every Cargo manifest, lock file and ".rs" file of the target, leaving out
// "target" and ".git" at every depth; links are never taken. A file among
// `sources` is taken from there, not read again, and a directory among
// `listings` is not listed again.
support::Result<std::vector<analysis::ProjectInput>> collect_rust_project_inputs(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    std::span<const analysis::SourceFile> sources = {}, std::span<const analysis::ListedDirectory> listings = {});

// The ".py" files below the configured `tests`, only when the custom-rule
// test coverage rule can report in this run.
support::Result<std::vector<analysis::ProjectInput>> collect_custom_rule_test_inputs(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration, bool show_warnings);

// The target's inputs by analyzer, sorted by repository path, each file once;
// the target's `sources` are already read.
support::Result<std::vector<analysis::ProjectInput>> collect_project_inputs(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration, bool show_warnings,
    std::span<const analysis::SourceFile> sources = {}, std::span<const analysis::ListedDirectory> listings = {});

// Calls `take` for every regular file below `directory`; links are not
// followed and entries for which `pruned` holds are skipped and not
// entered. A directory among `listings` is answered from its listing. A
// walk error is `error_message` with the error's text in its one
// placeholder.
support::Status walk_plain_files(const std::filesystem::path& directory,
                                 const std::function<bool(const std::filesystem::path&)>& pruned,
                                 const std::function<support::Status(const std::filesystem::path&)>& take,
                                 std::string_view error_message,
                                 std::span<const analysis::ListedDirectory> listings = {});

// Stable by repository path; a record naming the same file as the one before
// it is dropped.
void sort_and_deduplicate_inputs(std::vector<analysis::ProjectInput>& inputs);

}  // namespace quorv::check
