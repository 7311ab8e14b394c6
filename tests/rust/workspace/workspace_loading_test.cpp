#include "rust/workspace/workspace_loading.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rust/path_texts.hpp"
#include "rust/rust_workspace_fixture.hpp"

namespace quorv::rust {
namespace {

using testing::package_manifest;
using testing::workspace_manifest;
using testing::WorkspaceFixture;

std::vector<std::string> messages(const std::vector<RustFinding>& findings) {
    std::vector<std::string> out;
    for (const RustFinding& finding : findings)
        out.push_back(finding.code + " " + path_components_text(finding.path) + " " + finding.message);
    return out;
}

// CARGO points at a script for the duration of one test.
class FakeCargo {
public:
    FakeCargo(const WorkspaceFixture& fixture, const std::string& script) {
        fixture.write("fake-cargo", "#!/bin/sh\n" + script);
        std::filesystem::permissions(fixture.root() / "fake-cargo", std::filesystem::perms::owner_all);
        ::setenv("CARGO", (fixture.root() / "fake-cargo").c_str(), 1);
    }
    ~FakeCargo() { ::unsetenv("CARGO"); }
};

TEST(RustWorkspaceLoading, WithoutAManifestCargoNeverStarts) {
    WorkspaceFixture fixture;
    FakeCargo cargo(fixture, "touch started\nexit 1\n");
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    EXPECT_TRUE(workspace.crates.empty());
    EXPECT_EQ(messages(workspace.findings),
              std::vector<std::string>{"RSL901 Cargo.toml cannot read workspace manifest: No such file or directory"});
    EXPECT_FALSE(std::filesystem::exists(fixture.root() / "started"));
}

// The loader records the levels as written; which are required is a rule's.
TEST(RustWorkspaceLoading, RecordsTheManifestLintLevelsEvenWhenCargoFails) {
    using Levels = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;
    const struct {
        std::string manifest;
        Levels expected;
    } cases[] = {
        {"[workspace.lints.rust]\nunsafe_code = { level = \"forbid\", priority = 0 }\nunreachable_pub = "
         "\"deny\"\nunused_must_use = { priority = 1 }\nodd = 3\n[workspace.lints.clippy]\nawait_holding_lock = "
         "\"warn\"\n",
         {{"clippy", {{"await_holding_lock", "warn"}}},
          {"rust", {{"unsafe_code", "forbid"}, {"unreachable_pub", "deny"}}}}},
        {"[workspace]\nlints = { rust = \"deny\" }\n", {}},
        {"[package]\nname = \"solo\"\n", {}},
    };
    for (const auto& c : cases) {
        WorkspaceFixture fixture;
        fixture.write("Cargo.toml", c.manifest);
        FakeCargo cargo(fixture, "echo 'error: stopped here' >&2\nexit 101\n");
        RustWorkspace workspace = load_rust_workspace(fixture.root());
        ASSERT_TRUE(workspace.lints) << c.manifest;
        EXPECT_EQ(workspace.lints->manifest_path, "Cargo.toml");
        EXPECT_EQ(workspace.lints->levels, c.expected) << c.manifest;
        EXPECT_EQ(workspace.lints->level("rust", "unused_must_use"), std::nullopt) << c.manifest;
    }
    for (std::string unparsable : {"", "[workspace\n"}) {
        WorkspaceFixture fixture;
        if (!unparsable.empty()) fixture.write("Cargo.toml", unparsable);
        EXPECT_FALSE(load_rust_workspace(fixture.root()).lints) << unparsable;
    }
}

TEST(RustWorkspaceLoading, WorkspaceDependenciesAreChecked) {
    WorkspaceFixture fixture;
    fixture.write("Cargo.toml",
                  workspace_manifest("") +
                      "[workspace.dependencies]\nzeta = { version = \"*\", git = \"g\", path = \"/abs\" }\nalpha = "
                      "\"*\"\nbeta = { git = \"g\", branch = \"b\" }\ngamma = { git = \"g\", rev = \"r\", path = "
                      "\"a/../b\" }\ndelta = { version = \"1.*\", path = \"./local\" }\n");
    // The metadata run is not what this looks at.
    FakeCargo cargo(fixture, "echo 'error: stopped here' >&2\nexit 101\n");
    std::vector<std::string> found = messages(load_rust_workspace(fixture.root()).findings);
    ASSERT_FALSE(found.empty());
    found.pop_back();
    EXPECT_EQ(found,
              (std::vector<std::string>{"RSL304 Cargo.toml dependency alpha uses a wildcard version",
                                        "RSL305 Cargo.toml Git dependency beta is not pinned to a revision",
                                        "RSL306 Cargo.toml path dependency gamma escapes its manifest directory",
                                        "RSL304 Cargo.toml dependency zeta uses a wildcard version",
                                        "RSL305 Cargo.toml Git dependency zeta is not pinned to a revision",
                                        "RSL306 Cargo.toml path dependency zeta escapes its manifest directory"}));
}

TEST(RustWorkspaceLoading, MetadataFailuresAreFindingsWithTheTrimmedDiagnostic) {
    const struct {
        std::string script;
        std::string expected;
    } cases[] = {
        {"printf '\\n  error: lock held  \\n\\n' >&2\nexit 101\n",
         "Cargo could not discover workspace packages and targets: cargo metadata exited with status 101: error: "
         "lock held"},
        {"echo 'not json'\n",
         "Cargo could not discover workspace packages and targets: cargo metadata wrote no "
         "metadata document"},
        {"echo '{\"workspace_root\":\"/\",\"packages\":[],\"workspace_members\":[]}'\n",
         "Cargo metadata resolved a different canonical workspace root"},
        {"head -c 5000000 /dev/zero >&2\nsleep 30\n",
         "Cargo could not discover workspace packages and targets: cargo metadata wrote more than 4194304 bytes "
         "to its standard error and was stopped"},
    };
    for (const auto& c : cases) {
        WorkspaceFixture fixture;
        fixture.write("Cargo.toml", workspace_manifest(""));
        FakeCargo cargo(fixture, c.script);
        RustWorkspace workspace = load_rust_workspace(fixture.root());
        EXPECT_TRUE(workspace.crates.empty());
        EXPECT_EQ(messages(workspace.findings), std::vector<std::string>{"RSL901 Cargo.toml " + c.expected});
    }
}

TEST(RustWorkspaceLoading, MembersWithTheirTargetsAndDependencies) {
    WorkspaceFixture fixture;
    fixture.write_all({
        {"Cargo.toml", workspace_manifest("\"crates/app\", \"crates/base\"")},
        {"crates/base/Cargo.toml", package_manifest("base-lib")},
        {"crates/base/src/lib.rs", "pub fn base() {}\n"},
        {"crates/base/tests/common/mod.rs", "pub fn shared() {}\n"},
        {"crates/app/Cargo.toml",
         package_manifest("app",
                          "\n[dependencies]\nbase = { package = \"base-lib\", path = \"../base\" }\n"
                          "[[bin]]\nname = \"tool\"\npath = \"src/bin/tool/main.rs\"\n"
                          "[[bin]]\nname = \"deep\"\npath = \"src/bin/a/b/main.rs\"\n"
                          "[[example]]\nname = \"inside\"\npath = \"src/example.rs\"\n")},
        {"crates/app/src/main.rs", "fn main() {}\n"},
        {"crates/app/src/lib.rs", "pub mod a;\n"},
        {"crates/app/src/a.rs", "pub fn a() {}\n"},
        {"crates/app/src/example.rs", "fn main() {}\n"},
        {"crates/app/src/bin/tool/main.rs", "fn main() {}\n"},
        {"crates/app/src/bin/a/b/main.rs", "fn main() {}\n"},
        {"crates/app/tests/flow.rs", "fn flow() {}\n"},
        {"crates/app/src/UPPER.RS", "not collected\n"},
        {"crates/app/src/.rs", "not collected\n"},
    });
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    const std::string app_manifest = "crates/app/Cargo.toml";
    EXPECT_EQ(messages(workspace.findings),
              (std::vector<std::string>{
                  "RSL901 " + app_manifest + " Cargo target deep for package app uses unsupported source path " +
                      (fixture.root() / "crates/app/src/bin/a/b/main.rs").string() +
                      "; library, binary, and integration-test targets must remain beneath src/ or tests/",
                  "RSL901 " + app_manifest + " excluded Cargo target inside for package app uses source-tree entry " +
                      (fixture.root() / "crates/app/src/example.rs").string() +
                      "; examples, benchmarks, and build scripts must remain outside src/ and tests/"}));
    ASSERT_EQ(workspace.crates.size(), 2u);

    const WorkspaceCrate& app = workspace.crates[0];
    EXPECT_EQ(app.identity, "workspace:crates/app:app");
    EXPECT_EQ(app.library_name, "app");
    std::vector<std::string> targets;
    for (const WorkspaceTarget& target : app.targets)
        targets.push_back(target.name + " " + relative_posix_path(target.entry_path, fixture.root()) + " " +
                          relative_posix_path(target.source_root, fixture.root()) + (target.test ? " test" : ""));
    EXPECT_EQ(targets, (std::vector<std::string>{"app crates/app/src/lib.rs crates/app/src",
                                                 "app crates/app/src/main.rs crates/app/src",
                                                 "tool crates/app/src/bin/tool/main.rs crates/app/src",
                                                 "flow crates/app/tests/flow.rs crates/app/tests test"}));
    ASSERT_EQ(app.dependencies.size(), 1u);
    EXPECT_EQ(app.dependencies[0].package_name, "base-lib");
    EXPECT_EQ(app.dependencies[0].source_name, "base");
    EXPECT_EQ(app.dependencies[0].kinds, std::vector<std::string>{"normal"});
    EXPECT_TRUE(app.dependencies[0].resolved);
    EXPECT_EQ(app.dependencies[0].local_path, fixture.root() / "crates/base");
    std::vector<std::string> files;
    for (const RustSourceFile& file : app.files) files.push_back(file.path);
    EXPECT_EQ(files, (std::vector<std::string>{"crates/app/src/a.rs", "crates/app/src/bin/a/b/main.rs",
                                               "crates/app/src/bin/tool/main.rs", "crates/app/src/example.rs",
                                               "crates/app/src/lib.rs", "crates/app/src/main.rs",
                                               "crates/app/tests/flow.rs"}));

    // A tests directory without a test target still gets one, so its code is collected.
    const WorkspaceCrate& base = workspace.crates[1];
    EXPECT_EQ(base.library_name, "base_lib");
    ASSERT_EQ(base.targets.size(), 2u);
    EXPECT_EQ(base.targets[1].name, "integration-tests");
    EXPECT_EQ(base.targets[1].kinds, std::vector<std::string>{"test"});
    ASSERT_EQ(base.files.size(), 2u);
    EXPECT_EQ(base.files[1].source_relative_path, "common/mod.rs");
    EXPECT_EQ(base.files[1].source_root, "crates/base/tests");
}

TEST(RustWorkspaceLoading, ALockFileAddsTheResolvedGraph) {
    WorkspaceFixture fixture;
    fixture.write_all({
        {"Cargo.toml", workspace_manifest("\"crates/app\", \"crates/base\"")},
        {"crates/base/Cargo.toml", package_manifest("base")},
        {"crates/base/src/lib.rs", "pub fn base() {}\n"},
        {"crates/app/Cargo.toml", package_manifest("app", "\n[dev-dependencies]\nbase = { path = \"../base\" }\n")},
        {"crates/app/src/lib.rs", "pub fn app() {}\n"},
    });
    ASSERT_EQ(std::system(("cd '" + fixture.root().string() + "' && cargo generate-lockfile --offline -q").c_str()), 0);
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    EXPECT_TRUE(workspace.findings.empty()) << messages(workspace.findings).front();
    ASSERT_EQ(workspace.crates.size(), 2u);
    const std::vector<WorkspaceDependency>& dependencies = workspace.crates[0].dependencies;
    // The declared record and the resolved one agree here, so one stays.
    ASSERT_EQ(dependencies.size(), 1u);
    for (const WorkspaceDependency& dependency : dependencies) {
        EXPECT_EQ(dependency.package_name, "base");
        EXPECT_EQ(dependency.kinds, std::vector<std::string>{"development"});
        EXPECT_TRUE(dependency.resolved);
        EXPECT_EQ(dependency.local_path, fixture.root() / "crates/base");
    }

    // A lock file that --locked refuses still leaves the crates.
    fixture.write(
        "crates/app/Cargo.toml",
        package_manifest("app", "\n[dependencies]\nbase = { path = \"../base\" }\nother = { path = \"../other\" }\n"));
    fixture.write_all({{"crates/other/Cargo.toml", package_manifest("other")}, {"crates/other/src/lib.rs", "\n"}});
    workspace = load_rust_workspace(fixture.root());
    ASSERT_EQ(workspace.findings.size(), 1u);
    EXPECT_EQ(workspace.findings[0].message.rfind(
                  "Cargo could not resolve exact dependency identities: Cargo metadata failed: cargo metadata exited "
                  "with status 101: ",
                  0),
              0u)
        << workspace.findings[0].message;
    // Cargo counts the new path dependency inside the workspace as a member.
    EXPECT_EQ(workspace.crates.size(), 3u);
}

TEST(RustSourceCollection, SymlinksUnreadableAndUnparsableFiles) {
    WorkspaceFixture fixture;
    fixture.write_all({
        {"Cargo.toml", workspace_manifest("\"app\"")},
        {"app/Cargo.toml", package_manifest("app")},
        {"app/src/lib.rs", "pub mod ok;\n"},
        {"app/src/ok.rs", "fn broken( {\n"},
        {"app/src/bad.rs", "fn \xff() {}\n"},
        {"outside/secret.rs", "fn secret() {}\n"},
    });
    std::filesystem::create_directory_symlink(fixture.root() / "outside", fixture.root() / "app/src/linked");
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    EXPECT_EQ(
        messages(workspace.findings),
        (std::vector<std::string>{"RSH901 app/src/bad.rs cannot read Rust source: stream did not contain valid UTF-8",
                                  "RSH901 app/src/linked Rust source trees must not contain symlink entries"}));
    ASSERT_EQ(workspace.crates.size(), 1u);
    const std::vector<RustSourceFile>& files = workspace.crates[0].files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].syntax_tree);
    EXPECT_EQ(files[1].path, "app/src/ok.rs");
    EXPECT_FALSE(files[1].syntax_tree);
    ASSERT_TRUE(files[1].parse_error);
    EXPECT_EQ(files[1].parse_error->line, 1u);
}

}  // namespace
}  // namespace quorv::rust
