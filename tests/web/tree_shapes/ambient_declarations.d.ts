enum E { A = 1, B, C = 'c' }
declare module 'x' { export const y: number; }
namespace N.M { export function f(): void {} }
declare global { interface Window { a: string } }
export = foo;
