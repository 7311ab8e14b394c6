/*
 * Works out from the file system which environment this program stands in, and whether the quorv
 * package there has the same version. The command's path and QUORV_PYTHON each lead to a root two
 * levels up; the roots are searched for a dist-info directory, whose METADATA gives the version to
 * compare with kRuntimeVersion. The functions ending in _from take their inputs as arguments,
 * while their plain counterparts read the environment variable and the executable's path. When no
 * package is found, a look at the interpreter adds the reason to the message.
 */
#include "hosts/python_environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "hosts/host_envelopes.hpp"
#include "platform/executable_path.hpp"
#include "support/unicode.hpp"

namespace quorv::hosts {

namespace fs = std::filesystem;

namespace {

// locate_python_package compares an error with this text to tell a missing package from a
// differing version, so both places must use this one constant.
constexpr std::string_view kNotInstalled =
    "quorv is not installed beside quorv-cli; install `quorv` or use the CLI package only for `--version`.";

// A variable set to the empty string is still a value, so an empty QUORV_PYTHON counts as set.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The parent as a path parser names it: a root or an empty path has none,
// a single relative name has the empty path; trailing separators do not
// count.
std::optional<fs::path> parent_of(const fs::path& path) {
    // "/opt/venv/bin/" is cut to "/opt/venv/bin" and gives "/opt/venv"; uncut, parent_path would
    // drop only the last separator. Stopping at one character keeps "/" a root.
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const fs::path trimmed(text);
    if (text.empty() || !trimmed.has_relative_path()) return std::nullopt;
    return trimmed.parent_path();
}

// "/opt/venv/bin/python" gives "/opt/venv", "bin/python" gives the empty path, and "python" gives
// nothing, since its empty parent has no parent.
std::optional<fs::path> grandparent_of(const fs::path& path) {
    auto parent = parent_of(path);
    if (!parent) return std::nullopt;
    return parent_of(*parent);
}

// Component-wise equality; "/" and "\" both separate, runs of them and a
// trailing one do not matter.
bool same_path(const fs::path& a, const fs::path& b) {
    // "/opt/venv/" and "/opt//venv" both become {"opt", "venv"}. The comparison is of text alone:
    // links, "." and ".." are not resolved.
    auto components = [](const std::string& text) {
        std::vector<std::string> parts;
        std::string part;
        for (char c : text) {
            if (c == '/' || c == '\\') {
                if (!part.empty()) parts.push_back(std::move(part));
                // A moved-from string has no promised content, so it is cleared before the next
                // component.
                part.clear();
            } else {
                part += c;
            }
        }
        if (!part.empty()) parts.push_back(std::move(part));
        return parts;
    };
    // The components lose the leading separator; without this test "/opt/venv" would equal
    // "opt/venv".
    auto rooted = [](const std::string& text) { return !text.empty() && (text[0] == '/' || text[0] == '\\'); };
    return rooted(a.string()) == rooted(b.string()) && components(a.string()) == components(b.string());
}

std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// The prefix must open the line, so "Metadata-Version: " does not match. "Version: 1.4.0\r\n"
// gives "1.4.0", the 9 being the length of the prefix.
std::optional<std::string> version_line(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("Version: ")) return std::string(line.substr(9));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// Tries Lib/site-packages first, then every entry of lib, such as lib/python3.12. An entry without
// a readable site-packages yields no version and the search goes on.
std::optional<std::string> version_in_environment(const fs::path& root) {
    if (auto version = read_installed_package_version(root / "Lib" / "site-packages")) return version;
    std::error_code error;
    fs::directory_iterator entries(root / "lib", error);
    if (error) return std::nullopt;
    for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error) break;
        if (auto version = read_installed_package_version(entry->path() / "site-packages")) return version;
    }
    return std::nullopt;
}

}  // namespace

// A given `quorv_python` wins before `executable` is looked at, and is returned without a check
// that it exists.
support::Result<fs::path> locate_python_interpreter_from(const support::Result<fs::path>& executable,
                                                         const std::optional<std::string>& quorv_python) {
    if (quorv_python) return fs::path(*quorv_python);
    if (!executable) return std::unexpected(executable.error());
    const auto directory = parent_of(*executable);
    if (!directory) return support::fail("Could not locate the command environment.");
    for (const char* name : {"python", "python3", "python.exe"}) {
        const fs::path candidate = *directory / name;
        // With an error code a failed lookup counts as "not a file" instead of throwing, and the
        // next name is tried.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate;
    }
    return support::fail("Could not locate the environment's Python interpreter for this command.");
}

support::Result<fs::path> locate_python_interpreter() {
    auto quorv_python = environment_value("QUORV_PYTHON");
    if (quorv_python) return fs::path(*quorv_python);
    return locate_python_interpreter_from(platform::running_executable_path(), std::nullopt);
}

std::optional<std::string> read_installed_package_version(const fs::path& directory) {
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) return std::nullopt;
    for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error) break;
        const std::string name = entry->path().filename().string();
        // Names that are not text are passed over, not a reason to stop.
        if (!support::unicode::is_valid_utf8(name)) continue;
        if (!name.starts_with("quorv-") || !name.ends_with(".dist-info")) continue;
        auto metadata = read_whole(entry->path() / "METADATA");
        // The first matching entry decides: if its METADATA cannot be read or is not UTF-8, later
        // entries are not tried.
        if (!metadata || !support::unicode::is_valid_utf8(*metadata)) return std::nullopt;
        return version_line(*metadata);
    }
    return std::nullopt;
}

support::Status locate_python_package_from(const std::optional<fs::path>& executable,
                                           const std::optional<std::string>& quorv_python) {
    std::vector<fs::path> roots;
    // The executable's root goes first, so a version found there settles the outcome, even as a
    // mismatch, before QUORV_PYTHON's root is searched.
    if (executable) {
        if (auto root = grandparent_of(*executable)) roots.push_back(*root);
    }
    if (quorv_python) {
        auto root = grandparent_of(fs::path(*quorv_python));
        if (root &&
            std::none_of(roots.begin(), roots.end(), [&](const fs::path& known) { return same_path(known, *root); }))
            roots.push_back(*root);
    }
    for (const fs::path& root : roots) {
        auto version = version_in_environment(root);
        if (!version) continue;
        // The versions are compared as text, so "1.4" and "1.4.0" differ.
        if (*version == kRuntimeVersion) return {};
        return support::fail(
            fmt::format("quorv-cli {} does not match installed quorv {}. Upgrade both packages "
                        "together with `python -m pip install --upgrade quorv`. ",
                        kRuntimeVersion, *version));
    }
    return support::fail(std::string(kNotInstalled));
}

// The tests run from the broadest cause to the narrowest, and the first that applies gives the
// text; each later one relies on the earlier ones having failed.
std::string describe_interpreter_attempt(const support::Result<fs::path>& executable,
                                         const std::optional<std::string>& quorv_python) {
    auto interpreter = locate_python_interpreter_from(executable, quorv_python);
    if (!interpreter) {
        if (executable)
            return fmt::format("QUORV_PYTHON is not set, and {} holds no python or python3.",
                               executable->parent_path().string());
        return fmt::format("QUORV_PYTHON is not set, and the running program cannot be found: {}.",
                           interpreter.error());
    }
    const std::string tried = quorv_python ? "Tried QUORV_PYTHON=" + *quorv_python
                                           : "QUORV_PYTHON is not set; tried " + interpreter->string();
    std::error_code error;
    const fs::file_status status = fs::status(*interpreter, error);
    if (interpreter->empty() || status.type() == fs::file_type::not_found)
        return fmt::format("{}: no such file.", tried);
    if (fs::is_directory(status)) return fmt::format("{}: it is a directory.", tried);
    if (!fs::is_regular_file(status) || ::access(interpreter->c_str(), X_OK) != 0)
        return fmt::format("{}: it is not an executable file.", tried);
    // A relative "bin/python" has an empty grandparent, which would leave a gap in the message, so
    // it takes the last text instead.
    if (auto root = grandparent_of(*interpreter); root && !root->empty())
        return fmt::format("{}: its environment {} holds no quorv package.", tried, root->string());
    return fmt::format("{}: it stands in no Python environment.", tried);
}

support::Status locate_python_package() {
    auto executable = platform::running_executable_path();
    auto quorv_python = environment_value("QUORV_PYTHON");
    // The search needs only the path, so the error of finding it is dropped here; `executable`
    // itself keeps it for describe_interpreter_attempt.
    auto located =
        locate_python_package_from(executable ? std::optional<fs::path>(*executable) : std::nullopt, quorv_python);
    if (located || located.error() != kNotInstalled) return located;
    // The fixed text alone does not say which interpreter was looked at.
    return support::fail(fmt::format("{} {}", kNotInstalled, describe_interpreter_attempt(executable, quorv_python)));
}

}  // namespace quorv::hosts
