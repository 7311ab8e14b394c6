/*
 * Pins down the text forms that skill ownership rests on: canonical JSON, the one-line owner
 * marker built from it, and the generated and project markers stamped next to it. The tests move
 * from writer to reader. A marker is rendered or published, read back out of the whole content,
 * and its fingerprint is then compared with that same content. Both publishing paths load a
 * context from a small repository on disk, because the owner and input fingerprints are computed
 * from it.
 */
#include <gtest/gtest.h>

#include "skills/ownership_marker.hpp"
#include "skills/skill_markers.hpp"
#include "skills_fixture.hpp"

namespace quorv::skills {
namespace {

using support::json::Array;
using support::json::Object;
using support::json::Value;
using testing::Repository;

// Sets the members in the order given, so a case can list its keys out of order and leave the
// sorting to the writer.
Value object(std::initializer_list<std::pair<const char*, Value>> members) {
    Object built;
    for (const auto& [key, value] : members) built.set(key, value);
    return built;
}

TEST(CanonicalJson, SortsKeysAndEscapesEverythingOutsideAscii) {
    const struct {
        Value value;
        std::string text;
    } cases[] = {
        {Object{}, "{}"},
        {Array{}, "[]"},
        {object({{"b", Array{Object{}, Array{}}}, {"a", 1}}), R"({"a":1,"b":[{},[]]})"},
        {object({{"ab", 1}, {"a", 2}, {"\xc3\xa9", 3}, {"z", 4}}), R"({"a":2,"ab":1,"z":4,"\u00e9":3})"},
        {Array{object({{"y", 1}, {"x", 2}}), 3}, R"([{"x":2,"y":1},3])"},
        {Value("line\nunit\x1f del\x7f /"), "\"line\\nunit\\u001f del\x7f /\""},
        {Value("\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"), R"("\u00e9 \u20ac \ud83d\ude00")"},
        {Array{Value(-3), Value(true), Value(nullptr)}, "[-3,true,null]"},
    };
    for (const auto& c : cases) EXPECT_EQ(write_ascii_canonical_json(c.value), c.text);
    // The spaced form puts a space after separators only. The comma and colon inside "x,y:z\"q"
    // must stay untouched, which a plain text replacement over the compact form would get wrong.
    EXPECT_EQ(write_spaced_canonical_json(object({{"b", "x,y:z\"q"}, {"a", Array{1, 2}}})),
              R"({"a": [1, 2], "b": "x,y:z\"q"})");
    EXPECT_EQ(sha256_hex_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(OwnershipMarker, RendersTheCanonicalLine) {
    EXPECT_EQ(
        render_ownership_marker({2, "quorv-demo", "o", "i", ""}),
        R"(<!-- quorv-skill-owner: {"content_fingerprint":"","identity":"quorv-demo","input_fingerprint":"i","owner":"o","schema":2} -->)");
}

// Reading is strict about the set of members and their types but not about their order. Schemas 1
// and 2 are accepted, and 2.0, -1 and "2" are refused. A second line that merely starts with the
// prefix, such as the one ending in x, makes the content ambiguous and so yields no marker. The
// marker must also begin its line, so a single leading space hides it.
TEST(OwnershipMarker, ReadsExactlyOneWellFormedLine) {
    const std::string good = render_ownership_marker({2, "quorv-demo", "o", "i", "c"});
    const std::string prefix = std::string(kOwnerMarkerPrefix);
    // Builds marker lines by hand, since the renderer cannot produce the malformed or reordered
    // ones. The base string below leaves out schema so that each case can append its own.
    const auto with = [&](std::string members) { return prefix + "{" + members + "} -->"; };
    const std::string base = R"("content_fingerprint":"c","identity":"quorv-demo","input_fingerprint":"i","owner":"o")";
    const struct {
        const char* name;
        std::string content;
        std::optional<std::uint32_t> schema;
    } cases[] = {
        {"canonical line", "text\n" + good + "\nmore\n", 2},
        {"CR LF line end", good + "\r\nmore", 2},
        {"last line without LF", "text\n" + good, 2},
        {"members in another order",
         with(R"("schema":2,"owner":"o","identity":"quorv-demo","input_fingerprint":"i","content_fingerprint":"c")"),
         2},
        {"schema 1", with(base + R"(,"schema":1)"), 1},
        {"two marker lines", good + "\n" + good + "x\n", std::nullopt},
        {"prefix and suffix overlap", prefix + "-->\n", std::nullopt},
        {"schema 3", with(base + R"(,"schema":3)"), std::nullopt},
        {"schema 2.0", with(base + R"(,"schema":2.0)"), std::nullopt},
        {"schema -1", with(base + R"(,"schema":-1)"), std::nullopt},
        {"schema as text", with(base + R"(,"schema":"2")"), std::nullopt},
        {"extra member", with(base + R"(,"schema":2,"x":1)"), std::nullopt},
        {"owner missing",
         with(R"("content_fingerprint":"c","identity":"quorv-demo","input_fingerprint":"i","schema":2)"), std::nullopt},
        {"indented", " " + good, std::nullopt},
        {"no marker", "just text\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto marker = read_ownership_marker(c.content);
        // Both sides are reduced to an optional schema, so a refused marker compares equal to
        // nullopt.
        EXPECT_EQ(marker ? std::optional(marker->schema) : std::nullopt, c.schema) << c.name;
    }
}

// The directory web/src is created along with the configuration because loading refuses configured
// roots that do not exist.
Repository small_repository() {
    return Repository({{"web/src/", ""},
                       {"quorv.toml",
                        "[targets.web]\nanalyzer = \"typescript\"\nroot = \"web\"\nroots = [\"src\"]\n"
                        "rule_packs = [\"typescript\"]\nselect = [\"QPTSP001\"]\n"}});
}

TEST(GeneratedMarker, StampsAContentThatVerifiesUntilItChanges) {
    const Repository repository = small_repository();
    const SkillContext context = repository.loaded();
    const std::string rendered = "---\n---\n\n" + std::string(kGeneratedMarker) + "\n\n# Quorv\n";
    auto stamped = check_generated_marker(context, rendered);
    ASSERT_TRUE(stamped.has_value()) << stamped.error();
    const auto lines = content_lines(*stamped);
    // The front matter and a blank line fill indexes 0 to 2, so the generated marker sits at 3 and
    // the owner marker is inserted directly after it at 4. The size is asserted first because the
    // indexing below is unchecked.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], kGeneratedMarker);
    EXPECT_TRUE(lines[4].starts_with(kOwnerMarkerPrefix));

    const auto marker = read_ownership_marker(*stamped);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->schema, 2u);
    EXPECT_EQ(marker->identity, context.identity);
    EXPECT_EQ(marker->owner, fingerprint_skill_owner(context));
    EXPECT_TRUE(content_fingerprint_matches(*stamped, *marker));
    // A freshly stamped schema 2 marker is verified by its content fingerprint and must not also
    // pass as legacy ownership.
    EXPECT_FALSE(legacy_ownership_matches(*stamped, *marker, context.identity));
    // The marker is the old one while the content has gained one character, so the recomputed
    // fingerprint differs.
    EXPECT_FALSE(content_fingerprint_matches(*stamped + "x", *marker));
    std::string spaced = *stamped;
    // The 10 characters of "schema":2 gain a space. The marker still parses to the same members,
    // yet the match fails: the marker line must also keep its canonical spelling.
    spaced.replace(spaced.find("\"schema\":2"), 10, "\"schema\": 2");
    ASSERT_TRUE(read_ownership_marker(spaced).has_value());
    EXPECT_FALSE(content_fingerprint_matches(spaced, *read_ownership_marker(spaced)));

    const std::string twice = rendered + std::string(kGeneratedMarker) + "\n";
    const std::string legacy = "# Quorv\n" + std::string(kLegacyGeneratedMarker) + "\n";
    // Two generated markers, only the legacy one, and none at all give the same error. Stamping
    // needs exactly one current marker.
    for (const std::string& invalid : {twice, legacy, std::string("# Quorv\n")})
        EXPECT_EQ(check_generated_marker(context, invalid).error(),
                  "Generated skill content contains an invalid generated marker.");
    // Detection is wider than stamping: the legacy line counts here although it was refused above.
    // Text in front of the marker on the same line still disqualifies it.
    EXPECT_TRUE(has_generated_marker_line(legacy));
    EXPECT_FALSE(has_generated_marker_line("x " + std::string(kGeneratedMarker)));
}

TEST(ProjectSkillMarker, AppendsTheMarkersAfterTheContent) {
    const Repository repository = small_repository();
    const SkillContext context = repository.loaded();
    const auto published = [&](std::string content) {
        return publish_project_skill_marker(context, ProjectSkill{"notes", {{"SKILL.md", std::move(content), 438}}});
    };
    for (const std::string& source : {std::string("# Notes"), std::string("# Notes\n"), std::string()}) {
        auto text = published(source);
        ASSERT_TRUE(text.has_value()) << text.error();
        // Markers must start on a line of their own. "# Notes" gains a line feed, "# Notes\n" is
        // left as it is, and empty content becomes a single line feed before the markers.
        const std::string expected_start = source.empty() || !source.ends_with('\n') ? source + "\n" : source;
        EXPECT_TRUE(text->starts_with(expected_start + std::string(kProjectSkillMarker) + "\n" +
                                      std::string(kOwnerMarkerPrefix)));
        EXPECT_TRUE(text->ends_with(" -->\n"));
        const auto marker = read_ownership_marker(*text);
        ASSERT_TRUE(marker.has_value());
        // The identity is the project skill's own name, not the identity of the context it is
        // published from.
        EXPECT_EQ(marker->identity, "notes");
        EXPECT_TRUE(content_fingerprint_matches(*text, *marker));
    }
    // Only a SKILL.md at the top of the skill counts; one inside docs/ does not.
    EXPECT_EQ(publish_project_skill_marker(context, ProjectSkill{"notes", {{"docs/SKILL.md", "x", 438}}}).error(),
              "project skill \"notes\" has no SKILL.md");

    const ProjectSkill skill{"notes", {{"SKILL.md", "# Notes\n", 438}, {"refs/a.md", "a", 438}}};
    const std::string input = fingerprint_project_skill_inputs(context, skill).value();
    ProjectSkill read_only = skill;
    // The input fingerprint covers mode and path as well as content. 292 is octal 0444 against
    // 438, octal 0666, and the file's text stays "a" in both variants.
    read_only.files[1].mode = 292;
    ProjectSkill renamed = skill;
    renamed.files[1].path = "refs/b.md";
    EXPECT_NE(fingerprint_project_skill_inputs(context, read_only).value(), input);
    EXPECT_NE(fingerprint_project_skill_inputs(context, renamed).value(), input);
}

}  // namespace
}  // namespace quorv::skills
