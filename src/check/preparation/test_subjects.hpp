#pragma once

// Which production location each test file covers, and the ownership root
// it therefore belongs to, so that ownership and placement see a test where
// its subject lives.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ownership_roots.hpp"
#include "analysis/source_file.hpp"
#include "configuration/configuration.hpp"

namespace quorv::check {

// Mirrored layout: the test's path moved from beneath its tests entry to
// beneath the source root; colocated layout: the production file beside the
// test with the same stem. Then the ownership root of the subject.
void assign_test_subjects(std::vector<analysis::SourceFile>& sources, const configuration::Configuration& configuration,
                          std::span<const analysis::ResolvedOwnershipRoot> ownership_roots);

// The mirrored subject of one target-relative test path, if any.
std::optional<std::string> mirrored_test_subject(std::string_view path,
                                                 const configuration::Configuration& configuration);

bool is_web_test_file(const std::filesystem::path& path);
// Button.e2e.spec.ts and Button.test.ts are Button; nothing for a name that is no test.
std::optional<std::string> web_test_subject_stem(const std::filesystem::path& path);
// Button.svelte and Button.ts are Button.
std::optional<std::string> web_production_stem(const std::filesystem::path& path);

}  // namespace quorv::check
