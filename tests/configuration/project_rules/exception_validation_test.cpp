/*
 * Checks exceptions against the files on disk, before any fault is involved. Each test writes
 * files to a temporary directory, builds a configuration with target() and reads the outcome
 * through validation_error(), where an empty string stands for success. Symbols in Python files
 * are looked up by parsing the source, while those in web files need a reader callback that
 * supplies declarations. The last test passes a scripted reader and also records how it was
 * called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/project_rules/exception_validation.hpp"
#include "support/temp_dir.hpp"

namespace quorv::configuration {
namespace {

using test_support::TempDir;

// Covers the naming cases: a function nested in a method, a method of an inner class, and load
// defined twice, the second time under an if. The condition adds nothing to the dotted name, so
// both definitions are called load.
constexpr const char* kService =
    "class Service:\n"
    "    def run(self):\n"
    "        def step():\n"
    "            pass\n"
    "\n"
    "    class Inner:\n"
    "        async def save(self):\n"
    "            pass\n"
    "\n"
    "def load():\n"
    "    pass\n"
    "\n"
    "if True:\n"
    "    def load():\n"
    "        pass\n";

Configuration target(model::Analyzer analyzer, std::vector<RuleException> exceptions, std::string root = ".") {
    Configuration configuration;
    configuration.analyzer = analyzer;
    configuration.root = std::move(root);
    configuration.rule_exceptions = std::move(exceptions);
    return configuration;
}

RuleException exception(std::string path, std::vector<std::string> symbols = {}, std::string rule = "QFA001") {
    return {std::move(rule), std::move(path), "legacy", std::move(symbols)};
}

// Success becomes an empty string so that a test can compare in one step. The default reader is
// empty, which makes symbol checks on web files fail with their own message.
std::string validation_error(const Configuration& configuration, const TempDir& repository,
                             const WebDeclarationReader& reader = {}) {
    auto status = validate_rule_exceptions(configuration, repository.path(), reader);
    return status ? std::string() : status.error();
}

struct ValidationCase {
    const char* name;
    std::vector<RuleException> exceptions;
    std::string message;  // empty: valid
};

TEST(RuleExceptionValidation, PythonFilesAndSymbols) {
    TempDir repository;
    repository.write("src/service.py", kService);
    // Does not parse. The case without symbols must still pass, since only a symbol lookup has to
    // read the file.
    repository.write("src/broken.py", "def broken(:\n");
    // The byte \xe9 on its own is not valid UTF-8. It sits in a comment, so load must still be
    // found after the replacement.
    repository.write("src/latin.py", "# caf\xe9\ndef load():\n    pass\n");
    // Creates src/pkg as a directory: it exists, but an exception path has to be a file.
    repository.write("src/pkg/__init__.py", "");
    // Validation stops at the first problem in configured order. With the symbols Service.run,
    // missing and load, the error names missing, even though load is ambiguous as well.
    const std::vector<ValidationCase> cases = {
        {"no exceptions", {}, ""},
        {"missing file", {exception("src/missing.py")}, "Rule exception path does not exist: src/missing.py."},
        {"directory", {exception("src/pkg")}, "Rule exception path does not exist: src/pkg."},
        {"file-level exceptions do not read the file", {exception("src/broken.py")}, ""},
        {"methods, nested functions and classes",
         {exception("src/service.py", {"Service.run", "Service.run.step", "Service.Inner.save"})},
         ""},
        {"a method is not found by its own name",
         {exception("src/service.py", {"run"})},
         "Rule exception symbol does not exist in src/service.py: run."},
        {"classes are not symbols",
         {exception("src/service.py", {"Service"})},
         "Rule exception symbol does not exist in src/service.py: Service."},
        {"a name defined twice",
         {exception("src/service.py", {"load"})},
         "Rule exception symbol is ambiguous in src/service.py: load."},
        {"first bad symbol of an exception",
         {exception("src/service.py", {"Service.run", "missing", "load"})},
         "Rule exception symbol does not exist in src/service.py: missing."},
        {"first bad exception",
         {exception("src/service.py", {"load"}), exception("src/missing.py")},
         "Rule exception symbol is ambiguous in src/service.py: load."},
        {"invalid UTF-8 is replaced before parsing", {exception("src/latin.py", {"load"})}, ""},
    };
    for (const ValidationCase& c : cases) {
        // Adds the case name to a failure, which would otherwise show only the two messages.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validation_error(target(model::Analyzer::Python, c.exceptions), repository), c.message);
    }
}

TEST(RuleExceptionValidation, UnparsablePythonNamesTheFullPath) {
    TempDir repository;
    repository.write("src/broken.py", "def broken(:\n");
    const std::string message =
        validation_error(target(model::Analyzer::Python, {exception("src/broken.py", {"broken"})}), repository);
    const std::string prefix =
        "Could not inspect rule exception path " + (repository.path() / "src/broken.py").string() + ": ";
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    // The parser's own wording is not pinned; this only ensures that some reason follows the
    // prefix.
    EXPECT_GT(message.size(), prefix.size());
}

TEST(RuleExceptionValidation, ConfigurationFileExceptionsLieAtTheRepositoryRoot) {
    TempDir repository;
    repository.write("quorv.toml", "[targets.app]\nroot = \"packages/app\"\n");
    const auto dead_code = exception("quorv.toml", {}, "QFL107");
    // The target root normalizes to "app", yet the path is looked up at the top of the repository,
    // where the file was written. Neither packages nor app exists on disk, and validation does not
    // depend on them.
    EXPECT_EQ(validation_error(target(model::Analyzer::Python, {dead_code}, "./packages/../app"), repository), "");
    EXPECT_EQ(validation_error(
                  target(model::Analyzer::Python, {exception("packages/app/quorv.toml", {}, "QFL107")}, "packages/app"),
                  repository),
              "Rule exception path does not exist: packages/app/quorv.toml.");
}

TEST(RuleExceptionValidation, WebAndRustFiles) {
    TempDir repository;
    repository.write("web/widget.ts", "export function render() {}\n");
    repository.write("web/App.svelte", "<script>let a = 1;</script>\n");
    repository.write("crates/lib.rs", "fn main() {}\n");
    repository.write("web/notes.txt", "text\n");
    // Inspection errors quote the full path on disk, unlike the missing-file message, which
    // repeats the configured path.
    const auto file = [&](const char* relative) { return (repository.path() / relative).string(); };

    // A Rust file needs only to exist for a file-level exception; asking for a symbol in it, as in
    // the next check, is refused as unsupported.
    EXPECT_EQ(validation_error(target(model::Analyzer::Rust, {exception("crates/lib.rs")}), repository), "");
    EXPECT_EQ(validation_error(target(model::Analyzer::Rust, {exception("crates/lib.rs", {"main"})}), repository),
              "Could not inspect unsupported rule exception path " + file("crates/lib.rs") + ".");
    EXPECT_EQ(validation_error(target(model::Analyzer::Typescript, {exception("web/notes.txt", {"a"})}), repository),
              "Could not inspect unsupported rule exception path " + file("web/notes.txt") + ".");
    // A Svelte component does not belong to the typescript analyzer. No reader is passed here
    // either, but the analyzer mismatch is what gets reported.
    EXPECT_EQ(validation_error(target(model::Analyzer::Typescript, {exception("web/App.svelte", {"a"})}), repository),
              "Could not inspect rule exception path " + file("web/App.svelte") + " with analyzer typescript.");
    // File type and analyzer fit together here, so the absent reader is the remaining obstacle.
    EXPECT_EQ(
        validation_error(target(model::Analyzer::Typescript, {exception("web/widget.ts", {"render"})}), repository),
        "Rule exception symbols on TypeScript and Svelte files are not supported in this build.");
}

TEST(RuleExceptionValidation, WebDeclarationsCountQualifiedAndPlainNames) {
    TempDir repository;
    repository.write("web/widget.ts", "export class Widget { render() {} }\nexport function render() {}\n");
    repository.write("web/App.svelte", "<script>let a = 1;</script>\n");
    repository.write("web/bad.ts", "}}\n");
    std::vector<WebSourceForm> forms;
    // Captures forms by reference, so the vector must outlive the reader. The source text is
    // ignored and the answer depends only on file name and form, which keeps real script parsing
    // out of this test.
    const WebDeclarationReader reader = [&forms](const std::filesystem::path& file, std::string_view,
                                                 WebSourceForm form) -> support::Result<std::vector<DeclarationSpan>> {
        forms.push_back(form);
        if (file.filename() == "bad.ts") return support::fail("source contains invalid syntax");
        if (form == WebSourceForm::SvelteComponent) return std::vector<DeclarationSpan>{{9, 19, {"toggle"}}};
        return std::vector<DeclarationSpan>{
            {0, 36, {"Widget"}}, {21, 32, {"Widget.render", "render"}}, {36, 64, {"render"}}};
    };
    const auto ts = [](std::vector<std::string> symbols) {
        return target(model::Analyzer::Typescript, {exception("web/widget.ts", std::move(symbols))});
    };
    // Widget.render and Widget each occur in one declaration, so both are unique.
    EXPECT_EQ(validation_error(ts({"Widget.render", "Widget"}), repository, reader), "");
    // The plain name render belongs to the method and to the top-level function. Two declarations
    // answer to it, so the author of the exception has to use the qualified name for the method.
    EXPECT_EQ(validation_error(ts({"render"}), repository, reader),
              "Rule exception symbol is ambiguous in web/widget.ts: render.");
    EXPECT_EQ(validation_error(target(model::Analyzer::Svelte, {exception("web/App.svelte", {"toggle"})}), repository,
                               reader),
              "");
    // A .ts file is accepted under the svelte analyzer and read as a script. The reader's error
    // text is appended unchanged after the path.
    EXPECT_EQ(validation_error(target(model::Analyzer::Svelte, {exception("web/bad.ts", {"x"})}), repository, reader),
              "Could not inspect rule exception path " + (repository.path() / "web/bad.ts").string() +
                  ": source contains invalid syntax");
    // One entry per validated exception: the first call checked two symbols but read its file
    // once. The form follows the file, not the analyzer, as the final Script for bad.ts shows.
    EXPECT_EQ(forms, (std::vector<WebSourceForm>{WebSourceForm::Script, WebSourceForm::Script,
                                                 WebSourceForm::SvelteComponent, WebSourceForm::Script}));
}

}  // namespace
}  // namespace quorv::configuration
