/*
 * Checks which changes to a function's parameters are recorded as mutations, and with which flags.
 * The first test turns each record into a short string so that a table of snippets can be compared
 * as plain lists; the second reads the records directly for their order and for the setter and
 * dunder flags. Positions are line from 1 and column from 0.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/state_mutations.hpp"

namespace quorv::python {
namespace {

using ::testing::ElementsAre;

// "function:name@line:column" plus "+returned".
std::vector<std::string> mutations_of(const std::string& source) {
    // The strings own their text, so the result stays valid after facts is destroyed on return.
    std::vector<std::string> out;
    auto facts = testing::parse_snippet(source);
    for (const StateMutation& mutation : state_mutations(*facts)) {
        out.push_back(mutation.function_name + ":" + mutation.name + "@" + std::to_string(mutation.line) + ":" +
                      std::to_string(mutation.column) + (mutation.returned ? "+returned" : ""));
    }
    return out;
}

TEST(StateMutations, WhatCountsAsAMutation) {
    struct Case {
        const char* source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"def add(items, x):\n    items.append(x)\n", {"add:items@2:4"}},
        {"def add(items, x):\n    items.append(x)\n    return items\n", {"add:items@2:4+returned"}},
        {"def add(items, x):\n    items.append(x)\n    return [len(items)]\n", {"add:items@2:4+returned"}},
        {"class C:\n    def set_name(self, value):\n        self.name = value\n", {}},
        {"class C:\n    def set_name(self, value):\n        value.append(1)\n", {"set_name:value@3:8"}},
        {"def f(data):\n    data = normalise(data)\n", {}},
        {"def f(data):\n    data += [1]\n", {}},
        {"def f(data):\n    data[0] += 1\n", {"f:data@2:4"}},
        {"def f(data):\n    data.x: int = 1\n", {"f:data@2:4"}},
        {"def f(a, b):\n    a.x, b.y = 1, 2\n", {}},
        {"def f(a, b):\n    a.x = b.y = 1\n", {"f:a@2:4"}},
        {"def f(a):\n    a.b[0].c = 1\n", {"f:a@2:4"}},
        {"def f(a):\n    a.items().append(1)\n    a.copy()\n", {}},
        {"def f(a):\n    a.items.append(1)\n", {"f:a@2:4"}},
        {"def f(a):\n    make().update(a)\n    a.get(1)\n", {}},
        {"def outer(cfg):\n    def inner():\n        cfg.update(x=1)\n", {"outer:cfg@3:8"}},
        {"def f(a):\n    for x in y:\n        a.add(x)\n    a.pop()\n", {"f:a@4:4"}},
    };
    for (const Case& test : cases) EXPECT_EQ(mutations_of(test.source), test.expected) << test.source;
}

TEST(StateMutations, ExemptionFlagsAndOrder) {
    auto facts = testing::parse_snippet(
        "async def early(a):\n    a.clear()\n"
        "class C:\n"
        "    @name.setter\n    def name(self, value):\n        value.add(1)\n"
        "    def __eq__(self, other):\n        other.seen = True\n"
        "def late(b):\n    b.remove(1)\n");
    const std::vector<StateMutation>& mutations = state_mutations(*facts);
    std::vector<std::string> names;
    for (const StateMutation& mutation : mutations) names.push_back(mutation.function_name);
    // Records do not follow the source: the plain module function comes first, then the methods,
    // and the async function last although it is written first.
    EXPECT_THAT(names, ElementsAre("late", "name", "__eq__", "early"));
    EXPECT_TRUE(mutations[1].property_setter);
    EXPECT_FALSE(mutations[1].dunder_method);
    EXPECT_TRUE(mutations[2].dunder_method);
    EXPECT_FALSE(mutations[2].property_setter);
    // A plain function carries neither flag, which shows that the flags are not simply set on
    // every record.
    EXPECT_FALSE(mutations[0].dunder_method || mutations[0].property_setter);
}

}  // namespace
}  // namespace quorv::python
