/*
 * Checks how a symbol typed by the user leads to one indexed function, or to a message on how to
 * name it. One index of two modules serves a table of symbols, and the outcome is compared as a
 * string, either the full key or the error.
 */
#include "mapping/symbol_lookup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/map_fixture.hpp"

namespace quorv::mapping {
namespace {

TEST(MapSymbolLookup, ResolvesEachFormOrSaysHowToNameTheFunction) {
    // Three functions are named run, so the bare name is ambiguous, while Worker.run and
    // app.jobs.run each fit one.
    ProjectIndex index = testing::index_of({
        {"app/jobs.py", "def run(): pass\nclass Worker:\n    def run(self): pass\n"},
        {"app/cron.py", "def run(): pass\n"},
    });
    struct Case {
        std::string symbol;
        std::string result;
    };
    // The part before :: may be any ending of the module name, so obs finds app.jobs, but the
    // function part must match in full. Among unknown symbols, those with a dot also get the hint
    // about dotted keys.
    const std::vector<Case> cases = {
        {"app.jobs.run", "app.jobs.run"},
        {"Worker.run", "app.jobs.Worker.run"},
        {"jobs::run", "app.jobs.run"},
        {"app/jobs.py::Worker.run", "app.jobs.Worker.run"},
        {"app\\jobs::Worker.run", "app.jobs.Worker.run"},
        {"obs::run", "app.jobs.run"},
        {"run",
         "Ambiguous function run; choose a full dotted key: app.cron.run, app.jobs.Worker.run, app.jobs.run; "
         "or use path::Class.method"},
        {"jobs.Worker.run",
         "Unknown project function: jobs.Worker.run. Use a full dotted key or path::jobs.Worker.run."},
        {"Missing.run", "Unknown project function: Missing.run. Use a full dotted key or path::Missing.run."},
        {"app/jobs::missing", "Unknown project function: app/jobs::missing."},
        {"app/jobs.py::missing",
         "Unknown project function: app/jobs.py::missing. Use a full dotted key or "
         "path::app/jobs.py::missing."},
        {"a::b::run", "Unknown project function: a::b::run."},
        // A display name is the whole owner, a dot and the name.
        {"orker.run", "Unknown project function: orker.run. Use a full dotted key or path::orker.run."},
        {"jobs::Workerxrun", "Unknown project function: jobs::Workerxrun."},
        {"jobs::Worker.ru",
         "Unknown project function: jobs::Worker.ru. Use a full dotted key or path::jobs::Worker.ru."},
    };
    for (const Case& c : cases) {
        auto found = resolve_map_symbol(index, c.symbol);
        EXPECT_EQ(found ? function_key(**found) : found.error(), c.result) << c.symbol;
    }
}

}  // namespace
}  // namespace quorv::mapping
