/*
 * Lays out small directory trees in a temporary directory and checks how a Python interpreter and
 * the installed quorv package are found from them. The executable's path and the value of the
 * interpreter variable are passed as arguments, so a case can set up either without touching the
 * process environment. The first test covers the choice of interpreter, the second the version
 * check across two environments, and the last two the explanation given for a failed attempt and
 * directory entries or metadata that are not text.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "hosts/python_environment.hpp"
#include "support/temp_dir.hpp"

namespace quorv::hosts {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotInstalled =
    "quorv is not installed beside quorv-cli; install `quorv` or use the CLI package only for `--version`.";

// The version is inserted exactly as it was read, so an empty one gives `installed quorv .
// Upgrade`. The blank at the end belongs to the message, which is compared in full.
std::string mismatch(const std::string& version) {
    return "quorv-cli 0.24.0 does not match installed quorv " + version +
           ". Upgrade both packages together with `python -m pip install --upgrade quorv`. ";
}

TEST(PythonInterpreterTest, TheVariableWinsElseTheExecutablesDirectoryIsSearched) {
    test_support::TempDir dir;
    const fs::path bin = dir.path() / "bin";
    // `bin/python` is a directory, so the search has to pass over it and settle on the file
    // `bin/python3`.
    fs::create_directories(bin / "python");
    dir.write("bin/python3", "");
    dir.write("only/python.exe", "");
    dir.write("linked/target", "");
    fs::create_directories(dir.path() / "linked/bin");
    // A link to a file counts as an interpreter, and the expected result is the link's own path,
    // not its target, which lies outside `linked/bin`.
    fs::create_symlink(dir.path() / "linked/target", dir.path() / "linked/bin/python");
    fs::create_directories(dir.path() / "none");

    struct Case {
        // Holds a failure as well as a path, so that an executable that could not be determined is
        // a case too; its error text is expected back unchanged.
        support::Result<fs::path> executable;
        std::optional<std::string> variable;
        std::string outcome;
    };
    // A variable that is set wins without any check: the empty string gives an empty path and
    // `/does/not/exist` comes back as it is. The search beside the executable starts only when the
    // variable is std::nullopt.
    const Case cases[] = {
        {bin / "quorv", std::string(""), ""},
        {bin / "quorv", std::string("/does/not/exist"), "/does/not/exist"},
        {support::fail("No such file or directory (os error 2)"), std::nullopt,
         "No such file or directory (os error 2)"},
        {fs::path("/"), std::nullopt, "Could not locate the command environment."},
        {bin / "quorv", std::nullopt, (bin / "python3").string()},
        {dir.path() / "only/quorv", std::nullopt, (dir.path() / "only/python.exe").string()},
        {dir.path() / "linked/bin/quorv", std::nullopt, (dir.path() / "linked/bin/python").string()},
        {dir.path() / "none/quorv", std::nullopt,
         "Could not locate the environment's Python interpreter for this command."},
    };
    for (const Case& c : cases) {
        auto found = locate_python_interpreter_from(c.executable, c.variable);
        EXPECT_EQ(found ? found->string() : found.error(), c.outcome);
    }
}

TEST(CompanionPackageTest, TheFirstVersionFoundDecides) {
    struct Case {
        const char* name;
        // Relative to the executable's environment unless marked "other:".
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> variable;
        std::string outcome;
    };
    const std::string posix = "lib/python3.11/site-packages/";
    const std::string dist = posix + "quorv-0.24.0.dist-info/METADATA";
    // The line must start with exactly `Version: `, including the capital and the blank. What
    // follows is kept, so `0.24.0` with a trailing blank is a mismatch, while a carriage return at
    // the end is dropped. A dist-info directory without METADATA lets the search go on to the
    // interpreter's environment, but a version that differs ends it, even if the second
    // environment would match.
    const Case cases[] = {
        {"posix layout", {{dist, "Metadata-Version: 2.1\nName: quorv\nVersion: 0.24.0\n"}}, std::nullopt, "ok"},
        {"windows layout",
         {{"Lib/site-packages/quorv-0.24.0.dist-info/METADATA", "Version: 0.24.0"}},
         std::nullopt,
         "ok"},
        {"carriage returns", {{dist, "Name: quorv\r\nVersion: 0.24.0\r\n"}}, std::nullopt, "ok"},
        {"no blank after the colon", {{dist, "Version:0.24.0\n"}}, std::nullopt, kNotInstalled},
        {"lower-case key", {{dist, "version: 0.24.0\n"}}, std::nullopt, kNotInstalled},
        {"trailing blank", {{dist, "Version: 0.24.0 \n"}}, std::nullopt, mismatch("0.24.0 ")},
        {"empty version", {{dist, "Version: \n"}}, std::nullopt, mismatch("")},
        {"another version", {{dist, "Version: 0.23.1\n"}}, std::nullopt, mismatch("0.23.1")},
        {"other suffix",
         {{posix + "quorv-0.24.0.egg-info/METADATA", "Version: 0.24.0\n"}},
         std::nullopt,
         kNotInstalled},
        {"dot instead of hyphen",
         {{posix + "quorv.0.24.0.dist-info/METADATA", "Version: 0.24.0\n"}},
         std::nullopt,
         kNotInstalled},
        {"upper-case name",
         {{posix + "Quorv-0.24.0.dist-info/METADATA", "Version: 0.24.0\n"}},
         std::nullopt,
         kNotInstalled},
        {"no metadata file here, a complete one in the interpreter's environment",
         {{posix + "quorv-0.24.0.dist-info/RECORD", ""}, {"other:" + dist, "Version: 0.24.0\n"}},
         std::string("OTHER/bin/python"),
         "ok"},
        {"a mismatch first is reported although the second would match",
         {{dist, "Version: 0.1.0\n"}, {"other:" + dist, "Version: 0.24.0\n"}},
         std::string("OTHER/bin/python"),
         mismatch("0.1.0")},
        {"a bare interpreter name has no environment", {}, std::string("python"), kNotInstalled},
    };
    // Each case gets its own directory, so files written for one cannot satisfy the lookup of
    // another.
    for (const Case& c : cases) {
        test_support::TempDir dir;
        for (const auto& [relative, contents] : c.files) {
            // The marker is six characters long; what remains is a path inside the second
            // environment.
            if (relative.starts_with("other:"))
                dir.write("other/" + relative.substr(6), contents);
            else
                dir.write("env/" + relative, contents);
        }
        std::optional<std::string> variable = c.variable;
        // The real directory is known only now, so the variable is completed here. Dropping the
        // five letters of `OTHER` keeps the slash, and `OTHER/bin/python` becomes
        // `<dir>/other/bin/python`. No case writes that interpreter, so its environment has to
        // follow from the path alone.
        if (variable && variable->starts_with("OTHER/"))
            variable = (dir.path() / "other").string() + variable->substr(5);
        auto located = locate_python_package_from(dir.path() / "env/bin/quorv", variable);
        EXPECT_EQ(located ? std::string("ok") : located.error(), c.outcome) << c.name;
    }
}

TEST(CompanionPackageTest, AMissingPackageSaysWhichInterpreterWasTriedAndWhy) {
    test_support::TempDir dir;
    dir.write("env/bin/python", "");
    // The execute bit takes this empty file past the check that stops `plain/bin/python`, so that
    // the report reaches the missing package.
    fs::permissions(dir.path() / "env/bin/python", fs::perms::owner_all);
    dir.write("plain/bin/python", "");
    fs::create_directories(dir.path() / "folder/bin/python");
    fs::create_directories(dir.path() / "empty/bin");
    const std::string root = dir.path().string();
    struct Case {
        fs::path executable;
        std::optional<std::string> variable;
        std::string outcome;
    };
    // An interpreter is reported as missing, as a directory, as not executable or as lacking the
    // package, whichever applies. An empty variable still counts as set and is reported as
    // `QUORV_PYTHON=`; just std::nullopt gives the wording for a variable that is not set.
    const Case cases[] = {
        {root + "/env/bin/quorv", root + "/gone/bin/python",
         "Tried QUORV_PYTHON=" + root + "/gone/bin/python: no such file."},
        {root + "/env/bin/quorv", root + "/folder/bin/python",
         "Tried QUORV_PYTHON=" + root + "/folder/bin/python: it is a directory."},
        {root + "/env/bin/quorv", root + "/plain/bin/python",
         "Tried QUORV_PYTHON=" + root + "/plain/bin/python: it is not an executable file."},
        {root + "/env/bin/quorv", root + "/env/bin/python",
         "Tried QUORV_PYTHON=" + root + "/env/bin/python: its environment " + root + "/env holds no quorv package."},
        {root + "/env/bin/quorv", std::string(""), "Tried QUORV_PYTHON=: no such file."},
        {root + "/env/bin/quorv", std::nullopt,
         "QUORV_PYTHON is not set; tried " + root + "/env/bin/python: its environment " + root +
             "/env holds no quorv package."},
        {root + "/empty/bin/quorv", std::nullopt,
         "QUORV_PYTHON is not set, and " + root + "/empty/bin holds no python or python3."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe_interpreter_attempt(c.executable, c.variable), c.outcome) << c.outcome;
}

TEST(CompanionPackageTest, EntriesThatAreNotTextArePassedOver) {
    test_support::TempDir dir;
    const fs::path site = dir.path() / "site-packages";
    // The name is not valid UTF-8. It must not end the scan before the real entry is found.
    // Creating it needs a file system that takes arbitrary bytes in names, as the usual Linux ones
    // do.
    fs::create_directories(site / "\xff\xfe-not-text");
    dir.write("site-packages/quorv-0.24.0.dist-info/METADATA", "Version: 0.24.0\n");
    EXPECT_EQ(read_installed_package_version(site), "0.24.0");
    // A directory that does not exist gives no version rather than an error.
    EXPECT_EQ(read_installed_package_version(dir.path() / "missing"), std::nullopt);
    // The line has the right prefix, but a METADATA file that is not valid UTF-8 gives no version
    // at all.
    dir.write("bad/quorv-1.dist-info/METADATA", "Version: \xff\n");
    EXPECT_EQ(read_installed_package_version(dir.path() / "bad"), std::nullopt);
}

}  // namespace
}  // namespace quorv::hosts
