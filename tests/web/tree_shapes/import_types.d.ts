let a: import('svelte').Component<P>;
let b: typeof import('x');
type H = import('./e').E[K];
class C { override m(): void {} declare y: string; }
export = function f(p: string): string;
