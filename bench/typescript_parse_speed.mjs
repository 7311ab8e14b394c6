// The TypeScript compiler's own parse (`createSourceFile`) over the
// TypeScript and JavaScript files of a list, in MB/s on this one thread: the
// yardstick bench/web_parser_vs_typescript.sh sets our parser beside.
//
// node typescript_parse_speed.mjs LIST [ROUNDS]
//
// LIST has one file a line (`path`, or `group<TAB>path`). Every file is read
// and decoded before the clock starts; a first round warms the compiler up
// (its code is compiled on first use) and is not counted, then each of
// ROUNDS (default 1) rounds is timed and printed. The dialect follows the
// file name as quorv chooses it (TS, TSX, JSX, JS).
//
// typescript is resolved from the working directory's node_modules.

import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(path.join(process.cwd(), "index.js"));
const ts = require("typescript");

const [listPath, roundsText] = process.argv.slice(2);
if (!listPath) {
    console.error("usage: node typescript_parse_speed.mjs LIST [ROUNDS]");
    process.exit(2);
}
const rounds = Math.max(1, Number.parseInt(roundsText ?? "1", 10) || 1);

const scriptKind = (file) => {
    if (file.endsWith(".tsx")) return ts.ScriptKind.TSX;
    if (/\.[mc]?ts$/.test(file)) return ts.ScriptKind.TS;
    if (file.endsWith(".jsx")) return ts.ScriptKind.JSX;
    if (/\.[mc]?js$/.test(file)) return ts.ScriptKind.JS;
    return null;
};

const decoder = new TextDecoder("utf-8");
const sources = [];
let bytes = 0;
for (const line of fs.readFileSync(listPath, "utf8").split("\n")) {
    if (line.length === 0) continue;
    const file = line.slice(line.indexOf("\t") + 1);
    const kind = scriptKind(file);
    if (kind === null) continue;
    const data = fs.readFileSync(file);
    bytes += data.length;
    sources.push({ file, kind, text: decoder.decode(data) });
}

function parseAll() {
    let statements = 0;
    for (const s of sources) {
        const sf = ts.createSourceFile(s.file, s.text, ts.ScriptTarget.Latest, false, s.kind);
        statements += sf.statements.length;
    }
    return statements;
}

console.log(`${sources.length} files, ${(bytes / 1e6).toFixed(1)} MB from ${listPath}`);
parseAll();
for (let round = 0; round < rounds; round++) {
    const cpuBefore = process.cpuUsage();
    const begin = process.hrtime.bigint();
    parseAll();
    const seconds = Math.max(Number(process.hrtime.bigint() - begin) / 1e9, 1e-9);
    const cpu = process.cpuUsage(cpuBefore);
    const cpuSeconds = Math.max((cpu.user + cpu.system) / 1e6, 1e-9);
    console.log(
        `typescript ${ts.version} createSourceFile, 1 thread: ${(bytes / seconds / 1e6).toFixed(1)} MB/s ` +
            `(${seconds.toFixed(2)} s; ${(bytes / cpuSeconds / 1e6).toFixed(1)} MB per CPU second)`,
    );
}
