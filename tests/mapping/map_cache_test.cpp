#include "mapping/map_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/map_fixture.hpp"
#include "support/sqlite_database.hpp"
#include "support/temp_dir.hpp"

namespace quorv::mapping {
namespace {

using support::Database;
using testing::module_of;

class MapCacheTest : public ::testing::Test {
protected:
    std::vector<MappingModule> modules = {module_of("app/a.py", "def f(): pass\n"),
                                          module_of("app/b.py", "def g(): pass\n")};

    MapCacheIdentity identity() const { return compute_map_cache_identity(model::Analyzer::Python, modules); }

    std::vector<MapPublication> publications_of(const MapCacheIdentity& id) const {
        std::vector<MapPublication> publications;
        for (std::size_t index = 0; index < modules.size(); ++index) {
            publications.push_back(
                {id.digests[index], write_map_file_record(id.digests[index], *extract_module_index(modules[index]))});
        }
        return publications;
    }

    Database connect() const {
        auto db = Database::open(dir.path() / ".quorv/cache/v4.db", Database::Mode::ReadWriteCreate);
        EXPECT_TRUE(db.has_value());
        return std::move(*db);
    }

    std::int64_t integer(const std::string& sql) const {
        Database db = connect();
        auto value = db.query_integer(sql);
        EXPECT_TRUE(value.has_value()) << sql;
        return value.value_or(-1);
    }

    // Replaces `from` by `to` in the text of the record stored under `digest`.
    void rewrite(const std::string& digest, const std::string& from, const std::string& to) const {
        Database db = connect();
        const std::string key = "native/mapping/v4/files/" + digest;
        auto select = db.prepare("SELECT data FROM records WHERE key = ?");
        ASSERT_TRUE(select.has_value());
        ASSERT_TRUE(select->bind_text(1, key).has_value());
        ASSERT_TRUE(select->step().value_or(false));
        std::optional<std::string> text = unpack_map_file_record(select->column_bytes(0));
        ASSERT_TRUE(text.has_value());
        ASSERT_NE(text->find(from), std::string::npos) << from;
        for (std::size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
            text->replace(at, from.size(), to);
        auto update = db.prepare("UPDATE records SET data = ? WHERE key = ?");
        ASSERT_TRUE(update.has_value());
        ASSERT_TRUE(update->bind_blob(1, pack_map_file_record(*text).value()).has_value());
        ASSERT_TRUE(update->bind_text(2, key).has_value());
        ASSERT_TRUE(update->run().has_value());
    }

    std::size_t hits(const MapCacheIdentity& id) const {
        std::size_t found = 0;
        for (const auto& share : load_map_file_records(dir.path(), id.digests)) found += share.has_value();
        return found;
    }

    quorv::test_support::TempDir dir;
};

TEST_F(MapCacheTest, DigestsTellEveryFieldApart) {
    MappingModule package = module_of("a/__init__.py", "");
    package.module_name = "";
    package.root = "a";
    MappingModule same_text = package;
    same_text.module_name = "a";
    same_text.root = "";
    EXPECT_NE(compute_map_file_digest(model::Analyzer::Python, package),
              compute_map_file_digest(model::Analyzer::Python, same_text));
    EXPECT_EQ(identity().identity, identity().identity);
    EXPECT_EQ(identity().digests.size(), 2u);
}

TEST_F(MapCacheTest, APublicationIsReadBackAndOnlyItsOwnDigestsHit) {
    MapCacheIdentity id = identity();
    EXPECT_FALSE(load_map_manifest(dir.path(), id));
    EXPECT_EQ(hits(id), 0u);
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    EXPECT_TRUE(load_map_manifest(dir.path(), id));
    EXPECT_EQ(hits(id), 2u);
    EXPECT_EQ(*load_map_file_records(dir.path(), id.digests)[0], *extract_module_index(modules[0]));
    EXPECT_EQ(integer("PRAGMA application_id"), 0x514D564B);
    EXPECT_EQ(integer("PRAGMA user_version"), 1);

    // An edited file: the manifest misses, the other record still hits, and
    // the next publication removes the edited file's old record.
    modules[1] = module_of("app/b.py", "def g(): return 1\n");
    MapCacheIdentity edited = identity();
    EXPECT_FALSE(load_map_manifest(dir.path(), edited));
    EXPECT_EQ(hits(edited), 1u);
    std::vector<MapPublication> parsed = {publications_of(edited).back()};
    ASSERT_TRUE(publish_map_cache(dir.path(), edited, parsed));
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE key LIKE 'native/mapping/v4/files/%'"), 2);
    EXPECT_EQ(hits(edited), 2u);
    EXPECT_EQ(hits(id), 1u);
}

TEST_F(MapCacheTest, DamagedOrForeignRecordsAreMisses) {
    MapCacheIdentity id = identity();
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    // The payload no longer matches its fingerprint.
    rewrite(id.digests[0], "\"name\":\"f\"", "\"name\":\"h\"");
    // The record of b claims a's digest as its identity.
    rewrite(id.digests[1], id.digests[1], id.digests[0]);
    EXPECT_EQ(hits(id), 0u);
    EXPECT_TRUE(load_map_manifest(dir.path(), id));

    ASSERT_TRUE(connect().execute("PRAGMA application_id=7;").has_value());
    EXPECT_FALSE(load_map_manifest(dir.path(), id));
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    EXPECT_TRUE(load_map_manifest(dir.path(), id));
    EXPECT_EQ(hits(id), 2u);
}

TEST_F(MapCacheTest, ARecordStoredInAnotherSpellingStillHitsAndADamagedOneMisses) {
    MapCacheIdentity id = identity();
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    // Spacing and an unknown key change the stored text but not the payload
    // its fingerprint covers.
    rewrite(id.digests[0], "\"name\":\"f\"", "\"name\" : \"f\", \"note\": [1, {}]");
    // The same payload a function longer: its fingerprint no longer holds.
    rewrite(id.digests[1], "\"name\":\"g\"", "\"name\":\"gg\"");
    std::vector<std::optional<ProjectIndex>> shares = load_map_file_records(dir.path(), id.digests);
    ASSERT_TRUE(shares[0].has_value());
    EXPECT_EQ(*shares[0], *extract_module_index(modules[0]));
    EXPECT_FALSE(shares[1].has_value());
}

// A record's text is stored packed: bytes that do not unpack to exactly the
// length they name are a miss, never a share read from a part of the text.
TEST_F(MapCacheTest, StoredBytesThatDoNotUnpackAreMisses) {
    MapCacheIdentity id = identity();
    const std::string text = *unpack_map_file_record(publications_of(id)[0].record.value());
    const std::string packed = pack_map_file_record(text).value();
    auto with_length = [&](std::uint64_t length) {
        std::string bytes = packed;
        for (std::size_t index = 0; index < 8; ++index, length >>= 8) bytes[index] = static_cast<char>(length & 0xFF);
        return bytes;
    };
    std::string flipped = packed;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    struct Case {
        std::string name;
        std::string stored;
        // A changed back-reference may copy equal bytes: then the text and
        // its fingerprint still agree.
        bool may_hit = false;
    };
    const std::vector<Case> cases = {
        {"the text unpacked", text},
        {"shorter than its length", packed.substr(0, 7)},
        {"the block cut short", packed.substr(0, packed.size() - 3)},
        {"a length one short", with_length(text.size() - 1)},
        {"a length one over", with_length(text.size() + 1)},
        {"a length beyond any block", with_length(std::uint64_t{1} << 40)},
        {"a byte flipped in the block", flipped, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
        {
            Database db = connect();
            auto update = db.prepare("UPDATE records SET data = ? WHERE key = ?");
            ASSERT_TRUE(update.has_value());
            ASSERT_TRUE(update->bind_blob(1, c.stored).has_value());
            ASSERT_TRUE(update->bind_text(2, "native/mapping/v4/files/" + id.digests[0]).has_value());
            ASSERT_TRUE(update->run().has_value());
        }
        std::vector<std::optional<ProjectIndex>> shares = load_map_file_records(dir.path(), id.digests);
        if (shares[0]) {
            EXPECT_TRUE(c.may_hit) << c.name;
            EXPECT_EQ(*shares[0], *extract_module_index(modules[0])) << c.name;
        }
        EXPECT_TRUE(shares[1].has_value()) << c.name;
    }
}

// Records of the earlier, unpacked form are never read and the next
// publication removes them; other keys stay.
TEST_F(MapCacheTest, APublicationRemovesTheRecordsOfTheEarlierForm) {
    std::filesystem::create_directories(dir.path() / ".quorv/cache");
    MapCacheIdentity id = identity();
    {
        Database db = connect();
        const std::string script =
            "CREATE TABLE records (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, data BLOB NOT NULL) WITHOUT "
            "ROWID; PRAGMA application_id=1364022859; INSERT INTO records VALUES ('native/mapping/v3/manifest', "
            "'native-map-manifest-v3', 'm'), ('native/mapping/v3/files/" +
            id.digests[0] +
            "', 'native-map-file-v3', 'f'), ('native/mapping/v30', 'other', 'o'), ('native/mapping/v3', 'other', "
            "'o');";
        ASSERT_TRUE(db.execute(script.c_str()).has_value());
    }
    EXPECT_EQ(hits(id), 0u);
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE key LIKE 'native/mapping/v3/%'"), 0);
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE kind = 'other'"), 2);
    EXPECT_EQ(hits(id), 2u);
}

TEST_F(MapCacheTest, APublicationKeepsTheCheckCacheAndItsVersion) {
    std::filesystem::create_directories(dir.path() / ".quorv/cache");
    {
        Database db = connect();
        ASSERT_TRUE(db.execute("CREATE TABLE records (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, data BLOB NOT "
                               "NULL) WITHOUT ROWID; INSERT INTO records VALUES ('native/surface/n/file/x', "
                               "'file_result', 'r'); PRAGMA user_version=3; PRAGMA application_id=1364022859;")
                        .has_value());
    }
    MapCacheIdentity id = identity();
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    EXPECT_EQ(integer("PRAGMA user_version"), 3);
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE kind = 'file_result'"), 1);
}

TEST_F(MapCacheTest, APublicationThatCannotWriteFails) {
    MapCacheIdentity id = identity();
    std::vector<MapPublication> unwritable = publications_of(id);
    unwritable[0].record.reset();
    EXPECT_FALSE(publish_map_cache(dir.path(), id, unwritable));
    EXPECT_FALSE(load_map_manifest(dir.path(), id));

    // The cache directory cannot be made.
    std::filesystem::remove_all(dir.path() / ".quorv");
    dir.write(".quorv", "not a directory");
    EXPECT_FALSE(publish_map_cache(dir.path(), id, publications_of(id)));
}

TEST(MapCacheStatsLine, RendersEveryCounter) {
    EXPECT_EQ(render_map_cache_stats({true, 0, 4, 0, false, false}),
              "Map cache: manifest=hit parsed_files=0 reused_file_records=4 writes=0 storage_failed=false "
              "internal_error=false\n");
    EXPECT_EQ(render_map_cache_stats({false, 2, 1, 0, true, false}),
              "Map cache: manifest=miss parsed_files=2 reused_file_records=1 writes=0 storage_failed=true "
              "internal_error=false\n");
}

}  // namespace
}  // namespace quorv::mapping
