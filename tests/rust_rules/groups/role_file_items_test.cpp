/*
 * Tests that role files such as models.rs hold only the items of their role, that public items of
 * a role do not appear elsewhere, and that helpers containers declare no reserved role file. Each
 * case runs one source through `GroupRun` and compares the ordered findings. File name, parent
 * directory, file kind and item visibility all take part in the result.
 */
#include <gtest/gtest.h>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

// One item can break two rules: ParseError in models.rs lacks Debug and also belongs in errors.rs.
// The role finding precedes the data struct finding in constants.rs, while types.rs gives the role
// finding alone for a similar struct.
TEST(RustRoleFileItems, RoleFilesHoldTheirRoleAndRolesStayInTheirFiles) {
    const struct {
        const char* description;
        const char* path;
        // Kept apart from the path because it can overrule the name: models.rs as a bin entry is
        // not judged, although a plain module of that name with the same kind of function is.
        RustFileKind kind;
        const char* source;
        Lines expected;
    } cases[] = {
        {"crate roots and bin adapters are never judged",
         "crates/app/src/lib.rs",
         RustFileKind::lib_entry,
         "pub const A: u8 = 1;\n",
         {}},
        {"a bin adapter named like a role file",
         "crates/app/src/bin/models.rs",
         RustFileKind::bin_entry,
         "pub fn load() {}\n",
         {}},
        {"a function in models.rs, at its doc comment",
         "crates/app/src/orders/models.rs",
         RustFileKind::plain_module,
         "/// Loads.\npub fn load() {}\n",
         {"RSR001 1 models.rs contains an item outside its role"}},
        {"types.rs skips the data-struct rule",
         "crates/app/src/orders/types.rs",
         RustFileKind::plain_module,
         "pub struct Data {\n    pub id: u64,\n}\n",
         {"RSR002 1 types.rs contains an item outside its role"}},
        {"constants.rs reports the role and then the data struct",
         "crates/app/src/orders/constants.rs",
         RustFileKind::plain_module,
         "pub struct Limits {\n    pub max: u32,\n}\n",
         {"RSR003 1 constants.rs contains an item outside its role",
          "RSR101 1 public data struct Limits outside models.rs"}},
        {"errors.rs allows enums, impls, structs and uses",
         "crates/app/src/orders/errors.rs",
         RustFileKind::plain_module,
         "use std::fmt;\npub enum OrderError { A }\nimpl fmt::Debug for OrderError {}\npub struct E;\nconst X: u8 = "
         "1;\n",
         {"RSR004 5 errors.rs contains an item outside its role"}},
        {"a model without Debug named like an error",
         "crates/app/src/orders/models.rs",
         RustFileKind::plain_module,
         "struct ParseError;\n",
         {"RSS201 1 model ParseError does not derive Debug", "RSR104 1 error type ParseError outside errors.rs"}},
        {"Debug anywhere in a derive list, across attributes",
         "crates/app/src/orders/models.rs",
         RustFileKind::plain_module,
         "#[derive(Clone, Debug)]\nstruct A;\n#[derive(std::fmt::Debug)]\nstruct "
         "B;\n#[derive(Clone)]\n#[derive(Debug)]\n"
         "struct C;\n#[derive(DebugView)]\nstruct D;\n",
         {}},
        {"derive forms that do not count",
         "crates/app/src/orders/models.rs",
         RustFileKind::plain_module,
         "#[derive(Clone)]\nstruct A;\n#[cfg_attr(test, derive(Debug))]\nstruct B;\n#[derive]\nstruct C;\n",
         {"RSS201 2 model A does not derive Debug", "RSS201 4 model B does not derive Debug",
          "RSS201 6 model C does not derive Debug"}},
        {"public roles outside their files",
         "crates/app/src/orders/place.rs",
         RustFileKind::plain_module,
         "pub struct Point(pub i32, i32);\npub struct Hidden {\n    x: i32,\n}\npub struct Unit;\npub trait T {}\n"
         "pub type Alias = u8;\npub enum Kind { A }\npub const LIMIT: u32 = 3;\npub(crate) const SCOPED: u32 = 3;\n"
         "pub static S: u8 = 0;\nenum Error { A }\npub(crate) struct Data {\n    pub x: u8,\n}\n",
         {"RSR101 1 public data struct Point outside models.rs",
          "RSR102 6 public type-layer declaration outside types.rs",
          "RSR102 7 public type-layer declaration outside types.rs",
          "RSR103 9 public constant LIMIT outside constants.rs", "RSR104 12 error type Error outside errors.rs"}},
        {"an inline module of a role file is one item",
         "crates/app/src/orders/models.rs",
         RustFileKind::plain_module,
         "mod inner {\n    pub fn f() {}\n}\n",
         {"RSR001 1 models.rs contains an item outside its role"}},
        {"an empty role file in a helpers container",
         "crates/app/src/orders/_helpers/models.rs",
         RustFileKind::plain_module,
         "",
         {"RSR303 - helpers container declares the reserved role file models.rs"}},
        {"a directory whose name ends with _helpers",
         "crates/app/src/orders/billing_helpers/constants.rs",
         RustFileKind::plain_module,
         "",
         {"RSR303 - helpers container declares the reserved role file constants.rs"}},
        {"mod.rs in a helpers container", "crates/app/src/orders/_helpers/mod.rs", RustFileKind::mod_file, "", {}},
    };
    // One instance serves all cases, since none of them changes the policy.
    const GroupRun run;
    for (const auto& c : cases)
        EXPECT_EQ(run(check_role_file_items, source_file(c.path, c.source), c.kind), c.expected) << c.description;
}

}  // namespace
}  // namespace quorv::rust_rules
