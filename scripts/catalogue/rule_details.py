"""Everything a rule carries besides its code, slug, family and texts.

Keys are the codes of core, TypeScript and own pack rules; aliases copy the
values of their target, so they never appear here.
"""

DISABLED_BY_DEFAULT = {"QFL106", "QFL107", "QFL108", "QFS102"}

# Execution owners other than "file" (the Rust pack is "project" throughout).
EXECUTION_OWNERS = {
    "QFL105": "project", "QFL106": "project", "QFL107": "project", "QFL108": "project",
    "QFR301": "package", "QFR302": "package",
    "QFR306": "scope", "QFR308": "scope",
    "QFR309": "leaf",
    "QPTSR204": "project", "QPTSR301": "project", "QPTSR306": "project",
    "QPTSR309": "project", "QPTSR311": "project", "QPTSL109": "project",
    "QPTSL201": "project", "QPTST003": "project", "QPTST004": "project",
    "QPSKU001": "project",
}

# Threshold names a rule reads, in stored order.
THRESHOLDS = {
    "QFS001": ["max_statements"],
    "QFS002": ["max_distinct_calls"],
    "QFS003": ["max_locals"],
    "QFS010": ["max_arguments"],
    "QFS011": ["max_statements_global"],
    "QFS120": ["max_positional_args"],
    "QFR301": ["max_helpers_container_modules", "max_role_depth"],
    "QFR302": ["max_main_container_modules", "max_role_depth"],
    "QFR308": ["min_shared_domain_prefix_packages"],
    "QFR601": ["max_file_lines"],
    "QFR703": ["max_script_entrypoint_lines"],
    "QFR707": ["min_custom_rule_test_cases"],
    "QPTSS001": ["max_statements"],
    "QPTSS002": ["max_distinct_calls"],
    "QPTSS003": ["max_locals"],
    "QPTSS010": ["max_arguments"],
    "QPTSS011": ["max_statements_global"],
    "QPTSR301": ["max_main_container_modules", "max_helpers_container_modules", "max_role_depth"],
    "QPTSS601": ["max_file_lines"],
    "QPTSS105": ["max_imported_bindings"],
    "QPTSS106": ["max_public_exports"],
    "QPTSS110": ["max_api_lines"],
    "QPTSS111": ["max_api_exports"],
    "QPSKS101": ["max_state_lines"],
    "QPSKS103": ["max_route_script_lines"],
    "QPSKS104": ["max_component_script_lines"],
    "QPSKS107": ["max_state_cells"],
    "QPSKS108": ["max_total_runes"],
    "QPSKS109": ["max_state_functions"],
    "QPSKV103": ["max_state_public_members"],
    "QPSKV201": ["max_resource_families"],
}

CONTRACT_BEHAVIORS = {
    "QFN001": ["no-return"],
    "QFN002": ["returns-bool"],
    "QFN003": ["returns-value"],
    "QFN004": ["returns-iterator"],
    "QPTSN001": ["returns-bool"],
    "QPTSN002": ["no-return"],
    "QPTSN003": ["returns-value"],
    "QPTSN004": ["returns-iterator"],
}


def _codes(prefix, suffixes):
    return [prefix + suffix for suffix in suffixes]


# Configuration inputs of core rules (and so of their Dagster aliases).
CORE_CONFIGURATION_INPUTS = {}
for _code in _codes("QFL", ["101", "102", "103", "104", "105"]) + _codes(
        "QFR", ["304", "305", "306", "307", "308", "309", "310"]):
    CORE_CONFIGURATION_INPUTS[_code] = ["ownership_roots"]
for _code in ["QFL106", "QFL107", "QFL108"]:
    CORE_CONFIGURATION_INPUTS[_code] = ["dead_code", "roots", "tests", "evaluation"]
for _code in ["QFL301", "QFT007", "QFT008"]:
    CORE_CONFIGURATION_INPUTS[_code] = ["tooling"]
for _code in ["QFT001", "QFT002"]:
    CORE_CONFIGURATION_INPUTS[_code] = ["tests", "test_scopes"]
CORE_CONFIGURATION_INPUTS["QFT003"] = ["roots", "tooling"]
for _code in ["QFT004", "QFT005", "QFT006"]:
    CORE_CONFIGURATION_INPUTS[_code] = ["roots"]

RUST_CONFIGURATION_INPUTS = ["ownership_roots"]

WEB_BASE_CONFIGURATION_INPUTS = [
    "generated", "ownership_roots", "roots", "rule_packs", "test_layout", "tests", "tooling",
]
# Web rules (and their SvelteKit aliases) that also read the UI kit.
WEB_UI_KIT_RULES = {
    "QPTSR001", "QPTSR002", "QPTSR003", "QPTSR201", "QPTSR304", "QPTSR310", "QPTSR401",
    "QPTSR403", "QPTSR501", "QPTSL102", "QPTSL103", "QPTSS106", "QPTSA003",
    "QPSKR404", "QPSKR405", "QPSKV104", "QPSKU002", "QPSKU003",
}
WEB_EXTRA_CONFIGURATION_INPUTS = {
    "QPSKU001": ["shadcn", "ui_kit"],
    "QPSKC201": ["openapi"],
}


def option(name, kind, default, minimum=None, description=None):
    return {
        "name": name, "kind": kind, "required": False, "default": default,
        "current_value": default, "description": description, "choices": None,
        "minimum": minimum, "maximum": None, "minimum_items": None,
    }


OPTIONS = {
    "QPDG022": [option(
        "approved_loader_boundaries", "string_list", [],
        description="Exact project functions allowed to encapsulate external discovery during Dagster autoload.")],
    "QPRSL102": [
        option("packages", "string_list", []),
        option("remediation", "string", "consume shared fact models instead of parser or AST types"),
        option("restricted_paths", "string_list", ["rules"]),
    ],
    "QPRSL301": [option("forbidden_packages", "string_list", [])],
    "QPRSL304": [option("crate_names", "string_list", [])],
    "QPRSL305": [
        option("domain_paths", "string_list", []),
        option("intentional_layout_paths", "string_list", []),
        option("role_paths", "string_list", []),
    ],
    "QPRSR301": [option("max_modules", "integer", 10, minimum=1)],
    "QPRSR302": [option("max_modules", "integer", 20, minimum=1)],
    "QPRSR601": [option("max_file_lines", "integer", 2000, minimum=1)],
    "QPRSS001": [option("max_statements", "integer", 40, minimum=1)],
    "QPRSS002": [option("max_distinct_calls", "integer", 20, minimum=1)],
    "QPRSS003": [option("max_locals", "integer", 20, minimum=1)],
    "QPRSS010": [option("max_arguments", "integer", 10, minimum=1)],
    "QPRSS011": [option("max_statements", "integer", 70, minimum=1)],
}


def limit(name, value, description):
    return {"name": name, "value": value, "description": description}


_PARAMETRIZE = limit("minimum_parametrize_arguments", 2, "Minimum pytest parametrize positional arguments")
LIMITS = {code: [_PARAMETRIZE] for code in _codes("QFT", ["405", "406", "407", "408", "411", "412", "413", "414"])}
LIMITS["QFR401"] = [
    limit("maximum_private_functions", 2, "Maximum private glue functions"),
    limit("required_public_functions", 1, "Required public entry functions"),
]
LIMITS["QFR701"] = [limit("required_main_functions", 1, "Required public main functions")]


def constraint(name, description, values):
    return {"name": name, "description": description, "values": values}


# (constraint, rules) in table order; a rule with two constraints lists them
# in this order.
CONSTRAINT_TABLE = [
    (constraint("exempt_subdomain_paths", "Subdomain paths exempt from internal public-surface imports",
                ["rules/exemplars"]), ["QFL103"]),
    (constraint("allowed_standalone_comment_prefixes", "Allowed standalone comment prefixes",
                ["#!", "# -*-", "# coding:", "# noqa", "# type:", "# pyright:", "# pylint:", "# pragma:"]),
     ["QFH002"]),
    (constraint("exempt_function_kinds", "Function kinds exempt from parameter-mutation enforcement",
                ["dunder", "setter"]), ["QFS102", "QFS110"]),
    (constraint("excluded_test_support_filenames", "Test support filenames excluded from this test-module rule",
                ["__init__.py", "conftest.py", "_test_types.py", "helpers.py", "_test_helpers.py"]),
     _codes("QFT", ["103", "105", "203", "204", "301", "302", "401", "402", "403", "404", "405", "406",
                    "407", "408", "411", "412", "413", "414"])),
    (constraint("excluded_test_support_filenames", "Test support filenames excluded from this test-module rule",
                ["__init__.py", "conftest.py", "_test_types.py"]), ["QFT104"]),
    (constraint("helper_module_filenames", "Test helper filenames included in conditional-flow enforcement",
                ["helpers.py", "_test_helpers.py"]), ["QFT104"]),
    (constraint("scenario_model_filenames", "Scenario model filenames requiring dataclass-only declarations",
                ["scenario_models.py"]), ["QFT205"]),
    (constraint("allowed_private_type_roles", "Roles allowed to own private type declarations", ["helpers"]),
     ["QFR102"]),
    (constraint("forbidden_module_filenames", "Forbidden module filenames", ["misc.py"]), ["QFR201"]),
    (constraint("forbidden_package_names", "Forbidden package names",
                ["base", "common", "helpers", "lib", "misc", "shared", "util", "utils"]), ["QFR204"]),
    (constraint("forbidden_bucket_names", "Forbidden role bucket names",
                ["main", "_helpers", "helpers", "classes", "models", "types", "constants", "exceptions"]),
     ["QFR301", "QFR302"]),
    (constraint("reserved_role_filenames", "Reserved role filenames",
                ["models.py", "types.py", "constants.py", "exceptions.py"]), ["QFR303"]),
    (constraint("recognized_role_directories", "Recognized runtime role directories",
                ["main", "_helpers", "classes", "models", "types", "constants", "exceptions"]),
     ["QFR304", "QFR305"]),
    (constraint("recognized_role_filenames", "Recognized runtime role filenames",
                ["main.py", "helpers.py", "classes.py", "models.py", "types.py", "constants.py", "exceptions.py"]),
     ["QFR304", "QFR307"]),
    (constraint("exempt_roles", "Roles exempt from the pure re-export shim rule", ["exceptions"]), ["QFR403"]),
    (constraint("allowed_command_functions", "Allowed direct-script command functions",
                ["main", "_parse_args", "_build_parser"]), ["QFR701"]),
    (constraint("allowed_top_level_statement_kinds", "Allowed direct-script top-level statement kinds",
                ["import statement", "command function", "nonexecuting import guard"]), ["QFR701"]),
    (constraint("allowed_imported_entry_roles", "Roles whose imported entries may be called by direct-script main()",
                ["main"]), ["QFR702"]),
    (constraint("allowed_local_main_call_targets", "Allowed local direct-script main() call targets",
                ["_parse_args"]), ["QFR702"]),
    (constraint("allowed_tooling_role_directories", "Allowed tooling role directories",
                ["main", "_helpers", "classes", "rules"]), ["QFR705"]),
    (constraint("allowed_tooling_role_files", "Allowed tooling role files",
                ["models.py", "types.py", "constants.py", "exceptions.py"]), ["QFR705"]),
    (constraint("private Rust main entry convention", "Filename and visibility forms for domain-private main entries",
                ["_*.rs", "pub(super)", "pub(in crate::<domain>)"]), ["QPRSL104"]),
    (constraint("public Rust main entry convention",
                "Filename and visibility forms for externally consumable main entries",
                ["*.rs without a leading underscore", "pub(crate)", "pub"]), ["QPRSL105"]),
    (constraint("forbidden module filenames", "Generic module filenames that do not identify ownership",
                ["common.ts", "helpers.ts", "services.ts", "store.ts", "utils.ts"]), ["QPTSR201"]),
    (constraint("forbidden owner names", "Generic package names that do not identify a producer",
                ["common", "components", "composables", "config", "core", "data", "domains", "features", "misc",
                 "platform", "schemas", "services", "shared", "stores", "types", "utils"]), ["QPTSR204"]),
    (constraint("bounded role containers", "Role containers governed by flat-or-grouped layout limits",
                ["main", "_helpers"]), ["QPTSR301"]),
    (constraint("recognized direct role files", "Role filenames allowed directly beneath a capability owner",
                ["constants.ts", "errors.ts", "models.ts", "schemas.ts", "types.ts"]), ["QPTSR304"]),
    (constraint("recognized source-root protocols",
                "Bootstrap, framework protocol, and declaration files allowed at a root",
                ["hooks.client.js", "hooks.client.ts", "hooks.js", "hooks.server.js", "hooks.server.ts", "hooks.ts",
                 "index.cjs", "index.cts", "index.js", "index.jsx", "index.mjs", "index.mts", "index.ts", "index.tsx",
                 "instrumentation.server.js", "instrumentation.server.ts", "main.cjs", "main.cts", "main.js",
                 "main.jsx", "main.mjs", "main.mts", "main.ts", "main.tsx", "service-worker.js", "service-worker.ts",
                 "*.d.ts", "*.d.mts", "*.d.cts"]), ["QPTSR304"]),
    (constraint("leaf role boundaries", "Directories and files that establish direct leaf-role content",
                ["main", "components", "schemas", "types", "_api", "_adapters", "_components", "_helpers",
                 "_resources", "_state", "_test", "constants.ts", "errors.ts", "models.ts", "schemas.ts",
                 "types.ts"]), ["QPTSR306"]),
    (constraint("reserved internal role names", "Internal role names that require a leading underscore",
                ["api", "helpers", "resources", "state", "test"]), ["QPTSR310"]),
    (constraint("exempt configured surfaces", "Configured UI-kit modules may provide deliberate re-export surfaces",
                ["ui_kit"]), ["QPTSR403"]),
    (constraint("critical tested roles", "Internal roles that require focused tests",
                ["_state", "_api", "_resources", "_adapters"]), ["QPTST003"]),
    (constraint("integration test scopes", "Test path scopes accepted as integration or browser coverage",
                ["integration", "e2e"]), ["QPTST004"]),
    (constraint("iterator return types", "Return type families accepted for iterator naming contracts",
                ["Iterator", "Iterable", "Generator"]), ["QPTSN004"]),
    (constraint("state module suffixes", "Accepted state-role module suffixes",
                [".state.svelte.ts", ".state.svelte.js"]), ["QPSKR404"]),
    (constraint("resource module suffixes", "Accepted resource-role module suffixes",
                [".resource.ts", ".resource.js", ".resource.svelte.ts", ".resource.svelte.js"]), ["QPSKR405"]),
]
