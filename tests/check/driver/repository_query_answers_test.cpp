/*
 * Checks the answers that answer_repository_queries gives to rule queries, kind by kind. Path,
 * glob, listing and anchor queries are answered from files in a fixture repository, while facade,
 * function and dataclass queries are answered from module facts passed in by path or by module
 * name. Each answer is a list of strings stored under a key made from its query, so the tests look
 * results up with the very query they sent. Yes-or-no kinds answer with one word, and the other
 * kinds use an empty list for nothing found.
 */
#include "check/driver/repository_query_answers.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "python/module_facts.hpp"

namespace quorv::check {
namespace {

using ::testing::ElementsAre;
using testing::FixtureRepository;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Answer = std::vector<std::string>;

// The separator is appended as a char, so the NUL becomes part of the string; a string literal
// holding just a NUL would append nothing.
std::string glob_argument(std::string pattern, std::string flag) { return pattern + '\0' + flag; }

// Looks answers up by query. Because at() needs an existing entry, a test that expects an empty
// list also proves that an answer was stored. The returned reference lives no longer than this
// object.
struct Answers {
    python_rules::RepositoryFacts facts;
    const Answer& of(const python_rules::RepositoryQuery& query) const {
        return facts.at(python_rules::repository_fact_key(query));
    }
};

// For queries against the fixture root. A failed call is recorded as a test failure and leaves the
// facts empty.
Answers answer_all(const FixtureRepository& repository, const std::vector<python_rules::RepositoryQuery>& queries,
                   const python_rules::FactsByPath& by_path = {}, const python_rules::FactsByModule& by_module = {}) {
    auto answers = answer_repository_queries(repository.root(), queries, by_path, by_module);
    EXPECT_TRUE(answers) << answers.error();
    return {answers ? std::move(*answers) : python_rules::RepositoryFacts{}};
}

TEST(RepositoryQueryAnswers, PathTests) {
    FixtureRepository repository;
    repository.write("pkg/__init__.py", "");
    // Exists accepts files and directories alike, while IsFile and IsDir insist on their own type.
    // An empty subject means the target root, hence a directory.
    const std::vector<python_rules::RepositoryQuery> queries{
        {python_rules::RepositoryQueryKind::Exists, "pkg", ""},
        {python_rules::RepositoryQueryKind::Exists, "pkg/__init__.py", ""},
        {python_rules::RepositoryQueryKind::Exists, "missing", ""},
        {python_rules::RepositoryQueryKind::IsFile, "pkg/__init__.py", ""},
        {python_rules::RepositoryQueryKind::IsFile, "pkg", ""},
        {python_rules::RepositoryQueryKind::IsDir, "pkg", ""},
        {python_rules::RepositoryQueryKind::IsDir, "", ""},
        {python_rules::RepositoryQueryKind::IsDir, "pkg/__init__.py", ""},
    };
    const Answers answers = answer_all(repository, queries);
    // Matched to the queries by index, so a new query needs its answer at the same position.
    const std::vector<Answer> expected{{"true"},  {"true"}, {"false"}, {"true"},
                                       {"false"}, {"true"}, {"true"},  {"false"}};
    for (std::size_t index = 0; index < queries.size(); ++index) {
        EXPECT_EQ(answers.of(queries[index]), expected[index])
            << python_rules::repository_query_kind_name(queries[index].kind) << " " << queries[index].subject;
    }
}

TEST(RepositoryQueryAnswers, SubjectsNeverLeaveTheTarget) {
    FixtureRepository repository;
    repository.write("target/app/billing/__init__.py", "");
    repository.write("outside/secret.py", "");
    FixtureRepository other;
    other.write("elsewhere.py", "");
    // The target is a subdirectory, so ../outside/secret.py really exists on disk and a negative
    // answer can come only from the boundary, not from a missing file.
    const std::filesystem::path target = repository.root() / "target";
    // An absolute path to a real file in a second repository, which must not be found either.
    const std::string absolute_outside = (other.root() / "elsewhere.py").string();
    const std::vector<python_rules::RepositoryQuery> queries{
        {python_rules::RepositoryQueryKind::Exists, "/app/billing/__init__.py", ""},
        {python_rules::RepositoryQueryKind::Exists, "//app/billing/__init__.py", ""},
        {python_rules::RepositoryQueryKind::Exists, "../outside/secret.py", ""},
        {python_rules::RepositoryQueryKind::IsFile, absolute_outside, ""},
        {python_rules::RepositoryQueryKind::DirectoryEntries, "..", ""},
        {python_rules::RepositoryQueryKind::Glob, "../outside", glob_argument("*.py", "false")},
        {python_rules::RepositoryQueryKind::PythonAnchor, "../outside", ""},
        {python_rules::RepositoryQueryKind::PackageAnchor, "/app/billing", "/app/billing/__init__.py"},
        {python_rules::RepositoryQueryKind::PackageAnchor, "../outside", "../outside/secret.py"},
    };
    // Called directly because the root here is the target directory and not the fixture root that
    // answer_all uses.
    auto answered = answer_repository_queries(target, queries, {}, {});
    ASSERT_TRUE(answered) << answered.error();
    // One or two leading slashes are read from the target root, so both spellings find the
    // package. Outside the target, the yes-or-no kinds answer false, and the listing, glob and
    // Python anchor kinds answer an empty list; none of them turns the whole call into an error.
    const std::vector<Answer> expected{{"true"}, {"true"}, {"false"}, {"false"}, {}, {}, {}, {"true"}, {"false"}};
    for (std::size_t index = 0; index < queries.size(); ++index) {
        // Stored under the texts as planned, leading "/" included.
        EXPECT_EQ(answered->at(python_rules::repository_fact_key(queries[index])), expected[index])
            << queries[index].subject;
    }
}

TEST(RepositoryQueryAnswers, GlobsAndDirectoryEntries) {
    FixtureRepository repository;
    repository.write("dir/a.py", "");
    repository.write("dir/b.txt", "");
    repository.write("dir/sub/c.py", "");
    // A directory whose name ends in .py: globs match it like a file, but inner.txt inside it must
    // not show up.
    repository.write("dir/x.py/inner.txt", "");
    const python_rules::RepositoryQuery direct{python_rules::RepositoryQueryKind::Glob, "dir",
                                               glob_argument("*.py", "false")};
    const python_rules::RepositoryQuery recursive{python_rules::RepositoryQueryKind::Glob, "dir",
                                                  glob_argument("*.py", "true")};
    const python_rules::RepositoryQuery deep{python_rules::RepositoryQueryKind::Glob, "dir",
                                             glob_argument("**/*.py", "true")};
    const python_rules::RepositoryQuery capital{python_rules::RepositoryQueryKind::Glob, "dir",
                                                glob_argument("**/*.py", "True")};
    const python_rules::RepositoryQuery no_flag{python_rules::RepositoryQueryKind::Glob, "dir", "**/*.py"};
    // An unclosed bracket is not a usable pattern; it gives an empty answer and no error.
    const python_rules::RepositoryQuery invalid{python_rules::RepositoryQueryKind::Glob, "dir",
                                                glob_argument("[", "false")};
    const python_rules::RepositoryQuery missing{python_rules::RepositoryQueryKind::Glob, "nowhere",
                                                glob_argument("*.py", "false")};
    const python_rules::RepositoryQuery entries{python_rules::RepositoryQueryKind::DirectoryEntries, "dir", ""};
    const python_rules::RepositoryQuery root_entries{python_rules::RepositoryQueryKind::DirectoryEntries, "", ""};
    const python_rules::RepositoryQuery missing_entries{python_rules::RepositoryQueryKind::DirectoryEntries, "nowhere",
                                                        ""};
    // Several of these queries share kind and subject and differ only in the argument, so the
    // lookups below also depend on the argument being part of the key.
    const Answers answers = answer_all(repository, {direct, recursive, deep, capital, no_flag, invalid, missing,
                                                    entries, root_entries, missing_entries});
    EXPECT_THAT(answers.of(direct), UnorderedElementsAre("dir/a.py", "dir/x.py"));
    // The flag alone does not descend: without ** in the pattern, dir/sub/c.py stays out.
    EXPECT_THAT(answers.of(recursive), UnorderedElementsAre("dir/a.py", "dir/x.py"));
    // The ** also matches zero directories, so the direct matches are kept.
    EXPECT_THAT(answers.of(deep), UnorderedElementsAre("dir/a.py", "dir/x.py", "dir/sub/c.py"));
    EXPECT_THAT(answers.of(capital), UnorderedElementsAre("dir/a.py", "dir/x.py"));
    EXPECT_THAT(answers.of(no_flag), UnorderedElementsAre("dir/a.py", "dir/x.py"));
    EXPECT_THAT(answers.of(invalid), IsEmpty());
    EXPECT_THAT(answers.of(missing), IsEmpty());
    // Entries are the direct children, files and directories, each prefixed with the subject.
    EXPECT_THAT(answers.of(entries), UnorderedElementsAre("dir/a.py", "dir/b.txt", "dir/sub", "dir/x.py"));
    // With an empty subject there is no prefix, so the name stands alone.
    EXPECT_THAT(answers.of(root_entries), ElementsAre("dir"));
    EXPECT_THAT(answers.of(missing_entries), IsEmpty());
}

// A Python anchor is the first .py file at or below the subject, and a package anchor query asks
// whether its candidate is that very file. Each row sends both queries for one subject, so the two
// kinds are held to the same choice.
TEST(RepositoryQueryAnswers, Anchors) {
    FixtureRepository repository;
    repository.write("package/__init__.py", "");
    repository.write("package/a.py", "");
    repository.write("loose/b.py", "");
    repository.write("loose/a/z.py", "");
    repository.write("loose/.hidden/0.py", "");
    repository.write("stubs/only.pyi", "");
    repository.write("stubs/UPPER.PY", "");
    repository.write("linked/real.txt", "");
    repository.write("single.py", "");
    // The link points to a regular .py file, yet a symbolic link does not count as an anchor, so
    // linked has none.
    std::filesystem::create_symlink(repository.root() / "single.py", repository.root() / "linked" / "a.py");
    struct Case {
        std::string subject;
        Answer python_anchor;
        std::string candidate;
        Answer package_anchor;
    };
    // In loose the hidden directory is searched too, and .hidden sorts before a and b.py, so its
    // 0.py wins. In stubs neither .pyi nor an upper-case .PY counts as a Python file. A subject
    // that is itself a file is its own anchor. The doubled slash in package//__init__.py shows
    // that candidates are compared as paths and not as raw text.
    const std::vector<Case> cases{
        {"package", {"package/__init__.py"}, "package//__init__.py", {"true"}},
        {"package", {"package/__init__.py"}, "package/a.py", {"false"}},
        {"loose", {"loose/.hidden/0.py"}, "loose/.hidden/0.py", {"true"}},
        {"loose/a", {"loose/a/z.py"}, "loose/a/z.py", {"true"}},
        {"stubs", {}, "stubs/only.pyi", {"false"}},
        {"linked", {}, "linked/a.py", {"false"}},
        {"single.py", {"single.py"}, "single.py", {"true"}},
        {"nowhere", {}, "nowhere/__init__.py", {"false"}},
    };
    for (const Case& entry : cases) {
        const python_rules::RepositoryQuery python{python_rules::RepositoryQueryKind::PythonAnchor, entry.subject, ""};
        const python_rules::RepositoryQuery package{python_rules::RepositoryQueryKind::PackageAnchor, entry.subject,
                                                    entry.candidate};
        const Answers answers = answer_all(repository, {python, package});
        EXPECT_EQ(answers.of(python), entry.python_anchor) << entry.subject;
        EXPECT_EQ(answers.of(package), entry.package_anchor) << entry.subject << " " << entry.candidate;
    }
}

// Compared as plain strings, d/a.py would come first, because the dot sorts before the slash.
// Compared by component, a is a prefix of a.py and sorts before it, so d/a/z.py is the anchor.
TEST(RepositoryQueryAnswers, AnchorsSortByComponents) {
    FixtureRepository repository;
    repository.write("d/a.py", "");
    repository.write("d/a/z.py", "");
    const python_rules::RepositoryQuery python{python_rules::RepositoryQueryKind::PythonAnchor, "d", ""};
    // The reference points into a temporary, so it has to be used within this one expression.
    EXPECT_THAT(answer_all(repository, {python}).of(python), ElementsAre("d/a/z.py"));
}

TEST(RepositoryQueryAnswers, ModuleFactsAndUnansweredKinds) {
    // Nothing is written here, so the answers below can come only from the facts passed in.
    FixtureRepository repository;
    auto facade = python::build_module_facts("from .core import run\n__all__ = [\"run\"]\n", {3, 12});
    // The bodies are all stubs, so the return annotation is what tells the functions apart: load
    // has one definition returning int and counts as meaningful, while store returns None and
    // counts as empty. Row and Key carry the two spellings of the dataclass decorator; Plain has
    // none and must stay out.
    auto service = python::build_module_facts(
        "def load() -> int: ...\ndef load() -> None: ...\ndef store() -> None: ...\n"
        "@dataclass\nclass Row:\n    id: int\nclass Plain: ...\n@dataclasses.dataclass(frozen=True)\nclass Key: ...\n",
        {3, 12});
    const python_rules::FactsByPath by_path{{"app/__init__.py", facade}, {"app/service.py", service}};
    const python_rules::FactsByModule by_module{{"app.service", service}};
    // A leading slash finds the same facts as the relative path. A path without facts is no facade
    // and has no dataclasses, and an unknown function or module gives an empty list, which is not
    // the same as the word empty. The last kind is not answered here but still gets an empty
    // entry.
    const std::vector<python_rules::RepositoryQuery> queries{
        {python_rules::RepositoryQueryKind::PublicFacade, "app/__init__.py", "app"},
        {python_rules::RepositoryQueryKind::PublicFacade, "/app/__init__.py", "app"},
        {python_rules::RepositoryQueryKind::PublicFacade, "app/service.py", "app"},
        {python_rules::RepositoryQueryKind::PublicFacade, "app/missing.py", "app"},
        {python_rules::RepositoryQueryKind::ModuleFunction, "app.service", "load"},
        {python_rules::RepositoryQueryKind::ModuleFunction, "app.service", "store"},
        {python_rules::RepositoryQueryKind::ModuleFunction, "app.service", "missing"},
        {python_rules::RepositoryQueryKind::ModuleFunction, "app.other", "load"},
        {python_rules::RepositoryQueryKind::Dataclasses, "app/service.py", ""},
        {python_rules::RepositoryQueryKind::Dataclasses, "/app/service.py", ""},
        {python_rules::RepositoryQueryKind::Dataclasses, "app/__init__.py", ""},
        {python_rules::RepositoryQueryKind::Dataclasses, "app/missing.py", ""},
        {python_rules::RepositoryQueryKind::CustomRuleCoverage, "x", "y"},
    };
    const Answers answers = answer_all(repository, queries, by_path, by_module);
    const std::vector<Answer> expected{{"true"},  {"true"}, {"false"}, {"false"},      {"meaningful"},
                                       {"empty"}, {},       {},        {"Row", "Key"}, {"Row", "Key"},
                                       {},        {},       {}};
    for (std::size_t index = 0; index < queries.size(); ++index) {
        EXPECT_EQ(answers.of(queries[index]), expected[index])
            << python_rules::repository_query_kind_name(queries[index].kind) << " " << queries[index].subject;
    }
}

}  // namespace
}  // namespace quorv::check
