export function hash(value: number, seed: number, rounds: number): number {
  return value * seed * rounds;
}
