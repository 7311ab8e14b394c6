/*
 * Pins the exact text and key forms under which a check's output and its per-file results are
 * cached, without opening a database. A file list is hashed into a namespace that leaves out
 * content digests; output and file keys are built from that namespace, and the content digest is
 * held in the file's own record instead. Headers and file records are JSON texts, and a seal binds
 * a record's bytes to the key they are stored under. Expected texts are spelled out whole, so a
 * change in field order, spacing or escaping fails here.
 */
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

// The target path is what follows the first slash: "web/a.py" gives "a.py". Without a slash, find
// returns npos, npos + 1 wraps to 0 and the whole path is kept. The path is copied, not moved,
// into its field because the next initializer still reads it.
CacheFile python_file(std::string repository_path, std::string digest = std::string(64, 'a')) {
    return CacheFile{model::Analyzer::Python,
                     "api",
                     "quorv-python-3.12-v1",
                     repository_path,
                     repository_path.substr(repository_path.find('/') + 1),
                     std::move(digest)};
}

// Chunk names must be 64 characters of lowercase hex, which both constants satisfy.
const std::string name_a(64, 'a');
const std::string name_b(64, 'b');

TEST(CachedOutputTest, TheHeaderWritesFieldsInOrderWithItsChunks) {
    // The sizes add up to output_bytes, 5 + 2 + 5 = 12, and the repeated name shows that one chunk
    // may occur twice in an output.
    const CachedOutputHeader header{"i\"d", -3, 7, 12, {{name_a, 5}, {name_b, 2}, {name_a, 5}}};
    std::string text = serialize_cached_output_header(header);
    EXPECT_EQ(text, R"({"identity":"i\"d","exit_code":-3,"file_count":7,"output_bytes":12,"chunks":[[")" + name_a +
                        R"(",5],[")" + name_b + R"(",2],[")" + name_a + R"(",5]]})");
    auto read = deserialize_cached_output_header(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, header);

    const CachedOutputHeader empty{"id", 0, 0, 0, {}};
    EXPECT_EQ(serialize_cached_output_header(empty),
              R"({"identity":"id","exit_code":0,"file_count":0,"output_bytes":0,"chunks":[]})");
    EXPECT_EQ(deserialize_cached_output_header(serialize_cached_output_header(empty)), empty);
}

TEST(CachedOutputTest, TheHeaderAcceptsOnlyTheTwoReadFormsWithSoundChunks) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::string chunks = R"([[")" + name_a + R"(",2],[")" + name_b + R"(",1]])";
    // The default of 3 matches the sizes 2 + 1 in `chunks`; passing 4 or 2 breaks only that sum.
    auto object = [](std::string chunk_list, int bytes = 3) {
        return R"({"identity":"id","exit_code":1,"file_count":2,"output_bytes":)" + std::to_string(bytes) +
               R"(,"chunks":)" + chunk_list + "}";
    };
    // Accepted are the positional array and the object, whose keys may come in any order and
    // include unknown ones. Each refused text has one defect: 2147483648 is one past the largest
    // 32-bit int, and sizes 0 and 3 do add up to 3, so the empty chunk alone is at fault.
    const Case cases[] = {
        {R"(["id",1,2,3,)" + chunks + "]", true},
        {R"({"chunks":)" + chunks +
             R"(,"extra":{"a":[null]},"output_bytes":3,"file_count":2,"exit_code":1,"identity":"id"} )",
         true},
        {object(chunks), true},
        {R"({"identity":"id","exit_code":1,"file_count":2,"output_bytes":3})", false},
        {R"({"identity":"id","exit_code":1.5,"file_count":2,"output_bytes":3,"chunks":)" + chunks + "}", false},
        {R"({"identity":"id","exit_code":2147483648,"file_count":2,"output_bytes":3,"chunks":)" + chunks + "}", false},
        {R"({"identity":"id","exit_code":1,"file_count":-2,"output_bytes":3,"chunks":)" + chunks + "}", false},
        {R"({"identity":"id","identity":"id","exit_code":1,"file_count":2,"output_bytes":3,"chunks":)" + chunks + "}",
         false},
        // Chunks that do not add up to the output, or are not chunks at all.
        {object(chunks, 4), false},
        {object(chunks, 2), false},
        {object("[]"), false},
        {object(R"([[")" + name_a + R"(",3,1]])"), false},
        {object(R"([[")" + name_a + R"("]])"), false},
        {object(R"([[")" + name_a + R"(",0],[")" + name_b + R"(",3]])"), false},
        {object(R"([["A)" + name_a.substr(1) + R"(",3]])"), false},
        {object(R"([[")" + name_a.substr(1) + R"(",3]])"), false},
        {object(R"(")" + name_a + R"(")"), false},
        {R"(["id",1,2,3])", false},
        {R"(["id",1,2,3,)" + chunks + ",0]", false},
        {R"(["id",1,2,3,)" + chunks + "] []", false},
        {"\"id\"", false},
    };
    for (const Case& c : cases) {
        auto read = deserialize_cached_output_header(c.text);
        EXPECT_EQ(read.has_value(), c.accepted) << c.text << (read ? "" : ": " + read.error());
        // EXPECT_EQ does not stop the test, so a wrongly refused text must not be dereferenced
        // here.
        if (c.accepted && read) {
            EXPECT_EQ(*read, (CachedOutputHeader{"id", 1, 2, 3, {{name_a, 2}, {name_b, 1}}}));
        }
    }
}

TEST(SealedRecordTest, OpensOnlyUnderItsOwnKeyAndUnchanged) {
    std::string data = seal_record("k/1", "content");
    EXPECT_EQ(data.size(), record_seal_length + 7);
    EXPECT_EQ(open_sealed_record("k/1", data), std::optional<std::string_view>("content"));
    EXPECT_FALSE(open_sealed_record("k/2", data)) << "moved to another key";
    // Flips one bit in each byte in turn, from a fresh copy, so damage to the seal and to the
    // content are both covered.
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::string flipped = data;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x04);
        EXPECT_FALSE(open_sealed_record("k/1", flipped)) << "bit flipped at " << i;
    }
    // One byte too short to hold a seal, which must be refused under the right key too.
    EXPECT_FALSE(open_sealed_record("k/1", data.substr(0, record_seal_length - 1)));
    // Empty content opens as a present, empty view, distinct from the nullopt of a failure.
    EXPECT_EQ(open_sealed_record("", seal_record("", "")), std::optional<std::string_view>(""));
}

TEST(CacheKeysTest, NamespaceAndKeysDigestTheFileListAsCompactJson) {
    EXPECT_EQ(cache_namespace({}), support::sha256_hex("[]"));

    std::vector<CacheFile> files{python_file("web/a\"b.py"), python_file("web/é.py")};
    // An empty target name is still written as "", so the later fields keep their positions.
    files[1].target_name = "";
    EXPECT_EQ(cache_namespace(files),
              support::sha256_hex(R"([["python","api","quorv-python-3.12-v1","web/a\"b.py","a\"b.py"],)"
                                  R"(["python","","quorv-python-3.12-v1","web/é.py","é.py"]])"));

    std::string ns = cache_namespace(files);
    EXPECT_EQ(cache_output_key(ns, true, "abc"), "native/surface/" + ns + "/output/color/abc");
    EXPECT_EQ(cache_output_key(ns, false, "abc"), "native/surface/" + ns + "/output/plain/abc");
    // The file key hashes four strings, leaving out the target path that the namespace includes.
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
    // With the path restored only the digest differs, and the namespace stays equal: an edited
    // file keeps its keys, and its record's fingerprint has to reveal the change.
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

    // Fields are matched by name, so neither their order nor an unknown key matters.
    std::string reordered =
        R"({"extra":1,"fingerprint":")" + file.digest +
        R"(","repository_path":"web/a.py","parser_contract":"quorv-python-3.12-v1","target":"api","analyzer":"python"})";
    EXPECT_TRUE(file_result_matches(reordered, file));

    CacheFile changed = file;
    changed.digest = std::string(64, 'c');
    EXPECT_FALSE(file_result_matches(text, changed));
    // A fingerprint of the wrong JSON type is a mismatch, as are a text that is not an object and
    // one that does not parse.
    EXPECT_FALSE(file_result_matches(R"({"analyzer":"python","target":"api","parser_contract":"quorv-python-3.12-v1",)"
                                     R"("repository_path":"web/a.py","fingerprint":5})",
                                     file));
    EXPECT_FALSE(file_result_matches("[1]", file));
    EXPECT_FALSE(file_result_matches("{not json", file));
}

}  // namespace
}  // namespace quorv::check::cache
