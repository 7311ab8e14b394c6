/*
 * Pins the text that init reports to the user. Captured check output goes through count_drift into
 * render_drift_block, while the summary and the closing hint are built from an InitPlan, the
 * summary also counting Python files on disk for an existing codebase. Expected strings are
 * compared whole, so spacing and line breaks are part of the contract.
 */
#include "configuration/init_report.hpp"

#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing_support::TempRepository;

struct DriftCase {
    const char* name;
    const char* check_stdout;
    std::size_t faults;
    std::size_t files;
    const char* block;
};

void PrintTo(const DriftCase& c, std::ostream* out) { *out << c.name; }

class DriftBlock : public testing::TestWithParam<DriftCase> {};

TEST_P(DriftBlock, CountsLocationLines) {
    const DriftCount drift = count_drift(GetParam().check_stdout);
    EXPECT_EQ(drift.faults, GetParam().faults);
    EXPECT_EQ(drift.files, GetParam().files);
    EXPECT_EQ(render_drift_block(drift), GetParam().block);
}

// No faults gives a short block without the measuring heading. In three_in_two_files, a.py:1:1 and
// a.py:7:3 followed by a carriage return both reduce to a.py, so with b.py that is 2 files for 3
// faults. In colons_in_path, quorv.toml has no position to cut and counts as a file of its own.
// The noun is singular for exactly 1, hence 1 fault across 0 files.
INSTANTIATE_TEST_SUITE_P(
    Reports, DriftBlock,
    testing::Values(
        DriftCase{"none", "All checks passed.\n", 0, 0, "\n-> Found 0 faults\n"},
        DriftCase{"three_in_two_files", "QFA001 x\n --> a.py:1:1\nQFB002 y\n --> a.py:7:3\r\nQFC003 z\n --> b.py:2:1\n",
                  3, 2,
                  "\n-> Measuring current drift\n\n    Found 3 faults across 2 files against the starting ruleset.\n"},
        DriftCase{"one", "QFA001 x\n --> src/m.py:4:2\n", 1, 1,
                  "\n-> Measuring current drift\n\n    Found 1 fault across 1 file against the starting ruleset.\n"},
        // Only line and column are cut from the right; a path keeps its colons.
        DriftCase{"colons_in_path", " --> C:/x/a.py:1:2\n --> C:/x/a.py:9:9\n --> quorv.toml\n", 3, 2,
                  "\n-> Measuring current drift\n\n    Found 3 faults across 2 files against the starting ruleset.\n"},
        // Every occurrence counts as a fault; only line starts name files.
        DriftCase{"inline_marker", "message mentions --> here\n", 1, 0,
                  "\n-> Measuring current drift\n\n    Found 1 fault across 0 files against the starting ruleset.\n"}));

// The 2 are a.py and node_modules/b.py. Links are not followed: neither the linked directory's
// e.py nor f.py, itself a link to a regular file, is counted.
TEST(CountPythonFiles, CountsRegularPythonFilesOnly) {
    TempRepository repository;
    repository.write("a.py", "");
    repository.write("node_modules/b.py", "");  // no skip list here
    repository.write("pkg.py/c.txt", "");       // a directory named *.py
    repository.write(".py", "");                // no extension
    repository.write("d.pyc", "");
    TempRepository outside;
    outside.write("e.py", "");
    fs::create_directory_symlink(outside.path(), repository.path() / "linked");
    fs::create_symlink(outside.path() / "e.py", repository.path() / "f.py");
    EXPECT_EQ(count_python_files(repository.path()), 2u);
    EXPECT_EQ(count_python_files(repository.path() / "missing"), 0u);
}

TEST(RenderInitSummary, OneBlockPerPlanForm) {
    TempRepository repository;
    repository.write("app/a.py", "");
    repository.write("app/sub/b.py", "");
    // Roots are counted one by one and added up: app holds 2 files and app/sub holds 1 of the
    // same, so the overlap gives 3.
    const InitPlan existing{{"app", "app/sub"}, {"tests"}, {}, {}, std::nullopt};
    EXPECT_EQ(
        render_init_summary(repository.path(), existing),
        "-> Existing codebase - 3 Python files\n\n    Enabling the full Quorv ruleset: QF\n    Wrote quorv.toml\n");
    // package_identifier selects this form. Neither path exists in the repository, so the Created
    // lines come from the plan and not from the disk.
    const InitPlan empty{{"src/demo"}, {"tests"}, {}, {}, "demo"};
    EXPECT_EQ(render_init_summary(repository.path(), empty),
              "-> Empty repository\n    Created src/demo/__init__.py\n    Created tests/\n    Wrote quorv.toml\n");
    // Colocated is set here, yet the python line shows no test_layout; the svelte line does. Empty
    // lists still print their key, as in packs= at the end.
    const TargetBlock python{"python",
                             ".",
                             {"app", "lib"},
                             {"tests"},
                             {"tools"},
                             {},
                             {"QF"},
                             TestLayout::Colocated,
                             model::Analyzer::Python};
    const InitPlan detected{{}, {}, {}, {python, sveltekit_target_block("web", "web", {"tests"})}, std::nullopt};
    EXPECT_EQ(render_init_summary(repository.path(), detected),
              "-> Detected analyzer targets\n"
              "    python: analyzer=python, root=., roots=app,lib, tests=tests, tooling=tools, packs=\n"
              "    web: analyzer=svelte, root=web, roots=src, tests=tests, tooling=, test_layout=mirrored, "
              "packs=sveltekit\n"
              "    Wrote quorv.toml\n");
}

// The closing hint names a code that `quorv rule` knows on the new targets.
TEST(InitNextSteps, NamesACodeOfThePlannedAnalyzers) {
    const auto target = [](model::Analyzer analyzer) {
        TargetBlock block;
        block.name = "t";
        block.analyzer = analyzer;
        return block;
    };
    // A plan without targets is the legacy form and gets the Python code. Python also wins when it
    // is listed after Svelte, so order does not decide. Codes are padded to 12 columns: QFA001
    // takes 6 spaces, QPSKP001 takes 4.
    const struct {
        std::vector<TargetBlock> targets;
        std::string_view line;
    } cases[] = {
        {{}, "    quorv rule QFA001      inspect any code in the output\n"},
        {{target(model::Analyzer::Svelte)}, "    quorv rule QPSKP001    inspect any code in the output\n"},
        {{target(model::Analyzer::Svelte), target(model::Analyzer::Python)},
         "    quorv rule QFA001      inspect any code in the output\n"},
        {{target(model::Analyzer::Rust)}, "    quorv rule QPRSH001    inspect any code in the output\n"},
        {{target(model::Analyzer::Typescript)}, "    quorv rule QPTSP001    inspect any code in the output\n"},
    };
    for (const auto& item : cases) {
        InitPlan plan;
        plan.targets = item.targets;
        EXPECT_EQ(init_next_steps(plan),
                  "\n-> Next\n\n    quorv check            run anytime\n" + std::string(item.line));
    }
}

}  // namespace
}  // namespace quorv::configuration
