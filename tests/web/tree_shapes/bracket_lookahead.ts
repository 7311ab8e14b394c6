// Parenthesized heads the parser decides on by what follows their closing bracket.
const a = (x = y / z, w = v ? /=>[)]/g : u) => x;
const b = (s = `${(t)}}`, r = `${`${q}`}`) => s;
const c = (m: Array<Array<number>>, n = m.length >> 1, o = n >>> 2) => m;
const d = (k ? (j) : i);
const e = (h = f.g<<C>(s: C) => C>(), l = h << 2) => l;
const g = (function () { return (p) => p; })();
const f2 = (0, a.b)(c, (d2) => d2);
const h2 = ((u2) => u2)(1) / 2 / 3;
const i2 = (async (v2 /* (comment) => */) => { await v2; })();
