#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/cache/cache_keys.hpp"
#include "check/cache/cached_output.hpp"
#include "check/cache/file_result_record.hpp"
#include "check/cache/sealed_record.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {
namespace {

CacheFile python_file(std::string repository_path, std::string digest = std::string(64, 'a')) {
    return CacheFile{model::Analyzer::Python,
                     "api",
                     "quorv-python-3.12-v1",
                     repository_path,
                     repository_path.substr(repository_path.find('/') + 1),
                     std::move(digest)};
}

TEST(CachedOutputTest, TheHeaderWritesFieldsInOrderAndCountsChunks) {
    CachedOutput record{"id", std::string(cached_output_chunk_bytes + 1, 'x'), -3, 7};
    CachedOutputHeader header = cached_output_header(record);
    EXPECT_EQ(header, (CachedOutputHeader{"id", -3, 7, cached_output_chunk_bytes + 1, 2}));
    EXPECT_EQ(cached_output_header(CachedOutput{"id", "", 0, 0}).output_chunks, 0u);
    EXPECT_EQ(cached_output_header(CachedOutput{"id", std::string(cached_output_chunk_bytes, 'x'), 0, 0}).output_chunks,
              1u);

    std::string text = serialize_cached_output_header(CachedOutputHeader{"i\"d", -3, 7, 12, 1});
    EXPECT_EQ(text, R"({"identity":"i\"d","exit_code":-3,"file_count":7,"output_bytes":12,"output_chunks":1})");
    auto read = deserialize_cached_output_header(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (CachedOutputHeader{"i\"d", -3, 7, 12, 1}));
}

TEST(CachedOutputTest, TheHeaderAcceptsOnlyTheTwoReadForms) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {R"(["id",1,2,3,1])", true},
        {R"({"output_chunks":1,"extra":{"a":[null]},"output_bytes":3,"file_count":2,"exit_code":1,"identity":"id"} )",
         true},
        {R"({"identity":"id","exit_code":1,"file_count":2,"output_bytes":3})", false},
        {R"({"identity":"id","exit_code":1.5,"file_count":2,"output_bytes":3,"output_chunks":1})", false},
        {R"({"identity":"id","exit_code":2147483648,"file_count":2,"output_bytes":3,"output_chunks":1})", false},
        {R"({"identity":"id","exit_code":1,"file_count":-2,"output_bytes":3,"output_chunks":1})", false},
        {R"({"identity":"id","identity":"id","exit_code":1,"file_count":2,"output_bytes":3,"output_chunks":1})", false},
        {R"(["id",1,2,3])", false},
        {R"(["id",1,2,3,1,0])", false},
        {R"(["id",1,2,3,1] [])", false},
        {"\"id\"", false},
    };
    for (const Case& c : cases) {
        auto read = deserialize_cached_output_header(c.text);
        EXPECT_EQ(read.has_value(), c.accepted) << c.text << (read ? "" : ": " + read.error());
        if (c.accepted && read) {
            EXPECT_EQ(*read, (CachedOutputHeader{"id", 1, 2, 3, 1}));
        }
    }
}

TEST(SealedRecordTest, OpensOnlyUnderItsOwnKeyAndUnchanged) {
    std::string data = seal_record("k/1", "content");
    EXPECT_EQ(data.size(), record_seal_length + 7);
    EXPECT_EQ(open_sealed_record("k/1", data), std::optional<std::string_view>("content"));
    EXPECT_FALSE(open_sealed_record("k/2", data)) << "moved to another key";
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::string flipped = data;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x04);
        EXPECT_FALSE(open_sealed_record("k/1", flipped)) << "bit flipped at " << i;
    }
    EXPECT_FALSE(open_sealed_record("k/1", data.substr(0, record_seal_length - 1)));
    EXPECT_EQ(open_sealed_record("", seal_record("", "")), std::optional<std::string_view>(""));
}

TEST(CacheKeysTest, NamespaceAndKeysDigestTheFileListAsCompactJson) {
    EXPECT_EQ(cache_namespace({}), support::sha256_hex("[]"));

    std::vector<CacheFile> files{python_file("web/a\"b.py"), python_file("web/é.py")};
    files[1].target_name = "";
    EXPECT_EQ(cache_namespace(files),
              support::sha256_hex(R"([["python","api","quorv-python-3.12-v1","web/a\"b.py","a\"b.py"],)"
                                  R"(["python","","quorv-python-3.12-v1","web/é.py","é.py"]])"));

    std::string ns = cache_namespace(files);
    EXPECT_EQ(cache_output_key(ns, true, "abc"), "native/surface/" + ns + "/output/color/abc");
    EXPECT_EQ(cache_output_key(ns, false, "abc"), "native/surface/" + ns + "/output/plain/abc");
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

    std::string reordered =
        R"({"extra":1,"fingerprint":")" + file.digest +
        R"(","repository_path":"web/a.py","parser_contract":"quorv-python-3.12-v1","target":"api","analyzer":"python"})";
    EXPECT_TRUE(file_result_matches(reordered, file));

    CacheFile changed = file;
    changed.digest = std::string(64, 'c');
    EXPECT_FALSE(file_result_matches(text, changed));
    EXPECT_FALSE(file_result_matches(R"({"analyzer":"python","target":"api","parser_contract":"quorv-python-3.12-v1",)"
                                     R"("repository_path":"web/a.py","fingerprint":5})",
                                     file));
    EXPECT_FALSE(file_result_matches("[1]", file));
    EXPECT_FALSE(file_result_matches("{not json", file));
}

}  // namespace
}  // namespace quorv::check::cache
