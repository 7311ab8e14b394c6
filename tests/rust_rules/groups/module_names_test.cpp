/*
 * Tests the rules on file names, directory names and file length. Names are judged from the path
 * with empty source, and length from generated text under a neutral path, so the two kinds of
 * finding stay apart. These findings concern the whole file and carry `-` in place of a line
 * number.
 */
#include <gtest/gtest.h>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

// The last line gets `ending` in place of a newline: `lines_of(2, "\n")` gives "x\nx\n" and
// `lines_of(2)` gives "x\nx". A count of 0 gives an empty string.
std::string lines_of(std::size_t count, const char* ending = "") {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += index + 1 == count ? std::string("x") + ending : "x\n";
    return text;
}

// Matching is case-sensitive and on whole names, so Utils.rs and utility.rs pass. helpers.rs is
// allowed below a tests directory. Directory findings need not follow path order: for
// shared/app/src/misc/shared.rs, misc is listed before shared.
TEST(RustModuleNames, GenericNamesHelpersFilesAndBannedDirectories) {
    const struct {
        const char* path;
        Lines expected;
    } cases[] = {
        {"crates/app/src/utils.rs", {"RSR201 - uses banned generic filename utils.rs"}},
        {"crates/app/src/util.rs.rs", {"RSR201 - uses banned generic filename util.rs.rs"}},
        {"crates/app/src/Utils.rs", {}},
        {"crates/app/src/utility.rs", {}},
        {"crates/app/src/util/mod.rs", {"RSR204 - is under banned generic directory util"}},
        {"crates/app/src/helper/utils/render.rs",
         {"RSR204 - is under banned generic directory helper", "RSR204 - is under banned generic directory utils"}},
        {"crates/app/src/common/helpers.rs",
         {"RSR202 - helpers.rs is banned", "RSR204 - is under banned generic directory common"}},
        {"crates/app/src/helpers.rs", {"RSR202 - helpers.rs is banned"}},
        {"crates/app/tests/orders/helpers.rs", {}},
        {"tests/orders/helpers.rs", {}},
        {"shared/app/src/misc/shared.rs",
         {"RSR201 - uses banned generic filename shared.rs", "RSR204 - is under banned generic directory misc",
          "RSR204 - is under banned generic directory shared"}},
    };
    const GroupRun run;
    for (const auto& c : cases)
        EXPECT_EQ(run(check_module_names, source_file(c.path, ""), RustFileKind::plain_module), c.expected) << c.path;
}

// A final newline ends a line and does not start another: "\n" is 1 line and "\n\n" is 2. A file
// exactly at the limit passes, and text that does not parse is still counted.
TEST(RustModuleNames, FileLengthAgainstTheConfiguredLimit) {
    const struct {
        std::string text;
        std::uint64_t limit;
        Lines expected;
    } cases[] = {
        {lines_of(2000), 2000, {}},
        {lines_of(2000, "\n"), 2000, {}},
        {lines_of(2001), 2000, {"RSR601 - file has 2001 lines; the limit is 2000"}},
        {lines_of(51), 50, {"RSR601 - file has 51 lines; the limit is 50"}},
        {"\n", 1, {}},
        {"\n\n", 1, {"RSR601 - file has 2 lines; the limit is 1"}},
        {"fn broken( {\nx\n", 1, {"RSR601 - file has 2 lines; the limit is 1"}},
    };
    for (const auto& c : cases) {
        GroupRun run;
        run.policy.max_file_lines = c.limit;
        EXPECT_EQ(run(check_module_names, source_file("crates/app/src/a.rs", c.text), RustFileKind::plain_module),
                  c.expected)
            << c.limit;
    }
}

}  // namespace
}  // namespace quorv::rust_rules
