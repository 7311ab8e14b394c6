/*
 * Tests the advice about directories that hold Python code but lack __init__.py.
 * find_implicit_namespace_packages walks the configured roots and returns such directories as
 * repository-relative paths, and render_namespace_package_advice turns a list of them into the
 * text shown to the user. The two are tested separately, so the rendering cases need no files.
 */
#include "configuration/namespace_packages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::TempRepository;

// A directory qualifies through a module of its own, as plugins does, or through a package beneath
// it, as bundle does. Text files alone do not qualify. node_modules is reported here although
// target detection skips it.
TEST(FindImplicitNamespacePackages, ReportsDirectoriesWithCodeButNoInit) {
    TempRepository repository;
    repository.write("src/app/__init__.py", "");
    repository.write("src/app/core.py", "");
    repository.write("src/app/plugins/extra.py", "");          // module without __init__.py
    repository.write("src/app/bundle/inner/__init__.py", "");  // holds a package
    repository.write("src/app/bundle/README.md", "");
    repository.write("src/app/data/notes.txt", "");  // no Python code
    repository.write("src/app/only_init/__init__.py", "");
    repository.write("src/app/__pycache__/x.py", "");      // skipped name
    repository.write("src/app/node_modules/tool.py", "");  // walked here
    EXPECT_THAT(find_implicit_namespace_packages(repository.path(), {"src/app"}),
                ElementsAre("src/app/bundle", "src/app/node_modules", "src/app/plugins"));
}

// lib/sub is reached both from lib and as a root of its own, yet appears once. A missing root is
// passed over without an error, and one that leads out of the repository yields nothing.
TEST(FindImplicitNamespacePackages, ConfiguredRootItselfAndOverlapsOnce) {
    TempRepository repository;
    repository.write("lib/a.py", "");
    repository.write("lib/sub/b.py", "");
    EXPECT_THAT(find_implicit_namespace_packages(repository.path(), {"lib", "lib/sub", "missing"}),
                ElementsAre("lib", "lib/sub"));
    EXPECT_THAT(find_implicit_namespace_packages(repository.path(), {"../elsewhere"}), IsEmpty());
}

// A second repository serves as the link target, so its Python file lies outside the scanned tree;
// lib has an __init__.py and is not reported itself.
TEST(FindImplicitNamespacePackages, LinksAreListedButNotEntered) {
    TempRepository repository;
    TempRepository outside;
    outside.write("deep/x.py", "");
    repository.write("lib/__init__.py", "");
    fs::create_directory_symlink(outside.path(), repository.path() / "lib" / "linked");
    // The linked directory is not walked, so nothing below it is reported.
    EXPECT_THAT(find_implicit_namespace_packages(repository.path(), {"lib"}), IsEmpty());
}

// An empty list gives no text at all, not even the heading, so the result can be appended to other
// output unconditionally.
TEST(RenderNamespacePackageAdvice, SingularAndTruncatedForms) {
    EXPECT_EQ(render_namespace_package_advice({}), "");
    EXPECT_EQ(render_namespace_package_advice({"lib"}),
              "\n-> Implicit namespace packages\n\n    1 directory holds Python code but no __init__.py:\n\n"
              "      lib\n\n    Add __init__.py to each one unless the namespace package is deliberate.\n");
    std::vector<std::string> eleven;
    // The letters a to k give eleven names, one more than the ten that are listed, so the last is
    // replaced by "... and 1 more" while the heading still counts 11.
    for (char c = 'a'; c <= 'k'; ++c) eleven.push_back(std::string(1, c));
    EXPECT_EQ(render_namespace_package_advice(eleven),
              "\n-> Implicit namespace packages\n\n    11 directories hold Python code but no __init__.py:\n\n"
              "      a\n      b\n      c\n      d\n      e\n      f\n      g\n      h\n      i\n      j\n"
              "      ... and 1 more\n\n    Add __init__.py to each one unless the namespace package is deliberate.\n");
}

}  // namespace
}  // namespace quorv::configuration
