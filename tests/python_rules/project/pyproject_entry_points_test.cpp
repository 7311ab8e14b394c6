/*
 * Checks how entry points are read from a pyproject.toml and reduced to module names. Each case
 * writes its text into a fresh ProjectTree, reads it back with read_pyproject_entry_points, and
 * passes that result on to entry_point_modules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python_rules/placement_test_support.hpp"
#include "python_rules/project/pyproject_entry_points.hpp"

namespace quorv::python_rules {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct EntryPointCase {
    const char* name;
    const char* pyproject;  // nullptr: no file
    std::vector<PyprojectEntryPoint> entry_points;
    std::vector<std::string> modules;
};

void PrintTo(const EntryPointCase& entry, std::ostream* out) { *out << entry.name; }

class PyprojectEntryPoints : public ::testing::TestWithParam<EntryPointCase> {};

TEST_P(PyprojectEntryPoints, ReadsDeclaredEntryPoints) {
    const EntryPointCase& entry = GetParam();
    const testing::ProjectTree repository;
    // A null text leaves the directory without the file, which is a different case from an empty
    // file.
    if (entry.pyproject) repository.add("pyproject.toml", entry.pyproject);
    const std::vector<PyprojectEntryPoint> read = read_pyproject_entry_points(repository.root());
    EXPECT_EQ(read, entry.entry_points);
    EXPECT_EQ(entry_point_modules(read), entry.modules);
}

// Missing, malformed or wrongly typed input gives empty lists rather than an error. In the last
// case alpha comes before zeta although it is written after it, and non-string values are skipped.
// References keep their spaces, while module names are trimmed; ":attr" names no module and so
// adds none.
INSTANTIATE_TEST_SUITE_P(
    Cases, PyprojectEntryPoints,
    ::testing::Values(
        EntryPointCase{"no_file", nullptr, {}, {}}, EntryPointCase{"invalid_toml", "[project\nscripts = 1", {}, {}},
        EntryPointCase{"project_not_a_table", "project = 3\n", {}, {}},
        EntryPointCase{
            "script", "[project.scripts]\ncli = \"app.main:run\"\n", {{"script", "app.main:run"}}, {"app.main"}},
        EntryPointCase{"groups_in_key_order_and_odd_references",
                       "[project.gui-scripts]\nwin = \" tool.cli :go\"\nbad = [\"x\"]\n"
                       "[project.entry-points.plugins]\nzeta = \":attr\"\nalpha = \"plug.core\"\n"
                       "[project.scripts]\nnum = 3\n",
                       {{"script", " tool.cli :go"}, {"plugin", "plug.core"}, {"plugin", ":attr"}},
                       {"tool.cli", "plug.core"}}),
    [](const ::testing::TestParamInfo<EntryPointCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorv::python_rules
