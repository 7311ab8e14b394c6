#!/usr/bin/env python3
"""Builds src/catalogue/data/rules.json from the tables of this directory.

Usage: python3 scripts/catalogue/generate_catalogue.py [--check]

The output is the stored form the program embeds: one JSON array of rule
records, compact, keys sorted at every depth, ASCII only, followed by CR LF.
With --check the file is compared with what the tables produce instead of
being written, and the exit status says whether they agree.
"""

import copy
import json
import pathlib
import sys
from collections import Counter

import rule_codes
import rule_details
import rule_texts

OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "src" / "catalogue" / "data" / "rules.json"

CONSTRAINTS = {}
for _constraint, _codes in rule_details.CONSTRAINT_TABLE:
    for _code in _codes:
        CONSTRAINTS.setdefault(_code, []).append(_constraint)


def new_record(code, family, slug, texts, analyzers, kind, pack=None, implementation_code=None):
    message, remediation = texts
    return {
        "code": code,
        "family": family,
        "slug": slug,
        "message": message,
        "remediation": remediation,
        "severity": "error",
        "enabled_by_default": code not in rule_details.DISABLED_BY_DEFAULT,
        "analyzers": analyzers,
        "execution_owner": rule_details.EXECUTION_OWNERS.get(code, "file"),
        "kind": kind,
        "pack": pack,
        "alias_of": None,
        "implementation_code": implementation_code,
        "source": None,
        "cacheable": None,
        "options": copy.deepcopy(rule_details.OPTIONS.get(code, [])),
        "constraints": copy.deepcopy(CONSTRAINTS.get(code, [])),
        "thresholds": list(rule_details.THRESHOLDS.get(code, [])),
        "contract_behaviors": list(rule_details.CONTRACT_BEHAVIORS.get(code, [])),
        "configuration_inputs": [],
        "limits": copy.deepcopy(rule_details.LIMITS.get(code, [])),
    }


def new_alias(target, code, pack, analyzers):
    alias = copy.deepcopy(target)
    alias.update(code=code, kind="pack", pack=pack, alias_of=target["code"], analyzers=analyzers)
    return alias


def core_rules():
    rules = []
    for family, entries in rule_codes.CORE.items():
        for code, slug in entries:
            analyzers = ["python", "rust", "typescript", "svelte"] if code == "QFR707" else ["python"]
            rule = new_record(code, family, slug, rule_texts.CORE[code], analyzers, "core")
            rule["configuration_inputs"] = list(rule_details.CORE_CONFIGURATION_INPUTS.get(code, []))
            rules.append(rule)
    return rules


def dagster_rules(core):
    rules = [new_record(code, "custom", slug, rule_texts.DAGSTER[code], ["python"], "pack", "dagster")
             for code, slug in rule_codes.DAGSTER_OWN]
    for target in core:
        if target["code"] not in rule_codes.DAGSTER_UNALIASED:
            rules.append(new_alias(target, "QPDG" + target["code"][2:], "dagster", ["python"]))
    return rules


def rust_rules():
    rules = []
    for family, codes in rule_codes.RUST.items():
        for code, implementation in codes:
            texts = rule_texts.RUST.get(code, rule_texts.RUST_SHARED)
            rule = new_record(code, family, "rust-" + implementation.lower(), texts, ["rust"], "pack", "rust",
                              implementation)
            rule["execution_owner"] = "project"
            rule["configuration_inputs"] = list(rule_details.RUST_CONFIGURATION_INPUTS)
            rules.append(rule)
    return rules


def web_configuration_inputs(code, family):
    inputs = (["contracts"] if family == "naming" else []) + rule_details.WEB_BASE_CONFIGURATION_INPUTS
    if code in rule_details.WEB_UI_KIT_RULES:
        inputs = inputs + ["ui_kit"]
    return inputs + rule_details.WEB_EXTRA_CONFIGURATION_INPUTS.get(code, [])


def typescript_rules():
    rules = []
    for family, code, slug, implementation in rule_codes.TYPESCRIPT:
        rule = new_record(code, family, slug, rule_texts.TYPESCRIPT[code], ["typescript", "svelte"], "pack",
                          "typescript", implementation)
        rule["configuration_inputs"] = web_configuration_inputs(code, family)
        rules.append(rule)
    return rules


def sveltekit_rules(typescript):
    by_code = {rule["code"]: rule for rule in typescript}
    rules = []
    for entry in rule_codes.SVELTEKIT:
        if isinstance(entry, str):
            alias = new_alias(by_code["QPTS" + entry[4:]], entry, "sveltekit", ["svelte"])
            rules.append(alias)
            continue
        code, family, slug, implementation = entry
        rule = new_record(code, family, slug, rule_texts.SVELTEKIT[code], ["svelte"], "pack", "sveltekit",
                          implementation)
        rule["configuration_inputs"] = web_configuration_inputs(code, family)
        rules.append(rule)
    return rules


def build_catalogue():
    core = core_rules()
    typescript = typescript_rules()
    return core + dagster_rules(core) + rust_rules() + typescript + sveltekit_rules(typescript)


EXPECTED_FAMILY_COUNTS = {
    # family: (core, dagster, rust, typescript, sveltekit)
    "annotations": (5, 5, 1, 3, 3),
    "layers": (12, 10, 16, 7, 14),
    "hygiene": (9, 9, 14, 1, 1),
    "shape": (12, 11, 12, 11, 27),
    "tests": (33, 33, 33, 16, 16),
    "roles": (41, 34, 37, 14, 18),
    "naming": (4, 4, 4, 4, 4),
    "custom": (0, 23, 0, 0, 0),
    "contracts": (0, 0, 0, 3, 4),
    "parsing": (0, 0, 0, 1, 1),
}
EXPECTED_OWNERS = {"file": 357, "project": 144, "package": 4, "scope": 4, "leaf": 1}


def check_catalogue(rules):
    """Fails loudly when the tables drift from the catalogue's known shape."""
    problems = []
    codes = [rule["code"] for rule in rules]
    if len(rules) != 510 or len(set(codes)) != 510:
        problems.append(f"{len(rules)} rules, {len(set(codes))} distinct codes")
    counts = Counter((rule["family"], rule["pack"] or "core") for rule in rules)
    for family, expected in EXPECTED_FAMILY_COUNTS.items():
        found = tuple(counts[(family, pack)] for pack in ("core", "dagster", "rust", "typescript", "sveltekit"))
        if found != expected:
            problems.append(f"family {family}: {found} instead of {expected}")
    owners = Counter(rule["execution_owner"] for rule in rules)
    if dict(owners) != EXPECTED_OWNERS:
        problems.append(f"owners {dict(owners)}")
    aliases = Counter(rule["pack"] for rule in rules if rule["alias_of"])
    if aliases != Counter({"dagster": 106, "sveltekit": 60}):
        problems.append(f"aliases {dict(aliases)}")
    disabled = sorted(rule["code"] for rule in rules if not rule["enabled_by_default"])
    if disabled != ["QFL106", "QFL107", "QFL108", "QFS102", "QPDGL106", "QPDGL107", "QPDGL108", "QPDGS102"]:
        problems.append(f"disabled {disabled}")
    options = sum(len(rule["options"]) for rule in rules)
    if options != 17:
        problems.append(f"{options} options")
    thresholds = {name for rule in rules for name in rule["thresholds"]}
    if len(thresholds) != 25:
        problems.append(f"{len(thresholds)} threshold names")
    for rule in rules:
        for text in (rule["message"], rule["remediation"]):
            if not text or not text.isascii() or text != text.strip():
                problems.append(f"{rule['code']}: bad text {text!r}")
    if problems:
        raise SystemExit("catalogue tables are inconsistent:\n  " + "\n  ".join(problems))


def stored_form(rules):
    return json.dumps(rules, sort_keys=True, separators=(",", ":"), ensure_ascii=True) + "\r\n"


def main(argv):
    rules = build_catalogue()
    check_catalogue(rules)
    text = stored_form(rules).encode("ascii")
    if "--check" in argv:
        if OUTPUT.read_bytes() != text:
            print(f"{OUTPUT} is out of date; run {pathlib.Path(__file__).name}", file=sys.stderr)
            return 1
        return 0
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_bytes(text)
    print(f"wrote {OUTPUT} ({len(rules)} rules, {len(text)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
