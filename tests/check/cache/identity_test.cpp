/*
 * Checks the digests that key cached check results, in two ways: by building the hashed bytes by
 * hand, and by changing one thing at a time and comparing the digests before and after. The run
 * identity tests work on plain lists of targets. The target identity tests share a fixture that
 * writes a small repository to a temporary directory and holds the configuration, sources, project
 * inputs and warn flag. Tests edit those members or the files on disk and then call identity()
 * again, which passes on whatever they hold at that moment.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/cache/run_identity.hpp"
#include "check/cache/target_identity.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"

namespace quorv::check::cache {
namespace {

namespace fs = std::filesystem;

// Packs each pair of hex digits into one byte, so 64 digits become 32 bytes. The expected stream
// needs this form for stub and project files, whereas source digests enter it as hex text.
std::string raw_digest(std::string_view text) {
    std::string hex = support::sha256_hex(text), raw;
    for (std::size_t i = 0; i < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return raw;
}

// Writes the length as eight bytes, highest first, then the text. For "python" that is seven zero
// bytes, a byte of value 6 and the six letters.
std::string length_prefixed(std::string_view field) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[7 - i] = static_cast<char>((field.size() >> (8 * i)) & 0xFF);
    return out + std::string(field);
}

TEST(RunIdentityTest, DigestsEveryTargetLengthPrefixedInOrder) {
    std::vector<RunIdentityTarget> targets{
        {model::Analyzer::Python, "api", "services/api", std::string(64, '1')},
        {model::Analyzer::Svelte, std::nullopt, ".", std::string(64, '2')},
    };
    // The second target has no name, yet its field is not skipped: it goes in as a length of zero
    // with no text after it.
    std::string expected = length_prefixed("python") + length_prefixed("api") + length_prefixed("services/api") +
                           length_prefixed(std::string(64, '1')) + length_prefixed("svelte") + length_prefixed("") +
                           length_prefixed(".") + length_prefixed(std::string(64, '2'));
    EXPECT_EQ(compute_run_identity(targets), support::sha256_hex(expected));

    // A single target still goes through the digest.
    EXPECT_NE(compute_run_identity(std::span(targets).first(1)), targets[0].identity);

    // The digest follows the order of the list, so the same targets in another order make another
    // run.
    std::vector<RunIdentityTarget> swapped{targets[1], targets[0]};
    EXPECT_NE(compute_run_identity(swapped), compute_run_identity(targets));
    // Field boundaries are part of the digest.
    std::vector<RunIdentityTarget> shifted = targets;
    // Joined without lengths, "api" + "services/api" and "ap" + "iservices/api" are the same
    // bytes. Only the prefixes, 3 and 12 against 2 and 13, keep them apart.
    shifted[0].target_name = "ap";
    shifted[0].root = "iservices/api";
    EXPECT_NE(compute_run_identity(shifted), compute_run_identity(targets));
}

// Public so that the table of changes below can reach the fixture.
class TargetIdentityTest : public ::testing::Test {
public:
    test_support::TempDir dir;
    IdentityConfiguration configuration;
    std::vector<CacheFile> sources;
    std::vector<IdentityProjectInput> inputs;
    bool warn = false;

    TargetIdentityTest() {
        configuration.normalized_text = "analyzer = \"python\"\n";
        configuration.source_text = "[targets.api]\n";
        configuration.target_name = "api";
        configuration.root = "svc";
        configuration.roots = {"src"};
        configuration.tests = {"tests"};
        dir.write("svc/src/app/service.py", "x = 1\n");
        dir.write("svc/src/app/readme.txt", "notes\n");
        dir.write("svc/src/app/old_name.txt", "\n");
        dir.write("svc/src/app/service.pyi", "x: int\n");
        dir.write("svc/tests/test_service.py", "\n");
        dir.write("outside.txt", "\n");
        // Only service.py is listed as a source. The stub and the text files stay unlisted, so
        // they can reach the identity only through the walk of the roots.
        sources.push_back(CacheFile{model::Analyzer::Python, "api", "quorv-python-3.12-v1", "svc/src/app/service.py",
                                    "src/app/service.py", support::sha256_hex("x = 1\n")});
    }

    // The target lies one level below the repository root, so paths relative to the one and to the
    // other differ and a mix-up shows.
    fs::path target_root() const { return dir.path() / "svc"; }

    support::Result<std::string> identity() const {
        return compute_check_cache_identity(dir.path(), target_root(), configuration, sources, inputs, warn);
    }
};

// Spells out the whole hashed stream, so a field that moves, disappears or changes its form fails
// here even if the identity still reacts to every change in the table below.
TEST_F(TargetIdentityTest, FeedsTheDocumentedStream) {
    dir.write("svc/pyproject.toml", "[project]\n");
    // Walking src/app directly leaves four files to list. The root itself gets no entry in the
    // stream.
    configuration.roots = {"src/app"};
    // A root that does not exist is no error and adds nothing to the stream.
    configuration.tests = {"missing"};
    configuration.ownership_roots = {"src/*"};
    configuration.resolved_ownership_roots = {{"src/app", "ownership_roots[0] (src/*)"}};
    inputs.push_back(IdentityProjectInput{"svc/package.json", "package.json", std::string(64, 'd'), false});
    warn = true;

    // The zero byte is added as a char because a string literal with a zero inside would end there
    // when converted to std::string.
    std::string stream = std::string("quorv-native-check-v6") + '\0' + "0.24.0";
    // Only the normalized text goes in. The source text "[targets.api]" is absent while a
    // normalized text is set.
    stream += "analyzer = \"python\"\n";
    stream += "python";
    stream += "quorv-python-3.12-v2";
    stream += "quorv-python-3.12-v1";
    stream += "api";
    stream += "svc";
    // The ownership root as declared comes first, then the resolved path with its label. The plain
    // roots are not listed; they count through the files found below them.
    stream += "src/*";
    stream += "src/app";
    stream += "ownership_roots[0] (src/*)";
    // The warn flag, set above, as a single byte.
    stream += '\1';
    // A source adds its analyzer, target, contract, repository path and hex digest. Its path
    // within the target is left out.
    stream += "pythonapiquorv-python-3.12-v1svc/src/app/service.py" + sources[0].digest;
    // The closing zero byte is the input's last member, false.
    stream += "svc/package.jsonpackage.json" + std::string(64, 'd') + '\0';
    // Walked files come sorted by path, not in the order the fixture wrote them. Each adds its
    // repository path and an f; only the .pyi file adds a digest of its content.
    stream += "svc/src/app/old_name.txtf";
    stream += "svc/src/app/readme.txtf";
    stream += "svc/src/app/service.pyf";
    stream += "svc/src/app/service.pyif" + raw_digest("x: int\n");
    // The project file is named relative to the target root, unlike the walked files above, which
    // carry the svc/ prefix.
    stream += "pyproject.toml" + raw_digest("[project]\n");

    auto computed = identity();
    ASSERT_TRUE(computed) << computed.error();
    EXPECT_EQ(*computed, support::sha256_hex(stream));
}

// Tests both directions: a change that matters must give a new identity, and one that does not
// must keep the old one, or cached results would be dropped needlessly.
TEST_F(TargetIdentityTest, ChangesExactlyWithWhatCouldChangeTheReport) {
    struct Case {
        const char* name;
        std::function<void(TargetIdentityTest&)> change;
        bool changes;
    };
    // The cases run in this order on one fixture and nothing is undone between them. Later ones
    // build on earlier ones: those behind a directory link need the link to shared/ made before
    // them.
    const Case cases[] = {
        {"new file below a root", [](auto& t) { t.dir.write("svc/src/app/new.txt", ""); }, true},
        {"renamed file",
         [](auto& t) {
             fs::rename(t.target_root() / "src/app/old_name.txt", t.target_root() / "src/app/new_name.txt");
         },
         true},
        {"new directory below tests", [](auto& t) { fs::create_directories(t.target_root() / "tests/unit"); }, true},
        {"content of a plain file", [](auto& t) { t.dir.write("svc/tests/test_service.py", "other\n"); }, false},
        {"content of a stub file", [](auto& t) { t.dir.write("svc/src/app/service.pyi", "x: str\n"); }, true},
        {"bytecode cache", [](auto& t) { t.dir.write("svc/src/app/__pycache__/service.cpython-312.pyc", ""); }, false},
        {"bytecode file", [](auto& t) { t.dir.write("svc/src/app/old.pyo", ""); }, false},
        {"other file in a bytecode cache", [](auto& t) { t.dir.write("svc/src/app/__pycache__/notes.txt", ""); }, true},
        {"file outside the roots", [](auto& t) { t.dir.write("svc/docs/x.md", ""); }, false},
        {"file turned into a link",
         [](auto& t) {
             // The file moves to the target root, outside src and tests, so it adds no entry
             // there. What differs is that the old path is now a link.
             fs::path file = t.target_root() / "src/app/readme.txt";
             fs::rename(file, t.target_root() / "readme.txt");
             fs::create_symlink(t.target_root() / "readme.txt", file);
         },
         true},
        {"warn", [](auto& t) { t.warn = true; }, true},
        {"test layout of a Python target", [](auto& t) { t.configuration.test_layout = TestLayout::Colocated; }, false},
        {"reordered roots",
         [](auto& t) {
             // src/app lies below src, so the files found are the same. Neither the order nor the
             // overlap of the roots may show in the identity.
             t.configuration.roots = {"src/app", "src"};
         },
         false},
        {"ownership root declarations", [](auto& t) { t.configuration.ownership_roots = {"src/*"}; }, true},
        {"resolved ownership roots",
         [](auto& t) {
             t.configuration.resolved_ownership_roots = {{"src/app", "roots[0]"}};
         },
         true},
        {"source fingerprint", [](auto& t) { t.sources[0].digest = std::string(64, '0'); }, true},
        {"absent project input",
         [](auto& t) {
             // There is no svc/a on disk; the entry in the list is enough to change the identity.
             t.inputs.push_back({"svc/a", "a", std::string(64, '0'), false});
         },
         true},
        {"project file", [](auto& t) { t.dir.write("svc/pyproject.toml", "[project]\n"); }, true},
        {"project file of the repository", [](auto& t) { t.dir.write("pyproject.toml", "[project]\n"); }, false},
        {"normalized text", [](auto& t) { t.configuration.normalized_text = "analyzer = 'python'\n"; }, true},
        {"source text behind a normalized text", [](auto& t) { t.configuration.source_text = "#\n"; }, false},
        {"link to a directory outside the roots",
         [](auto& t) {
             // shared/ lies beside svc, so the link leads out of the target as well as out of its
             // roots.
             t.dir.write("shared/common.txt", "");
             fs::create_directory_symlink(t.dir.path() / "shared", t.target_root() / "src/app/shared");
         },
         true},
        // A scan that follows the link reads below it, so the identity must too.
        {"new file behind a directory link", [](auto& t) { t.dir.write("shared/extra.txt", ""); }, true},
        {"stub file behind a directory link", [](auto& t) { t.dir.write("shared/types.pyi", "y: int\n"); }, true},
        {"stub content behind a directory link", [](auto& t) { t.dir.write("shared/types.pyi", "y: str\n"); }, true},
        {"link back to an enclosing directory",
         [](auto& t) { fs::create_directory_symlink(t.target_root() / "src", t.dir.path() / "shared/loop"); }, true},
    };
    // Each round takes a fresh identity first, since the changes pile up. After the last case
    // src/app/shared/loop leads back to src, so the walk must notice the cycle for identity() to
    // return at all.
    for (const Case& c : cases) {
        auto before = identity();
        ASSERT_TRUE(before) << c.name << ": " << before.error();
        c.change(*this);
        auto after = identity();
        ASSERT_TRUE(after) << c.name << ": " << after.error();
        EXPECT_EQ(*after != *before, c.changes) << c.name;
    }
}

// With the repository itself as root, the walk meets the cache's own files. If they counted,
// storing a result would change the identity it is stored under, and the next run would not find
// it.
TEST_F(TargetIdentityTest, TheCacheDatabaseBelowARootIsNotObserved) {
    configuration.root = ".";
    configuration.roots = {"."};
    // Used instead of identity(), which would pass svc as the target root.
    auto identity_here = [&] {
        return compute_check_cache_identity(dir.path(), dir.path(), configuration, sources, inputs, warn);
    };
    auto before = identity_here();
    dir.write(".quorv/cache/v4.db", "db");
    dir.write(".quorv/cache/v4.db-wal", "");
    auto after = identity_here();
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*before, *after);

    dir.write(".quorv/notes.txt", "");
    auto other = identity_here();
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *after) << "only the cache's own directory is left out";
}

// The counterpart of the Python case in the table, where the same change of layout leaves the
// identity alone. Only the configuration's analyzer is switched; the listed source stays a Python
// one.
TEST_F(TargetIdentityTest, TestLayoutCountsForWebTargets) {
    configuration.analyzer = model::Analyzer::Typescript;
    auto mirrored = identity();
    configuration.test_layout = TestLayout::Colocated;
    auto colocated = identity();
    ASSERT_TRUE(mirrored && colocated);
    EXPECT_NE(*mirrored, *colocated);
}

// The same edit of the source text has no effect in the table above, where a normalized text is
// set. Here that text is empty, so the edit must count.
TEST_F(TargetIdentityTest, TheSourceTextStandsInForAnEmptyNormalizedText) {
    configuration.normalized_text.clear();
    auto before = identity();
    configuration.source_text = "#\n";
    auto after = identity();
    ASSERT_TRUE(before && after);
    EXPECT_NE(*before, *after);
}

TEST_F(TargetIdentityTest, UnreadableStubAndProjectFilesFailWithTheirPath) {
    // The name ends in .pyi, but opening a directory as a stub file would fail, so the kind of
    // entry must be looked at before the suffix decides.
    fs::create_directories(target_root() / "src/app/types.pyi");
    EXPECT_TRUE(identity()) << "a directory is no stub file";

    // The byte 0xFF occurs nowhere in valid UTF-8.
    dir.write("svc/src/app/bad.pyi", "\xff\xfe");
    auto stub = identity();
    ASSERT_FALSE(stub);
    EXPECT_EQ(stub.error(), "Could not fingerprint Python support file " +
                                (target_root() / "src/app/bad.pyi").string() + ": stream did not contain valid UTF-8");

    // A call reports one error, so a bad stub left in place could hide the one expected for the
    // project file.
    fs::remove(target_root() / "src/app/bad.pyi");
    // 0xC3 opens a two-byte sequence, and the file ends before the second byte.
    dir.write("svc/pyproject.toml", "\xc3");
    auto project = identity();
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error(), "Could not fingerprint project input " + (target_root() / "pyproject.toml").string() +
                                   ": stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace quorv::check::cache
