/*
 * Feeds single Rust texts to check_declaration_files to pin down what crate roots, mod.rs files,
 * helper modules and binary adapters may contain. Every row names a path, a file kind and a
 * source; source_file parses the text, the run calls the rule group, and the findings return as
 * strings compared in order. A finding about the file as a whole shows "-" in place of a line
 * number.
 */
#include <gtest/gtest.h>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

// The kind selects the code as well as the rule: an implementation item is RSR406 in a crate root
// but RSR402 in mod.rs, and too many lines are RSR406 in a crate root but RSR703 in a binary
// adapter.
constexpr RustFileKind lib = RustFileKind::lib_entry;
constexpr RustFileKind bin = RustFileKind::bin_entry;
constexpr RustFileKind index = RustFileKind::mod_file;
constexpr RustFileKind module = RustFileKind::plain_module;

// Appends newlines until the text holds the requested number; a longer text stays as it is. "mod
// a;\n" padded to 81 gains 80 blank lines and is reported as 81 lines, which shows that blank
// lines count towards the limit of 80.
std::string padded(std::string text, std::size_t lines) {
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines) text += "\n";
    return text;
}

TEST(RustDeclarationFiles, StructuralFilesStayThin) {
    const struct {
        const char* description;
        const char* path;
        // Passed on as given instead of being derived from the path, so the row with
        // _helpers/main.rs can be checked as a plain module.
        RustFileKind kind;
        std::string source;
        // In _helpers a scoped re-export gives RSR404 instead of RSR403, and of the public items
        // only the function is reported, not the module or the union. A static counts as a
        // constant for RSR503, and the constant above the first function is fine. In a binary,
        // main must call the imported name directly: a method chained on, an alias or a full path
        // each give RSR702. A lone function not called main passes, as the function count is one
        // and there is no main to judge.
        Lines expected;
    } cases[] = {
        {"a crate root of modules and re-exports",
         "crates/app/src/lib.rs",
         lib,
         "mod orders;\npub use orders::main::place;\n",
         {}},
        {"an implementation item in the crate root",
         "crates/app/src/lib.rs",
         lib,
         "mod orders;\n#[inline]\npub fn helper() {}\n",
         {"RSR406 2 declaration files must contain module declarations only"}},
        {"a scoped re-export in the crate root",
         "crates/app/src/lib.rs",
         lib,
         "pub(crate) use a::b;\n",
         {"RSR403 1 scoped pub use re-exports are banned"}},
        {"a re-export in mod.rs is no implementation item",
         "crates/app/src/orders/mod.rs",
         index,
         "pub use place::Order;\nconst LIMIT: u32 = 3;\n",
         {"RSR403 1 pub use re-export outside the crate root",
          "RSR402 2 declaration files must contain module declarations only"}},
        {"a multi-line use reports at its keyword",
         "crates/app/src/orders/place.rs",
         module,
         "#[cfg(x)]\npub\nuse a::{\n    b,\n};\n",
         {"RSR403 3 pub use re-export outside the crate root"}},
        {"helpers containers publish nothing",
         "crates/app/src/orders/_helpers/format.rs",
         module,
         "pub(crate) use super::x;\npub fn render() {}\npub(crate) fn quiet() {}\npub mod inner;\npub union U { a: u8 "
         "}\n",
         {"RSR404 1 _helpers module publishes a re-export", "RSR205 2 helpers/ exposes a fully public item"}},
        {"a helpers container holds no main.rs",
         "crates/app/src/orders/_helpers/main.rs",
         module,
         "",
         {"RSR502 - helpers/ must not contain main.rs"}},
        {"inline module bodies anywhere",
         "crates/app/src/orders/place.rs",
         module,
         "mod declared;\n#[cfg(test)]\nmod tests {}\n",
         {"RST001 3 inline module tests has a body"}},
        {"a crate root over the fixed line limit",
         "crates/app/src/lib.rs",
         lib,
         padded("mod a;\n", 81),
         {"RSR406 - declaration file has 81 lines; the limit is 80"}},
        {"a crate root at the line limit", "crates/app/src/lib.rs", lib, padded("mod a;\n", 80), {}},
        {"a bin adapter over the line limit",
         "crates/app/src/main.rs",
         bin,
         padded("use app::orders::main::run;\nfn main() {\n    run();\n}\n", 81),
         {"RSR703 - declaration file has 81 lines; the limit is 80"}},
        {"module state after behavior",
         "crates/app/src/orders/place.rs",
         module,
         "const A: u8 = 0;\nfn a() {}\nstatic B: u32 = 0;\nconst C: u32 = 1;\nimpl X {\n    fn f() {}\n}\n",
         {"RSR503 3 constant declared after the first function",
          "RSR503 4 constant declared after the first function"}},
        {"the same order in mod.rs is about declarations",
         "crates/app/src/orders/mod.rs",
         index,
         "fn a() {}\nstatic B: u32 = 0;\n",
         {"RSR402 1 declaration files must contain module declarations only",
          "RSR402 2 declaration files must contain module declarations only"}},
        {"a bin adapter delegating to one imported entry",
         "crates/app/src/main.rs",
         bin,
         "use app::orders::main::run;\nfn main() {\n    run();\n}\n",
         {}},
        {"a method call in main",
         "crates/app/src/main.rs",
         bin,
         "use app::orders::main::run;\nfn main() {\n    run().unwrap();\n}\n",
         {"RSR702 2 binary main does not delegate exclusively to one imported main/ entry"}},
        {"a call that is not imported",
         "crates/app/src/main.rs",
         bin,
         "fn main() {\n    app::orders::main::run();\n}\n",
         {"RSR702 1 binary main does not delegate exclusively to one imported main/ entry"}},
        {"the imported name, not its alias",
         "crates/app/src/main.rs",
         bin,
         "use app::orders::main::run as go;\nfn main() {\n    go();\n}\n",
         {"RSR702 2 binary main does not delegate exclusively to one imported main/ entry"}},
        {"two functions and a main without calls",
         "crates/app/src/main.rs",
         bin,
         "fn main() {}\nfn helper() {}\n",
         {"RSR701 - bin adapter defines 2 functions",
          "RSR702 1 binary main does not delegate exclusively to one imported main/ entry"}},
        {"items other than imports and functions",
         "crates/app/src/bin/tool.rs",
         bin,
         "mod cli;\nstruct Args;\nuse app::x::main::go;\nfn main() {\n    go();\n}\n",
         {"RSR701 1 bin adapters may contain only imports and one main function",
          "RSR701 2 bin adapters may contain only imports and one main function"}},
        {"an empty bin adapter", "crates/app/src/bin/tool.rs", bin, "", {"RSR701 - bin adapter defines 0 functions"}},
        {"a bin adapter without main", "crates/app/src/bin/tool.rs", bin, "fn run() {}\n", {}},
    };
    // One run with the default policy and no dependencies serves all rows, as its call operator is
    // const and carries nothing from one row to the next.
    const GroupRun run;
    for (const auto& c : cases)
        EXPECT_EQ(run(check_declaration_files, source_file(c.path, c.source), c.kind), c.expected) << c.description;
}

}  // namespace
}  // namespace quorv::rust_rules
