/*
 * Checks which statements inside functions are recorded as changing state that belongs to an outer
 * scope. The helper cuts the recorded ranges out of the source, so the tables compare readable
 * text instead of offsets, and one separate test pins the raw line, column and offset values.
 */
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/tables/state_resolution.hpp"

namespace quorv::python {
namespace {

// The source text of each recorded range.
std::vector<std::string> resolved_texts(const std::string& source) {
    auto facts = testing::parse_snippet(source);
    std::vector<std::string> texts;
    for (const StateResolution& record : state_resolution(*facts)) {
        // The end offset is exclusive, so end minus start is the length. The piece is copied into
        // a string of its own before facts goes away.
        texts.emplace_back(facts->source().substr(record.start_offset, record.end_offset - record.start_offset));
    }
    return texts;
}

TEST(StateResolution, OuterStateByScope) {
    struct Case {
        const char* source;
        std::vector<std::string> expected;
    };
    // A parameter or local assignment of the same name hides the outer one, so nothing is recorded
    // unless global or nonlocal brings it back. Imported names, code at module or class level and
    // default argument values give no record either. In the STATE case the subscript write is
    // listed before the update call that precedes it in the source, so the list is not in source
    // order.
    const Case cases[] = {
        {"CACHE = {}\ndef f(key, value):\n    CACHE[key] = value\n", {"CACHE[key]"}},
        {"CACHE = {}\ndef f(CACHE, key, value):\n    CACHE[key] = value\n", {}},
        {"counter = 0\ndef f():\n    global counter\n    counter = counter + 1\n", {"counter"}},
        {"counter = 0\ndef f():\n    counter = counter + 1\n", {}},
        {"def outer():\n    items = []\n    def inner(x):\n        items.append(x)\n", {"items.append(x)"}},
        {"def outer():\n    items = []\n    def inner():\n        nonlocal items\n        items = []\n", {"items"}},
        {"import os\ndef f(key):\n    os.environ[key] = '1'\n", {}},
        {"from registry import REGISTRY\ndef f():\n    REGISTRY.clear()\n", {}},
        {"REGISTRY = []\ndef f():\n    [r.clear() for r in REGISTRY]\n", {}},
        {"REGISTRY = []\nREGISTRY.append(1)\nclass C:\n    REGISTRY.append(2)\n", {}},
        {"REGISTRY = {}\ndef f(k, d=REGISTRY.setdefault(k, 0)):\n    pass\n", {}},
        {"B = None\ndef f(a):\n    a.x = B.y = 1\n", {"B.y"}},
        {"STATE = {}\ndef f(x):\n    STATE.update(x)\n    STATE['k'] = x\n", {"STATE['k']", "STATE.update(x)"}},
        {"STATE = {}\nhandler = lambda x: STATE.update(x)\n", {"STATE.update(x)"}},
        {"STATE = {}\ndef f():\n    global STATE\n    del STATE\n", {"STATE"}},
        {"STATE = {}\ndef f():\n    STATE = {}\n    STATE.update(x=1)\n", {}},
        {"def f(x):\n    try:\n        pass\n    except E as err:\n        err.notes.append(x)\n", {}},
    };
    for (const Case& test : cases) EXPECT_EQ(resolved_texts(test.source), test.expected) << test.source;
}

// Receivers that are calls or other expressions without a root name bind
// nothing the table can resolve, and never stop the extraction.
TEST(StateResolution, CallsOnReceiversWithoutARootNameRecordNothing) {
    // The last call has a root name and must still be recorded, which proves that the three
    // receivers before it were skipped without ending the walk.
    EXPECT_EQ(resolved_texts("ITEMS = []\n"
                             "class C:\n"
                             "    def m(self, x):\n"
                             "        self.get_items().append(x)\n"
                             "        make().update(x)\n"
                             "        (a or b).add(x)\n"
                             "        ITEMS.append(x)\n"),
              std::vector<std::string>{"ITEMS.append(x)"});
}

TEST(StateResolution, RangesCarryLinesAndColumns) {
    auto facts = testing::parse_snippet("CACHE = {}\ndef f(k):\n    CACHE[k] = 1\n");
    ASSERT_EQ(state_resolution(*facts).size(), 1u);
    EXPECT_EQ(state_resolution(*facts)[0], (StateResolution{3, 4, 25, 3, 12, 33}));
}

}  // namespace
}  // namespace quorv::python
