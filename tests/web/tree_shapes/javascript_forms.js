'use strict';
class A extends B { #x = 1; static #y; static { init(); } get x() { return this.#x; } static async *gen() { yield* other(); } }
function* g() { const x = yield 1; }
async function h() { for await (const x of y) {} }
export default function () {}
export const f = (a, b = 1, ...c) => a + b;
const { x, y: [z = 2], ...rest } = obj;
x = a ? b : c ? d : e;
import.meta.url;
a = b
(c)
`t ${`n ${deep}`}`;
tag`h ${w}`;
x = 0x1F + 1e10 + .5 + 1_000n;
/* b */ x /= 2 / 3;
a?.b?.[c]?.(d);
export { x as default };
