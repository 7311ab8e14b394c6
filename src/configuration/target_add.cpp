/*
 * Appends one target block to quorv.toml. run_target_add opens the repository directory, takes the
 * operation lock and hands over to update_configuration, which reads the file, checks the target
 * path and the current text, renders the block, and checks the joined text before it writes. The
 * lock must cover the whole span from read to write, because the new text is built from the
 * contents read at the start. Each step returns at its first failure, and the write comes last.
 */
#include "configuration/target_add.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "configuration/configuration_text.hpp"
#include "configuration/render_toml.hpp"
#include "configuration/toml_values.hpp"
#include "platform/os_error.hpp"
#include "repository_io/guarded_files.hpp"
#include "support/printable_text.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

using support::fail;

constexpr std::string_view kPauseVariable = "QUORV_TEST_TARGET_ADD_PAUSE_MS";

// Releases the held lock on every way out of the operation.
class HeldLock {
public:
    explicit HeldLock(repository_io::RepositoryOperationLock lock) : lock_(std::move(lock)) {}
    // Copying is ruled out because a second holder would release the same lock again.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { repository_io::release_repository_lock(lock_); }

private:
    repository_io::RepositoryOperationLock lock_;
};

// The entry itself, not following links: its mode, or the error number.
std::expected<mode_t, int> entry_mode(const fs::path& path) {
    // lstat describes a link itself instead of its target, so callers that test for a directory
    // also refuse a link to one.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(errno);
    return st.st_mode;
}

// The "/"-separated components; "." and empty ones are dropped.
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // The bound includes the size so that an empty last piece is visited, too; the next start is
    // then past the end and the loop stops. "a//./b" gives "a" and "b", and "" gives nothing. ".."
    // is kept for the caller to judge.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") components.push_back(piece);
        start = end + 1;
    }
    return components;
}

// Expects a path that check_target_path has walked: joining an absolute path would replace the
// root instead of extending it. A missing src gets its own message, other lstat errors are passed
// on as the system's text.
support::Status check_source_directory(const fs::path& root, std::string_view path) {
    auto mode = entry_mode(root / path / "src");
    if (!mode) {
        if (mode.error() == ENOENT)
            return fail(fmt::format("SvelteKit target path {} must contain a src directory.", path));
        return fail(platform::os_error_text(mode.error()));
    }
    if (!S_ISDIR(*mode))
        return fail(fmt::format("SvelteKit target path {} must contain a non-symlink src directory.", path));
    return {};
}

// Rust's unsigned parse: an optional "+", then decimal digits only.
support::Result<std::uint64_t> parse_milliseconds(std::string_view text) {
    if (text.empty()) return fail("cannot parse integer from empty string");
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return fail("invalid digit found in string");
    std::uint64_t value = 0;
    // All characters are checked before any arithmetic, so a long number with a stray letter is
    // reported as an invalid digit and not as too large.
    for (char c : digits)
        if (c < '0' || c > '9') return fail("invalid digit found in string");
    for (char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, a next digit 5 gives exactly UINT64_MAX and passes, while a 6
        // lowers the limit to 1844674407370955160 and fails.
        if (value > (UINT64_MAX - digit) / 10) return fail("number too large to fit in target type");
        value = value * 10 + digit;
    }
    return value;
}

std::string appended_configuration(std::string_view current, std::string_view block) {
    std::string text(current);
    // Ends an unfinished last line first, so that the next newline makes one blank line before the
    // block: both "a" and "a" with a newline become "a", a blank line, then the block.
    if (text.empty() || text.back() != '\n') text += '\n';
    text += '\n';
    text += block;
    return text;
}

support::Status update_configuration(const fs::path& root, const platform::DirectoryHandle& directory,
                                     const reporting::TargetAddArguments& arguments) {
    auto snapshot = repository_io::read_repository_file(directory, "quorv.toml");
    if (!snapshot) return std::unexpected(snapshot.error());
    // The outer result reports a failed read; an empty inner value means that there is no file to
    // extend.
    if (!*snapshot) return fail("quorv target add requires existing quorv.toml.");
    if (auto path = check_target_path(root, arguments.path); !path) return path;
    const std::string& current = (*snapshot)->contents;
    if (auto invalid = describe_invalid_utf8(current))
        return fail(fmt::format("quorv.toml is not UTF-8: {}", *invalid));
    if (auto usable = read_configuration_text(current, false); !usable)
        return fail(support::escape_control_characters((root / "quorv.toml").string() + ": " + usable.error()));
    if (auto explicit_form = refuse_legacy_configuration(current, arguments.name); !explicit_form) return explicit_form;

    auto block = render_configuration_toml({target_add_block(arguments)});
    if (!block) return std::unexpected(block.error());
    const std::string updated = appended_configuration(current, *block);
    // The joined text is read again as a whole, so a block that does not fit the existing
    // configuration is refused before anything is written.
    if (auto usable = read_configuration_text(updated, false); !usable) return usable;
    // The pause sits after the checks and before the write, while run_target_add still holds the
    // operation lock.
    if (auto paused = target_add_test_pause(directory); !paused) return paused;
    return repository_io::write_repository_file(directory, "quorv.toml", updated, "quorv-target-add", *snapshot);
}

}  // namespace

TargetBlock target_add_block(const reporting::TargetAddArguments& arguments) {
    return sveltekit_target_block(arguments.name, arguments.path, {});
}

// Walks the path one component at a time, because lstat refuses to follow only the last component:
// each parent must be known to be a real directory before the next is looked up. "apps/web" tests
// apps, then apps/web, then apps/web/src. "." has no components, so only src below the root is
// tested.
support::Status check_target_path(const fs::path& root, std::string_view path) {
    if (path.starts_with('/')) return fail("Target path must remain inside the repository.");
    fs::path current = root;
    for (std::string_view component : path_components(path)) {
        if (component == "..") return fail("Target path must remain inside the repository.");
        current /= component;
        auto mode = entry_mode(current);
        if (!mode)
            return fail(fmt::format("Target path {} is not an existing safe directory: {}", path,
                                    platform::os_error_text(mode.error())));
        if (!S_ISDIR(*mode))
            return fail(
                fmt::format("Target path {} must not contain symlinks and must remain inside the repository.", path));
    }
    return check_source_directory(root, path);
}

support::Status refuse_legacy_configuration(std::string_view text, std::string_view name) {
    auto document = parse_toml_document(text);
    if (!document) return fail(fmt::format("Configuration is not valid TOML: {}", document.error()));
    // The lookup is null both when the key is absent and when it is not a table, so both cases get
    // the same refusal.
    const auto* targets = document->get_as<toml::table>("targets");
    if (targets == nullptr)
        return fail(
            "Refusing to convert a legacy or ambiguous configuration; target add requires existing explicit "
            "[targets.<name>] blocks.");
    if (targets->contains(name)) return fail(fmt::format("Target {} already exists; no changes made.", name));
    return {};
}

support::Status target_add_test_pause(const platform::DirectoryHandle& directory) {
    // getenv needs a terminated string, which a string_view does not promise; hence the temporary
    // std::string.
    const char* value = std::getenv(std::string(kPauseVariable).c_str());
    // A value that is not UTF-8 counts as unset, but an empty one goes on to the parser and fails
    // there.
    if (value == nullptr || !support::unicode::is_valid_utf8(value)) return {};
    auto milliseconds = parse_milliseconds(value);
    if (!milliseconds) return fail(fmt::format("Invalid target-add test pause: {}", milliseconds.error()));
    auto marker = repository_io::acquire_repository_lock(directory, kTargetAddReadyMarker);
    if (!marker) return std::unexpected(marker.error());
    // Bounded so that the conversion to nanoseconds cannot overflow.
    const auto bounded = std::min<std::uint64_t>(*milliseconds, INT64_MAX / 1'000'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(bounded)));
    repository_io::release_repository_lock(*marker);
    return {};
}

support::Status run_target_add(const fs::path& root, const reporting::TargetAddArguments& arguments) {
    auto directory = platform::DirectoryHandle::open(root);
    if (!directory) return fail(fmt::format("Could not open repository safely: {}", directory.error()));
    auto lock = repository_io::acquire_repository_lock(*directory, kTargetAddLockName);
    if (!lock) return std::unexpected(lock.error());
    // Declared after the directory and so destroyed before it: the lock is released while the
    // directory handle still exists.
    HeldLock held(std::move(*lock));
    return update_configuration(root, *directory, arguments);
}

}  // namespace quorv::configuration
