/*
 * Derives the identity under which a project's skill is installed and the directories that
 * installation starts from. Identity sources are tried in order: the configured name, the nearest
 * pyproject.toml with a project name, the configuration's directory name, and last the target
 * path. Whichever is used passes through the same normalisation before the prefix is added. The
 * Git root found by the upward search is handed in by the caller, as the default install root and
 * as the base that shortens the path fallback.
 */
#include "skills/skill_identity.hpp"

#include <cstdlib>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "configuration/pyproject_project.hpp"
#include "configuration/root_resolution.hpp"
#include "platform/os_error.hpp"
#include "repository_io/relative_path.hpp"
#include "skills/skill_file_system.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIdentityPrefix = "quorv-";

// The text in double quotes, escaped so that control characters show.
std::string quoted_for_message(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

bool is_regular(const fs::path& path) {
    // The overload with an error code does not throw for a file-system error, so a path that
    // cannot be examined counts as no regular file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

support::Result<std::string> read_text(const fs::path& path) {
    auto text = read_file_bytes(path, true);
    if (!text) return support::fail(platform::os_error_text(text.error()));
    return std::move(*text);
}

// The project name of a pyproject.toml: nothing when it has none, a failed
// normalisation as the empty text.
support::Result<std::optional<std::string>> pyproject_identity(const fs::path& file) {
    auto text = read_text(file);
    if (!text) return std::unexpected(std::move(text.error()));
    auto project = configuration::read_pyproject_project(*text);
    if (!project)
        return support::fail(
            fmt::format("Could not parse {} while resolving skill identity: {}", file.string(), project.error()));
    const model::SettingValue* value = *project ? model::find_setting(**project, "name") : nullptr;
    const std::string* name = value != nullptr ? value->as_string() : nullptr;
    // A missing name, one that is not a string and an empty one all count as no name, so the
    // caller goes on to the parent directory.
    if (name == nullptr || name->empty()) return std::optional<std::string>();
    auto normalized = normalize_skill_identity(*name);
    // The empty text differs from nothing: it tells the caller that a name was found but is
    // unusable, which ends the upward search.
    return std::optional<std::string>(normalized ? *normalized : std::string());
}

}  // namespace

// Independent of the locale. Bytes of multi-byte UTF-8 characters stay as they are.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<fs::path> find_git_root(const fs::path& directory) {
    for (fs::path current = directory;; current = current.parent_path()) {
        std::error_code error;
        const fs::path marker = current / ".git";
        // A regular file counts as well, because Git worktrees and submodules have a ".git" file
        // in place of the directory.
        if (fs::is_directory(marker, error) || fs::is_regular_file(marker, error)) return current;
        // The parent of "/" is "/" itself, and a relative path shrinks to the empty path. Without
        // both tests the loop would not end.
        if (current.parent_path() == current || current.empty()) return std::nullopt;
    }
}

std::optional<fs::path> home_directory() {
    if (const char* home = std::getenv("HOME")) return fs::path(home);
    if (const char* profile = std::getenv("USERPROFILE")) return fs::path(profile);
    return std::nullopt;
}

support::Result<fs::path> resolve_install_root(const std::optional<std::string>& option, const fs::path& project_root,
                                               const fs::path& working_directory,
                                               const std::optional<fs::path>& git_root) {
    if (!option) return git_root ? *git_root : project_root;
    // An empty value would silently mean the working directory.
    if (option->empty())
        return support::fail("--install-root must be git, project or a directory path; the value is empty.");
    // The words "project" and "git" are matched before anything is read as a path. A directory of
    // that name can still be chosen as "./git".
    if (*option == "project") return project_root;
    if (*option == "git") {
        if (!git_root) return support::fail("--install-root git requires a parent Git repository containing .git.");
        return *git_root;
    }
    fs::path chosen;
    // Only the caller's own home is understood; "~name" is taken as an ordinary relative path.
    if (*option == "~" || option->starts_with("~/")) {
        auto home = home_directory();
        if (!home) return support::fail("Could not resolve the home directory for global skill installation.");
        // The slashes must go as well: joining the home directory with an absolute path would
        // discard the home directory. "~/a" leaves "a".
        std::string_view rest = *option;
        while (rest.starts_with('~')) rest.remove_prefix(1);
        while (rest.starts_with('/')) rest.remove_prefix(1);
        chosen = *home / fs::path(rest);
    } else {
        chosen = fs::path(*option);
    }
    // Relative choices are anchored at the working directory, not at the project root.
    if (!chosen.is_absolute()) chosen = working_directory / chosen;
    return configuration::normalize_path_lexically(chosen);
}

support::Result<std::string> normalize_skill_identity(std::string_view text) {
    // Decomposition splits an accented letter into its base letter and a mark. The mark is dropped
    // as non-ASCII and the letter survives: "Café_App 2" becomes "cafe-app-2".
    const std::string decomposed = support::unicode::nfkd(text);
    std::string name;
    for (char raw : decomposed) {
        const auto c = static_cast<unsigned char>(raw);
        // Dropped without a hyphen, so a mark inside a word does not split it.
        if (c >= 0x80) continue;
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            name += lower;
        } else if (!name.empty() && name.back() != '-') {
            // Added only after a letter or digit, so a run of separators gives one hyphen and none
            // comes first. A trailing one is removed after the loop.
            name += '-';
        }
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    if (name.empty())
        return support::fail(
            fmt::format("Skill identity {} does not contain an ASCII letter or digit.", quoted_for_message(text)));
    return name;
}

support::Result<std::string> resolve_skill_identity(const configuration::Configuration& config,
                                                    const fs::path& config_path, const fs::path& target_root,
                                                    const std::optional<fs::path>& git_root) {
    // A configured name that cannot be normalised is an error; it does not fall through to the
    // other sources.
    if (config.skills.name) {
        auto name = normalize_skill_identity(*config.skills.name);
        if (!name) return std::unexpected(std::move(name.error()));
        return std::string(kIdentityPrefix) + *name;
    }
    for (fs::path current = target_root;; current = current.parent_path()) {
        const fs::path file = current / "pyproject.toml";
        if (is_regular(file)) {
            auto found = pyproject_identity(file);
            // An unreadable or malformed file stops the resolution instead of letting a file
            // further up decide the identity.
            if (!found) return std::unexpected(std::move(found.error()));
            if (*found) {
                // The nearest named project decides. If its name is unusable, files further up are
                // not consulted and the directory name is tried next.
                if ((*found)->empty()) break;
                return std::string(kIdentityPrefix) + **found;
            }
        }
        if (current.parent_path() == current || current.empty()) break;
    }
    const fs::path config_directory = config_path.parent_path();
    const std::string directory_name = config_directory.filename().string();
    if (!directory_name.empty() && support::unicode::is_valid_utf8(directory_name)) {
        // A failure here is ignored, since the path fallback remains. A directory called "___" has
        // no letter or digit and ends up there.
        if (auto name = normalize_skill_identity(directory_name)) return std::string(kIdentityPrefix) + *name;
    }
    std::string fallback = target_root.string();
    if (git_root) {
        auto relative = repository_io::relative_path(target_root, *git_root);
        // The path relative to the Git root does not depend on where the repository was checked
        // out: "tools/x" gives "quorv-tools-x" in every clone.
        if (relative && !relative->empty()) fallback = relative->string();
    }
    // The last source, so its failure is returned. Invalid UTF-8 is converted first, as a path may
    // hold arbitrary bytes.
    auto name = normalize_skill_identity(support::unicode::to_valid_utf8(fallback));
    if (!name) return std::unexpected(std::move(name.error()));
    return std::string(kIdentityPrefix) + *name;
}

support::Status check_rule_exception_codes(const configuration::Configuration& config,
                                           const catalogue::RuleList& catalogue) {
    if (config.rule_exceptions.empty()) return {};
    // Holds views of the rule codes, so the catalogue must stay unchanged while the set is in use.
    // The first unknown code ends the check.
    std::set<std::string_view> codes;
    for (const model::RuleMetadata& rule : catalogue) codes.insert(rule.code);
    for (const configuration::RuleException& exception : config.rule_exceptions) {
        if (!codes.contains(exception.rule))
            return support::fail(fmt::format("Unknown rule exception code: {}.", exception.rule));
    }
    return {};
}

}  // namespace quorv::skills
