/*
 * Answers whether a bare directory, file or package name is in one of four fixed tables. Each
 * lookup is a linear scan for an exact, case-sensitive match, so callers pass one path part and
 * not a whole path.
 */
#include "native/placement/role_names.hpp"

#include <algorithm>
#include <array>

namespace quorv::native {
namespace {

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The count must match the names listed: a larger one would leave empty entries at the end, and an
// empty name would then match.
constexpr std::array<std::string_view, 7> role_directory_names{"main",   "types",     "models",    "classes",
                                                                "_helpers", "constants", "exceptions"};

constexpr std::array<std::string_view, 7> role_file_names{"main.py",    "types.py",     "models.py",    "helpers.py",
                                                           "classes.py", "constants.py", "exceptions.py"};

// Unlike the role directories, this table also holds plain "helpers", which is a generic package
// name too.
constexpr std::array<std::string_view, 8> forbidden_bucket_names{"main",   "_helpers",  "helpers",   "classes",
                                                                  "models", "types",     "constants", "exceptions"};

constexpr std::array<std::string_view, 8> generic_package_names{"lib",    "base",   "misc",   "util",
                                                                 "utils",  "common", "shared", "helpers"};

}  // namespace

bool is_role_directory_name(std::string_view name) { return is_one_of(role_directory_names, name); }

bool is_role_file_name(std::string_view name) { return is_one_of(role_file_names, name); }

bool is_forbidden_bucket_name(std::string_view name) { return is_one_of(forbidden_bucket_names, name); }

bool is_generic_package_name(std::string_view name) { return is_one_of(generic_package_names, name); }

}  // namespace quorv::native
