interface I<T> extends A, B.C<T> { a: string; b?(x: number): void; readonly c: T[]; new (x: string): I<T>; (y: number): string; [k: string]: unknown }
type U = A | B & C | (D extends E ? F : G) | keyof T | T[K] | typeof x.y | `a${B}c` | [a: string, b?: number, ...c: any[]];
type M = { readonly [K in keyof T]-?: T[K] };
type Fn = <T>(x: T) => x is string;
type G = T extends (...a: any) => infer R ? R : never;
