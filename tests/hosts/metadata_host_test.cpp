/*
 * Builds metadata host replies as text and checks that read_host_rule_catalogue either accepts
 * them or refuses them with one exact message. `entry` patches a rule that is accepted as it
 * stands, and `reply` joins entries, tier lists and the protocol head into one object, so a case
 * spells out just the part it changes. Accepted replies are reduced to four counts, which lets one
 * table hold both kinds of outcome. A second test fixes the exact text that metadata_request
 * writes.
 */
#include <string>

#include <gtest/gtest.h>

#include "hosts/metadata_host.hpp"
#include "support/json.hpp"

namespace quorv::hosts {
namespace {

namespace json = support::json;

// Must stay acceptable unchanged, as the `ok 1 1 0 1` case requires; otherwise the cases that
// alter one member could be refused for another reason than the one they name.
constexpr const char* kCustomEntry = R"({"code":"XAPI001","family":"XAPI","slug":"api","message":"m",
  "remediation":null,"severity":"error","enabled_by_default":true,"analyzers":["python"],
  "execution_owner":"project","kind":"custom","pack":null,"alias_of":null,"implementation_code":null,
  "source":"rules/api.py","cacheable":null,"options":[],"constraints":[],"thresholds":[],
  "contract_behaviors":[],"configuration_inputs":[],"limits":[]})";

// The custom entry with some members replaced (a null value removes one).
std::string entry(const std::string& changes = "{}") {
    // Both parse results are dereferenced without a check, so `changes` has to be valid JSON with
    // an object at the top.
    json::Value base = *json::parse(kCustomEntry);
    const json::Value changed = *json::parse(changes);
    for (const json::Member& change : changed.as_object().members()) {
        // Removal is asked for with the string `<absent>`; a JSON null takes the other branch and
        // is stored, which is how the case with `"source":null` gets its null.
        if (change.value.is_string() && change.value.as_string() == "<absent>") {
            auto& members = base.as_object().members();
            std::erase_if(members, [&](const json::Member& m) { return m.key == change.key; });
        } else {
            // A key that the base lacks is added, so `{"extra":1}` yields an entry with one member
            // too many.
            base.as_object().set(change.key, change.value);
        }
    }
    return json::write_compact(base);
}

// `tiers` and `head` are member lists without braces. Spacing matters here, because a message can
// hold a column: without `ignored`, the reply with an empty catalogue is 84 characters long and
// the error points at its closing brace.
std::string reply(const std::string& catalogue,
                  const std::string& tiers = R"("blocking":[],"warnings":[],"ignored":[])",
                  const std::string& head = R"("protocol":4,"package_version":"0.24.0")") {
    return "{" + head + ",\"catalogue\":[" + catalogue + "]," + tiers + "}";
}

TEST(MetadataCatalogueTest, TheReplyIsCheckedStrictlyBeforeUse) {
    struct Case {
        std::string reply;
        std::string outcome;  // "ok <catalogue> <blocking> <warnings> <ignored>" or the message
    };
    // A code may be blocking and ignored at once, but not warning together with either; with all
    // three, the clash of blocking and warning is the one reported. `XB1` is unknown because no
    // catalogue entry carries it.
    const Case cases[] = {
        {reply(""), "ok 0 0 0 0"},
        {reply(entry(), R"("blocking":["XAPI001"],"warnings":[],"ignored":["XAPI001"])"), "ok 1 1 0 1"},
        {"[]", "Custom-rule metadata host response has no catalogue array."},
        {R"({"catalogue":{}})", "Custom-rule metadata host response has no catalogue array."},
        {"{} x", "Invalid custom-rule metadata host response: trailing characters at line 1 column 4"},
        {reply("1"), "Custom-rule catalogue entry must be an object."},
        {reply(entry(R"({"extra":1})")), "Custom-rule catalogue entry has an incompatible schema."},
        {reply(entry(R"({"cacheable":"<absent>"})")), "Custom-rule catalogue entry has an incompatible schema."},
        {reply("", R"("blocking":[],"warnings":[])"),
         "Invalid custom-rule metadata host response: missing field `ignored` at line 1 column 84"},
        {reply("", R"("blocking":[],"warnings":[],"ignored":[])", R"("protocol":3,"package_version":"0.24.0")"),
         "Incompatible custom-rule metadata protocol 3; expected 4."},
        {reply("", R"("blocking":[],"warnings":[],"ignored":[])", R"("protocol":4,"package_version":"0.24.1")"),
         "Custom-rule metadata host version 0.24.1 does not match native quorv 0.24.0."},
        {reply(entry(R"({"code":"XAPI"})")), "Catalogue rule XAPI must use one exact rule code."},
        {reply(entry(R"({"code":"QFA001","kind":"pack"})")), "Catalogue rule QFA001 has incompatible kind pack."},
        {reply(entry() + "," + entry()), "Duplicate rule code XAPI001 in custom metadata."},
        {reply(entry(R"({"source":null})")), "Catalogue rule XAPI001 contains incompatible metadata."},
        {reply(entry(R"({"severity":"fatal"})")), "Catalogue rule XAPI001 contains incompatible metadata."},
        {reply(entry(R"({"analyzers":["python","python"]})")),
         "Catalogue rule XAPI001 contains incompatible metadata."},
        {reply(entry(R"({"code":"QPDG001","kind":"pack","pack":"dagster","alias_of":"QPDG001","source":null})")),
         "Catalogue rule QPDG001 contains incompatible metadata."},
        {reply(entry(R"({"constraints":[{"name":"n","description":"d","values":["a","a"]}]})")),
         "Catalogue rule XAPI001 contains an incompatible constraint."},
        {reply(entry(R"({"thresholds":["max_file_lines","max_file_lines"]})")),
         "Catalogue rule XAPI001 contains incompatible effective inputs."},
        {reply(entry(R"({"thresholds":["max_depth"]})")),
         "Catalogue rule XAPI001 contains incompatible effective inputs."},
        {reply(entry(R"({"limits":[{"name":"","description":"d","value":1}]})")),
         "Catalogue rule XAPI001 contains an incompatible fixed limit."},
        {reply(entry(), R"("blocking":[],"warnings":["XAPI001","XAPI001"],"ignored":[])"),
         "Duplicate warnings tier member: XAPI001."},
        {reply(entry(), R"("blocking":[],"warnings":[],"ignored":["XB1"])"), "Unknown ignored tier member: XB1."},
        {reply(entry(), R"("blocking":["XAPI001"],"warnings":["XAPI001"],"ignored":["XAPI001"])"),
         "Rule XAPI001 cannot be configured as both blocking and warning."},
        {reply(entry(), R"("blocking":[],"warnings":["XAPI001"],"ignored":["XAPI001"])"),
         "Rule XAPI001 cannot be configured as both warning and ignored."},
    };
    for (const Case& c : cases) {
        auto project = read_host_rule_catalogue(c.reply);
        const std::string outcome =
            project
                ? "ok " + std::to_string(project->catalogue.size()) + " " + std::to_string(project->blocking.size()) +
                      " " + std::to_string(project->warnings.size()) + " " + std::to_string(project->ignored.size())
                : project.error();
        EXPECT_EQ(outcome, c.outcome) << c.reply;
    }
}

TEST(MetadataCatalogueTest, TheRequestKeepsItsKeyOrder) {
    // A target that is not given is written as null, not left out.
    EXPECT_EQ(metadata_request("/repo", std::nullopt), R"({"protocol":4,"project_root":"/repo","target":null})");
    // The byte FF is not valid UTF-8 and comes out as EF BF BD, the replacement character U+FFFD.
    // The `p` ends the hex escape before it; a letter from a to f would be read as part of it.
    EXPECT_EQ(metadata_request("/r\xffpo", std::string("web")),
              "{\"protocol\":4,\"project_root\":\"/r\xef\xbf\xbdpo\",\"target\":\"web\"}");
}

}  // namespace
}  // namespace quorv::hosts
