function f<T>(this: Window, a: T, { b, c: [d] }: any = {}): asserts a is T {
  const x = a as unknown as string, y = <number>a, z = f<string>(a)!;
  for (const [k, v] of Object.entries(x)) { if (k) continue; else break; }
  for (let i = 0; i < 10; i++) {}
  for (var k in o) {}
  do { x++; } while (false);
  switch (x) { case 1: case 2: f(); break; default: return; }
  try { throw new Error('x'); } catch (e: unknown) { } finally { }
  l: for (;;) { break l; }
  const re = /ab+c/gi, t = `x${a + b}y${c}`;
  const o = { a, b: 1, [c]: 2, d() {}, async e() {}, get f() { return 1; }, ...g };
  const h = async (x: number, y?: string): Promise<void> => { await x; }, i = x => x * 2;
  a?.b?.[c]?.(d);
  a ??= b || c && d ?? e;
  [a, b] = [b, a];
  ({ a, b = 1 } = c);
  new Foo<string>(1);
  void 0, typeof x, delete x.y;
  return x satisfies string;
}
