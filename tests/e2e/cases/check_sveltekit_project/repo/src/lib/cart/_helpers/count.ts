export function doubled(value: number): number {
  const twice = $derived(value * 2);
  return twice;
}
