/*
 * Decides whether a name belongs to one of four fixed vocabularies, each predicate searching its
 * own table. The tables overlap without being interchangeable, so a new word may have to be added
 * to several of them.
 */
#include "python_rules/placement/role_names.hpp"

#include "support/name_sets.hpp"

#include <algorithm>
#include <array>

namespace quorv::python_rules {
namespace {

using support::is_one_of;

constexpr std::array<std::string_view, 7> role_directory_names{"main",     "types",     "models",    "classes",
                                                               "_helpers", "constants", "exceptions"};

// Entries carry the extension, so "types.py" matches and "types" does not. The array size must
// equal the number of names: a larger one would leave empty views at the end.
constexpr std::array<std::string_view, 7> role_file_names{"main.py",    "types.py",     "models.py",    "helpers.py",
                                                          "classes.py", "constants.py", "exceptions.py"};

// Contains each role directory name, so a name added there belongs here too.
constexpr std::array<std::string_view, 8> forbidden_bucket_names{"main",   "_helpers", "helpers",   "classes",
                                                                 "models", "types",    "constants", "exceptions"};

constexpr std::array<std::string_view, 8> generic_package_names{"lib",   "base",   "misc",   "util",
                                                                "utils", "common", "shared", "helpers"};

}  // namespace

bool is_role_directory_name(std::string_view name) { return is_one_of(name, role_directory_names); }

bool is_role_file_name(std::string_view name) { return is_one_of(name, role_file_names); }

bool is_forbidden_bucket_name(std::string_view name) { return is_one_of(name, forbidden_bucket_names); }

bool is_generic_package_name(std::string_view name) { return is_one_of(name, generic_package_names); }

}  // namespace quorv::python_rules
