/*
 * Holds three path comparisons to a plain model: split both texts into components and compare the
 * lists. Each pair of spellings goes through equality, ordering and prefix tests, and the result
 * must equal what the lists give. A faster comparison that works on the raw text can thus be
 * changed freely as long as it agrees with the splitter.
 */
#include "rust/path_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorv::rust {
namespace {

// Spellings that split alike and unlike: roots, repeated and trailing
// slashes, "." leading or inside, "..", prefixes by bytes that are no
// prefix by components, bytes above 0x7f, and bytes that are not UTF-8.
const std::vector<std::string> spellings{"",
                                         "/",
                                         "//",
                                         "/.",
                                         ".",
                                         "./",
                                         "./a",
                                         "a",
                                         "a/",
                                         "a//",
                                         "./a/b",
                                         "a/./b",
                                         "a/b",
                                         "a/b/",
                                         "a//b",
                                         "/a/b",
                                         "//a/b",
                                         "/a/./b",
                                         "/./a",
                                         "a/..",
                                         "a/../b",
                                         "..",
                                         "../a",
                                         "ab",
                                         "a/bc",
                                         "a/b/c",
                                         "a.rs",
                                         "a-b",
                                         "A",
                                         "/a",
                                         "/ab",
                                         "/a/b.rs",
                                         "/a/b/c",
                                         "./.",
                                         "a/.",
                                         "\xc3\xa9",
                                         "a/\xc3\xa9",
                                         "a/\xff",
                                         "a/\xfe",
                                         "\xff/b",
                                         "a/\xef\xbf\xbd",
                                         "/\xff"};

// The splitter serves as the reference here, so an error in it would not show up in this test.
std::vector<std::string> components_of(const std::string& text) { return rust_path_component_strings(text); }

TEST(RustPathTexts, ComparisonsFollowTheSplitComponents) {
    for (const std::string& a : spellings) {
        // The full product covers each pair in both orders and each spelling against itself, so a
        // new spelling is tested against all others just by adding it to the list.
        for (const std::string& b : spellings) {
            const std::vector<std::string> left = components_of(a);
            const std::vector<std::string> right = components_of(b);
            // The size check comes first because this form of std::equal reads as many elements
            // from right as left has.
            const bool prefix = left.size() <= right.size() && std::equal(left.begin(), left.end(), right.begin());
            EXPECT_EQ(paths_equal(a, b), left == right) << "'" << a << "' '" << b << "'";
            // Component order is not byte order. "a-b" sorts before "a/b" as text, since '-' is
            // below '/', but the list {"a", "b"} sorts before {"a-b"} because "a" is a prefix of
            // "a-b".
            EXPECT_EQ(path_less(a, b), left < right) << "'" << a << "' '" << b << "'";
            // The arguments are swapped: a is the prefix and b the path being tested.
            EXPECT_EQ(path_starts_with(b, a), prefix) << "'" << b << "' starts with '" << a << "'";
        }
    }
}

}  // namespace
}  // namespace quorv::rust
