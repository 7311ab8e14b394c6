#include "mapping/mapping_roots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mapping/file_loops.hpp"
#include "support/temp_dir.hpp"

namespace quorv::mapping {
namespace {

using configuration::ImportRoot;

std::vector<std::string> listed(const std::vector<MappingModule>& modules) {
    std::vector<std::string> found;
    for (const MappingModule& module : modules) found.push_back(module.relative_path + " " + module.module_name);
    return found;
}

TEST(MapModuleCollection, OrdersByComponentsNamesModulesAndListsEachFileOnce) {
    quorv::test_support::TempDir dir;
    for (std::string path : {"src/ab.py", "src/a-b/c.py", "src/a/b.py", "src/a/__init__.py", "src/x.py.py"})
        dir.write(path, "x = 1\n");
    std::filesystem::path src = dir.path() / "src";
    auto modules =
        collect_python_modules({ImportRoot{src, src, false}, ImportRoot{src, dir.path(), false}}, dir.path());
    ASSERT_TRUE(modules.has_value()) << modules.error();
    EXPECT_EQ(listed(*modules), (std::vector<std::string>{"src/a/__init__.py a", "src/a/b.py a.b", "src/a-b/c.py a-b.c",
                                                          "src/ab.py ab", "src/x.py.py x"}));
    EXPECT_EQ((*modules)[0].root, "src");
    EXPECT_EQ((*modules)[0].path, src / "a/__init__.py");
    EXPECT_EQ((*modules)[0].source_sha256, "9e26bf369911c45c243c684147b23fc9e1dcfcf257d299a1c632016a6fcd33f4");
}

// Names holding bytes that sort before a separator, and names that begin
// others, come in the order path comparison gives their paths.
TEST(MapModuleCollection, OrdersAsPathComparisonDoesWhateverTheNames) {
    quorv::test_support::TempDir dir;
    const std::vector<std::string> files = {"src/a.py",       "src/a b/c.py", "src/a!/c.py",  "src/a-b.py",
                                            "src/a/b.py",     "src/a/b/c.py", "src/a/b-c.py", "src/a/b.c.py",
                                            "src/a.b/c.py",   "src/ab/c.py",  "src/a+/c.py",  "src/a,b.py",
                                            "src/a/b/c/d.py", "src/a/bc.py",  "src//c.py",   "src/Ã©.py"};
    for (const std::string& path : files) dir.write(path, "");
    std::filesystem::path src = dir.path() / "src";
    auto modules = collect_python_modules({ImportRoot{src, src, false}}, dir.path());
    ASSERT_TRUE(modules.has_value()) << modules.error();
    std::vector<std::filesystem::path> expected;
    for (const std::string& path : files) expected.push_back(dir.path() / path);
    std::ranges::sort(expected);
    std::vector<std::filesystem::path> found;
    for (const MappingModule& module : *modules) found.push_back(module.path);
    EXPECT_EQ(found, expected);
}

TEST(MapModuleCollection, InferredRootsPassOverToolDirectories) {
    quorv::test_support::TempDir dir;
    for (std::string path : {"src/pkg/mod.py", "src/.venv/lib/x.py", "src/build/y.py", "src/pkg/__pycache__/z.py"})
        dir.write(path, "");
    std::filesystem::path src = dir.path() / "src";
    auto inferred = collect_python_modules({ImportRoot{src, src, true}}, dir.path());
    ASSERT_TRUE(inferred.has_value());
    EXPECT_EQ(listed(*inferred), (std::vector<std::string>{"src/pkg/mod.py pkg.mod"}));
    auto named = collect_python_modules({ImportRoot{src, src, false}}, dir.path());
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->size(), 4u);
}

TEST(MapModuleCollection, ADirectoryNamedLikeAModuleEndsTheCollection) {
    quorv::test_support::TempDir dir;
    dir.write("src/fine.py", "");
    std::filesystem::create_directories(dir.path() / "src/odd.py");
    std::filesystem::path src = dir.path() / "src";
    auto modules = collect_python_modules({ImportRoot{src, src, false}}, dir.path());
    ASSERT_FALSE(modules.has_value());
    EXPECT_EQ(modules.error(), "Could not read " + (src / "odd.py").string() + ": Is a directory (os error 21)");
}

// Read through a buffer of each thread, larger files before smaller ones: a
// module keeps its source only where the run does not take it, every module
// is described and hashed as a plain collection gives it, and `take` is
// handed exactly each file's bytes, on a small tree and on the pool alike.
TEST(MapModuleCollection, ModulesReadThroughABufferKeepOnlyTheSourcesNotTaken) {
    for (std::size_t count : {std::size_t{3}, small_tree_files * 2}) {
        quorv::test_support::TempDir dir;
        for (std::size_t index = 0; index < count; ++index) {
            const std::string name = "m" + std::string(1, static_cast<char>('a' + index % 26)) + std::to_string(index);
            dir.write("src/" + name + ".py", std::string((count - index) * 97, '#') + "\nx = " + name + "\n");
        }
        std::filesystem::path src = dir.path() / "src";
        auto plain = collect_python_modules({ImportRoot{src, src, false}}, dir.path());
        ASSERT_TRUE(plain.has_value()) << plain.error();
        std::vector<std::string> handed(count);
        auto read = read_python_modules_taking(list_python_modules({ImportRoot{src, src, false}}), dir.path(),
                                               [&](std::size_t index, const MappingModule&, std::string_view source) {
                                                   handed[index] = std::string(source);
                                                   return index % 2 == 0;
                                               });
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_EQ(read->size(), count);
        for (std::size_t index = 0; index < count; ++index) {
            const MappingModule& module = (*read)[index];
            const MappingModule& expected = (*plain)[index];
            EXPECT_EQ(handed[index], expected.source) << count << " " << index;
            EXPECT_EQ(module.source, index % 2 == 0 ? std::string() : expected.source) << count << " " << index;
            EXPECT_EQ(
                std::tie(module.path, module.relative_path, module.root, module.module_name, module.source_sha256),
                std::tie(expected.path, expected.relative_path, expected.root, expected.module_name,
                         expected.source_sha256))
                << count << " " << index;
        }
    }
}

TEST(MapModuleCollection, ADirectoryNamedLikeAModuleEndsAReadThroughABuffer) {
    quorv::test_support::TempDir dir;
    dir.write("src/fine.py", "");
    std::filesystem::create_directories(dir.path() / "src/odd.py");
    std::filesystem::path src = dir.path() / "src";
    auto modules = read_python_modules_taking(list_python_modules({ImportRoot{src, src, false}}), dir.path(),
                                              [](std::size_t, const MappingModule&, std::string_view) { return true; });
    ASSERT_FALSE(modules.has_value());
    EXPECT_EQ(modules.error(), "Could not read " + (src / "odd.py").string() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace quorv::mapping
