/*
 * Builds one list of module handles from a target's non-test sources and from the .pyi stubs
 * beneath its configured roots and tooling paths. Sources are mapped in a TBB task while the
 * calling thread walks the directories, and the two lists are joined once both are done. Either
 * kind of handle gets its name parts from the path below a module base. If an ownership root holds
 * the file, the handle also gets the number of leading parts that lie outside the path below that
 * root. The first error ends the result, a source's before a stub's.
 */
#include "python_rules/project/python_support_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <tbb/task_group.h>

#include "configuration/root_resolution.hpp"
#include "platform/file_bytes.hpp"
#include "python/module_facts.hpp"
#include "repository_io/relative_path.hpp"
#include "support/parallel.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace fs = std::filesystem;
namespace {

// The suffix must not be empty: every string ends with the empty one, so the loop would not
// finish. "a.py.py" becomes "a" for ".py".
void trim_suffix_repeatedly(std::string& text, std::string_view suffix) {
    while (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
}

// The name of a module as a list: "pkg/a/mod.py" below the base gives pkg, a, mod, and
// "pkg/a/__init__.py" gives pkg, a, since a package is named by its directory. The extension is
// cut from the last component only. A file that is not beneath the base is an error.
support::Result<std::vector<std::string>> module_parts(const fs::path& file, const fs::path& base,
                                                       std::string_view extension) {
    auto relative = repository_io::relative_path(file, base);
    if (!relative) return support::fail("prefix not found");
    std::vector<std::string> parts;
    for (const fs::path& component : *relative) parts.push_back(support::unicode::to_valid_utf8(component.string()));
    if (!parts.empty()) {
        trim_suffix_repeatedly(parts.back(), extension);
        if (parts.back() == "__init__") parts.pop_back();
    }
    return parts;
}

// Plain subtraction of unsigned counts would wrap to a huge number when right is larger.
std::size_t saturating_difference(std::size_t left, std::size_t right) { return left > right ? left - right : 0; }

// Leading, trailing and doubled slashes open no segment: "a//b/" counts 2. The last round sets
// start to one past the size, which ends the loop even for an empty text.
std::size_t non_empty_segment_count(std::string_view text) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > start) ++count;
        start = slash + 1;
    }
    return count;
}

support::Result<python_rules::PythonModuleHandle> source_module_handle(const analysis::SourceFile& source,
                                                                       const fs::path& target_root) {
    auto parts = module_parts(source.absolute_path, module_base(source.resolved_root, target_root), ".py");
    if (!parts) return std::unexpected(std::move(parts.error()));
    // Taken before the parts are moved into the handle, as the count is needed again below.
    const std::size_t part_count = parts->size();
    python_rules::PythonModuleHandle handle = python_rules::new_python_module_handle(
        source.path, source.scope, std::move(*parts), analysis::python_facts_of(source));
    if (!source.ownership_root)
        return python_rules::update_python_module_handle(std::move(handle), false, 0, std::nullopt);
    // An __init__ file adds no part to the module name, so its own segment must not count as one
    // below the ownership root. With three name parts and two relative parts, an __init__ file
    // gives 3 - (2 - 1) = 2 and another file 3 - 2 = 1.
    const std::size_t own_segment = source.absolute_path.stem() == "__init__" ? 1 : 0;
    const std::size_t below = saturating_difference(source.ownership_relative_parts.size(), own_segment);
    return python_rules::update_python_module_handle(std::move(handle), true, saturating_difference(part_count, below),
                                                     source.ownership_root);
}

// Both failures come back as bare messages without the path: the system's text for a failed read,
// or a fixed one for bytes that are not UTF-8.
support::Result<std::string> read_utf8_file(const fs::path& path) {
    auto text = platform::read_file_bytes(path);
    if (!text) return support::fail(std::error_code(text.error(), std::generic_category()).message());
    if (!support::unicode::is_valid_utf8(*text)) return support::fail("stream did not contain valid UTF-8");
    return std::move(*text);
}

// What the stubs of one configured entry share. All but kind and base refer to data held
// elsewhere, so a frame must not outlive the walk it is made for.
struct StubFrame {
    const fs::path& target_root;
    std::span<const analysis::ResolvedOwnershipRoot> ownership_roots;
    const std::string& entry;
    configuration::RootKind kind;
    fs::path base;
};

// Nothing when the stub does not parse: it is left out silently.
support::Result<std::optional<python_rules::PythonModuleHandle>> stub_module_handle(const StubFrame& frame,
                                                                                    const fs::path& file) {
    auto text = read_utf8_file(file);
    if (!text) return std::unexpected(std::move(text.error()));
    // The version is fixed here and does not follow the target's configuration.
    python::PythonModuleFactsHandle parsed = python::build_module_facts(std::move(*text), python::PythonVersion{3, 12});
    if (!parsed) return std::nullopt;
    auto relative = repository_io::relative_path(file, frame.target_root);
    if (!relative) return support::fail("prefix not found");
    // Relative to the target root and with forward slashes, as the ownership roots are matched
    // against this text.
    std::string path = support::unicode::to_valid_utf8(relative->generic_string());
    auto parts = module_parts(file, frame.base, ".pyi");
    if (!parts) return std::unexpected(std::move(parts.error()));
    const std::size_t part_count = parts->size();
    python_rules::PythonModuleHandle handle =
        python_rules::new_python_module_handle(path, frame.kind, std::move(*parts), parsed);
    const analysis::ResolvedOwnershipRoot* owner = find_ownership_root(path, frame.ownership_roots);
    if (!owner) return python_rules::update_python_module_handle(std::move(handle), false, 0, std::nullopt);
    std::string_view below = path;
    // For the root "src/pkg", 7 + 1 characters go, so "src/pkg/a/b.pyi" leaves "a/b.pyi" with two
    // segments; of the name parts src, pkg, a, b that puts 4 - 2 = 2 above. The root "." has no
    // prefix in the path. The minimum keeps remove_prefix within the text, since going past its
    // end is undefined.
    below.remove_prefix(owner->ownership_root == "." ? 0 : std::min(path.size(), owner->ownership_root.size() + 1));
    std::size_t segments = non_empty_segment_count(below);
    // As for sources, the file name of a package stub is not a part of its module name.
    if (path.size() > 12 && path.ends_with("/__init__.pyi")) segments = saturating_difference(segments, 1);
    return python_rules::update_python_module_handle(
        std::move(handle), true, saturating_difference(part_count, segments), owner->ownership_root);
}

// Only the last extension counts, and a file named just ".pyi" has none, as its dot stands first.
bool is_stub_file(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "pyi";
}

support::Status collect_stubs(const StubFrame& frame, std::vector<python_rules::PythonModuleHandle>& modules) {
    const fs::path full = frame.target_root / frame.entry;
    std::error_code error;
    // The status is that of the entry itself, not of a link's target: a symlinked entry is neither
    // a regular file nor a directory here and adds no stubs. A missing entry is no error either.
    const fs::file_status status = fs::symlink_status(full, error);
    if (error || !fs::exists(status)) return {};
    auto walk_error = [&](const std::error_code& code) {
        return support::fail(
            fmt::format("Could not discover Python support files under {}: {}", frame.entry, code.message()));
    };
    // An unreadable stub, or one that is not UTF-8, fails the whole walk; one that merely does not
    // parse comes back as an empty optional and is passed over.
    auto take = [&](const fs::path& file) -> support::Status {
        if (!is_stub_file(file)) return {};
        auto handle = stub_module_handle(frame, file);
        if (!handle) return std::unexpected(std::move(handle.error()));
        if (*handle) modules.push_back(std::move(**handle));
        return {};
    };
    if (fs::is_regular_file(status)) return take(full);
    if (!fs::is_directory(status)) return {};
    // With no options set, the walk does not descend into symlinked directories, and a directory
    // it may not read is an error rather than skipped.
    fs::recursive_directory_iterator walk(full, fs::directory_options::none, error);
    if (error) return walk_error(error);
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return walk_error(error);
        // Symlinked files are left out too, so a stub is not taken a second time through a link.
        if (walk->is_symlink(error) || !walk->is_regular_file(error)) continue;
        if (auto taken = take(walk->path()); !taken) return taken;
    }
    // A failed increment can leave the iterator at its end, which finishes the loop before its own
    // test sees the error.
    if (error) return walk_error(error);
    return {};
}

}  // namespace

// For the root "/t/src" the base is "/t", so module names begin with "src". The file system root
// is its own parent and an empty path has none; both fall back to the target root.
fs::path module_base(const fs::path& root, const fs::path& target_root) {
    return root.has_parent_path() && root.parent_path() != root ? root.parent_path() : target_root;
}

std::string source_module_name(const analysis::SourceFile& source, const fs::path& target_root) {
    const fs::path base = module_base(source.resolved_root, target_root);
    auto relative = repository_io::relative_path(source.absolute_path, base);
    std::string name =
        support::unicode::to_valid_utf8(relative ? relative->generic_string() : source.absolute_path.string());
    // The extension has to go first, or the name would not end in "/__init__": "pkg/a/__init__.py"
    // becomes "pkg/a", then "pkg.a".
    trim_suffix_repeatedly(name, ".py");
    trim_suffix_repeatedly(name, "/__init__");
    std::replace(name.begin(), name.end(), '/', '.');
    std::replace(name.begin(), name.end(), '\\', '.');
    return name;
}

support::Result<PythonSupportFiles> discover_python_support_files(
    const fs::path& target_root, const configuration::Configuration& configuration,
    std::span<const analysis::ResolvedOwnershipRoot> ownership_roots, std::span<const analysis::SourceFile> sources) {
    // The sources' handles are made on the workers while this thread walks
    // the roots for stubs; the sources' errors still come first, and their
    // handles before the stubs'.
    std::vector<const analysis::SourceFile*> modules;
    // Pointers into the caller's span, which outlives the task because the function waits for it.
    for (const analysis::SourceFile& source : sources)
        if (source.scope != configuration::RootKind::Test) modules.push_back(&source);
    std::vector<support::Result<python_rules::PythonModuleHandle>> handles;
    tbb::task_group handling;
    // The task alone writes handles until the wait below; this thread must not touch the vector
    // before then.
    handling.run([&] {
        handles = support::ordered_parallel_map(
            std::span<const analysis::SourceFile* const>(modules),
            [&](const analysis::SourceFile* source) { return source_module_handle(*source, target_root); });
    });
    std::vector<python_rules::PythonModuleHandle> stubs;
    auto stubs_of = [&](const std::vector<std::string>& entries, configuration::RootKind kind) -> support::Status {
        for (const std::string& entry : entries) {
            const fs::path full = target_root / entry;
            // parent_path works on the text of a path and gives "/t/src" for "/t/src/.", so the
            // entry is normalized before its base is taken.
            StubFrame frame{target_root, ownership_roots, entry, kind,
                            module_base(configuration::normalize_path_lexically(full), target_root)};
            if (auto collected = collect_stubs(frame, stubs); !collected) return collected;
        }
        return {};
    };
    support::Status walked = stubs_of(configuration.roots, configuration::RootKind::Runtime);
    // A failure is kept in walked instead of returned, because the task still uses locals of this
    // function and must be waited for first.
    if (walked) walked = stubs_of(configuration.tooling, configuration::RootKind::Tooling);
    handling.wait();

    PythonSupportFiles support_files;
    support_files.modules.reserve(handles.size() + stubs.size());
    for (auto& handle : handles) {
        if (!handle) return std::unexpected(std::move(handle.error()));
        support_files.modules.push_back(std::move(*handle));
    }
    if (!walked) return std::unexpected(std::move(walked.error()));
    // Runtime stubs precede tooling stubs, each in the order of the configured entries.
    std::move(stubs.begin(), stubs.end(), std::back_inserter(support_files.modules));
    return support_files;
}

}  // namespace quorv::python_rules
