#include "rust/facts/workspace_facts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "build_paths.hpp"
#include "rust/workspace/workspace_loading.hpp"
#include "rust_workspace_fixture.hpp"

namespace quorv::rust {
namespace {

namespace fs = std::filesystem;

const fs::path source_dir = quorv_test::source_dir;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The golden document covers field order, `null` for every absent value,
// module parts, the four use resolutions, derives, visibility forms,
// implementations, inline modules, character columns and a parse failure.
// QUORV_UPDATE_GOLDEN=1 rewrites it in compact form; it is kept indented
// (python3 -m json.tool --indent 1) for review.
TEST(RustFactsDocument, MatchesTheGoldenDocument) {
    testing::WorkspaceFixture fixture;
    fixture.copy_from(source_dir / "tests/rust/fixtures/facts_workspace");
    const RustWorkspace workspace = load_rust_workspace(fixture.root());
    ASSERT_EQ(workspace.crates.size(), 2u);
    auto serialized = serialize_rust_workspace_facts(collect_workspace_facts(fixture.root(), workspace.crates));
    ASSERT_TRUE(serialized) << serialized.error();
    const support::json::Value& document = *serialized;

    const fs::path golden = source_dir / "tests/rust/golden/rust_facts.json";
    if (std::getenv("QUORV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary) << support::json::write_compact(document) << "\n";
    auto expected = support::json::parse(read_text(golden));
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_EQ(document, *expected) << support::json::write_compact(document);
}

// The host request's form of the same document: canonical, with a line
// feed only before each file and before the closing bracket.
TEST(RustFactsDocument, TheFramedDocumentIsTheCanonicalOneSplitByFile) {
    testing::WorkspaceFixture fixture;
    fixture.copy_from(source_dir / "tests/rust/fixtures/facts_workspace");
    const RustWorkspace workspace = load_rust_workspace(fixture.root());
    const RustWorkspaceFacts facts = collect_workspace_facts(fixture.root(), workspace.crates);
    support::json::FramedDocument framed = frame_rust_workspace_facts(facts);
    std::string text;
    support::json::append_framed_document(text, framed, true);

    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), facts.files.size() + 1);
    EXPECT_NE(text.find("\n],\"parser_contract\":"), std::string::npos) << text;
    std::string joined = text;
    std::erase(joined, '\n');
    auto document = serialize_rust_workspace_facts(facts);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(joined, support::json::write_canonical(*document));
}

}  // namespace
}  // namespace quorv::rust
