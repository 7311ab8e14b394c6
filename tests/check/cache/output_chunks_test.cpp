#include "check/cache/output_chunks.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/sha256.hpp"

namespace quorv::check::cache {
namespace {

// Lines of varied length and content, as a report has them.
std::string report_lines(std::size_t count, std::size_t first = 0) {
    std::string text;
    for (std::size_t index = first; index < first + count; ++index)
        text += fmt::format("src/pkg/module_{}.py:{}:{}: QFL{:03} {}\n", index % 97, index, index % 13, index % 7,
                            std::string(index % 23, 'x'));
    return text;
}

// Lines of 300 to 9,000 bytes, as a report of minified sources has them.
std::string long_lines(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        std::string line = fmt::format("bundle_{}.js:1:{}: ", index % 11, index);
        while (line.size() < 300 + (index * 7919) % 8700) line += fmt::format("f{}(a,{});", line.size() % 977, index);
        text += line + "\n";
    }
    return text;
}

std::vector<std::uint64_t> cuts_of(const support::PieceText& text) {
    return content_defined_chunk_ends(PieceIndex(text));
}

TEST(OutputChunksTest, CutsDependOnTheBytesOnlyNotOnHowThePiecesLie) {
    for (const std::string& flat : {report_lines(70000), long_lines(800)}) {
        ASSERT_GT(flat.size(), std::size_t{3} << 20) << "spans several of the stretches scanned in parallel";
        const std::vector<std::uint64_t> expected = cuts_of(support::PieceText(flat));
        ASSERT_GT(expected.size(), 30u);

        // Pieces of 1 to 37 bytes, so windows straddle many of them, and long ones.
        auto shared = std::make_shared<const std::string>(flat);
        support::PieceText small_pieces;
        for (std::size_t at = 0, step = 1; at < flat.size(); at += step, step = step % 37 + 1)
            small_pieces.append_shared(shared, std::string_view(*shared).substr(at, step));
        EXPECT_EQ(cuts_of(small_pieces), expected);
        support::PieceText long_pieces;
        for (std::size_t at = 0; at < flat.size(); at += 5000)
            long_pieces.append_shared(shared, std::string_view(*shared).substr(at, 5000));
        EXPECT_EQ(cuts_of(long_pieces), expected);
    }
}

// A long line shown many times, after findings of different lengths, is
// cut at the same places each time: its chunks repeat, and are stored once.
TEST(OutputChunksTest, ALongLineShownManyTimesIsCutAlike) {
    std::string minified;
    while (minified.size() < 600000) minified += fmt::format("x{}=y{};", minified.size() % 89, minified.size());
    support::PieceText text;
    auto shared = std::make_shared<const std::string>(minified);
    for (std::size_t finding = 0; finding < 20; ++finding) {
        text += fmt::format("bundle.js:1:{}: QWL{:03} {}\n", finding * 37, finding % 9, std::string(finding % 13, 'x'));
        text.append_shared(shared, *shared);
        text += "\n";
    }
    const PieceIndex index(text);
    const std::vector<std::uint64_t> ends = content_defined_chunk_ends(index);
    std::set<std::string> names;
    std::uint64_t begin = 0;
    for (std::uint64_t end : ends) {
        names.insert(chunk_content_name(index.slice(begin, end)));
        begin = end;
    }
    // Each showing has its own first and last chunk; the ones between repeat.
    EXPECT_GT(ends.size(), 140u);
    EXPECT_LT(names.size() * 3, ends.size()) << names.size() << " distinct of " << ends.size();
}

TEST(OutputChunksTest, ChunksStayWithinTheirBoundsAndEndAfterALine) {
    const std::string lines = report_lines(30000);
    const std::string no_line_feeds(3 * chunk_maximum_bytes + 10, 'r');
    for (const std::string* text : {&lines, &no_line_feeds}) {
        const std::vector<std::uint64_t> ends = cuts_of(support::PieceText(*text));
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back(), text->size());
        std::uint64_t last = 0;
        for (std::size_t index = 0; index < ends.size(); ++index) {
            const std::uint64_t bytes = ends[index] - last;
            EXPECT_LE(bytes, chunk_maximum_bytes);
            if (index + 1 < ends.size()) {
                EXPECT_GE(bytes, chunk_minimum_bytes);
                if (text == &lines && bytes < chunk_maximum_bytes) {
                    EXPECT_EQ((*text)[ends[index] - 1], '\n');
                }
            }
            last = ends[index];
        }
    }
    EXPECT_EQ(cuts_of(support::PieceText(no_line_feeds)),
              (std::vector<std::uint64_t>{chunk_maximum_bytes, 2 * chunk_maximum_bytes, 3 * chunk_maximum_bytes,
                                          3 * chunk_maximum_bytes + 10}));
    EXPECT_EQ(cuts_of(support::PieceText(std::string(100, '\n'))), std::vector<std::uint64_t>{100});
    EXPECT_TRUE(cuts_of(support::PieceText()).empty());
}

// Stored reports are shared by content across runs and builds: the cuts of a
// given text never move.
TEST(OutputChunksTest, CutsOfAKnownTextAreFixed) {
    const std::vector<std::uint64_t> ends = cuts_of(support::PieceText(report_lines(20000)));
    ASSERT_GE(ends.size(), 3u);
    EXPECT_EQ(std::vector<std::uint64_t>(ends.begin(), ends.begin() + 3),
              (std::vector<std::uint64_t>{35657, 74152, 112898}));
}

// Every cut of texts of short and of long lines, against what one scan from
// the start gives: however the scan is split among the workers, no cut near
// a split is lost, gained or moved.
TEST(OutputChunksTest, EveryCutOfAKnownTextIsFixed) {
    struct Case {
        std::string text;
        std::size_t count;
        std::uint64_t sum;
    };
    for (const Case& known : {Case{report_lines(60000), 77, 115575787}, Case{long_lines(600), 42, 64122580}}) {
        const std::vector<std::uint64_t> ends = cuts_of(support::PieceText(known.text));
        std::uint64_t sum = 0;
        for (std::uint64_t end : ends) sum += end;
        EXPECT_EQ(ends.size(), known.count);
        EXPECT_EQ(sum, known.sum);
    }
}

// An inserted line moves the cuts around it only: further on the chunks
// are the same bytes as before, shifted by the line.
TEST(OutputChunksTest, AnInsertedLineChangesOnlyTheChunksAroundIt) {
    const std::string before = report_lines(40000);
    const std::string inserted = "an inserted line\n";
    const std::size_t at = before.find('\n', 200000) + 1;
    const std::string after = before.substr(0, at) + inserted + before.substr(at);
    const std::vector<std::uint64_t> old_ends = cuts_of(support::PieceText(before));
    const std::vector<std::uint64_t> new_ends = cuts_of(support::PieceText(after));
    std::size_t moved = 0;
    for (std::uint64_t end : new_ends) {
        const bool kept = end <= at
                              ? std::find(old_ends.begin(), old_ends.end(), end) != old_ends.end()
                              : std::find(old_ends.begin(), old_ends.end(), end - inserted.size()) != old_ends.end();
        if (!kept) ++moved;
    }
    EXPECT_LE(moved, 2u) << new_ends.size() << " chunks";
    EXPECT_GT(new_ends.size(), 10u);
}

// The stored chunks of `before` that `after` holds where they lay, and
// where they lay moved by the change in length.
StoredCuts stored_cuts(const std::string& before, const std::string& after) {
    StoredCuts stored;
    std::uint64_t begin = 0;
    const std::int64_t shift = static_cast<std::int64_t>(after.size()) - static_cast<std::int64_t>(before.size());
    auto holds_at = [&](std::int64_t at, std::string_view bytes) {
        return at >= 0 && static_cast<std::uint64_t>(at) + bytes.size() <= after.size() &&
               std::string_view(after).substr(static_cast<std::size_t>(at), bytes.size()) == bytes;
    };
    for (std::uint64_t end : cuts_of(support::PieceText(before))) {
        const std::string_view bytes = std::string_view(before).substr(begin, end - begin);
        stored.sizes.push_back(bytes.size());
        stored.in_place.push_back(holds_at(static_cast<std::int64_t>(begin), bytes));
        stored.moved.push_back(holds_at(static_cast<std::int64_t>(begin) + shift, bytes));
        begin = end;
    }
    return stored;
}

// A text that repeats chunks of a stored one is cut exactly as a scan of
// all of it would cut it, whatever changed where; a chunk taken as stored
// holds the stored chunk's bytes, and after a local edit nearly all are.
TEST(OutputChunksTest, ChunksRepeatedFromAStoredTextAreCutAsAFullScanCutsThem) {
    const std::string before = report_lines(60000);
    const std::size_t middle = before.find('\n', before.size() / 2) + 1;
    const std::size_t early = before.find('\n', 1000) + 1;
    const std::size_t late = before.rfind('\n', before.size() - 2000) + 1;
    struct Case {
        const char* name;
        std::string after;
        bool local;
    };
    const Case cases[] = {
        {"unchanged", before, true},
        {"a line changed near the start", before.substr(0, early) + "changed\n" + before.substr(early + 10), true},
        {"a line added in the middle", before.substr(0, middle) + "an added line\n" + before.substr(middle), true},
        {"a line removed near the end", before.substr(0, late) + before.substr(before.find('\n', late) + 1), true},
        {"a line added in the middle and the last changed",
         before.substr(0, middle) + "an added line\n" + before.substr(middle, before.size() - middle - 2) + "x\n",
         true},
        {"the last line changed", before.substr(0, before.size() - 3) + "x\n", true},
        {"lines appended", before + report_lines(500, 70000), true},
        {"a line put first", "a first line\n" + before, true},
        {"several chunks removed", before.substr(0, middle) + before.substr(before.find('\n', middle + 400000) + 1),
         true},
        {"cut short", before.substr(0, middle), true},
        {"another text", report_lines(50000, 100000), false},
        {"empty", "", false},
    };
    for (const Case& test : cases) {
        const support::PieceText text(test.after);
        const PieceIndex index(text);
        const StoredCuts stored = stored_cuts(before, test.after);
        const std::vector<ChunkCut> cuts = content_defined_chunk_cuts(index, stored);
        std::vector<std::uint64_t> ends;
        std::size_t scanned = 0;
        std::uint64_t begin = 0;
        for (const ChunkCut& cut : cuts) {
            ends.push_back(cut.end);
            if (!cut.stored) {
                ++scanned;
            } else {
                ASSERT_LT(*cut.stored, stored.sizes.size()) << test.name;
                EXPECT_EQ(cut.end - begin, stored.sizes[*cut.stored]) << test.name;
                std::uint64_t stored_begin = 0;
                for (std::size_t index = 0; index < *cut.stored; ++index) stored_begin += stored.sizes[index];
                EXPECT_EQ(test.after.substr(begin, cut.end - begin), before.substr(stored_begin, cut.end - begin))
                    << test.name << ": a chunk taken as stored holds other bytes";
            }
            begin = cut.end;
        }
        EXPECT_EQ(ends, content_defined_chunk_ends(index)) << test.name;
        if (test.local) {
            EXPECT_LE(scanned, 4u) << test.name << ": " << cuts.size() << " chunks";
        } else {
            EXPECT_EQ(scanned, cuts.size()) << test.name;
        }
    }
}

TEST(OutputChunksTest, AChunkIsNamedByTheSha256OfItsBytes) {
    EXPECT_EQ(chunk_content_name({"ab", "c"}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(chunk_content_name({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // However its bytes are split into pieces: short ones, empty ones, ones
    // that fill a page of it exactly or run past one, one longer than many.
    std::string text;
    for (int line = 0; text.size() < 3 * 4096 + 17; ++line) text += fmt::format("line {} of the report\n", line);
    const std::string_view flat(text);
    const std::string expected = support::sha256_hex(flat);
    const std::vector<std::vector<std::size_t>> splits = {
        {}, {1}, {4095}, {4096}, {4097}, {4096, 8192}, {7, 7, 7, 4090, 4100}, {2 * 4096 + 3},
    };
    for (const std::vector<std::size_t>& cuts : splits) {
        std::vector<std::string_view> views;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            views.push_back(flat.substr(from, cut - from));
            from = cut;
        }
        views.push_back(flat.substr(from));
        EXPECT_EQ(chunk_content_name(views), expected) << views.size() << " pieces, the first " << views[0].size();
    }
}

}  // namespace
}  // namespace quorv::check::cache
