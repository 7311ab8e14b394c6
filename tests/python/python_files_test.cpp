#include "python/python_files.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.hpp"

namespace quorv::python {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class PythonFilesTest : public ::testing::Test {
protected:
    void touch(const fs::path& relative) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "";
    }

    // Components of every entry that has them, joined with "/".
    static std::vector<std::string> joined(const std::vector<DiscoveredPythonFile>& files) {
        std::vector<std::string> out;
        for (const auto& file : files) {
            std::string text;
            for (const auto& part : file.components.value_or(std::vector<std::string>{"<none>"})) {
                text += (text.empty() ? "" : "/") + part;
            }
            out.push_back(text);
        }
        return out;
    }

    quorv::test_support::TempDir dir_;
    fs::path root_{dir_.path()};
};

TEST_F(PythonFilesTest, KeepsNamesEndingInDotPyOnly) {
    touch("pkg/mod.py");
    touch("pkg/README.PY");
    touch("pkg/stub.pyi");
    touch("lib.py/inner.py");  // a directory named like a module
    touch(".py");
    auto files = walk_python_root(root_);
    EXPECT_THAT(joined(files), UnorderedElementsAre("pkg/mod.py", "lib.py", "lib.py/inner.py", ".py"));
}

// Reading a FIFO would wait for a writer for ever; a directory named like a
// module is still listed, for its reader to refuse.
TEST_F(PythonFilesTest, LeavesOutFifosNamedLikeModules) {
    touch("pkg/mod.py");
    ASSERT_EQ(::mkfifo((root_ / "pkg" / "pipe.py").c_str(), 0600), 0);
    fs::create_directory(root_ / "pkg" / "dir.py");
    EXPECT_THAT(joined(walk_python_root(root_)), UnorderedElementsAre("pkg/mod.py", "pkg/dir.py"));
    // A root that is itself a FIFO gives nothing.
    EXPECT_THAT(walk_python_root(root_ / "pkg" / "pipe.py"), ::testing::IsEmpty());
}

TEST_F(PythonFilesTest, RootsKeepTheirOrderAndMissingRootsGiveNothing) {
    touch("src/a.py");
    touch("src/inner/b.py");
    auto found = discover_python_files({root_ / "missing", root_ / "src", root_ / "src" / "inner"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(found[0].empty());
    EXPECT_THAT(joined(found[1]), UnorderedElementsAre("a.py", "inner/b.py"));
    EXPECT_THAT(joined(found[2]), ElementsAre("b.py"));
    EXPECT_TRUE(discover_python_files({}).empty());
}

TEST_F(PythonFilesTest, AFileRootIsItsOwnEntry) {
    touch("main.py");
    auto files = walk_python_root(root_ / "main.py");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].components);
    EXPECT_TRUE(files[0].components->empty());
}

TEST_F(PythonFilesTest, LinksAreListedNotEnteredAndOutsideTargetsHaveNoComponents) {
    touch("outside/x.py");
    touch("outside/dir/y.py");
    fs::create_directories(root_ / "src");
    fs::create_symlink(root_ / "outside" / "x.py", root_ / "src" / "link.py");
    fs::create_directory_symlink(root_ / "outside" / "dir", root_ / "src" / "linked");
    auto files = walk_python_root(root_ / "src");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, root_ / "src" / "link.py");
    EXPECT_EQ(files[0].canonical_path, root_ / "outside" / "x.py");
    EXPECT_FALSE(files[0].components);
}

// Below a canonical root an entry that is no link is its own canonical
// path; below a root reached through a link or written with "..", every
// entry is resolved and lies beneath the root as given no more.
TEST_F(PythonFilesTest, EntriesGetTheirCanonicalPathWhateverTheRootsForm) {
    touch("real/pkg/a.py");
    fs::create_directory_symlink(root_ / "real", root_ / "alias");
    const fs::path real = fs::canonical(root_) / "real";
    struct Case {
        fs::path root;
        bool has_components;
    };
    for (const Case& row :
         {Case{real, true}, Case{fs::canonical(root_) / "alias", false}, Case{real / "pkg" / "..", false}}) {
        SCOPED_TRACE(row.root.string());
        auto files = walk_python_root(row.root);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].canonical_path, real / "pkg" / "a.py");
        EXPECT_EQ(files[0].components.has_value(), row.has_components);
    }
}

TEST_F(PythonFilesTest, ARelativeRootGivesNoComponents) {
    touch("src/a.py");
    const auto previous = fs::current_path();
    fs::current_path(root_);
    auto files = walk_python_root("src");
    fs::current_path(previous);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, fs::path("src") / "a.py");
    EXPECT_TRUE(files[0].canonical_path);
    EXPECT_FALSE(files[0].components);
}

TEST(RelativePathComponents, NamesEachComponent) {
    EXPECT_THAT(relative_path_components("pkg/./../mod.py"), ElementsAre("pkg", ".", "..", "mod.py"));
    EXPECT_THAT(relative_path_components("/abs/x"), ElementsAre("\\", "abs", "x"));
}

}  // namespace
}  // namespace quorv::python
