/*
 * Checks the texts the check cache stores and looks up by: the JSON of a cached output, the key
 * strings and the record of a file's result. Expected texts are spelled out in full, because keys
 * are digests of compact JSON, where one extra space or another order of fields gives another key.
 * Reading is looser than writing: members may come in another order, and unknown ones are skipped.
 * The key and record tests start from python_file() and vary single fields of the entry it makes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/cache/cache_keys.hpp"
#include "check/cache/cached_output.hpp"
#include "check/cache/file_result_record.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {
namespace {

// The target path is the repository path without its first directory: "web/a.py" gives "a.py".
// Without a slash, npos + 1 wraps to 0 and the whole path is kept. The path is copied rather than
// moved into the first field because the next one still reads it.
CacheFile python_file(std::string repository_path, std::string digest = std::string(64, 'a')) {
    return CacheFile{model::Analyzer::Python, "api", "quorv-python-3.12-v1", repository_path,
                     repository_path.substr(repository_path.find('/') + 1), std::move(digest)};
}

TEST(CachedOutputTest, WritesFieldsInOrderAndReadsBack) {
    CachedOutput record{"id", "line \"one\"\n\x1b[1m", -3, 7};
    std::string text = serialize_cached_output(record);
    EXPECT_EQ(text, R"({"identity":"id","output":"line \"one\"\n\u001b[1m","exit_code":-3,"file_count":7})");
    auto read = deserialize_cached_output(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, record);
}

// A record is read from an array of exactly four values or from an object with the four members by
// name.
TEST(CachedOutputTest, AcceptsOnlyTheTwoReadForms) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // Space after the value is accepted, but a second value is not. 2147483648 is one more than a
    // 32-bit int holds, a file count cannot be negative, and a repeated member is refused even
    // when both values agree.
    const Case cases[] = {
        {R"(["id","out",1,2])", true},
        {R"({"file_count":2,"extra":{"a":[null]},"exit_code":1,"output":"out","identity":"id"} )", true},
        {R"({"identity":"id","output":"out","exit_code":1})", false},
        {R"({"identity":"id","output":"out","exit_code":1.5,"file_count":2})", false},
        {R"({"identity":"id","output":"out","exit_code":2147483648,"file_count":2})", false},
        {R"({"identity":"id","output":"out","exit_code":1,"file_count":-2})", false},
        {R"({"identity":"id","identity":"id","output":"out","exit_code":1,"file_count":2})", false},
        {R"(["id","out",1])", false},
        {R"(["id","out",1,2,3])", false},
        {R"(["id","out",1,2] [])", false},
        {"\"id\"", false},
    };
    for (const Case& c : cases) {
        auto read = deserialize_cached_output(c.text);
        EXPECT_EQ(read.has_value(), c.accepted) << c.text << (read ? "" : ": " + read.error());
        if (c.accepted && read) {
            // Both forms must give the same record, so the object's values are taken by name: its
            // file_count comes first and still ends up last.
            EXPECT_EQ(*read, (CachedOutput{"id", "out", 1, 2}));
        }
    }
}

TEST(CacheKeysTest, NamespaceAndKeysDigestTheFileListAsCompactJson) {
    // An empty file list has a namespace too, the digest of the two characters "[]".
    EXPECT_EQ(cache_namespace({}), support::sha256_hex("[]"));

    std::vector<CacheFile> files{python_file("web/a\"b.py"), python_file("web/é.py")};
    files[1].target_name = "";
    // Each file gives five strings, and its content digest is not among them. An empty target name
    // stays as "", the quote is escaped, and é goes in as plain UTF-8.
    EXPECT_EQ(cache_namespace(files),
              support::sha256_hex(R"([["python","api","quorv-python-3.12-v1","web/a\"b.py","a\"b.py"],)"
                                  R"(["python","","quorv-python-3.12-v1","web/é.py","é.py"]])"));

    std::string ns = cache_namespace(files);
    EXPECT_EQ(cache_output_key(ns, true, "abc"), "native/surface/" + ns + "/output/color/abc");
    EXPECT_EQ(cache_output_key(ns, false, "abc"), "native/surface/" + ns + "/output/plain/abc");
    // The file part digests four strings, without the target path, which the namespace in front
    // already covers.
    EXPECT_EQ(cache_file_key(ns, files[0]),
              "native/surface/" + ns + "/file/" +
                  support::sha256_hex(R"(["python","api","quorv-python-3.12-v1","web/a\"b.py"])"));
}

TEST(CacheKeysTest, TheFileIdIgnoresTheTargetPathAndContent) {
    CacheFile file = python_file("web/a.py");
    CacheFile moved = file;
    moved.path = "other/a.py";
    moved.digest = std::string(64, 'b');
    EXPECT_EQ(cache_file_id(file), cache_file_id(moved));
    // The namespace covers the target path, not the content.
    EXPECT_NE(cache_namespace(std::vector{file}), cache_namespace(std::vector{moved}));
    // With the path restored only the digest differs, so equal namespaces show that an edited file
    // keeps its keys. The changed content is noticed through the fingerprint in the file's record.
    moved.path = file.path;
    EXPECT_EQ(cache_namespace(std::vector{file}), cache_namespace(std::vector{moved}));
}

TEST(FileResultRecordTest, MatchesOnTheFiveStringsAlone) {
    CacheFile file = python_file("web/a.py");
    std::string text = file_result_record_text(file);
    EXPECT_EQ(text, R"({"analyzer":"python","target":"api","parser_contract":"quorv-python-3.12-v1",)"
                    R"("repository_path":"web/a.py","fingerprint":")" +
                        file.digest + "\"}");
    EXPECT_TRUE(file_result_matches(text, file));

    // The text need not equal what file_result_record_text() writes: members are compared by name,
    // and an extra one does no harm.
    std::string reordered = R"({"extra":1,"fingerprint":")" + file.digest +
                            R"(","repository_path":"web/a.py","parser_contract":"quorv-python-3.12-v1","target":"api","analyzer":"python"})";
    EXPECT_TRUE(file_result_matches(reordered, file));

    CacheFile changed = file;
    changed.digest = std::string(64, 'c');
    EXPECT_FALSE(file_result_matches(text, changed));
    // A fingerprint of the wrong type, a value that is no object and broken JSON all count as no
    // match, so the caller has no separate error to handle.
    EXPECT_FALSE(file_result_matches(R"({"analyzer":"python","target":"api","parser_contract":"quorv-python-3.12-v1",)"
                                     R"("repository_path":"web/a.py","fingerprint":5})",
                                     file));
    EXPECT_FALSE(file_result_matches("[1]", file));
    EXPECT_FALSE(file_result_matches("{not json", file));
}

}  // namespace
}  // namespace quorv::check::cache
