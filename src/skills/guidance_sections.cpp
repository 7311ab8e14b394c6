/*
 * Supplies guidance sections as lists of Markdown lines. Two of the functions return text fixed in
 * the code, while render_review_guidance also loads a section from the embedded asset and so is
 * the one that can fail. Long lines are written as adjacent string literals that the compiler
 * joins: a comma ends a line of the document, and leaving one out merges two lines without any
 * error.
 */
#include "skills/guidance_sections.hpp"

#include "skills/guidance_asset.hpp"

namespace quorv::skills {

// The fixed advice and a blank line come first, then the section from the asset. If loading fails,
// the error is passed on and no partial list is returned.
support::Result<GuidanceLines> render_review_guidance() {
    GuidanceLines lines{
        "- Run `quorv dupes --since origin/main` before review; it is advisory and never needs to reach zero.", ""};
    // The name has to match a section of the embedded JSON. A mismatch shows up when this runs,
    // not when the code is compiled.
    auto duplicated = load_compiled_guidance("duplicated_code");
    if (!duplicated) return std::unexpected(std::move(duplicated.error()));
    // Nothing is added after the section, so whether a blank line follows depends on the section's
    // own last line.
    append_lines(lines, *duplicated);
    return lines;
}

// The empty texts at both ends put a blank line before the heading and after the last sentence, so
// the section can stand between others without extra spacing. The three lines of prose have no
// blank line between them, so Markdown shows them as one paragraph.
GuidanceLines render_dead_code_guidance() {
    return {
        "",
        "## Python Dead Code",
        "",
        "Reachability faults are enabled only by `[dead_code] enabled = true`. New blank Python projects opt in "
        "during `quorv init`; adopting existing code does not. Other analyzers keep their existing policy.",
        "Investigate a fault's production entry mechanism before deleting code. Deliberate public exports stay live. "
        "Tests, public-looking names, and placement under `main/` do not make an internal declaration live.",
        "For statically opaque dispatch, configure `[[dead_code.roots]]` with non-empty `modules` and `symbols` "
        "pattern arrays and a non-empty `reason` explaining the actual entry mechanism. Stale roots fail when they "
        "match no existing production declaration. Roots never enable or disable the feature by themselves; use "
        "ordinary rule exceptions for deliberate diagnostic suppressions.",
        ""};
}

// "{minimum}" is returned as plain characters. It appears literally in the document unless the
// caller replaces it, which replace_all can do.
GuidanceLines custom_rule_test_lines() {
    // This list starts at its heading and ends without a blank line, so the spacing around it is
    // up to the caller. The two Python samples belong together: the second imports
    // CustomRuleTestCase from the first and reads all seven of its fields, so a field renamed in
    // one must be renamed in the other. Where a sample must show \n inside a Python string, the
    // backslash is doubled here; a single one would break the line in the document.
    return {
        "## Testing Custom Rules",
        "",
        "Test approved custom rules through Quorv's real discovery and evaluation pipeline. Import the harness only "
        "from the top-level package and pass the decorated rule function as `rule=`. `RuleFile` support sources are "
        "available to `ctx.project` but are not direct evaluation targets.",
        "The effective minimum is `{minimum}` statically declared `RuleCase` value(s) per configured custom rule, "
        "including rules not selected for blocking or warning evaluation. A value of `0` disables this requirement.",
        "",
        "When QFT413 is active, do not parametrize directly with `RuleCase`. Parametrize with a dataclass imported "
        "from local `_test_types.py`, then construct `RuleCase` inside the test. A pair of apparently conflicting "
        "diagnostics should only be described as a policy gap after checking whether an adapter or wrapper pattern "
        "satisfies both rules.",
        "",
        "`_test_types.py`:",
        "",
        "```python",
        "from dataclasses import dataclass",
        "",
        "from quorv import RuleFile",
        "",
        "",
        "@dataclass(frozen=True)",
        "class CustomRuleTestCase:",
        "    description: str",
        "    path: str",
        "    source: str",
        "    expected_fault_count: int",
        "    files: tuple[RuleFile, ...] = ()",
        "    scope: str = \"root\"",
        "    scope_root: str | None = None",
        "```",
        "",
        "`test_client_ownership.py`:",
        "",
        "```python",
        "import pytest",
        "",
        "from quorv import RuleCase, RuleResult, evaluate_rule",
        "from scripts.quorv_policy.rules.client_ownership import no_global_client",
        "from tests.unit.scripts.quorv_policy.rules._test_types import CustomRuleTestCase",
        "",
        "",
        "@pytest.mark.parametrize(",
        "    \"test_case\",",
        "    [",
        "        CustomRuleTestCase(",
        "            description=\"reports a forbidden global client\",",
        "            path=\"package/example.py\",",
        "            source=\"GLOBAL_CLIENT = build_client()\\n\",",
        "            expected_fault_count=1,",
        "        ),",
        "        CustomRuleTestCase(",
        "            description=\"allows a function-local client\",",
        "            path=\"package/example.py\",",
        "            source=\"def run() -> None:\\n    client = build_client()\\n\",",
        "            expected_fault_count=0,",
        "        ),",
        "    ],",
        "    ids=lambda case: case.description,",
        ")",
        "def test_given_source_when_checking_rule_then_returns_expected_faults(",
        "    test_case: CustomRuleTestCase,",
        ") -> None:",
        "    result: RuleResult = evaluate_rule(",
        "        rule=no_global_client,",
        "        test_case=RuleCase(",
        "            description=test_case.description,",
        "            path=test_case.path,",
        "            source=test_case.source,",
        "            expected_fault_count=test_case.expected_fault_count,",
        "            files=test_case.files,",
        "            scope=test_case.scope,",
        "            scope_root=test_case.scope_root,",
        "        ),",
        "    )",
        "",
        "    assert result.fault_count == test_case.expected_fault_count",
        "```",
        "",
        "Cover a failing example, a passing example, near misses, scope exclusions, deterministic ordering, and "
        "cross-file invalidation when the rule uses `ctx.project`. Verify cold and warm cache behavior. Dynamic case "
        "generators cannot prove the configured static minimum.",
    };
}

}  // namespace quorv::skills
