/*
 * Finds the configuration file by climbing from a start directory, parses it into a
 * ConfigurationDocument and derives the requested settings from that. locate_configuration returns
 * the path, along with text and tree if it had to open a `pyproject.toml` to decide; read_located
 * reuses those or reads the file now. The document overloads then pick the configuration table,
 * check it and build their answer, while the overloads taking a start directory read first and
 * delegate. The parsed tree is shared and constant, so code that needs a changed table works on a
 * copy.
 */
#include "configuration/loading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "configuration/dupes_settings_reading.hpp"
#include "configuration/parsed_document.hpp"
#include "configuration/repository_rules.hpp"
#include "configuration/root_resolution.hpp"
#include "configuration/rule_settings.hpp"
#include "configuration/target_forms.hpp"
#include "configuration/target_validation.hpp"
#include "configuration/toml_values.hpp"
#include "configuration/validate_configuration.hpp"
#include "model/analyzer.hpp"
#include "platform/directory_handle.hpp"
#include "platform/os_error.hpp"
#include "support/printable_text.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

using support::fail;

// load_optional_configuration compares errors with this text to tell an absent file from a
// failure, so no other error of the search may use the same wording.
constexpr std::string_view not_found_message = "Could not find quorv.toml or [tool.quorv] in pyproject.toml.";

// A path of the directory walk, printable whatever its directories' names.
std::string shown(const fs::path& path) { return support::escape_control_characters(path.string()); }

struct FileText {
    std::string text;
    ConfigurationFileIdentity identity;
};

// The whole file and its identity, or the error number of the failed open or
// read; a FIFO put in its place after the check opens without waiting for a writer.
std::expected<FileText, int> read_file(const fs::path& path) {
    platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return std::unexpected(errno);
    struct stat status {};
    // Asking the open descriptor rather than the path ties the identity to the very file whose
    // text is read below, even if the path is replaced in between.
    if (::fstat(file.get(), &status) != 0) return std::unexpected(errno);
    auto text = platform::read_all(file.get());
    if (!text) return std::unexpected(text.error());
    return FileText{std::move(*text),
                    {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}};
}

support::Result<toml::table> parse_file_text(const fs::path& path, std::string_view text) {
    auto document = parse_toml_document(text);
    if (!document) return fail(fmt::format("Could not parse {}: {}", shown(path), document.error()));
    return document;
}

// Follows symbolic links. A failed lookup, for example in a directory that may not be searched,
// counts as no file, so the walk continues upward.
bool regular_file_exists(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A `tool` or `tool.quorv` that is not a table also gives false, and the walk then goes on past
// that file.
bool has_quorv_table(const toml::table& document) {
    const auto* tool = document.get_as<toml::table>("tool");
    return tool != nullptr && tool->get_as<toml::table>("quorv") != nullptr;
}

// The search result; a `pyproject.toml` chosen on the way was read already.
struct Located {
    ConfigurationSource source;
    // Set together with `document` for a `pyproject.toml`; both stay empty for a `quorv.toml`,
    // which read_located still has to open.
    std::optional<FileText> text;
    std::optional<toml::table> document;
};

// The nearest directory wins, and within one directory `quorv.toml` goes before `pyproject.toml`.
// Starting in `/a/b`, where `pyproject.toml` has no quorv table, with `/a/quorv.toml` above it,
// the result is `/a/quorv.toml`.
support::Result<Located> locate_configuration(const fs::path& start) {
    std::error_code error;
    // The walk needs an absolute path with links resolved: a relative start such as `.` would run
    // out of parents at once. A start that does not exist fails here.
    const fs::path canonical = fs::canonical(start, error);
    if (error) return fail(platform::os_error_text(error.value()));
    for (fs::path directory = canonical;; directory = directory.parent_path()) {
        const fs::path quorv = directory / "quorv.toml";
        if (regular_file_exists(quorv))
            return Located{{quorv, ConfigurationKind::QuorvToml}, std::nullopt, std::nullopt};
        const fs::path pyproject = directory / "pyproject.toml";
        if (regular_file_exists(pyproject)) {
            // A `pyproject.toml` that cannot be read or parsed ends the search with an error
            // instead of being skipped, because it might hold the table and a file further up
            // would then be used silently.
            auto text = read_file(pyproject);
            if (!text) {
                return fail(fmt::format("Cannot read {}: {}", shown(pyproject), platform::os_error_text(text.error())));
            }
            if (!support::unicode::is_valid_utf8(text->text)) {
                return fail(fmt::format("Cannot read {}: stream did not contain valid UTF-8", shown(pyproject)));
            }
            auto document = parse_file_text(pyproject, text->text);
            if (!document) return std::unexpected(document.error());
            if (has_quorv_table(*document)) {
                return Located{{pyproject, ConfigurationKind::Pyproject}, std::move(*text), std::move(*document)};
            }
        }
        // Tested after the lookup, so the file system root is searched too. The parent of `/` is
        // `/` again, so the loop would not end without this exit.
        if (!directory.has_relative_path()) return fail(std::string(not_found_message));
    }
}

support::Result<ConfigurationDocument> read_located(Located located) {
    ConfigurationDocument document{std::move(located.source), {}, {}, {}};
    // Reusing the text from the search keeps text, tree and identity from one single read, so they
    // cannot describe different states of the file.
    if (located.text && located.document) {
        document.text = std::move(located.text->text);
        document.file = located.text->identity;
        document.document = std::make_shared<const ParsedDocument>(ParsedDocument{std::move(*located.document)});
        return document;
    }
    // Refers into `document` because `located.source` was moved from above.
    const fs::path& path = document.source.path;
    auto text = read_file(path);
    if (!text) return fail(fmt::format("Could not read {}: {}", shown(path), platform::os_error_text(text.error())));
    auto parsed = parse_file_text(path, text->text);
    if (!parsed) return std::unexpected(parsed.error());
    // Moved only after the parse, which looks at the text through a view.
    document.text = std::move(text->text);
    document.file = text->identity;
    document.document = std::make_shared<const ParsedDocument>(ParsedDocument{std::move(*parsed)});
    return document;
}

// A deep copy of any TOML value.
std::shared_ptr<const toml::node> copy_node(const toml::node& node) {
    // The visitor receives the concrete type, such as toml::table or toml::array, and that is the
    // type to copy, since toml::node is an abstract base.
    return node.visit([](const auto& value) -> std::shared_ptr<const toml::node> {
        return std::make_shared<std::remove_cvref_t<decltype(value)>>(value);
    });
}

// A fault of the file's content, named by the file, its values escaped.
std::unexpected<std::string> fault_in(const fs::path& file, std::string_view message) {
    return std::unexpected(support::escape_control_characters(file.string() + ": " + std::string(message)));
}

}  // namespace

std::string no_parent_directory_error() { return "Configuration has no parent directory."; }

std::string_view configuration_not_found_error() { return not_found_message; }

// A `quorv.toml` is reported without being opened, so its syntax errors appear only when it is
// read; a `pyproject.toml` has been parsed by this point.
support::Result<ConfigurationSource> find_configuration_file(const fs::path& start) {
    auto located = locate_configuration(start);
    if (!located) return std::unexpected(located.error());
    return std::move(located->source);
}

support::Result<ConfigurationDocument> read_configuration_document(const fs::path& start) {
    auto located = locate_configuration(start);
    if (!located) return std::unexpected(located.error());
    return read_located(std::move(*located));
}

// The pointer leads into the document's tree and is valid only as long as that tree is held. A
// `pyproject.toml` chosen by the search has already passed has_quorv_table, so the two failures
// concern documents put together in another way.
support::Result<const toml::table*> configuration_table(const ConfigurationDocument& document) {
    if (document.source.kind == ConfigurationKind::QuorvToml) return &document.document->table;
    const std::string path = document.source.path.string();
    const auto* tool = document.document->table.get_as<toml::table>("tool");
    const toml::node* quorv = tool != nullptr ? tool->get("quorv") : nullptr;
    if (quorv == nullptr) return fail(fmt::format("{} does not contain [tool.quorv].", path));
    if (!quorv->is_table()) return fail(fmt::format("Config source {} did not contain a TOML table.", path));
    return quorv->as_table();
}

// The parsers run only for their errors and their results are dropped. In the explicit form the
// repository rules come first, so a file with faults in both parts reports the rule fault. The
// legacy form is checked as one table under the default analyzer.
support::Status validate_configuration_shape(const toml::table& table) {
    if (is_explicit_form(table)) {
        if (auto ok = parse_repository_rules(table.get("repository_rules")); !ok) return ok;
        if (auto targets = parse_configuration_targets(table); !targets) return std::unexpected(targets.error());
        return {};
    }
    return parse_configuration_table(legacy_target_table(table), model::default_analyzer);
}

support::Result<LoadedConfiguration> load_configuration(const ConfigurationDocument& document,
                                                        const std::optional<std::string>& target_name) {
    const fs::path& file = document.source.path;
    auto table = configuration_table(document);
    if (!table) return std::unexpected(table.error());
    auto selected = select_configured_target(**table, target_name);
    if (!selected) return std::unexpected(selected.error());
    // Has to run before validate_configuration, which takes over the selected table by move.
    if (auto ok = parse_configuration_table(selected->table, selected->analyzer); !ok)
        return fault_in(file, ok.error());
    auto configuration = validate_configuration(std::move(*selected), document.text, document.source.kind);
    if (!configuration) return fault_in(file, configuration.error());
    const fs::path repository_root = file.parent_path();
    // The parent is empty for a bare file name such as `quorv.toml`. Paths from the search are
    // absolute and do not get here with an empty parent.
    if (repository_root.empty()) return fail(no_parent_directory_error());
    // Only whether the root resolves matters; the resolved path is dropped and the configuration
    // is returned as validated.
    if (auto root = resolve_target_root(repository_root, configuration->root); !root)
        return fault_in(file, root.error());
    return LoadedConfiguration{document.source.path, std::move(*configuration)};
}

support::Result<LoadedConfiguration> load_configuration(const fs::path& start,
                                                        const std::optional<std::string>& target_name) {
    auto document = read_configuration_document(start);
    if (!document) return std::unexpected(document.error());
    return load_configuration(*document, target_name);
}

support::Result<std::vector<LoadedConfiguration>> load_target_configurations(
    const ConfigurationDocument& document, const std::optional<std::string>& target_name) {
    auto table = configuration_table(document);
    if (!table) return std::unexpected(table.error());
    // The prefix tested below has to match the wording of select_target_names; if that changes, an
    // unknown name would be reported as a fault of the file.
    auto names = select_target_names(**table, target_name);
    // A --target that names no target is the command line's fault, not the file's.
    if (!names && names.error().starts_with("Unknown target name:")) return std::unexpected(names.error());
    if (!names) return fault_in(document.source.path, names.error());
    std::vector<LoadedConfiguration> loaded;
    loaded.reserve(names->size());
    // All or nothing: the first target that fails ends the load and discards those already loaded.
    // Each pass selects its target again from the same parsed document, so the file is not read
    // again.
    for (const auto& name : *names) {
        auto configuration = load_configuration(document, name);
        if (!configuration) return std::unexpected(configuration.error());
        loaded.push_back(std::move(*configuration));
    }
    return loaded;
}

support::Result<std::vector<LoadedConfiguration>> load_target_configurations(
    const fs::path& start, const std::optional<std::string>& target_name) {
    auto document = read_configuration_document(start);
    if (!document) return std::unexpected(document.error());
    return load_target_configurations(*document, target_name);
}

support::Result<std::optional<LoadedConfiguration>> load_optional_configuration(
    const fs::path& start, const std::optional<std::string>& target_name) {
    auto located = locate_configuration(start);
    if (!located) {
        // Only the not-found text turns into an empty result. A file that exists but cannot be
        // read or parsed remains an error, so a broken configuration is not taken for a missing
        // one.
        if (located.error() == not_found_message) return std::optional<LoadedConfiguration>();
        return std::unexpected(located.error());
    }
    auto document = read_located(std::move(*located));
    if (!document) return std::unexpected(document.error());
    auto configuration = load_configuration(*document, target_name);
    if (!configuration) return std::unexpected(configuration.error());
    return std::optional<LoadedConfiguration>(std::move(*configuration));
}

support::Result<std::optional<LoadedConfiguration>> load_repository_rules_configuration(
    const ConfigurationDocument& document) {
    auto table = configuration_table(document);
    if (!table) return std::unexpected(table.error());
    // The whole table is checked before the rules are looked up, so a fault in a target fails this
    // call too, even when the file has no `repository_rules` at all.
    if (auto ok = validate_configuration_shape(**table); !ok) return fault_in(document.source.path, ok.error());
    const auto* rules = (*table)->get_as<toml::table>("repository_rules");
    if (rules == nullptr) return std::optional<LoadedConfiguration>();
    // A copy, because the tree is constant and shared with other users of the document, and the
    // next lines change the table.
    toml::table prepared = *rules;
    // Replaces any `roots` the rules table has, whereas an existing `select` is kept and only a
    // missing one becomes an empty list.
    prepared.insert_or_assign("roots", toml::array{"."});
    if (!prepared.contains("select")) prepared.insert("select", toml::array{});
    SelectedTargetTable selected{".", std::nullopt, std::move(prepared), model::default_analyzer};
    auto configuration = validate_configuration(std::move(selected), document.text, document.source.kind);
    if (!configuration) return fault_in(document.source.path, configuration.error());
    return std::optional<LoadedConfiguration>(LoadedConfiguration{document.source.path, std::move(*configuration)});
}

support::Result<std::optional<LoadedConfiguration>> load_repository_rules_configuration(const fs::path& start) {
    auto document = read_configuration_document(start);
    if (!document) return std::unexpected(document.error());
    return load_repository_rules_configuration(*document);
}

support::Result<std::optional<RepositoryCheckSettings>> load_repository_check_settings(
    const ConfigurationDocument& document) {
    auto table = configuration_table(document);
    if (!table) return std::unexpected(table.error());
    // A fault anywhere in the checked shape is reported here, with the file's path, before the
    // settings are read.
    if (auto ok = validate_configuration_shape(**table); !ok) return fault_in(document.source.path, ok.error());
    return read_repository_check_settings(**table);
}

support::Result<std::optional<RepositoryCheckSettings>> load_repository_check_settings(const fs::path& start) {
    auto document = read_configuration_document(start);
    if (!document) return std::unexpected(document.error());
    return load_repository_check_settings(*document);
}

// Unlike configuration_table, this reports no error: a missing or non-table `tool.quorv` gives a
// null value, just as an absent key does.
DupesConfigurationValue load_dupes_configuration(const ConfigurationDocument& document, std::string_view key) {
    DupesConfigurationValue result{document.source.path, nullptr};
    const toml::table* table = &document.document->table;
    if (document.source.kind == ConfigurationKind::Pyproject) {
        const auto* tool = document.document->table.get_as<toml::table>("tool");
        table = tool != nullptr ? tool->get_as<toml::table>("quorv") : nullptr;
    }
    if (table == nullptr) return result;
    // The deep copy lets the value outlive the document it was found in.
    if (const toml::node* value = table->get(key)) result.value = copy_node(*value);
    return result;
}

support::Result<DupesConfigurationValue> load_dupes_configuration(const fs::path& start, std::string_view key) {
    auto document = read_configuration_document(start);
    if (!document) return std::unexpected(document.error());
    return load_dupes_configuration(*document, key);
}

support::Result<DupesConfiguration> load_dupes_settings(const ConfigurationDocument& document) {
    DupesConfigurationValue value = load_dupes_configuration(document, "dupes");
    // An absent key arrives as a null pointer, so parse_dupes_settings has to accept null.
    auto settings = parse_dupes_settings(value.value.get());
    if (!settings) return fault_in(value.path, settings.error());
    return DupesConfiguration{std::move(value.path), std::move(*settings)};
}

}  // namespace quorv::configuration
