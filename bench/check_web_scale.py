#!/usr/bin/env python3
"""Times `quorv check --no-cache` on one-file TypeScript targets that grow by doubling.

The web counterpart of check_scale.py: each input kind is written with
25,000, 50,000, ... 400,000 units, and the script prints the seconds and
peak memory of every run and the CPU time ratio of each doubling. A linear
check doubles (ratio 2); a ratio well above that marks a path that grows
faster than its input. The `svelte_` kinds check a SvelteKit route component
instead. Run by hand:

    bench/check_web_scale.py [path/to/quorv] [--kinds a,b] [--sizes 25000,50000]
"""

import sys

from check_scale import scale_main


# Long lines sit in a function body, as in a minified bundle.
def one_line_statements(n):
    return "export function f(): number { let x = 0;" + " x += 1;" * n + " return x; }\n"


# A whole bundle on one line: declarations, calls, closures and objects.
def minified_bundle(n):
    unit = "var a{0}=function(e,t){{return e+t*{0}}},b{0}={{k:a{0}(1,2),v:[{0}]}};"
    return "".join(unit.format(i) for i in range(n)) + "\n"


def statements(n):
    return "export function f(): number {\n  let x = 0;\n" + "  x += 1;\n" * n + "  return x;\n}\n"


def import_statements(n):
    return "".join(f'import {{ n{i} }} from "./m{i % 100}";\n' for i in range(n)) + "export const v = n0;\n"


def import_names(n):
    return "import { " + ", ".join(f"n{i}" for i in range(n)) + ' } from "./m";\nexport const v = n0;\n'


def functions(n):
    return "".join(f"export function f{i}(x: number): number {{\n  return x + {i};\n}}\n\n" for i in range(n))


def classes(n):
    return "".join(f"export class C{i} {{\n  m(): number {{\n    return {i};\n  }}\n}}\n\n" for i in range(n))


# Nested blocks: every walk over the tree goes as deep as the input is long.
def nested_blocks(n):
    return "export function f(x: number): number {\n" + "if (x) {" * n + "x += 1;" + "}" * n + "\nreturn x;\n}\n"


def nested_parentheses(n):
    return "export const v = " + "(" * n + "1" + ")" * n + ";\n"


def call_arguments(n):
    return "export function f(): void {\n  g(" + ", ".join(f"a{i}" for i in range(n)) + ");\n}\n"


def object_entries(n):
    return "export const v = { " + ", ".join(f"k{i}: {i}" for i in range(n)) + " };\n"


def long_string(n):
    return 'export const v = "' + "abcdefgh" * n + '";\n'


def template_parts(n):
    return "export function f(x: number): string {\n  return `" + "a${x}" * n + "`;\n}\n"


# A long run of one byte: each quote closes or opens an empty string after
# an unclosed call.
def quote_run(n):
    return 'export const v = f("x"' + '"' * n + "\n"


def svelte_quote_run(n):
    return '<script lang="ts">\n  const v = f("x"' + '"' * n + "\n</script>\n"


def svelte_open_braces(n):
    return "<p>" + "{" * n + "</p>\n"


KINDS = {
    "one_line_statements": one_line_statements,
    "minified_bundle": minified_bundle,
    "statements": statements,
    "import_statements": import_statements,
    "import_names": import_names,
    "functions": functions,
    "classes": classes,
    "nested_blocks": nested_blocks,
    "nested_parentheses": nested_parentheses,
    "call_arguments": call_arguments,
    "object_entries": object_entries,
    "long_string": long_string,
    "template_parts": template_parts,
    "quote_run": quote_run,
    "svelte_quote_run": svelte_quote_run,
    "svelte_open_braces": svelte_open_braces,
}

TARGETS = {
    "": ('[targets.web]\nanalyzer = "typescript"\nroot = "."\nroots = ["src"]\nrule_packs = ["typescript"]\n', "mod.ts"),
    "svelte_": ('[targets.web]\nanalyzer = "svelte"\nroot = "."\nroots = ["src"]\nrule_packs = ["sveltekit"]\n',
                "routes/+page.svelte"),
}


def main():
    scale_main(KINDS, TARGETS, "25000,50000,100000,200000,400000")


if __name__ == "__main__":
    sys.exit(main())
