/*
 * Runs the check pipeline in process against repositories written to disk and looks at the
 * rendered summary or the first error. A typical test writes quorv.toml and some generated Python
 * modules, then run_check prepares the targets, parses and analyses each in turn and renders the
 * results. The expected counts rest on the template in write_many_modules, so a change there
 * shifts them. The last test goes round run_check and calls the source and stub-file steps itself
 * to look at module names.
 */
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "check/driver/python_analysis.hpp"
#include "check/driver/repository_query_answers.hpp"
#include "check/driver/source_preparation.hpp"
#include "check/driver/target_analysis.hpp"
#include "check/driver_fixture.hpp"
#include "check/preparation/prepared_check.hpp"
#include "check/preparation/target_sources.hpp"
#include "python_rules/project/python_support_files.hpp"
#include "reporting/check_report.hpp"

namespace quorv::check {
namespace {

using ::testing::ElementsAre;
using testing::FixtureRepository;
using ::testing::HasSubstr;
using testing::WorkingDirectory;

// Colour is off so the text can be searched as plain substrings, and the cache is off because
// several tests run more than once over one repository.
reporting::CheckOptions plain_options() {
    reporting::CheckOptions options;
    options.color = "never";
    options.cache = false;
    return options;
}

// One of the two fields is filled: a failed step gives its error and no text, a finished run gives
// text and an empty error.
struct CheckRun {
    std::string text;
    std::string error;
};

// The check command's pipeline: prepare, parse, analyse, render.
CheckRun run_check(const std::filesystem::path& directory, const reporting::CheckOptions& options) {
    // prepare_check_targets is handed no directory, so the repository is chosen through the
    // working directory, held until this function returns. The working directory belongs to the
    // whole process, so two calls must not overlap.
    WorkingDirectory inside(directory);
    auto prepared = prepare_check_targets(options, std::nullopt);
    if (!prepared) return {"", prepared.error()};
    TargetAnalysisOptions analysis_options;
    analysis_options.show_warnings = options.warn;
    analysis_options.positional_paths = !options.paths.empty();
    analysis_options.answer_queries = answer_repository_queries;
    std::vector<model::CheckResult> results;
    // Targets are taken by mutable reference because their source files are moved out, prepared
    // and put back before the analysis reads them. The first failure ends the run and drops the
    // results gathered so far.
    for (analysis::PreparedTarget& target : prepared->targets) {
        auto sources = prepare_target_sources(target.configuration, target.target_root, std::move(target.source_files),
                                              target.project_inputs);
        if (!sources) return {"", sources.error()};
        target.source_files = std::move(*sources);
        auto analysis = run_target_analysis(target, analysis_options);
        if (!analysis) return {"", analysis.error()};
        results.push_back(std::move(analysis->result));
    }
    return {
        reporting::render_check_summary(std::move(results), prepared->repository_root, false, options.warn).text.str(),
        ""};
}

// Writes a package file and count modules that differ only in their number. Each module has a
// comment and a function whose parameter a and return value carry no annotation. The index is
// padded to three digits, so 7 gives mod_007.py.
void write_many_modules(const FixtureRepository& repository, int count) {
    repository.write("src/app/__init__.py", "\"\"\"App.\"\"\"\n");
    for (int index = 0; index < count; ++index) {
        repository.write(fmt::format("src/app/mod_{:03}.py", index),
                         fmt::format("\"\"\"Module {0}.\"\"\"\n\n# note {0}\ndef f{0}(*, a, b: int):\n"
                                     "    \"\"\"Doc.\"\"\"\n    return a + b\n",
                                     index));
    }
}

TEST(DriverPythonRun, OutputDoesNotDependOnTheNumberOfWorkerThreads) {
    FixtureRepository repository;
    // The pattern mod_00*.py covers mod_000 to mod_009, ten of the 60 modules.
    repository.write("quorv.toml",
                     "roots = [\"src/app\"]\n\n[[threshold_overrides]]\npaths = [\"src/app/mod_00*.py\"]\n"
                     "thresholds = { max_statements = 90 }\nreason = \"Early modules.\"\n");
    write_many_modules(repository, 60);

    auto run_with_threads = [&](int threads) {
        // The global limit caps the TBB workers and the arena gives the run the same number of
        // slots. Both end with the lambda, so the cap of 1 is gone before the run with 8 starts.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        tbb::task_arena arena(threads);
        CheckRun run;
        // execute returns once its functor has finished, so run is filled before it is handed
        // back.
        arena.execute([&] { run = run_check(repository.root(), plain_options()); });
        return run;
    };
    const CheckRun single = run_with_threads(1);
    const CheckRun many = run_with_threads(8);
    ASSERT_EQ(single.error, "");
    // 240 faults over 60 modules comes to four per module.
    EXPECT_THAT(single.text, HasSubstr("Found 240 faults"));
    EXPECT_THAT(single.text, HasSubstr("Threshold override: max_statements=90 path=src/app/mod_000.py"));
    // Comparing the full text pins the order of the faults as well as their number. A failed
    // second run would also show here, as its text would be empty.
    EXPECT_EQ(single.text, many.text);
}

TEST(DriverPythonRun, WarningTierTurnsFaultsIntoWarnings) {
    FixtureRepository repository;
    // QFA and QFH stand under warn and not under select, so the module's three findings in them
    // count as warnings and the fault count stays at 0.
    repository.write("quorv.toml", "roots = [\"src/app\"]\nselect = [\"QFL\"]\nwarn = [\"QFA\", \"QFH\"]\n");
    write_many_modules(repository, 1);
    reporting::CheckOptions options = plain_options();
    options.warn = true;
    const CheckRun shown = run_check(repository.root(), options);
    ASSERT_EQ(shown.error, "");
    EXPECT_THAT(shown.text, HasSubstr("Found 0 faults and 3 warnings"));
    options.warn = false;
    const CheckRun hidden = run_check(repository.root(), options);
    // The error is not checked separately: a failed run has empty text, which would lack this
    // count.
    EXPECT_THAT(hidden.text, HasSubstr("Found 0 faults"));
    EXPECT_THAT(hidden.text, ::testing::Not(HasSubstr("QFA001")));
}

TEST(DriverPythonRun, RuleIgnoresAndExceptionsRemoveFaults) {
    FixtureRepository repository;
    // The ignore names a rule prefix and a glob, the exception one code and one file. Starting
    // from four faults per module, as in the 60-module test, losing QFH002 and QFA001 leaves the
    // two expected below.
    repository.write("quorv.toml",
                     "roots = [\"src/app\"]\n\n[[rule_ignores]]\nrules = [\"QFH\"]\npaths = [\"src/app/**\"]\n"
                     "reason = \"Comments are fine here.\"\n\n[[rule_exceptions]]\nrule = \"QFA001\"\n"
                     "path = \"src/app/mod_000.py\"\nreason = \"Legacy signature.\"\n");
    write_many_modules(repository, 1);
    const CheckRun run = run_check(repository.root(), plain_options());
    ASSERT_EQ(run.error, "");
    EXPECT_THAT(run.text, ::testing::Not(HasSubstr("QFH002")));
    EXPECT_THAT(run.text, ::testing::Not(HasSubstr("QFA001")));
    EXPECT_THAT(run.text, HasSubstr("QFA002"));
    EXPECT_THAT(run.text, HasSubstr("Found 2 faults\nApplied 1 rule exception\n"));
}

TEST(DriverPythonRun, PositionalPathNamingOneFileChecksOnlyThatFile) {
    FixtureRepository repository;
    repository.write("quorv.toml", "roots = [\"src/app\"]\n");
    write_many_modules(repository, 3);
    reporting::CheckOptions options = plain_options();
    options.paths = {"src/app/mod_001.py"};
    const CheckRun run = run_check(repository.root(), options);
    ASSERT_EQ(run.error, "");
    EXPECT_THAT(run.text, HasSubstr("src/app/mod_001.py"));
    EXPECT_THAT(run.text, ::testing::Not(HasSubstr("mod_000")));
    // A run on one file gives three faults here, not the four per module that a full run averages,
    // so this count cannot be derived from the full one.
    EXPECT_THAT(run.text, HasSubstr("Found 3 faults"));
}

TEST(DriverPythonRun, PreparationErrors) {
    FixtureRepository repository;
    repository.write("quorv.toml", "roots = [\"app\"]\n");
    repository.write("app/a.py", "");
    repository.write("outside/b.py", "");
    struct Case {
        std::vector<std::string> paths;
        std::string error;
    };
    const std::vector<Case> cases{
        {{".."}, "Positional path must resolve inside the target: .."},
        {{"missing.py"}, "No such file or directory"},
    };
    for (const Case& entry : cases) {
        reporting::CheckOptions options = plain_options();
        options.paths = entry.paths;
        EXPECT_EQ(run_check(repository.root(), options).error, entry.error);
    }
    // Rewriting quorv.toml in the same repository is enough to change the next run, since
    // run_check prepares its targets afresh on each call.
    repository.write("quorv.toml", "roots = [\"app\", \"absent\"]\n");
    EXPECT_EQ(run_check(repository.root(), plain_options()).error, "Configured root path(s) do not exist: absent.");
    repository.write("quorv.toml",
                     "roots = [\"app\"]\n[[rule_exceptions]]\nrule = \"XAB001\"\npath = \"app/a.py\"\n"
                     "reason = \"Custom.\"\n");
    EXPECT_EQ(run_check(repository.root(), plain_options()).error,
              "Rule exception references unknown rule code: XAB001.");
}

TEST(DriverPythonRun, ModuleNamesStartAtTheParentOfTheConfiguredRoot) {
    FixtureRepository repository;
    repository.write("src/app/core/__init__.py", "");
    repository.write("src/app/core/io.py", "");
    repository.write("src/app/x.py.py", "");
    repository.write("src/app/core/io.pyi", "def read() -> str: ...\n");
    repository.write("src/app/broken.pyi", "def (:\n");
    configuration::Configuration configuration;
    configuration.roots = {"src/app"};
    std::vector<analysis::ResolvedOwnershipRoot> owners{{"src/app", "roots[0]"}};
    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, owners);
    ASSERT_TRUE(sources) << sources.error();
    auto prepared = prepare_target_sources(configuration, repository.root(), std::move(*sources), {});
    ASSERT_TRUE(prepared) << prepared.error();

    std::vector<std::string> names;
    for (const analysis::SourceFile& source : *prepared)
        names.push_back(python_rules::source_module_name(source, repository.root()));
    // core/__init__.py takes its package's name, and x.py.py loses both suffixes to become app.x.
    // The two .pyi files do not appear among the sources.
    EXPECT_THAT(names, ElementsAre("app.core", "app.core.io", "app.x"));

    // Stub files join here, after the sources. io.pyi gets the same module name as io.py, while
    // broken.pyi, which is not valid Python, is left out without failing the call.
    auto support = python_rules::discover_python_support_files(repository.root(), configuration, owners, *prepared);
    ASSERT_TRUE(support) << support.error();
    std::vector<std::string> modules;
    // A missing depth prints as 99 and a missing root as "-", so a handle lacking either shows up
    // as a plain mismatch in the text.
    for (const python_rules::PythonModuleHandle& handle : support->modules)
        modules.push_back(fmt::format("{} {} {} {}", handle.path, fmt::join(handle.module_parts, "."),
                                      handle.depth.value_or(99), handle.root_path.value_or("-")));
    EXPECT_THAT(modules,
                ElementsAre("src/app/core/__init__.py app.core 1 src/app", "src/app/core/io.py app.core.io 1 src/app",
                            "src/app/x.py.py app.x 1 src/app", "src/app/core/io.pyi app.core.io 1 src/app"));
}

}  // namespace
}  // namespace quorv::check
