/*
 * Answers whether the repository directory already holds a Quorv configuration, and turns a found
 * one into init's final result. The search yields a path or an empty optional; the refusal takes
 * such a path, opens its parent directory and reads the file anew, so it judges the contents as
 * they are then. Failures to open or read travel back as errors and are kept apart from "nothing
 * found".
 */
#include "configuration/init_existing.hpp"

#include <fmt/format.h>

#include "configuration/configuration_text.hpp"
#include "configuration/init_options_check.hpp"
#include "configuration/toml_values.hpp"
#include "platform/directory_handle.hpp"
#include "repository_io/guarded_files.hpp"
#include "support/printable_text.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

using support::fail;

support::Result<platform::DirectoryHandle> open_repository(const fs::path& directory) {
    auto handle = platform::DirectoryHandle::open(directory);
    if (!handle) return fail(fmt::format("Could not open repository safely: {}", handle.error()));
    return handle;
}

// A document that does not parse still counts when it names the table.
bool pyproject_has_quorv(std::string_view bytes) {
    // A broken file is searched as text, so it is still found and later reported as not usable.
    // The pattern leaves out the closing bracket so that a subtable such as [tool.quorv.x] matches
    // too.
    auto document = parse_toml_document(bytes);
    if (!document) return support::unicode::to_valid_utf8(bytes).find("[tool.quorv") != std::string::npos;
    // `get_as` gives null when `tool` is missing or is not a table.
    const auto* tool = document->get_as<toml::table>("tool");
    return tool != nullptr && tool->contains("quorv");
}

// The text ends without a full stop because the caller continues the sentence with ", or delete it
// and rerun quorv init."
std::string refusal_advice(const fs::path& file_name) {
    if (file_name == "pyproject.toml")
        return "Edit [tool.quorv] in pyproject.toml manually; quorv target add supports quorv.toml only";
    return "Edit that file, use quorv target add for a safe explicit addition";
}

}  // namespace

// quorv.toml takes precedence, and pyproject.toml is read only when it is absent. A failed read of
// quorv.toml ends the search with an error instead of falling through.
support::Result<std::optional<fs::path>> find_existing_configuration(const fs::path& root) {
    auto handle = open_repository(root);
    if (!handle) return std::unexpected(handle.error());
    auto quorv = repository_io::read_repository_file(*handle, "quorv.toml");
    if (!quorv) return std::unexpected(quorv.error());
    // Presence alone decides here: a quorv.toml that is empty or does not parse still counts as
    // the configuration.
    if (*quorv) return std::optional<fs::path>(root / "quorv.toml");
    auto pyproject = repository_io::read_repository_file(*handle, "pyproject.toml");
    if (!pyproject) return std::unexpected(pyproject.error());
    if (*pyproject && pyproject_has_quorv((*pyproject)->contents))
        return std::optional<fs::path>(root / "pyproject.toml");
    return std::optional<fs::path>();
}

// The checks run from the file to the request: encoding, then usability, then options. An unusable
// file is therefore reported as such even when explicit options were given too.
model::CommandResult refuse_existing_configuration(const fs::path& path, const reporting::InitOptions& options) {
    // A bare "quorv.toml" has an empty parent path and fails here, while "./quorv.toml" passes
    // with "." as the directory to open.
    if (!path.has_parent_path()) return fail("Configuration has no parent directory.");
    if (!path.has_filename()) return fail("Configuration has no file name.");
    const fs::path file_name = path.filename();
    auto handle = open_repository(path.parent_path());
    if (!handle) return std::unexpected(handle.error());
    auto snapshot = repository_io::read_repository_file(*handle, file_name.string());
    if (!snapshot) return std::unexpected(snapshot.error());
    if (!*snapshot) return fail(fmt::format("Configuration disappeared: {}", path.string()));
    const std::string& text = (*snapshot)->contents;
    if (auto invalid = describe_invalid_utf8(text))
        return fail(fmt::format("Configuration is not UTF-8: {}", *invalid));
    // The flag selects the pyproject.toml form of the configuration. Path and error are escaped
    // because either may carry control characters into the message.
    if (auto usable = read_configuration_text(text, file_name == "pyproject.toml"); !usable)
        return fail(fmt::format(
            "Quorv configuration already exists but is not usable: {}\n{}\nEdit that file, or delete it and rerun "
            "quorv init.",
            support::escape_control_characters(path.string()), support::escape_control_characters(usable.error())));
    // Options that would have no effect make this a failure. A rerun with just --yes does not
    // count as explicit and reaches the nothing-to-do outcome below.
    if (has_explicit_init_options(options))
        return fail(fmt::format(
            "Quorv configuration already exists: {}\nRefusing to overwrite it, so explicit init options were not "
            "applied. {}, or delete it and rerun quorv init.",
            path.string(), refusal_advice(file_name)));
    return model::CommandOutcome{fmt::format("Quorv configuration already exists: {} (nothing to do)\n", path.string()),
                                 "", 0};
}

}  // namespace quorv::configuration
