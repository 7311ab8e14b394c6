/*
 * Runs the map cache through its whole cycle in a temporary directory: modules give an identity,
 * which holds one digest per module, and their extracted indexes are sealed as records and
 * published under that identity. Reads then go through the load functions or a MapCacheLookup,
 * which must call read_file_records before it can hand out shares. Most cases change a module, or
 * the stored bytes through a direct SQLite connection, and check which shares still hit and
 * whether the manifest does. Identities are values computed from the fixture's modules at the time
 * of the call, so an identity taken before an edit goes on naming the old content.
 */
#include "mapping/map_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mapping/file_loops.hpp"
#include "mapping/map_fixture.hpp"
#include "support/sha256.hpp"
#include "support/sqlite_database.hpp"
#include "support/temp_dir.hpp"

namespace quorv::mapping {
namespace {

using support::Database;
using testing::module_of;

// The helpers work on two levels: identity and publications_of go through the cache's own
// interface, while connect, integer, stored and store reach past it to the rows. GoogleTest builds
// a new fixture object for each test, so changes to the modules do not carry over.
class MapCacheTest : public ::testing::Test {
protected:
    // Tests replace these in place. Digests match modules by position, so an edit must be followed
    // by a new identity() before publications_of is called again.
    std::vector<MappingModule> modules = {module_of("app/a.py", "def f(): pass\n"),
                                          module_of("app/b.py", "def g(): pass\n")};

    MapCacheIdentity identity() const { return compute_map_cache_identity(model::Analyzer::Python, modules); }

    // Extracts and seals each module as it stands now, under the digest at the same index of `id`.
    // The digest is used twice, as the publication's key and as an input to the seal, so a record
    // belongs to one digest. The identity must therefore come from the present modules, with a
    // digest for each.
    std::vector<MapPublication> publications_of(const MapCacheIdentity& id) const {
        std::vector<MapPublication> publications;
        for (std::size_t index = 0; index < modules.size(); ++index) {
            publications.push_back(
                {id.digests[index], write_map_file_record(id.digests[index], *extract_module_index(modules[index]))});
        }
        return publications;
    }

    // Opens the same file the cache uses. The mode creates a missing file but SQLite does not
    // create directories, so a test that connects before any publication has to make .quorv/cache
    // first.
    Database connect() const {
        auto db = Database::open(dir.path() / ".quorv/cache/v4.db", Database::Mode::ReadWriteCreate);
        EXPECT_TRUE(db.has_value());
        return std::move(*db);
    }

    // Each query runs on a connection of its own, so it sees what was committed to the file. A
    // failed query gives -1, which no row count can equal.
    std::int64_t integer(const std::string& sql) const {
        Database db = connect();
        auto value = db.query_integer(sql);
        EXPECT_TRUE(value.has_value()) << sql;
        return value.value_or(-1);
    }

    // Returns the raw sealed bytes of a file record, without any check by the cache. A failed step
    // counts as no row through value_or(false). The checks are EXPECT because ASSERT can only be
    // used in a function returning void.
    std::string stored(const std::string& digest) const {
        Database db = connect();
        auto select = db.prepare("SELECT data FROM records WHERE key = ?");
        EXPECT_TRUE(select.has_value());
        EXPECT_TRUE(select->bind_text(1, "native/mapping/v6/files/" + digest).has_value());
        EXPECT_TRUE(select->step().value_or(false));
        return select->column_bytes(0);
    }

    // Plants bytes under an existing key. An UPDATE that matches no row still succeeds and changes
    // nothing, so the digest must have been published before.
    void store(const std::string& digest, const std::string& data) const {
        Database db = connect();
        auto update = db.prepare("UPDATE records SET data = ? WHERE key = ?");
        ASSERT_TRUE(update.has_value());
        ASSERT_TRUE(update->bind_blob(1, data).has_value());
        ASSERT_TRUE(update->bind_text(2, "native/mapping/v6/files/" + digest).has_value());
        ASSERT_TRUE(update->run().has_value());
    }

    // Counts the shares that load for the identity's digests; a miss is an empty optional and adds
    // 0. The manifest plays no part in this count.
    std::size_t hits(const MapCacheIdentity& id) const {
        std::size_t found = 0;
        for (const auto& share : load_map_file_records(dir.path(), id.digests)) found += share.has_value();
        return found;
    }

    // Root directory handed to every cache call; the database lies below it at .quorv/cache/v4.db.
    quorv::test_support::TempDir dir;
};

// A small tree's records are read on the command's thread, a larger one's
// on the pool: either way every share comes back as it was extracted, in
// module order, and the database tells a larger tree's records before they
// are read.
TEST_F(MapCacheTest, EveryTreeSizeReadsBackItsOwnShares) {
    // The counts stand on both sides of the limit: small_tree_files - 1 is still a small tree,
    // small_tree_files itself is not. All rounds publish into the same directory, so each also has
    // to replace what the round before it left.
    for (std::size_t count : {std::size_t{1}, small_tree_files - 1, small_tree_files, small_tree_files * 3}) {
        modules.clear();
        for (std::size_t index = 0; index < count; ++index) {
            const std::string name = "f" + std::to_string(index);
            // Each module defines a function of its own name, f0, f1 and so on, so a share
            // returned at the wrong index would not compare equal.
            modules.push_back(module_of("app/m" + std::to_string(index) + ".py", "def " + name + "(): pass\n"));
        }
        MapCacheIdentity id = identity();
        EXPECT_EQ(id.small_tree, count < small_tree_files) << count;
        ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id))) << count;
        EXPECT_EQ(MapCacheLookup(dir.path()).holds_a_larger_tree(), count >= small_tree_files) << count;
        StoredMapCache stored = load_map_cache(dir.path(), id);
        EXPECT_TRUE(stored.manifest_hit) << count;
        ASSERT_EQ(stored.shares.size(), count);
        for (std::size_t index = 0; index < count; ++index) {
            ASSERT_TRUE(stored.shares[index].has_value()) << count << " " << index;
            EXPECT_EQ(*stored.shares[index], *extract_module_index(modules[index])) << count << " " << index;
        }

        // Records read ahead of the digests, after an edit of the last
        // file: its record misses, every other one comes back.
        modules.back() = module_of(modules.back().relative_path, "def edited(): pass\n");
        // The records are read before any digest is known, and load then picks out those that
        // match the edited identity. With a count of 1 the only file is the edited one, so no
        // share comes back; with more, all but the last do.
        MapCacheLookup lookup(dir.path());
        lookup.read_file_records();
        StoredMapCache ahead = lookup.load(identity());
        EXPECT_FALSE(ahead.manifest_hit) << count;
        ASSERT_EQ(ahead.shares.size(), count);
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(ahead.shares[index].has_value(), index + 1 < count) << count << " " << index;
            // The second condition guards the dereference: the EXPECT above it reports a missing
            // share but lets the loop go on.
            if (index + 1 < count && ahead.shares[index]) {
                EXPECT_EQ(*ahead.shares[index], *stored.shares[index]) << count << " " << index;
            }
        }
    }
}

// A run that looks its shares up one digest at a time, as each source is
// hashed, gets what a load gives: each stored share, naming the path it is
// asked under, and nothing for a digest without a record or before the
// records are read; the manifest hits for the published identity only.
TEST_F(MapCacheTest, SharesLookedUpOneDigestAtATimeAreTheLoadedOnes) {
    MapCacheIdentity id = identity();
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    // Nothing is written at this path. It only has to differ from the modules' own paths, to show
    // that a share names the path given to the lookup and not the one it was extracted from.
    const std::filesystem::path moved = dir.path() / "elsewhere/a.py";
    {
        MapCacheLookup lookup(dir.path());
        EXPECT_FALSE(lookup.stored_share(id.digests[0], moved).has_value());
        lookup.read_file_records();
        for (std::size_t index = 0; index < modules.size(); ++index) {
            auto share = lookup.stored_share(id.digests[index], moved);
            ASSERT_TRUE(share.has_value()) << index;
            ProjectIndex expected = *extract_module_index(modules[index]);
            ASSERT_EQ(share->functions.size(), expected.functions.size()) << index;
            for (const auto& [key, function] : share->functions) EXPECT_EQ(function.path.get(), moved) << key;
        }
        EXPECT_FALSE(lookup.stored_share(std::string(64, '0'), moved).has_value());
        EXPECT_TRUE(lookup.manifest_hit(id));
    }
    // A new lookup answers for the manifest without read_file_records having been called. The
    // module is edited first, so identity() now differs from the published one.
    MapCacheLookup lookup(dir.path());
    modules.back() = module_of(modules.back().relative_path, "def edited(): pass\n");
    EXPECT_FALSE(lookup.manifest_hit(identity()));
    // The digests alone are enough to rebuild the identity: `id` was taken before the edit and its
    // digests still give the same value. A caller that hashes sources one by one can thus ask for
    // the manifest without holding modules.
    EXPECT_EQ(map_cache_identity_of(model::Analyzer::Python, id.digests).identity, id.identity);
}

// Records decoded by two threads at once, one from the last record on and
// the lookups from the first, give each share once, as a lookup alone gives
// it, naming the path it is asked under, stored or moved, whatever the
// tree's size.
TEST_F(MapCacheTest, SharesDecodedBesideTheLookupsAreTheLoadedOnes) {
    for (std::size_t count : {std::size_t{1}, std::size_t{9}, small_tree_files - 1, small_tree_files * 2}) {
        modules.clear();
        for (std::size_t index = 0; index < count; ++index) {
            const std::string name = "m" + std::to_string(index);
            // Two functions per module, the method C.f and the module function g, which is the
            // size checked below, and one class, so that paths are checked on both kinds of
            // definition.
            modules.push_back(module_of("app/" + name + ".py", "class C:\n    def f(self): pass\ndef g(): pass\n"));
        }
        MapCacheIdentity id = identity();
        ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id))) << count;
        // The reference: a second lookup over the same database that no other thread touches. Its
        // answers are what the shared one must give, whichever thread decoded a record.
        MapCacheLookup alone(dir.path());
        alone.read_file_records();
        MapCacheLookup lookup(dir.path());
        lookup.read_file_records();
        // Sharing is asked for after the records are read and before the other thread starts, and
        // it is granted even for a single record.
        EXPECT_TRUE(lookup.share_decoding()) << count;
        EXPECT_EQ(lookup.records_of_small_tree(), count < small_tree_files) << count;
        std::thread beside([&] { lookup.decode_beside(); });
        for (std::size_t index = 0; index < count; ++index) {
            // Even indices ask under the path the module was extracted with, odd ones under a
            // moved path, so both forms meet records decoded by either thread.
            const std::filesystem::path path =
                index % 2 == 0 ? modules[index].path : dir.path() / "moved" / modules[index].relative_path;
            auto share = lookup.stored_share(id.digests[index], path);
            auto expected = alone.stored_share(id.digests[index], path);
            ASSERT_TRUE(share.has_value()) << count << " " << index;
            ASSERT_TRUE(expected.has_value()) << count << " " << index;
            EXPECT_EQ(*share, *expected) << count << " " << index;
            ASSERT_EQ(share->functions.size(), 2u) << count << " " << index;
            for (const auto& [key, function] : share->functions) EXPECT_EQ(function.path.get(), path) << key;
            for (const auto& [key, definition] : share->classes) EXPECT_EQ(definition.path.get(), path) << key;
        }
        // The thread holds `lookup` by reference, so it is joined before the manifest is asked for
        // and before the lookup leaves scope at the end of the round.
        beside.join();
        EXPECT_TRUE(lookup.manifest_hit(id)) << count;
    }
}

// The two modules differ only in where the text "a" stands: as the root with an empty module name,
// or as the module name with an empty root. Joined end to end both pairs read "a", so the digest
// has to mark where each field ends. An unchanged set of modules must also give the same identity
// each time.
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
    // With no database yet, both reads are plain misses and not errors.
    EXPECT_FALSE(load_map_manifest(dir.path(), id));
    EXPECT_EQ(hits(id), 0u);
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    EXPECT_TRUE(load_map_manifest(dir.path(), id));
    EXPECT_EQ(hits(id), 2u);
    EXPECT_EQ(*load_map_file_records(dir.path(), id.digests)[0], *extract_module_index(modules[0]));
    // The same number as 1364022859, the application_id that later tests write in decimal to pass
    // their hand-made database off as the cache's own.
    EXPECT_EQ(integer("PRAGMA application_id"), 0x514D564B);
    EXPECT_EQ(integer("PRAGMA user_version"), 1);
    // 65536 is the largest page size SQLite accepts. It has to be set before the database gets its
    // first content, since later it changes only with a VACUUM.
    EXPECT_EQ(integer("PRAGMA page_size"), 65536);

    // An edited file: the manifest misses, the other record still hits, and
    // the next publication removes the edited file's old record.
    modules[1] = module_of("app/b.py", "def g(): return 1\n");
    MapCacheIdentity edited = identity();
    EXPECT_FALSE(load_map_manifest(dir.path(), edited));
    EXPECT_EQ(hits(edited), 1u);
    // Only the edited file's record is handed over, as a run that reused the other share would do.
    // The record of app/a.py must survive because its digest is still in the identity.
    std::vector<MapPublication> parsed = {publications_of(edited).back()};
    ASSERT_TRUE(publish_map_cache(dir.path(), edited, parsed));
    // Two and not three: the new record of app/b.py came in and its old one went. The old identity
    // below therefore keeps one hit, for app/a.py.
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE key LIKE 'native/mapping/v6/files/%'"), 2);
    EXPECT_EQ(hits(edited), 2u);
    EXPECT_EQ(hits(id), 1u);
}

TEST_F(MapCacheTest, DamagedOrForeignRecordsAreMisses) {
    MapCacheIdentity id = identity();
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    const std::string first = stored(id.digests[0]);
    // A byte of the packed body changed: the fingerprint no longer holds.
    std::string damaged = first;
    // A flip by XOR always changes the byte, whatever its value was.
    damaged.back() = static_cast<char>(damaged.back() ^ 0x01);
    store(id.digests[0], damaged);
    // The record of a stored under b's key: the fingerprint binds it to a's.
    store(id.digests[1], first);
    EXPECT_EQ(hits(id), 0u);
    // The manifest answers for the identity only, so it still hits while both file records are
    // unusable.
    EXPECT_TRUE(load_map_manifest(dir.path(), id));

    // Another application_id marks the file as belonging to some other program, so even an intact
    // manifest is not read. The next publication succeeds all the same and leaves both records
    // readable again.
    ASSERT_TRUE(connect().execute("PRAGMA application_id=7;").has_value());
    EXPECT_FALSE(load_map_manifest(dir.path(), id));
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    EXPECT_TRUE(load_map_manifest(dir.path(), id));
    EXPECT_EQ(hits(id), 2u);
}

// What a fingerprint vouches for must also inflate to its stated length and
// read back whole; anything else is a miss, never a share read from a part
// of the bytes, and the other file still hits.
TEST_F(MapCacheTest, StoredBytesThatDoNotUnsealOrReadAreMisses) {
    MapCacheIdentity id = identity();
    const std::string& digest = id.digests[0];
    const std::string sealed = publications_of(id)[0].record.value();
    const std::string body = unseal_map_file_record(digest, sealed).value();
    // Seals any bytes with a valid fingerprint and stated length, so that a case built with it can
    // only fail when the body itself is read.
    auto resealed = [&](std::string bytes) { return seal_map_file_record(digest, bytes).value(); };
    // The packed bytes after the fingerprint, with another stated length,
    // sealed again so that only the length is wrong.
    auto with_length = [&](std::uint64_t length) {
        // A sealed record is 64 hex characters of fingerprint followed by the packed bytes, which
        // open with the length of the body in 8 bytes, lowest byte first. A length of 1 << 40, for
        // example, sets the byte at index 5 to 1 and the others to 0.
        std::string packed = sealed.substr(64);
        for (std::size_t index = 0; index < 8; ++index, length >>= 8) packed[index] = static_cast<char>(length & 0xFF);
        support::Sha256 fingerprint;
        // The digest's length, 64 or 0x40, as 8 bytes with the highest first. The explicit count
        // of 8 is needed because the literal begins with NUL characters, at which a string built
        // from a plain pointer would end.
        const std::string size("\0\0\0\0\0\0\0\x40", 8);
        fingerprint.update(size).update(digest).update(packed);
        return fingerprint.hex() + packed;
    };
    std::string flipped = sealed;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    struct Case {
        std::string name;
        std::string stored;
    };
    // The first five break the fingerprint or leave nothing that it fits. The next three have a
    // valid fingerprint over a wrong length, and the last three a valid seal around a body that
    // does not read back whole.
    const std::vector<Case> cases = {
        {"the body unsealed", body},
        {"shorter than a fingerprint", sealed.substr(0, 63)},
        {"a fingerprint alone", sealed.substr(0, 64)},
        {"the block cut short", sealed.substr(0, sealed.size() - 3)},
        {"a byte flipped", flipped},
        {"a length one short", with_length(body.size() - 1)},
        {"a length one over", with_length(body.size() + 1)},
        {"a length beyond any block", with_length(std::uint64_t{1} << 40)},
        {"a body cut short, sealed", resealed(body.substr(0, body.size() - 1))},
        {"a body run on, sealed", resealed(body + '\0')},
        {"an empty body, sealed", resealed("")},
    };
    for (const Case& c : cases) {
        // Publishing again before each case makes sure that both rows exist, as store can only
        // change a row that is there.
        ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
        store(digest, c.stored);
        std::vector<std::optional<ProjectIndex>> shares = load_map_file_records(dir.path(), id.digests);
        EXPECT_FALSE(shares[0].has_value()) << c.name;
        EXPECT_TRUE(shares[1].has_value()) << c.name;
    }
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    // The counterpart to the cases above: the untouched body, resealed by the same helper, hits.
    // So those failures come from the changed bodies and not from the resealing.
    store(digest, resealed(body));
    EXPECT_EQ(hits(id), 2u);
}

// Records of the earlier forms are never read and the next publication
// removes them; other keys stay.
TEST_F(MapCacheTest, APublicationRemovesTheRecordsOfTheEarlierForm) {
    // connect() runs before any publication here, so the directory has to be made by hand.
    std::filesystem::create_directories(dir.path() / ".quorv/cache");
    MapCacheIdentity id = identity();
    {
        Database db = connect();
        // Of the five rows, three lie below an earlier form's prefix and must go. The keys
        // native/mapping/v30 and native/mapping/v3 only resemble it, as neither has a slash after
        // v3, so a removal by the bare text v3 would wrongly take them; they make up the count of
        // 2 checked below.
        const std::string script =
            "CREATE TABLE records (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, data BLOB NOT NULL) WITHOUT "
            "ROWID; PRAGMA application_id=1364022859; INSERT INTO records VALUES ('native/mapping/v3/manifest', "
            "'native-map-manifest-v3', 'm'), ('native/mapping/v3/files/" +
            id.digests[0] + "', 'native-map-file-v3', 'f'), ('native/mapping/v5/files/" + id.digests[0] +
            "', 'native-map-file-v5', 'f'), ('native/mapping/v30', 'other', 'o'), ('native/mapping/v3', 'other', "
            "'o');";
        ASSERT_TRUE(db.execute(script.c_str()).has_value());
    }
    EXPECT_EQ(hits(id), 0u);
    ASSERT_TRUE(publish_map_cache(dir.path(), id, publications_of(id)));
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE key LIKE 'native/mapping/v3/%'"), 0);
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE key LIKE 'native/mapping/v4/%'"), 0);
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE key LIKE 'native/mapping/v5/%'"), 0);
    EXPECT_EQ(integer("SELECT count(*) FROM records WHERE kind = 'other'"), 2);
    EXPECT_EQ(hits(id), 2u);
}

TEST_F(MapCacheTest, APublicationKeepsTheCheckCacheAndItsVersion) {
    std::filesystem::create_directories(dir.path() / ".quorv/cache");
    {
        Database db = connect();
        // Builds a database that already carries the right application_id, a user_version of 3 and
        // a row outside the mapping keys. A fresh database gets version 1, so finding 3 afterwards
        // shows that publishing leaves an existing version alone.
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
    // One publication without a record fails the whole call, and the manifest must not be stored
    // either, or it would hit for a tree whose records were not all written.
    unwritable[0].record.reset();
    EXPECT_FALSE(publish_map_cache(dir.path(), id, unwritable));
    EXPECT_FALSE(load_map_manifest(dir.path(), id));

    // The cache directory cannot be made.
    std::filesystem::remove_all(dir.path() / ".quorv");
    // A plain file takes the directory's name, so .quorv/cache cannot be created below it.
    // Whatever the failed publication left under that name is removed first.
    dir.write(".quorv", "not a directory");
    EXPECT_FALSE(publish_map_cache(dir.path(), id, publications_of(id)));
}

// The initialisers are positional, in the order the line prints them: manifest, parsed files,
// reused records, writes, storage failure, internal error. The first value is a bool that prints
// as hit or miss, while the last two print as true or false.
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
