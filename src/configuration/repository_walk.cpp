/*
 * Walks a directory tree depth first with an explicit stack of open listings instead of recursion,
 * reporting an entry before anything below it. File system errors are collected in one error code,
 * which is cleared after each failure so that the walk goes on.
 */
#include "configuration/repository_walk.hpp"

#include <system_error>
#include <vector>

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

std::string last_component(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    // A path such as "src/" has an empty file name after normalizing; its parent path is "src",
    // which gives the name to test.
    if (!normal.has_filename()) normal = normal.parent_path();
    return normal.filename().string();
}

}  // namespace

// Sockets, pipes and devices count as plain here; a missing entry or an undetermined type does
// not.
bool is_plain_file(fs::file_type type) {
    return type != fs::file_type::directory && type != fs::file_type::symlink && type != fs::file_type::not_found &&
           type != fs::file_type::none;
}

void walk_repository(const fs::path& start, const SkipName& skip,
                     const std::function<void(const WalkedEntry&)>& visit) {
    if (skip(last_component(start))) return;
    std::error_code error;
    const fs::file_status status = fs::status(start, error);
    if (error) return;
    visit(WalkedEntry{start, status.type()});
    if (status.type() != fs::file_type::directory) return;

    // One open listing per level; a directory is entered as soon as it is met.
    std::vector<fs::directory_iterator> stack;
    stack.emplace_back(start, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    while (!stack.empty()) {
        fs::directory_iterator& listing = stack.back();
        if (listing == fs::directory_iterator()) {
            stack.pop_back();
            continue;
        }
        // Copied before the increment, which would otherwise change the entry under us.
        const fs::directory_entry entry = *listing;
        listing.increment(error);
        if (error) {
            // The rest of this listing cannot be read.
            error.clear();
            // A default-constructed iterator is the end, so the next turn pops this level; the
            // entry already copied is still handled.
            listing = fs::directory_iterator();
        }
        if (skip(entry.path().filename().string())) continue;
        const fs::file_type type = entry.symlink_status(error).type();
        if (error) {
            error.clear();
            continue;
        }
        visit(WalkedEntry{entry.path(), type});
        if (type != fs::file_type::directory) continue;
        fs::directory_iterator below(entry.path(), fs::directory_options::skip_permission_denied, error);
        if (error) {
            error.clear();
            continue;
        }
        // This may move the stack's storage, so `listing` must not be used afterwards.
        stack.push_back(std::move(below));
    }
}

}  // namespace quorv::configuration
