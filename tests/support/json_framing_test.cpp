/*
 * Builds a JSON document whose file entries are ready-made texts, and checks that splicing them
 * into a request gives the same bytes as copying them. A spliced text keeps its main text apart
 * from a list of pieces, each with an offset, and joined puts them together.
 */
#include "support/json_framing.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::support::json {
namespace {

// The null member keeps the place of "files" between the other two keys, while the entries
// themselves are held in document.files.
FramedDocument document_of(std::vector<std::string> files) {
    FramedDocument document;
    document.members.set("schema", "v1");
    document.members.set("files", nullptr);
    document.members.set("analyzer", "typescript");
    document.files = std::move(files);
    return document;
}

// A document spliced into a request is the document copied into it, byte
// for byte, wherever it stands in the request, and its files are held once.
TEST(FramedDocumentTest, SplicedFilesReadAsTheCopiedOnes) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {R"({"path":"a.ts"})"},
        {R"({"path":"a.ts"})", R"({"path":"b.ts","calls":[1]})", R"({"path":"c.ts"})"},
    };
    for (const std::vector<std::string>& files : cases) {
        FramedDocument copied = document_of(files);
        std::string expected = R"({"facts":)";
        append_framed_document(expected, copied, true);
        expected += R"(,"subjects":[]})";

        FramedDocument spliced = document_of(files);
        SplicedText request;
        request.text = R"({"facts":)";
        // This has to be set before the append, and must point to the request whose text is
        // appended to, as the pieces are placed by offsets into that text.
        spliced.spliced_into = &request;
        append_framed_document(request.text, spliced, true);
        request.text += R"(,"subjects":[]})";

        EXPECT_EQ(request.joined(), expected) << files.size() << " files";
        EXPECT_EQ(request.pieces.size(), files.size());
        // The entries have left the document for the request's pieces, so they are not held twice.
        EXPECT_TRUE(spliced.files.empty());
    }
}

TEST(SplicedTextTest, PiecesStandAtTheirOffsetsInTurn) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::size_t, std::string>> pieces;
        std::string joined;
    };
    // Offsets count bytes of the original text, not of the joined result: in "0a1b2" the last
    // piece has offset 2, the end of "ab". Pieces that share an offset keep their list order.
    const Case cases[] = {
        {"no pieces", "abc", {}, "abc"},
        {"at the start and the end", "abc", {{0, "<"}, {3, ">"}}, "<abc>"},
        {"several at one offset", "ab", {{1, "1"}, {1, "2"}, {1, "3"}}, "a123b"},
        {"between every byte", "ab", {{0, "0"}, {1, "1"}, {2, "2"}}, "0a1b2"},
        {"an empty text", "", {{0, "x"}, {0, "y"}}, "xy"},
    };
    for (const Case& c : cases) {
        SplicedText spliced{c.text, c.pieces};
        EXPECT_EQ(spliced.joined(), c.joined) << c.name;
    }
}

}  // namespace
}  // namespace quorv::support::json
