/*
 * Loads the TypeScript, TSX and JavaScript grammars into the tree-sitter runtime in turn and
 * parses a short sample with each. A case passes when the runtime accepts the language, a tree
 * comes back, and its root has the expected kind and no error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <tree_sitter/api.h>

extern "C" {
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_javascript();
}

namespace {

struct GrammarCase {
    const char* name;
    const TSLanguage* (*language)();
    const char* source;
    const char* root_kind;
};

// Every compiled grammar loads into the runtime and parses its language.
TEST(TreeSitterGrammars, ParseASampleOfTheirLanguage) {
    const GrammarCase cases[] = {
        {"typescript", tree_sitter_typescript, "export function f(a: number): string { return `${a}`; }\n", "program"},
        {"tsx", tree_sitter_tsx, "const x = <div className=\"a\">{1}</div>;\n", "program"},
        {"javascript", tree_sitter_javascript, "import x from './x.js';\nclass A { #p = 1; }\n", "program"},
    };
    for (const GrammarCase& c : cases) {
        std::unique_ptr<TSParser, void (*)(TSParser*)> parser(ts_parser_new(), ts_parser_delete);
        ASSERT_TRUE(ts_parser_set_language(parser.get(), c.language())) << c.name;
        std::unique_ptr<TSTree, void (*)(TSTree*)> tree(
            ts_parser_parse_string(parser.get(), nullptr, c.source, static_cast<uint32_t>(std::strlen(c.source))),
            ts_tree_delete);
        ASSERT_NE(tree, nullptr) << c.name;
        TSNode root = ts_tree_root_node(tree.get());
        EXPECT_STREQ(ts_node_type(root), c.root_kind) << c.name;
        // Tree-sitter recovers from syntax errors and still returns a tree, so the root kind alone
        // would prove little; this check covers the whole tree below the root.
        EXPECT_FALSE(ts_node_has_error(root)) << c.name;
    }
}

}  // namespace
