/*
 * Pins the JSON form of check results, faults and threshold uses, both as written bytes and as
 * read back. Writers append to a string; readers pull from a json::Cursor and return either a
 * value or an error text with line and column. Records are read from an object with named fields
 * or from an array in field order, and the two forms differ in what may be left out. Error texts
 * are compared word for word, so rewording one breaks these tests.
 */
#include "model/check_result_json.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/json_cursor.hpp"

namespace quorv::model {
namespace {

namespace json = support::json;

support::Result<CheckResult> read_result(std::string_view text) {
    json::Cursor cursor(text);
    auto result = deserialize_check_result_from_cache_payload(cursor);
    if (!result) return result;
    // A record that reads well still fails unless the cursor also finishes without error, so the
    // whole text has to be accepted and not just its start.
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return result;
}

std::string written(const CheckResult& result) {
    std::string out;
    write_check_result(out, result);
    return out;
}

// Fills the result with values that are easily lost on the way: the largest 64-bit count, a column
// of 0, which must not turn into null, a fault with all its optional fields absent, and a
// cacheable of false, which differs from absent.
CheckResult full_result() {
    CheckResult result;
    result.analyzer = Analyzer::Svelte;
    result.faults.push_back(Fault{"QPDGA001", "QFA001", "src/app.py", 3, 0, "Bad \"thing\"", "Fix it", false});
    result.warnings.push_back(
        Fault{"XAB001", std::nullopt, "web/x.ts", std::nullopt, std::nullopt, "w", std::nullopt, true});
    result.selected = 18446744073709551615u;
    result.excluded = 2;
    result.applied_exceptions = 1;
    result.threshold_uses.push_back(ThresholdUse{"src/app.py", "max_file_lines", 0, "src/*.py", "legacy", 900});
    result.cacheable = false;
    return result;
}

// A default result has Python as its analyzer and no cacheable value. The absent value is written
// as null instead of being dropped, and null must read back as absent for the two results to
// compare equal.
TEST(CheckResultJsonTest, EmptyResultWritesEveryFieldAndReadsBack) {
    CheckResult empty;
    std::string text = written(empty);
    EXPECT_EQ(text,
              R"({"analyzer":"python","faults":[],"warnings":[],"selected":0,"excluded":0,"applied_exceptions":0,)"
              R"("threshold_uses":[],"cacheable":null})");
    auto read = read_result(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, empty);
}

TEST(CheckResultJsonTest, WritingWhatWasReadGivesTheSameBytes) {
    CheckResult result = full_result();
    std::string text = written(result);
    EXPECT_EQ(text,
              R"({"analyzer":"svelte","faults":[{"code":"QPDGA001","alias_of":"QFA001","path":"src/app.py","line":3,)"
              R"("column":0,"message":"Bad \"thing\"","remediation":"Fix it","warning":false}],"warnings":[{"code":)"
              R"("XAB001","alias_of":null,"path":"web/x.ts","line":null,"column":null,"message":"w","remediation":)"
              R"(null,"warning":true}],"selected":18446744073709551615,"excluded":2,"applied_exceptions":1,)"
              R"("threshold_uses":[{"repository_path":"src/app.py","threshold":"max_file_lines","override_order":0,)"
              R"("matched_pattern":"src/*.py","reason":"legacy","effective_value":900}],"cacheable":false})");
    auto read = read_result(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, result);
    // Comparing the second writing as well as the value proves that the read result reproduces the
    // exact text, field order and escapes included.
    EXPECT_EQ(written(*read), text);
}

TEST(CheckResultJsonTest, TextsAreEscapedOnlyWhereJsonRequires) {
    Fault fault{"Q", std::nullopt, "p", std::nullopt, std::nullopt, "a\"b\\c\td\x01/\x7f\xc3\xa9", std::nullopt, false};
    std::string out;
    write_fault(out, fault);
    EXPECT_NE(out.find(R"("message":"a\"b\\c\td\u0001/)"
                       "\x7f\xc3\xa9\""),
              std::string::npos)
        << out;
}

TEST(CheckResultJsonTest, ReadsTheAcceptedFormsAndRejectsTheRest) {
    // Everything but the analyzer and cacheable, so that a case can vary those two and put extra
    // keys in front.
    const std::string lists =
        R"("faults":[],"warnings":[],"selected":1,"excluded":2,"applied_exceptions":3,"threshold_uses":[])";
    struct Case {
        std::string text;
        // "ok:<cacheable>" or the error message.
        std::string outcome;
    };
    // Only cacheable may be missing: an array of seven elements reads as absent, six are too few
    // and nine too many, even though the message for six speaks of 8 elements. Unknown keys are
    // skipped with their nested values, but a repeated known key is an error. An analyzer is a
    // lowercase name or a map with that single key and null. The count 18446744073709551616 is one
    // above the 64-bit maximum, so it is taken as a floating point number and refused.
    const Case cases[] = {
        {R"({"analyzer":"rust",)" + lists + "}", "ok:absent"},
        {R"({"analyzer":"rust",)" + lists + R"(,"cacheable":false})", "ok:false"},
        {R"({"extra":{"nested":[1,{"a":"b"}]},"analyzer":"rust",)" + lists + "}", "ok:absent"},
        {R"(["python",[],[],0,0,0,[]])", "ok:absent"},
        {R"(["python",[],[],0,0,0,[],true])", "ok:true"},
        {R"(["python",[],[],0,0,0])",
         "invalid length 6, expected struct CheckResult with 8 elements at line 1 column 22"},
        {R"(["python",[],[],0,0,0,[],true,1])",
         "invalid length 9, expected fewer elements in array at line 1 column 32"},
        {R"({"analyzer":"rust","faults":[],"faults":[]})", "duplicate field `faults` at line 1 column 40"},
        {R"({"analyzer":"rust","faults":[],"warnings":[],"selected":1,"applied_exceptions":3,"threshold_uses":[]})",
         "missing field `excluded` at line 1 column 101"},
        {"5", "invalid type: integer `5`, expected struct CheckResult at line 1 column 1"},
        {R"(["Python",[],[],0,0,0,[]])",
         "unknown variant `Python`, expected one of `python`, `rust`, `typescript`, `svelte` at line 1 column 9"},
        {R"([{"svelte":null},[],[],0,0,0,[]])", "ok:absent"},
        {R"([{"svelte":1},[],[],0,0,0,[]])", "invalid type: integer `1`, expected unit at line 1 column 12"},
        {R"([{"svelte":null,"rust":null},[],[],0,0,0,[]])",
         "invalid value: map, expected map with a single key at line 1 column 23"},
        {R"([3,[],[],0,0,0,[]])", "invalid type: integer `3`, expected string or map at line 1 column 2"},
        {R"(["rust",[],[],18446744073709551616,0,0,[]])",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 34"},
        {R"(["rust",{},[],0,0,0,[]])", "invalid type: map, expected a sequence at line 1 column 8"},
    };
    for (const Case& c : cases) {
        auto read = read_result(c.text);
        // The error has to be tested first, then whether cacheable is present, since each later
        // branch dereferences what the one before it checked.
        std::string outcome = !read              ? read.error()
                              : !read->cacheable ? "ok:absent"
                              : *read->cacheable ? "ok:true"
                                                 : "ok:false";
        EXPECT_EQ(outcome, c.outcome) << c.text;
    }
}

TEST(CheckResultJsonTest, FaultOptionalFieldsMayBeMissingOnlyFromAnObject) {
    struct Case {
        std::string text;
        std::string outcome;
    };
    const Case cases[] = {
        {R"({"code":"Q1","path":"a.py","message":"m","warning":true})", "ok"},
        {R"(["Q1",null,"a.py",null,null,"m",null,true])", "ok"},
        {R"(["Q1",null,"a.py",null,null,"m",null])",
         "invalid length 7, expected struct Fault with 8 elements at line 1 column 37"},
        {R"({"code":"Q1","path":"a.py","message":"m"})", "missing field `warning` at line 1 column 41"},
        {R"({"code":"Q1","path":"a.py","message":"m","warning":true,"line":0})", "ok"},
        {R"({"code":"Q1","path":"a.py","message":"m","warning":true,"line":-1})",
         "invalid value: integer `-1`, expected u32 at line 1 column 65"},
        {R"({"code":"Q1","path":"a.py","message":"m","warning":true,"line":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 73"},
        {R"({"code":"Q1","path":"a.py","message":"m","warning":true,"line":3.0})",
         "invalid type: floating point `3.0`, expected u32 at line 1 column 66"},
        {R"({"code":"Q1","path":"a.py","message":"m","warning":"yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 56"},
    };
    for (const Case& c : cases) {
        json::Cursor cursor(c.text);
        auto fault = deserialize_fault_from_host_reply(cursor);
        EXPECT_EQ(fault ? "ok" : fault.error(), c.outcome) << c.text;
    }
    // The omitted fields must come back as absent, not as zero or empty text.
    json::Cursor cursor(R"({"code":"Q1","path":"a.py","message":"m","warning":true})");
    auto fault = deserialize_fault_from_host_reply(cursor);
    ASSERT_TRUE(fault);
    EXPECT_EQ(*fault, (Fault{"Q1", std::nullopt, "a.py", std::nullopt, std::nullopt, "m", std::nullopt, true}));
}

TEST(CheckResultJsonTest, HostReplyKeysAndTextsMustBeUtf8) {
    // The first text has the byte 0xff, which UTF-8 never uses, inside a key; the second has 0xc3,
    // which opens a two-byte character, directly before the closing quote. The first literal is
    // split after \xff because d and e are hex digits and would otherwise be read as part of the
    // escape.
    for (std::string text : {std::string("{\"co\xff"
                                         "de\":\"Q1\",\"path\":\"a\",\"message\":\"m\",\"warning\":true}"),
                             std::string("{\"code\":\"Q\xc3\",\"path\":\"a\",\"message\":\"m\",\"warning\":true}")}) {
        json::Cursor cursor(text);
        auto fault = deserialize_fault_from_host_reply(cursor);
        ASSERT_FALSE(fault) << text;
        EXPECT_NE(fault.error().find("invalid unicode code point"), std::string::npos) << fault.error();
    }
}

TEST(CheckResultJsonTest, ThresholdUseNeedsAllSixFields) {
    json::Cursor full(R"(["p","max_file_lines",2,"*.py","why",4294967295])");
    auto use = deserialize_threshold_use_from_cache_payload(full);
    ASSERT_TRUE(use) << use.error();
    EXPECT_EQ(*use, (ThresholdUse{"p", "max_file_lines", 2, "*.py", "why", 4294967295u}));

    // An object gets no leniency here: unlike a fault, a threshold use has no field that may be
    // left out.
    json::Cursor missing(
        R"({"repository_path":"p","threshold":"t","override_order":2,"matched_pattern":"*","reason":"r"})");
    auto error = deserialize_threshold_use_from_cache_payload(missing);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error(), "missing field `effective_value` at line 1 column 93");
}

TEST(CheckResultJsonTest, FieldLookupsFollowDeclarationOrder) {
    // Indexes count from zero and match the places in the array form, so moving a field changes
    // both. The lookup is case sensitive, which is why "Code" finds nothing.
    EXPECT_EQ(check_result_field_index("cacheable"), 7u);
    EXPECT_EQ(fault_field_index("alias_of"), 1u);
    EXPECT_EQ(identify_threshold_use_field("effective_value"), 5u);
    EXPECT_FALSE(fault_field_index("Code"));
    EXPECT_EQ(analyzer_to_json_value(Analyzer::Typescript), json::Value("typescript"));
}

}  // namespace
}  // namespace quorv::model
