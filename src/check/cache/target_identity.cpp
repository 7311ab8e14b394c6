/*
 * Computes the identity of one target's check as a single SHA-256 over all that can change its
 * result: configuration, sources, project inputs, observed paths with the text of stub files, and
 * pyproject.toml. Each feeder adds its part to one shared digest, so their order belongs to the
 * identity. The feeders that read files can fail, and a failure is returned in place of an
 * identity. Observations are either collected here or handed in by the caller.
 */
#include "check/cache/target_identity.hpp"

#include <system_error>

#include <fmt/format.h>

#include "check/cache/contract_identifiers.hpp"
#include "check/cache/observations.hpp"
#include "model/analyzer.hpp"
#include "platform/file_bytes.hpp"
#include "platform/os_error.hpp"
#include "support/printable_text.hpp"
#include "support/sha256.hpp"
#include "support/unicode.hpp"

namespace quorv::check::cache {

namespace fs = std::filesystem;
using support::Result;
using support::Status;

namespace {

// The whole file as UTF-8 text, or the error's display text.
Result<std::string> read_text_file(const fs::path& path) {
    auto text = platform::read_file_bytes(path);
    // kNotRegularFile is not an operating system error, so its text comes from another function.
    if (!text)
        return support::fail(text.error() == platform::kNotRegularFile ? platform::read_error_text(text.error())
                                                                       : platform::os_error_text(text.error()));
    if (!support::unicode::is_valid_utf8(*text)) return support::fail("stream did not contain valid UTF-8");
    return std::move(*text);
}

// The 32 digest bytes themselves, not their hex text.
std::string raw_sha256(std::string_view bytes) {
    std::string hex = support::sha256_hex(bytes);
    // Holds for lower-case hex only. "4f" gives 4 and 15, joined as 4 << 4 | 15 = 79.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string raw;
    raw.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        raw += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return raw;
}

// The order and form of these updates are part of the identity: changing them gives targets new
// identities, and records stored under the old ones are no longer found.
void feed_configuration(support::Sha256& digest, const IdentityConfiguration& configuration, bool warn) {
    digest.update(check_cache_schema_tag).update(std::string_view("\0", 1)).update(check_cache_program_version);
    // The normalized text stands in for the source text whenever it is not empty, so edits that
    // leave it unchanged do not change the identity through this line.
    digest.update(configuration.normalized_text.empty() ? configuration.source_text.view()
                                                        : std::string_view(configuration.normalized_text));
    digest.update(model::analyzer_name(configuration.analyzer));
    // Changing one of an analyzer's contract identifiers renews the identities of that analyzer's
    // targets and leaves the others alone.
    for (std::string_view identifier : model::analyzer_descriptor(configuration.analyzer).contract_identifiers)
        digest.update(identifier);
    if (configuration.target_name) digest.update(*configuration.target_name);
    digest.update(configuration.root);
    for (const std::string& declaration : configuration.ownership_roots) digest.update(declaration);
    for (const IdentityOwnershipRoot& root : configuration.resolved_ownership_roots)
        digest.update(root.ownership_root).update(root.ownership_root_declaration);
    // The layout is fed only for analyzers that have one, so for the rest its value cannot change
    // the identity.
    if (model::analyzer_descriptor(configuration.analyzer).has_test_layout)
        digest.update(configuration.test_layout == TestLayout::Colocated ? "colocated" : "mirrored");
    // The explicit length of 1 matters: a view made from "\0" alone would be empty, and a false
    // flag would add no byte.
    digest.update(warn ? std::string_view("\1", 1) : std::string_view("\0", 1));
}

// Sources count in the order given, so callers must pass them in a stable order. `path` is not
// fed; the repository path stands for the file.
void feed_sources(support::Sha256& digest, std::span<const CacheFile> sources) {
    for (const CacheFile& source : sources) {
        digest.update(model::analyzer_name(source.analyzer))
            .update(source.target_name)
            .update(source.backend_identity)
            .update(source.repository_path)
            .update(source.digest);
    }
}

void feed_inputs(support::Sha256& digest, std::span<const IdentityProjectInput> inputs) {
    for (const IdentityProjectInput& input : inputs) {
        digest.update(input.repository_path).update(input.path).update(input.digest);
        // Tells a present input from an absent one whose paths and digest are the same.
        digest.update(input.present ? std::string_view("\1", 1) : std::string_view("\0", 1));
    }
}

// A name whose only "." leads has no extension.
bool has_stub_extension(std::string_view path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    // "a/b.pyi" gives the five characters "b.pyi" and passes; "a/.pyi" gives four and does not.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.size() > 4 && name.ends_with(".pyi");
}

// A directory whose name ends in ".pyi" is no stub file and is not read.
bool is_stub_file(const Observation& observation) {
    if (!has_stub_extension(observation.path)) return false;
    std::error_code error;
    // Nor is a FIFO, socket or device: reading one could wait for ever.
    const fs::file_status status = fs::status(observation.path, error);
    // A failed status query yields neither a directory nor an "other" file, so the path still
    // counts as a stub and the read that follows reports the problem.
    return !fs::is_directory(status) && !fs::is_other(status);
}

Status feed_observations(support::Sha256& digest, const ObservationMap& observations) {
    for (const auto& [key, observation] : observations) {
        // Key and kind are fed for every observation, so a path that appears, vanishes or changes
        // kind alters the identity even where no text is read.
        digest.update(key).update(std::string_view(&observation.kind, 1));
        if (!is_stub_file(observation)) continue;
        auto text = read_text_file(observation.path);
        // An unreadable stub ends the computation: skipping it would give an identity that does
        // not reflect its text.
        if (!text) return support::fail(python_support_file_error(fs::path(observation.path), text.error()));
        digest.update(raw_sha256(*text));
    }
    return {};
}

Status feed_project_file(support::Sha256& digest, const fs::path& target_root) {
    fs::path project_file = target_root / "pyproject.toml";
    std::error_code error;
    const fs::file_status status = fs::status(project_file, error);
    // Nothing is fed when the status cannot be had, as for a missing file, and the identity is
    // still computed. A FIFO or device is passed over before a read could block on it.
    if (error || fs::is_other(status)) return {};
    auto text = read_text_file(project_file);
    if (!text)
        return support::fail(fmt::format("Could not fingerprint project input {}: {}",
                                         support::escape_control_characters(project_file.string()), text.error()));
    // The name goes in with the digest, so an empty project file still differs from none.
    digest.update("pyproject.toml").update(raw_sha256(*text));
    return {};
}

}  // namespace

std::string python_support_file_error(const fs::path& path, std::string_view error) {
    return fmt::format("Could not fingerprint Python support file {}: {}",
                       support::escape_control_characters(path.string()), error);
}

Result<ObservationMap> collect_identity_observations(const fs::path& repository_root, const fs::path& target_root,
                                                     std::span<const std::string> roots,
                                                     std::span<const std::string> tests,
                                                     std::span<const std::string> tooling) {
    const std::span<const std::string> configured_paths[] = {roots, tests, tooling};
    return collect_observations(repository_root, target_root, configured_paths);
}

Result<std::string> compute_check_cache_identity(const fs::path& repository_root, const fs::path& target_root,
                                                 const IdentityConfiguration& configuration,
                                                 std::span<const CacheFile> sources,
                                                 std::span<const IdentityProjectInput> inputs, bool warn) {
    // Gathers the observations and hands over to the overload below, which callers that already
    // hold them can use directly to avoid collecting twice.
    auto observations = collect_identity_observations(repository_root, target_root, configuration.roots,
                                                      configuration.tests, configuration.tooling);
    if (!observations) return std::unexpected(observations.error());
    return compute_check_cache_identity(repository_root, target_root, configuration, sources, inputs, warn,
                                        *observations);
}

Result<std::string> compute_check_cache_identity(const fs::path&, const fs::path& target_root,
                                                 const IdentityConfiguration& configuration,
                                                 std::span<const CacheFile> sources,
                                                 std::span<const IdentityProjectInput> inputs, bool warn,
                                                 const ObservationMap& observations) {
    support::Sha256 digest;
    feed_configuration(digest, configuration, warn);
    feed_sources(digest, sources);
    feed_inputs(digest, inputs);
    // On failure the partly fed digest is dropped with the return, so no identity covers only some
    // of the parts.
    if (auto fed = feed_observations(digest, observations); !fed) return std::unexpected(fed.error());
    if (auto fed = feed_project_file(digest, target_root); !fed) return std::unexpected(fed.error());
    return digest.hex();
}

}  // namespace quorv::check::cache
