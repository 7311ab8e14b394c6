/*
 * Exercises collect_dupes_units, which turns a list of DupesFile into a collection of units plus
 * the paths that did not parse, and raw_token_fingerprint, which hashes a token list. Token ids
 * come from one table shared by all files and languages and are given out by first appearance, so
 * file order decides them and the thread count must not. The normalised ids tell whether two units
 * have the same shape, and the raw fingerprint whether they also use the same names and literals.
 * The second argument of the collection call takes test code in, and the third is a token minimum
 * that a unit must exceed.
 */
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <string>
#include <vector>

#include "dupes/unit_collection.hpp"
#include "support/siphash.hpp"

namespace quorv::dupes {
namespace {

DupesFile python_file(std::string path, std::string content) {
    return DupesFile{path, path, std::move(content), Language::Python};
}

TEST(UnitCollection, InternsByFirstAppearanceAcrossFiles) {
    std::vector<DupesFile> files = {
        python_file("a.py", "def f(x):\n    return g(x)\n"),
        python_file("b.py", "def h(y):\n    return y\n"),
    };
    // b.py adds no text to the table: its ids 0 to 7 were all given out by a.py, and only the
    // called name g has the extra id 8.
    UnitCollection collection = collect_dupes_units(files, false, 1);
    // An assertion rather than an expectation, because the lines below index the vector and would
    // read past its end.
    ASSERT_EQ(collection.units.size(), 2u);
    // def $id ( $id ) : $nl $in return g ( $id )
    EXPECT_EQ(collection.units[0].token_ids, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 4, 5, 6, 7, 8, 2, 1, 3}));
    // def $id ( $id ) : $nl $in return $id
    EXPECT_EQ(collection.units[1].token_ids, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(collection.units[0].token_hashes[1], 0x3EE54281u);  // CRC-32 of "$id"
    EXPECT_EQ(collection.units[1].path, "b.py");
    EXPECT_EQ(collection.units[1].name, "h");
    EXPECT_TRUE(collection.unparsed_paths.empty());
}

TEST(UnitCollection, MinimumTokensKeepsTheBoundary) {
    // Ten normalised tokens: def $id ( ) : $nl $in return $num
    std::vector<DupesFile> files = {python_file("a.py", "def f():\n    return 1\n")};
    // The unit has ten tokens: it passes a minimum of 9 and is dropped at 10, so the count has to
    // be greater than the minimum, not equal to it.
    EXPECT_EQ(collect_dupes_units(files, false, 9).units.size(), 1u);
    EXPECT_EQ(collect_dupes_units(files, false, 10).units.size(), 0u);
}

// The second file differs from the first in its names and its number, which all normalise to $id
// and $num. The third differs only in its path, which shows that the path is no part of the
// fingerprint.
TEST(UnitCollection, RenamedCopiesShareIdsButNotFingerprints) {
    std::vector<DupesFile> files = {
        python_file("a.py", "def f(x):\n    return x + 1\n"),
        python_file("b.py", "def g(y):\n    return y + 2\n"),
        python_file("c.py", "def f(x):\n    return x + 1\n"),
    };
    UnitCollection collection = collect_dupes_units(files, false, 1);
    ASSERT_EQ(collection.units.size(), 3u);
    EXPECT_EQ(collection.units[0].token_ids, collection.units[1].token_ids);
    EXPECT_NE(collection.units[0].raw_fingerprint, collection.units[1].raw_fingerprint);
    EXPECT_EQ(collection.units[0].raw_fingerprint, collection.units[2].raw_fingerprint);
}

TEST(UnitCollection, RawFingerprintFramesEveryToken) {
    // Token boundaries count: "ab" alone differs from "a" then "b".
    EXPECT_NE(raw_token_fingerprint({"ab"}), raw_token_fingerprint({"a", "b"}));
    // Both lists have no characters at all; the token count and the frame byte after the empty
    // text keep them apart.
    EXPECT_NE(raw_token_fingerprint({}), raw_token_fingerprint({""}));
    EXPECT_EQ(raw_token_fingerprint({"x", "y"}), raw_token_fingerprint({"x", "y"}));
}

// The fingerprint is SipHash-1-3 of the count and the framed texts, also
// when the stream is far longer than one buffer or one text is.
TEST(UnitCollection, RawFingerprintIsTheHashOfTheWholeStream) {
    // The cases hold string_view elements, so this string and the texts below must outlive them.
    const std::string long_text(5000, 'q');
    // The first case is an empty token list and the second a single text of 5000 bytes.
    std::vector<std::vector<std::string_view>> cases = {{}, {long_text}};
    std::vector<std::string> texts;
    // Lengths cycle through 0 to 12 and letters through a to z, so i = 14 gives "o" and each
    // multiple of 13 gives an empty text.
    for (int i = 0; i < 3000; ++i)
        texts.push_back(std::string(static_cast<std::size_t>(i % 13), 'a' + static_cast<char>(i % 26)));
    // From here on texts must not grow: a reallocation would move the short strings and leave
    // these views dangling.
    cases.emplace_back(texts.begin(), texts.end());
    // The long text lands after 1000 short ones, so it meets a stream already under way. This case
    // has 3001 tokens.
    cases.back().insert(cases.back().begin() + 1000, long_text);
    // Texts that end exactly where a buffer would.
    cases.push_back(std::vector<std::string_view>(64, std::string_view(long_text).substr(0, 31)));
    for (const std::vector<std::string_view>& tokens : cases) {
        std::string stream;
        // 0xFF closes each text and cannot occur in valid UTF-8. So {"ab"} is streamed as ab FF
        // and {"a", "b"} as a FF b FF. The 31-byte texts take 32 bytes each this way, 2048 for all
        // 64.
        for (std::string_view token : tokens) (stream += token) += '\xFF';
        support::SipHasher13 hasher;
        // The count goes in before the texts; written after them it would give another hash. For
        // the empty list it is the only input.
        hasher.write_u64_le(tokens.size());
        hasher.write(stream);
        EXPECT_EQ(raw_token_fingerprint(tokens), hasher.finish()) << tokens.size();
    }
}

TEST(UnitCollection, UnparsedAndInvalidUtf8Files) {
    std::vector<DupesFile> files = {
        python_file("bad.py", "def f(:\n"),
        // A stray byte inside a string literal decodes to U+FFFD and still parses.
        python_file("latin.py", "def f():\n    return 'caf\xE9'\n"),
    };
    // An invalid byte does not make a file unparsed, a syntax error does: bad.py is reported by
    // path and gives no unit, while latin.py gives one.
    UnitCollection collection = collect_dupes_units(files, false, 1);
    EXPECT_EQ(collection.unparsed_paths, std::vector<std::string>{"bad.py"});
    ASSERT_EQ(collection.units.size(), 1u);
    EXPECT_EQ(collection.units[0].path, "latin.py");
}

TEST(UnitCollection, SameUnitsWithOneAndEightThreads) {
    std::vector<DupesFile> files;
    // Each round adds four files, one for each language, 800 in all. The called names repeat in a
    // cycle of five, so many files compete to bring the same text into the table first.
    for (int i = 0; i < 200; ++i) {
        std::string body = "def f" + std::to_string(i) + "(a, b):\n";
        // Bodies have one to seven assignment lines, which makes the units differ in length.
        for (int k = 0; k <= i % 7; ++k)
            body += "    a = b + " + std::to_string(k) + " * name" + std::to_string(i % 5) + "(a)\n";
        files.push_back(python_file("m" + std::to_string(1000 + i) + ".py", body + "    return a\n"));
        const std::string n = std::to_string(1000 + i);
        const std::string call = "name" + std::to_string(i % 5);
        files.push_back(
            {"r" + n + ".rs", "r" + n + ".rs", "fn f(a: u8) -> u8 { " + call + "(a) + " + n + " }\n", Language::Rust});
        files.push_back({"s" + n + ".svelte", "s" + n + ".svelte",
                         "<script>\n  function f(a) { return " + call + "(a) + " + n + "; }\n</script>\n",
                         Language::Svelte});
        files.push_back({"t" + n + ".ts", "t" + n + ".ts",
                         "const f = (a: number): number => " + call + "(a) * " + n + ";\n", Language::Typescript});
    }
    auto run = [&](int threads) {
        // The arena caps how many threads the parallel work started inside execute may use, so
        // run(1) is the serial reference for run(8).
        tbb::task_arena arena(threads);
        return arena.execute([&] { return collect_dupes_units(files, false, 1); });
    };
    UnitCollection one = run(1);
    UnitCollection eight = run(8);
    // The loop indexes both vectors with one counter, so equal sizes have to be settled first.
    ASSERT_EQ(one.units.size(), eight.units.size());
    for (std::size_t i = 0; i < one.units.size(); ++i) {
        EXPECT_EQ(one.units[i].path, eight.units[i].path);
        // Ids follow first appearance, so they would change from run to run if texts were entered
        // in the order in which threads finish.
        EXPECT_EQ(one.units[i].token_ids, eight.units[i].token_ids);
        EXPECT_EQ(one.units[i].token_hashes, eight.units[i].token_hashes);
        EXPECT_EQ(one.units[i].raw_fingerprint, eight.units[i].raw_fingerprint);
    }
}

TEST(UnitCollection, RustTestModulesExcludeFilesOfEveryLanguage) {
    // Shared by kept and copy, so the two Rust functions differ only in name and one of them lies
    // in a test module.
    const std::string body = "{\n    let total = a + b * 2;\n    total\n}\n";
    std::vector<DupesFile> files = {
        {"src/lib.rs", "src/lib.rs", "#[cfg(test)]\nmod tests;\nfn kept(a: u8, b: u8) -> u8 " + body, Language::Rust},
        {"src/tests.rs", "src/tests.rs", "fn copy(a: u8, b: u8) -> u8 " + body, Language::Rust},
        {"src/tests/helper.py", "src/tests/helper.py", "def helper(a, b):\n    return a + b\n", Language::Python},
        {"src/testsuite.ts", "src/testsuite.ts", "function suite(a, b) { return a + b; }\n", Language::Typescript},
    };
    auto paths = [&](bool include_tests) {
        std::vector<std::string> out;
        // Gives one path for each unit, in collection order. Naming the member directly keeps the
        // temporary collection alive for the whole loop; going through a function that returns a
        // reference would not.
        for (const DuplicateUnit& unit : collect_dupes_units(files, include_tests, 1).units) out.push_back(unit.path);
        return out;
    };
    // A plain prefix: src/tests.rs and everything under src/tests/ go, src/testsuite.ts stays.
    EXPECT_EQ(paths(false), (std::vector<std::string>{"src/lib.rs", "src/testsuite.ts"}));
    // With tests included the module declaration excludes nothing, and all four files come back in
    // input order.
    EXPECT_EQ(paths(true),
              (std::vector<std::string>{"src/lib.rs", "src/tests.rs", "src/tests/helper.py", "src/testsuite.ts"}));
}

TEST(UnitCollection, OneTokenTableForEveryLanguage) {
    std::vector<DupesFile> files = {
        python_file("a.py", "def f(x):\n    return g(x)\n"),
        {"b.svelte", "b.svelte", "<script>\n  function f(x) { return g(x); }\n</script>\n", Language::Svelte},
        {"c.rs", "c.rs", "fn f(x: u8) -> u8 { g(x) }\n", Language::Rust},
    };
    // a.py uses up ids 0 to 8, so "function" is new and gets 9, while the $id after it is found
    // again as 1.
    UnitCollection collection = collect_dupes_units(files, false, 1);
    ASSERT_EQ(collection.units.size(), 3u);
    // "$id" is the second distinct text of the run and keeps its id in every language.
    for (const DuplicateUnit& unit : collection.units) EXPECT_EQ(unit.token_ids[1], 1u) << unit.path;
    // The hash belongs to the token text alone, so Svelte and Rust units agree on it too.
    EXPECT_EQ(collection.units[1].token_hashes[1], collection.units[2].token_hashes[1]);
}

}  // namespace
}  // namespace quorv::dupes
