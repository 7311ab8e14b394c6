// The TypeScript compiler's verdict on web sources: whether each file of a
// list parses without syntactic diagnostics, and the first one's position
// and text, plus the speed of the compiler's own createSourceFile over the
// same files on this one thread.
//
// node typescript_oracle.mjs LIST OUT.tsv
//
// LIST has one file a line: `path`, or `group<TAB>path`. OUT.tsv has one row
// a file, in list order: path, kind, bytes, verdict (accept or reject),
// byte offset, line (from 1, line feeds only), byte column, diagnostic code
// and message of the first diagnostic (empty fields for an accepted file).
// The last line of standard output is the speed.
//
// Each file is parsed as quorv parses it: .ts/.mts/.cts and declaration files
// as TS, .tsx as TSX, .jsx as JSX, and .js/.mjs/.cjs as JavaScript without
// JSX. The compiler's JS script kind allows JSX, so a JSX element in such a
// file rejects it here. A JavaScript file also gets the compiler's
// JavaScript-only syntactic checks (types, `import type`, enums, … are
// TypeScript), which only a program computes. A .svelte file is judged by
// its top-level <script> elements (TS with lang="ts", JS otherwise); its
// markup is not checked. Bytes that are not UTF-8 reject a file before the
// compiler sees it, as the text is no source text.

import fs from "node:fs";
import ts from "typescript";

const [listPath, outPath] = process.argv.slice(2);
if (!listPath || !outPath) {
    console.error("usage: node typescript_oracle.mjs LIST OUT.tsv");
    process.exit(2);
}

const kindOf = (path) => {
    if (path.endsWith(".tsx")) return { name: "tsx", script: ts.ScriptKind.TSX };
    if (/\.[mc]?ts$/.test(path)) return { name: "ts", script: ts.ScriptKind.TS };
    if (path.endsWith(".jsx")) return { name: "jsx", script: ts.ScriptKind.JSX };
    if (/\.[mc]?js$/.test(path)) return { name: "js", script: ts.ScriptKind.JS, noJsx: true };
    if (path.endsWith(".svelte")) return { name: "svelte" };
    return null;
};

const isJsKind = (script) => script === ts.ScriptKind.JS || script === ts.ScriptKind.JSX;
const jsxKinds = new Set([ts.SyntaxKind.JsxElement, ts.SyntaxKind.JsxSelfClosingElement, ts.SyntaxKind.JsxFragment]);

// The first JSX node in source order, or nothing.
function firstJsx(node) {
    if (jsxKinds.has(node.kind)) return node;
    return ts.forEachChild(node, firstJsx);
}

// A problem at a UTF-16 offset of `text`: the byte offset, line and byte
// column that quorv counts.
function problemAt(text, base, offset, code, message) {
    const before = Buffer.from(text.slice(0, offset), "utf8");
    const lastFeed = before.lastIndexOf(0x0a);
    let line = 1;
    for (const byte of before) if (byte === 0x0a) line++;
    return {
        start: base.start + before.length,
        line: base.line + line - 1,
        column: line === 1 ? base.column + before.length : before.length - lastFeed - 1,
        code,
        message: message.replace(/[\t\n\r]/g, " "),
    };
}

function firstDiagnostic(diagnostics) {
    let first = null;
    for (const d of diagnostics) if (first === null || (d.start ?? 0) < (first.start ?? 0)) first = d;
    return first;
}

const diagnosticText = (d) => ts.flattenDiagnosticMessageText(d.messageText, " ");

// The JavaScript-only syntactic diagnostics of JS sources, computed by a
// program over their parses, given parent links (the checks need them).
function javascriptDiagnostics(units) {
    const results = new Map();
    const files = new Map(units.map((u) => [u.name, u]));
    const host = {
        getSourceFile: (name) => {
            const u = files.get(name);
            if (!u) return undefined;
            ts.setParentRecursive(u.sourceFile, true);
            return u.sourceFile;
        },
        getDefaultLibFileName: () => "lib.d.ts",
        writeFile: () => {},
        getCurrentDirectory: () => "/",
        getCanonicalFileName: (name) => name,
        useCaseSensitiveFileNames: () => true,
        getNewLine: () => "\n",
        fileExists: (name) => files.has(name),
        readFile: (name) => files.get(name)?.text,
    };
    const options = { allowJs: true, noResolve: true, noLib: true, types: [], noEmit: true };
    const program = ts.createProgram([...files.keys()], options, host);
    for (const u of units) {
        const sf = program.getSourceFile(u.name);
        const diagnostic = firstDiagnostic(program.getSyntacticDiagnostics(sf));
        if (diagnostic) results.set(u.name, diagnostic);
    }
    return results;
}

// The top-level script elements of a Svelte component, each as a unit.
function svelteScripts(text) {
    const scripts = [];
    // Attribute values may hold ">" (generics="T extends Record<K, V>").
    const pattern = /<script((?:\s+[^\s=>\/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*>([\s\S]*?)<\/script\s*>/g;
    for (let m; (m = pattern.exec(text)) !== null; ) {
        const attributes = m[1] ?? "";
        const typescript = /\blang\s*=\s*["']?(ts|typescript)\b/.test(attributes);
        const offset = m.index + m[0].indexOf(">") + 1;
        scripts.push({ offset, text: m[2], script: typescript ? ts.ScriptKind.TS : ts.ScriptKind.JS });
    }
    return scripts;
}

const decoder = new TextDecoder("utf-8", { fatal: true });
const entries = fs
    .readFileSync(listPath, "utf8")
    .split("\n")
    .filter((line) => line.length > 0)
    .map((line) => line.slice(line.indexOf("\t") + 1));

const rows = new Array(entries.length);
let timedBytes = 0;
let timedNanoseconds = 0n;
let jsUnits = [];
let pendingJs = [];
const origin = { start: 0, line: 1, column: 0 };

function settleJavascript() {
    const found = javascriptDiagnostics(jsUnits);
    for (const { unit, row } of pendingJs) {
        const d = found.get(unit.name);
        if (d && !row.problem) {
            row.problem = problemAt(unit.text, unit.base, d.start ?? 0, `TS${d.code}`, diagnosticText(d));
        }
    }
    jsUnits = [];
    pendingJs = [];
}

// Parses one unit (a file, or a script of a component) and records its first
// problem on the row.
function judge(unit, row, timed) {
    const begin = process.hrtime.bigint();
    const sf = ts.createSourceFile(unit.name, unit.text, ts.ScriptTarget.Latest, false, unit.script);
    if (timed) timedNanoseconds += process.hrtime.bigint() - begin;
    const d = firstDiagnostic(sf.parseDiagnostics);
    if (d) {
        row.problem ??= problemAt(unit.text, unit.base, d.start ?? 0, `TS${d.code}`, diagnosticText(d));
        return;
    }
    if (unit.noJsx) {
        const jsx = firstJsx(sf);
        if (jsx) {
            const message = "JSX element in a JavaScript file that allows no JSX";
            row.problem ??= problemAt(unit.text, unit.base, jsx.getStart(sf), "jsx", message);
            return;
        }
    }
    if (isJsKind(unit.script)) {
        unit.sourceFile = sf;
        jsUnits.push(unit);
        pendingJs.push({ unit, row });
    }
}

entries.forEach((path, index) => {
    const kind = kindOf(path);
    const bytes = fs.readFileSync(path);
    const row = { path, kind: kind?.name ?? "unsupported", bytes: bytes.length, problem: null };
    rows[index] = row;
    if (!kind) return;
    let text;
    try {
        text = decoder.decode(bytes);
    } catch {
        row.problem = { start: 0, line: 1, column: 0, code: "utf8", message: "source is not valid UTF-8" };
        return;
    }
    if (kind.name === "svelte") {
        svelteScripts(text).forEach((s, k) => {
            const lines = text.slice(0, s.offset).split("\n");
            const base = {
                start: Buffer.byteLength(text.slice(0, s.offset)),
                line: lines.length,
                column: Buffer.byteLength(lines[lines.length - 1]),
            };
            const name = `${path}.script${k}.${s.script === ts.ScriptKind.TS ? "ts" : "js"}`;
            judge({ name, text: s.text, script: s.script, base }, row, false);
        });
    } else {
        timedBytes += bytes.length;
        judge({ name: path, text, script: kind.script, noJsx: kind.noJsx, base: origin }, row, true);
    }
    if (jsUnits.length >= 500) settleJavascript();
});
settleJavascript();

const out = fs.openSync(outPath, "w");
for (const row of rows) {
    const p = row.problem;
    const fields = p
        ? [row.path, row.kind, row.bytes, "reject", p.start, p.line, p.column, p.code, p.message]
        : [row.path, row.kind, row.bytes, "accept", "", "", "", "", ""];
    fs.writeSync(out, fields.join("\t") + "\n");
}
fs.closeSync(out);

const seconds = Math.max(Number(timedNanoseconds) / 1e9, 1e-9);
const rejected = rows.filter((r) => r.problem).length;
console.log(`${rows.length} files, ${rejected} rejected`);
console.log(
    `typescript ${ts.version} createSourceFile, 1 thread: ${(timedBytes / seconds / 1e6).toFixed(1)} MB/s ` +
        `(${(timedBytes / 1e6).toFixed(1)} MB in ${seconds.toFixed(2)} s)`,
);
