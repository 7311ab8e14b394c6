/*
 * Checks how a test file is tied to the production path it covers, and how that path then decides
 * who owns the test. The mirrored layout is checked first as a plain path mapping with no files on
 * disk, then through resolve_target_sources on files written to a fixture repository. The
 * colocated layout takes the same resolver route, but tests are recognised by file name instead of
 * by directory. The last test pins the web naming helpers on bare file names.
 */
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "check/preparation/target_sources.hpp"
#include "check/preparation/test_subjects.hpp"

namespace quorv::check {
namespace {

using ::testing::ElementsAre;
using testing::FixtureRepository;
using ::testing::IsEmpty;

TEST(DriverTestSubjects, MirroredSubjects) {
    struct Case {
        std::vector<std::string> tests;
        std::vector<std::string> scopes;
        std::vector<std::string> roots;
        std::string path;
        std::optional<std::string> subject;
    };
    // In the first row the path loses the entry tests and then the scope unit, which leaves
    // billing/test_invoice.py, and the single root src is put in front. A remainder that already
    // starts with a root keeps it, so src is not doubled. With two roots the remainder must itself
    // start with one of them: other/test_x.py fits neither billing nor shared and gets no subject.
    // Entries match whole directory names, so testsuite is not inside tests.
    const std::vector<Case> cases{
        {{"tests"}, {"unit"}, {"src"}, "tests/unit/billing/test_invoice.py", "src/billing/test_invoice.py"},
        {{"tests"}, {}, {"billing", "shared"}, "tests/billing/test_invoice.py", "billing/test_invoice.py"},
        {{"tests"}, {}, {"billing", "shared"}, "tests/other/test_x.py", std::nullopt},
        {{"tests"}, {"unit"}, {"src"}, "tests/unit/src/billing/test_a.py", "src/billing/test_a.py"},
        // The entry leaving the shorter remainder wins.
        {{"tests", "tests/integration"}, {}, {"src"}, "tests/integration/api/test_a.py", "src/api/test_a.py"},
        {{"."}, {}, {"src"}, "test_a.py", std::nullopt},
        {{"tests"}, {}, {"src"}, "testsuite/test_a.py", std::nullopt},
    };
    for (const Case& mirrored : cases) {
        configuration::Configuration configuration;
        configuration.tests = mirrored.tests;
        configuration.test_scopes = mirrored.scopes;
        configuration.roots = mirrored.roots;
        EXPECT_EQ(mirrored_test_subject(mirrored.path, configuration), mirrored.subject) << mirrored.path;
    }
}

TEST(DriverTestSubjects, TestsTakeTheOwnershipRootOfTheirSubject) {
    FixtureRepository repository;
    repository.write("src/billing/invoice.py", "");
    repository.write("tests/unit/billing/test_invoice.py", "");
    repository.write("tests/unit/test_top.py", "");
    configuration::Configuration configuration;
    configuration.roots = {"src"};
    configuration.tests = {"tests"};
    configuration.test_scopes = {"unit"};
    // The owner covers src/billing while the tests lie under tests/, so ownership can reach a test
    // through its subject alone.
    const std::vector<analysis::ResolvedOwnershipRoot> owners{{"src/billing", "ownership_roots[0] (src/*)"}};
    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, owners);
    ASSERT_TRUE(sources) << sources.error();
    ASSERT_EQ(sources->size(), 3u);
    // The fixed indexes rely on the order of the result: the production file, then the two tests
    // in path order.
    const analysis::SourceFile& owned = (*sources)[1];
    EXPECT_EQ(owned.path, "tests/unit/billing/test_invoice.py");
    // The subject is a mapped path that keeps the test's own file name; the fixture holds no file
    // of that name under src.
    EXPECT_EQ(owned.test_subject, "src/billing/test_invoice.py");
    EXPECT_EQ(owned.ownership_root, "src/billing");
    EXPECT_EQ(owned.ownership_root_declaration, "ownership_roots[0] (src/*)");
    // The parts are cut from the subject, not from the test's path: src/billing/test_invoice.py
    // without src/billing leaves one part.
    EXPECT_THAT(owned.ownership_relative_parts, ElementsAre("test_invoice.py"));
    // A subject outside every ownership root keeps the test unowned.
    const analysis::SourceFile& unowned = (*sources)[2];
    EXPECT_EQ(unowned.test_subject, "src/test_top.py");
    EXPECT_FALSE(unowned.ownership_root.has_value());
    EXPECT_THAT(unowned.ownership_relative_parts, IsEmpty());
}

// The pointer refers into the given vector, so it is valid only while that vector lives unchanged.
// A missing path is recorded as a non-fatal failure and gives null, which callers must check
// before use.
const analysis::SourceFile* find_source(const std::vector<analysis::SourceFile>& sources, std::string_view path) {
    for (const analysis::SourceFile& source : sources) {
        if (source.path == path) return &source;
    }
    ADD_FAILURE() << "no source " << path;
    return nullptr;
}

TEST(DriverTestSubjects, ColocatedTestsAreFoundByNameAndCoverTheProductionFileBeside) {
    FixtureRepository repository;
    // Button.test.ts and button.test.ts differ only in case, so this fixture needs a
    // case-sensitive file system; elsewhere the two writes would hit one file.
    for (const char* file :
         {"src/lib/Button.svelte", "src/lib/Button.ts", "src/lib/Button.test.ts", "src/lib/Button.e2e.spec.ts",
          "src/lib/api.ts", "src/lib/api.integration.test.ts", "src/lib/button.test.ts", "src/other/Card.test.ts",
          "src/lib/sub/Card.svelte", "src/lib/x.test.d.ts"}) {
        repository.write(file, "");
    }
    configuration::Configuration configuration;
    configuration.analyzer = model::Analyzer::Svelte;
    configuration.roots = {"src"};
    // No tests directories are configured here, so the file name alone separates tests from
    // production files under src.
    configuration.test_layout = configuration::TestLayout::Colocated;
    const std::vector<analysis::ResolvedOwnershipRoot> owners{{"src/lib", "roots[0]"}};
    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, owners);
    ASSERT_TRUE(sources) << sources.error();
    struct Expected {
        const char* path;
        const char* scope;
        std::optional<std::string> subject;
    };
    const Expected expected[] = {
        {"src/lib/Button.svelte", "root", std::nullopt},
        // Of two production files with the stem, the first in path order.
        {"src/lib/Button.test.ts", "test", "src/lib/Button.svelte"},
        {"src/lib/Button.e2e.spec.ts", "test", "src/lib/Button.svelte"},
        {"src/lib/api.integration.test.ts", "test", "src/lib/api.ts"},
        // Stems compare exactly, and only in the same directory.
        {"src/lib/button.test.ts", "test", std::nullopt},
        {"src/other/Card.test.ts", "test", std::nullopt},
        {"src/lib/x.test.d.ts", "root", std::nullopt},
    };
    for (const Expected& file : expected) {
        const analysis::SourceFile* source = find_source(*sources, file.path);
        // find_source has already recorded the failure, so the remaining rows can still be
        // checked.
        if (source == nullptr) continue;
        EXPECT_EQ(configuration::root_kind_name(source->scope), file.scope) << file.path;
        EXPECT_EQ(source->test_subject, file.subject) << file.path;
    }
    const analysis::SourceFile* owned = find_source(*sources, "src/lib/Button.test.ts");
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->ownership_root, "src/lib");
    // Unlike in the mirrored layout, the part is the name of the production file, because the
    // subject here is a real file beside the test.
    EXPECT_THAT(owned->ownership_relative_parts, ElementsAre("Button.svelte"));
}

TEST(DriverTestSubjects, WebNamingRules) {
    struct Case {
        std::string name;
        bool test;
        std::optional<std::string> subject_stem;
        std::string production_stem;
    };
    // A subject stem drops the test suffix and a qualifier such as e2e before it, but e2e.test.ts
    // keeps e2e because nothing else would remain. An empty stem, as for .test.ts, still marks a
    // test and differs from no stem at all. The production stem drops just the extension, with
    // .svelte.ts counted as one, so Button.e2e.spec.ts gives Button.e2e.spec.
    const std::vector<Case> cases{
        {"Button.test.ts", true, "Button", "Button.test"},
        {"Button.e2e.spec.ts", true, "Button", "Button.e2e.spec"},
        {"api.integration.test.ts", true, "api", "api.integration.test"},
        {"Store.svelte.ts", false, std::nullopt, "Store"},
        {"Button.svelte", false, std::nullopt, "Button"},
        {"Button.test.svelte", false, std::nullopt, "Button.test"},
        {"x.test.d.ts", false, std::nullopt, "x.test.d"},
        {".test.ts", true, "", ".test"},
        {"e2e.test.ts", true, "e2e", "e2e.test"},
    };
    for (const Case& name : cases) {
        EXPECT_EQ(is_web_test_file(name.name), name.test) << name.name;
        EXPECT_EQ(web_test_subject_stem(name.name), name.subject_stem) << name.name;
        EXPECT_EQ(web_production_stem(name.name), name.production_stem) << name.name;
    }
}

}  // namespace
}  // namespace quorv::check
