#pragma once

// The role vocabulary of the placement rules. Names are compared exactly:
// case-sensitive, whole names.

#include <string_view>

namespace quorv::python_rules {

// main, types, models, classes, _helpers, constants, exceptions.
bool is_role_directory_name(std::string_view name);

// main.py, types.py, models.py, helpers.py, classes.py, constants.py,
// exceptions.py ("helpers.py", not "_helpers.py").
bool is_role_file_name(std::string_view name);

// Bucket names a role container must not use: the role directories, with
// "helpers" instead of nothing for the flat file.
bool is_forbidden_bucket_name(std::string_view name);

// Package names that identify no owner: lib, base, misc, util, utils,
// common, shared, helpers.
bool is_generic_package_name(std::string_view name);

}  // namespace quorv::python_rules
