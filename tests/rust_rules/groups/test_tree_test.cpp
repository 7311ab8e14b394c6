/*
 * Small Rust crates are written to a temporary directory and given to the groups that look at a
 * whole crate. One group compares the areas under tests with the sources and binaries under src;
 * the other reports test module files that no mod declaration reaches. TestTreeCrate puts the
 * files on disk, collects the .rs ones in the crate record and turns findings into text lines. The
 * last test covers check_test_function_scope, which takes a single file and so goes through
 * GroupRun.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rust_rules/file_group_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quorv::rust_rules {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct TreeFile {
    // Relative to the crate directory; a path ending in "/" is an empty directory.
    std::string path;
    // Empty by default because many rows depend only on whether a path exists.
    std::string text = "";
};

// A crate at crates/app of a fresh repository, with the findings of the
// test tree and test module declaration groups as "CODE path message".
class TestTreeCrate {
public:
    // `checkout` places the repository below the temporary directory, as a
    // checkout inside some outer directory.
    explicit TestTreeCrate(const std::vector<TreeFile>& files, std::string checkout = "") : checkout_(checkout) {
        for (const TreeFile& file : files) {
            // A directory has no text to write or load, so the entry ends here. create_directories
            // also makes missing parents, so such an entry may come before the crate's first file.
            if (file.path.ends_with("/")) {
                fs::create_directories(crate_dir() / file.path);
                continue;
            }
            // write takes a path below the temporary directory and so needs the checkout prefix;
            // source_file below takes the repository root separately, so its path starts at
            // crates/app.
            repository_.write(prefix() + "crates/app/" + file.path, file.text);
            // Other files stay on disk without joining the crate record. The extensionless
            // `tests/bin/tool` is therefore something a group can find only by listing the
            // directory.
            if (!file.path.ends_with(".rs")) continue;
            rust::RustSourceFile source = testing::source_file("crates/app/" + file.path, file.text, root());
            crate_.files.push_back(std::move(source));
        }
        crate_.manifest_dir = crate_dir();
    }

    // With an empty checkout_ the join adds no component, and the repository root is the temporary
    // directory itself.
    fs::path root() const { return repository_.path() / checkout_; }
    fs::path crate_dir() const { return root() / "crates/app"; }

    // Takes a plain function pointer, so one helper serves each group with this signature. The
    // path is part of every line because a single run covers the whole crate.
    Lines run(Findings (*group)(const CrateGroupInput&)) const {
        // The input is built from named locals that live until the function returns, so they
        // outlast the group call whether the input copies them or refers to them.
        const fs::path repository_root = root();
        const rust::RustRulePolicy policy = rust::default_rust_rule_policy();
        const std::vector<rust::RustSourceFile> none;
        const CrateGroupInput input{repository_root, crate_, policy, none, false};
        Lines out;
        for (const rust::RustFinding& finding : group(input))
            out.push_back(finding.code + " " + finding.path + " " + finding.message);
        return out;
    }

private:
    // Adds the slash only after a real name: `work/checkout` becomes `work/checkout/`, while an
    // empty checkout stays empty. An unconditional slash would turn the path given to write into
    // the absolute "/crates/app/...".
    std::string prefix() const { return checkout_.empty() ? "" : checkout_ + "/"; }

    std::string checkout_;
    quorv::test_support::TempDir repository_;
    rust::WorkspaceCrate crate_;
};

// Findings follow path order rather than the order of the entries: lexing is reported before
// parsing although its row lists parsing first. Without a library, `tests/cli/` leads to a single
// RST005 on the tests directory in place of findings per area, while binary tests and files
// directly in tests need no library.
TEST(RustTestTree, TestAreasMirrorSourcesAndBinaries) {
    // A binary may be `src/bin/tool.rs` or `src/bin/serve/main.rs`, and each is matched by an area
    // of that name. `tests/bin/cli.v2/` is accepted for `src/bin/cli.rs`, so the part after the
    // dot does not count against it. Directly in tests/bin only helpers.rs and test_types.rs pass.
    const struct {
        const char* description;
        std::vector<TreeFile> files;
        Lines expected;
    } cases[] = {
        {"no tests directory", {{"src/lib.rs"}}, {}},
        {"an area mirrored by a module file", {{"src/lib.rs"}, {"src/parsing.rs"}, {"tests/parsing/cases.rs"}}, {}},
        {"an area mirrored by a directory", {{"src/lib.rs"}, {"src/parsing/mod.rs"}, {"tests/parsing/"}}, {}},
        {"an area that mirrors nothing",
         {{"src/lib.rs"}, {"tests/parsing/"}, {"tests/lexing/"}},
         {"RST003 crates/app/tests/lexing test area lexing mirrors no source area",
          "RST006 crates/app/tests/lexing test area lexing mirrors no source package area",
          "RST003 crates/app/tests/parsing test area parsing mirrors no source area",
          "RST006 crates/app/tests/parsing test area parsing mirrors no source package area"}},
        {"areas of a crate without a library",
         {{"src/main.rs"}, {"src/cli.rs"}, {"tests/cli/"}},
         {"RST005 crates/app/tests runtime tests mirror a crate with no library package anchor"}},
        {"only binary tests in a crate without a library",
         {{"src/main.rs"}, {"src/bin/tool.rs"}, {"tests/bin/tool/run.rs"}, {"tests/flow.rs"}},
         {}},
        {"files directly in tests/bin",
         {{"src/lib.rs"},
          {"tests/bin/smoke.rs"},
          {"tests/bin/helpers.rs"},
          {"tests/bin/test_types.rs"},
          {"tests/bin/tool"}},
         {"RST007 crates/app/tests/bin/smoke.rs binary test is not nested beneath a binary area",
          "RST007 crates/app/tests/bin/tool binary test is not nested beneath a binary area"}},
        {"binary areas and their sources",
         {{"src/lib.rs"},
          {"src/bin/tool.rs"},
          {"src/bin/serve/main.rs"},
          {"src/bin/cli.rs"},
          {"tests/bin/tool/"},
          {"tests/bin/serve/"},
          {"tests/bin/cli.v2/"},
          {"tests/bin/gone/"}},
         {"RST008 crates/app/tests/bin/gone binary test area mirrors no Cargo binary"}},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so files left by one row cannot serve as the mirror of another
        // row's area.
        const TestTreeCrate crate(c.files);
        EXPECT_EQ(crate.run(check_test_tree), c.expected) << c.description;
    }
}

TEST(RustTestTree, AnUnreadableTestsDirectoryIsTheOnlyFinding) {
    // Without a trailing slash `tests` is written as a regular file, so it exists but cannot be
    // listed as a directory.
    const TestTreeCrate crate({{"src/main.rs"}, {"tests"}});
    const Lines found = crate.run(check_test_tree);
    // An ASSERT, because found[0] below would be out of bounds on an empty list.
    ASSERT_EQ(found.size(), 1u);
    // Only the text up to the colon is compared; the reason after it is left open.
    EXPECT_TRUE(found[0].starts_with("RSH901 crates/app/tests cannot read Rust test directory: ")) << found[0];
}

// `mod cases;` in tests/parsing.rs reaches both parsing/cases.rs and parsing/cases/mod.rs. A path
// attribute starts from the directory of the declaring file: "extra.rs" means tests/extra.rs and
// leaves tests/parsing/extra.rs undeclared, whereas "parsing/./extra.rs" reaches it, the dot
// segment making no difference.
TEST(RustTestTree, ModuleFilesOfAreasAreDeclared) {
    // A file is a candidate only when its directory lies in a tests tree and has a sibling module
    // file, such as tests/parsing.rs for tests/parsing/. Being unparsable does not exempt it:
    // broken.rs is still reported.
    const struct {
        const char* description;
        std::vector<TreeFile> files;
        Lines expected;
    } cases[] = {
        {"declared by the area module", {{"tests/parsing.rs", "mod cases;\n"}, {"tests/parsing/cases.rs"}}, {}},
        {"declared as a directory module", {{"tests/parsing.rs", "mod cases;\n"}, {"tests/parsing/cases/mod.rs"}}, {}},
        {"never declared",
         {{"tests/parsing.rs", "mod other;\n"}, {"tests/parsing/cases.rs"}},
         {"RST110 crates/app/tests/parsing/cases.rs test module cases.rs is never declared and cannot run"}},
        {"a path attribute is relative to the declaring file's directory",
         {{"tests/parsing.rs", "#[path = \"extra.rs\"]\nmod extra;\n"}, {"tests/parsing/extra.rs"}},
         {"RST110 crates/app/tests/parsing/extra.rs test module extra.rs is never declared and cannot run"}},
        {"a path attribute into the area",
         {{"tests/parsing.rs", "#[path = \"parsing/./extra.rs\"]\nmod extra;\n"}, {"tests/parsing/extra.rs"}},
         {}},
        {"no sibling module file, no candidate", {{"tests/parsing/cases.rs"}}, {}},
        {"an unparsable module file is a candidate",
         {{"tests/parsing.rs", "mod cases;\n"}, {"tests/parsing/cases.rs"}, {"tests/parsing/broken.rs", "fn (\n"}},
         {"RST110 crates/app/tests/parsing/broken.rs test module broken.rs is never declared and cannot run"}},
        {"a source domain's tests directory",
         {{"src/billing/tests.rs", "mod cases;\n"}, {"src/billing/tests/cases.rs"}, {"src/billing/tests/more.rs"}},
         {"RST110 crates/app/src/billing/tests/more.rs test module more.rs is never declared and cannot run"}},
        {"outside any tests directory", {{"src/billing.rs"}, {"src/billing/ledger.rs"}}, {}},
    };
    for (const auto& c : cases) {
        const TestTreeCrate crate(c.files);
        EXPECT_EQ(crate.run(check_test_module_declarations), c.expected) << c.description;
    }
}

// The same two files yield nothing in an ordinary repository, as ledger.rs is in no tests
// directory. Here a directory named tests lies above the repository root and must not change that;
// only the path below the root counts. The work/checkout call is the control, equally deep but
// without that name.
TEST(RustTestTree, ATestsDirectoryAboveTheRepositoryDeclaresNothing) {
    const std::vector<TreeFile> files{{"src/billing.rs"}, {"src/billing/ledger.rs"}};
    // The temporary crate lives until the end of the full expression, so it still exists while run
    // examines it.
    EXPECT_EQ(TestTreeCrate(files, "tests/checkout").run(check_test_module_declarations), Lines{});
    EXPECT_EQ(TestTreeCrate(files, "work/checkout").run(check_test_module_declarations), Lines{});
}

TEST(RustTestScope, TopLevelTestFunctionsInProductionFiles) {
    const struct {
        const char* description;
        const char* source;
        Lines expected;
    } cases[] = {
        {"a top-level test",
         "#[test]\nfn given_a_when_b_then_c() {}\n",
         {"RST002 2 test function is outside a recognized Rust test scope"}},
        {"inside an inline test module", "#[cfg(test)]\nmod tests {\n    #[test]\n    fn case() {}\n}\n", {}},
        {"a runtime's test attribute is not #[test]", "#[tokio::test]\nasync fn case() {}\n", {}},
    };
    const testing::GroupRun run;
    for (const auto& c : cases)
        EXPECT_EQ(run(check_test_function_scope, testing::source_file("crates/app/src/lib.rs", c.source),
                      RustFileKind::lib_entry),
                  c.expected)
            << c.description;
}

}  // namespace
}  // namespace quorv::rust_rules
