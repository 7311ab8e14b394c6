/*
 * Scans a repository to propose analyzer targets. One walk counts Python files and collects
 * package directories, which are then reduced to the topmost ones. A second walk, which also
 * leaves out example and fixture directories, finds SvelteKit configuration files and keeps the
 * directories whose sources, project file and manifest confirm them. Web targets then receive
 * names that clash neither with each other nor with a Python target. Test roots and runtime
 * packages are derived from the detection's own lists, without going back to the disk.
 */
#include "configuration/init_detection.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

#include "configuration/repository_walk.hpp"
#include "platform/directory_handle.hpp"
#include "repository_io/guarded_files.hpp"
#include "repository_io/relative_path.hpp"
#include "support/json.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> ignored_directory_names{
    ".git", "venv", "dist", ".venv", "build", "target", ".svelte-kit", "__pycache__", "node_modules"};

// Applies only to the SvelteKit walk; the Python scan uses the list above alone, so modules under
// `examples` still count.
constexpr std::array<std::string_view, 9> ignored_example_names{
    "demo", "demos", "fixture", "fixtures", "example", "examples", "coverage", "template", "templates"};

constexpr std::array<std::string_view, 4> sveltekit_configuration_names{"svelte.config.js", "svelte.config.ts",
                                                                        "svelte.config.cjs", "svelte.config.mjs"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

fs::file_type entry_type(const fs::path& path) {
    std::error_code error;
    // Links are not followed, so a symlink to a directory or file is neither to the two tests
    // below. A missing path has its own type and fails both as well, which is why the error can be
    // dropped.
    return fs::symlink_status(path, error).type();
}

bool is_real_directory(const fs::path& path) { return entry_type(path) == fs::file_type::directory; }
bool is_regular_entry(const fs::path& path) { return entry_type(path) == fs::file_type::regular; }

struct PythonScan {
    std::size_t python_files = 0;
    std::set<std::string> package_dirs;
};

bool holds_python_modules(const fs::path& directory) {
    std::error_code error;
    // The error_code forms of opening and advancing keep an unreadable directory from throwing; it
    // then counts as holding no modules. Only direct entries are examined.
    fs::directory_iterator listing(directory, error);
    if (error) return false;
    for (const fs::directory_iterator end; listing != end;) {
        const fs::path& path = listing->path();
        if (path.extension() == ".py" && path.filename() != "__init__.py" && is_regular_entry(path)) return true;
        if (listing.increment(error); error) return false;
    }
    return false;
}

// A directory without __init__.py that holds modules of its own beside its
// packages is a namespace package: proposing it keeps those modules checked
// and names the packages below it after it. The repository directory itself
// is never one, as it is no importable name.
fs::path namespace_package_root(const fs::path& root, fs::path package) {
    // Climbs one parent at a time. With `ns/pkg/__init__.py` and `ns/tool.py`, `ns` holds a module
    // and no `__init__.py`, so the result moves from `ns/pkg` to `ns` and stops there, its parent
    // being the repository. The `parent == package` test ends the climb at a filesystem root,
    // which is its own parent.
    while (package != root) {
        const fs::path parent = package.parent_path();
        if (parent == root || parent == package || is_regular_entry(parent / "__init__.py") ||
            !holds_python_modules(parent))
            break;
        package = parent;
    }
    return package;
}

void note_package_directory(PythonScan& scan, const fs::path& root, const fs::path& init_file) {
    const fs::path package = init_file.parent_path();
    // A package whose parent is a package is a sub-package.
    if (is_regular_entry(package.parent_path() / "__init__.py")) return;
    // Two packages in one namespace directory climb to the same place; the set keeps it once.
    if (auto text = repository_relative_text(namespace_package_root(root, package), root))
        scan.package_dirs.insert(std::move(*text));
}

PythonScan scan_python_files(const fs::path& root) {
    PythonScan scan;
    walk_repository(root, is_ignored_directory_name, [&](const WalkedEntry& entry) {
        if (!is_plain_file(entry.type) || entry.path.extension() != ".py") return;
        // Counted whether or not the file belongs to a package, so a repository of loose scripts
        // is not taken for an empty one.
        ++scan.python_files;
        if (entry.path.filename() == "__init__.py") note_package_directory(scan, root, entry.path);
    });
    return scan;
}

// Drops every directory that lies below another one of the sorted set.
std::vector<std::string> top_level_directories(const std::set<std::string>& sorted) {
    std::vector<std::string> kept;
    for (const std::string& entry : sorted) {
        bool nested = false;
        // Looks up each proper ancestor: for `a/b/c` first `a`, then `a/b`. Comparing with the
        // last kept entry would not be enough, because `a-b` sorts between `a` and `a/b`.
        for (std::size_t slash = entry.find('/'); slash != std::string::npos && !nested;
             slash = entry.find('/', slash + 1))
            nested = sorted.contains(entry.substr(0, slash));
        if (!nested) kept.push_back(entry);
    }
    return kept;
}

std::vector<fs::path> sveltekit_candidates(const fs::path& root) {
    std::vector<fs::path> candidates;
    walk_repository(root, is_ignored_example_directory, [&](const WalkedEntry& entry) {
        if (!is_plain_file(entry.type) || !contains(sveltekit_configuration_names, entry.path.filename().string()))
            return;
        fs::path directory = entry.path.parent_path();
        if (is_sveltekit_directory(root, directory)) candidates.push_back(std::move(directory));
    });
    // A directory with both `svelte.config.js` and `svelte.config.ts` is found twice. Sorting
    // brings the duplicates together for `unique` and makes the order, and with it the numbered
    // names, independent of the walk.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

bool depends_on_sveltekit(const support::json::Value& manifest, std::string_view group) {
    const support::json::Value* dependencies = manifest.find(group);
    if (dependencies == nullptr || !dependencies->is_object()) return false;
    const support::json::Value* kit = dependencies->find("@sveltejs/kit");
    // A blank version string does not count as a dependency.
    return kit != nullptr && kit->is_string() && !support::unicode::trim_white_space(kit->as_string()).empty();
}

bool has_sveltekit_manifest(const fs::path& root, const fs::path& directory) {
    auto handle = platform::DirectoryHandle::open(root);
    if (!handle) return false;
    auto relative = repository_relative_text(directory, root);
    if (!relative) return false;
    const std::string manifest_path = relative->empty() ? "package.json" : *relative + "/package.json";
    auto snapshot = repository_io::read_repository_file(*handle, manifest_path);
    // The outer test covers a failed read, the inner one a read that produced no snapshot; like
    // every other failure here, both mean that this is no SvelteKit directory.
    if (!snapshot || !*snapshot) return false;
    auto manifest = support::json::parse((*snapshot)->contents);
    if (!manifest) return false;
    return depends_on_sveltekit(*manifest, "dependencies") || depends_on_sveltekit(*manifest, "devDependencies");
}

bool is_name_character(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

// The last segment with every other character as "-", ASCII capitals
// lowered, and "-" stripped from both ends.
std::string web_target_name(std::string_view relative) {
    if (relative == ".") return "web";
    const std::size_t slash = relative.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    std::string name;
    // Steps by code point rather than byte, so `é` turns into one dash, not two. `apps/My Site!`
    // becomes `my-site-` here and `my-site` after the stripping below.
    for (std::size_t offset = 0; offset < segment.size();) {
        const char32_t c = support::unicode::next_code_point(segment, offset);
        if (!is_name_character(c))
            name += '-';
        else
            name += static_cast<char>(c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c);
    }
    const std::size_t first = name.find_first_not_of('-');
    // A segment made up solely of replaced characters leaves nothing; `give_unique_names` turns
    // the empty name into `web`.
    if (first == std::string::npos) return "";
    return name.substr(first, name.find_last_not_of('-') - first + 1);
}

void give_unique_names(std::vector<TargetBlock>& targets, bool python_named) {
    std::set<std::string> used;
    // Reserved up front, so a web directory called `python` becomes `python-2` when a Python
    // target takes the plain name.
    if (python_named) used.insert("python");
    for (TargetBlock& target : targets) {
        const std::string base = target.name.empty() ? "web" : target.name;
        std::string candidate = base;
        // Earlier targets keep the shorter name: three based on `web` become `web`, `web-2` and
        // `web-3`. A later directory really named `web-2` then becomes `web-2-2`.
        for (int counter = 2; used.contains(candidate); ++counter) candidate = base + "-" + std::to_string(counter);
        used.insert(candidate);
        target.name = std::move(candidate);
    }
}

}  // namespace

bool is_ignored_directory_name(std::string_view name) { return contains(ignored_directory_names, name); }

bool is_ignored_example_directory(std::string_view name) {
    return is_ignored_directory_name(name) || contains(ignored_example_names, name);
}

std::optional<std::string> repository_relative_text(const fs::path& path, const fs::path& root) {
    auto text = repository_io::relative_path_text(path, root);
    if (!text) return std::nullopt;
    return support::unicode::to_valid_utf8(*text);
}

bool is_sveltekit_directory(const fs::path& root, const fs::path& directory) {
    // The file type tests come first, so the manifest is opened and parsed only for directories
    // that already look right.
    if (!is_real_directory(directory / "src")) return false;
    if (!is_regular_entry(directory / "tsconfig.json") && !is_regular_entry(directory / "jsconfig.json")) return false;
    return has_sveltekit_manifest(root, directory);
}

std::optional<TargetBlock> propose_web_target(const fs::path& root, const fs::path& directory) {
    auto relative = repository_relative_text(directory, root);
    if (!relative) return std::nullopt;
    // The repository directory itself has an empty relative text; `web_target_name` expects it as
    // `.` and answers `web`.
    if (relative->empty()) *relative = ".";
    std::vector<std::string> tests;
    if (is_real_directory(directory / "tests")) tests.push_back("tests");
    return sveltekit_target_block(web_target_name(*relative), *relative, std::move(tests));
}

bool is_test_package_directory(std::string_view directory) {
    return directory == "tests" || directory.ends_with("/tests");
}

// A test root that is not there is never proposed.
std::vector<std::string> proposed_test_roots(const InitDetection& detection) {
    std::vector<std::string> tests;
    const std::vector<std::string>& packages = detection.python_package_dirs;
    // A package below `tests` is enough: `tests/unit` leads to the proposal `tests`, not to
    // `tests/unit` itself.
    const bool tests_package = std::any_of(packages.begin(), packages.end(), [](const std::string& directory) {
        return directory == "tests" || directory.starts_with("tests/");
    });
    if (detection.tests_directory || tests_package) tests.push_back("tests");
    // `tests` was already added above and must not appear twice; others, such as `lib/tests`, keep
    // their full path.
    for (const std::string& directory : detection.python_package_dirs)
        if (directory != "tests" && is_test_package_directory(directory)) tests.push_back(directory);
    return tests;
}

std::vector<std::string> runtime_package_directories(const InitDetection& detection,
                                                     const std::vector<std::string>& tests) {
    // The slash after the prefix is required, so the test root `lib/tests` covers `lib/tests/unit`
    // but not `lib/tests_support`.
    const auto beneath_test_root = [&](const std::string& directory) {
        return std::any_of(tests.begin(), tests.end(), [&](const std::string& test_root) {
            return directory == test_root || (directory.size() > test_root.size() && directory.starts_with(test_root) &&
                                              directory[test_root.size()] == '/');
        });
    };
    std::vector<std::string> roots;
    for (const std::string& directory : detection.python_package_dirs)
        if (!is_test_package_directory(directory) && !beneath_test_root(directory)) roots.push_back(directory);
    return roots;
}

InitDetection detect_analyzer_targets(const fs::path& root) {
    const PythonScan python = scan_python_files(root);
    InitDetection detection;
    // Must come before the checks below, which read the reduced list through `detection`.
    detection.python_package_dirs = top_level_directories(python.package_dirs);
    detection.tests_directory = is_real_directory(root / "tests");
    for (const fs::path& candidate : sveltekit_candidates(root)) {
        if (auto target = propose_web_target(root, candidate)) detection.web_targets.push_back(std::move(*target));
    }
    detection.empty_repository =
        detection.python_package_dirs.empty() && python.python_files == 0 && detection.web_targets.empty();
    // Done last, once all web targets are collected. With no test roots passed, only directories
    // named `tests` are filtered out, and any package left reserves the name `python`.
    give_unique_names(detection.web_targets, !runtime_package_directories(detection, {}).empty());
    return detection;
}

}  // namespace quorv::configuration
