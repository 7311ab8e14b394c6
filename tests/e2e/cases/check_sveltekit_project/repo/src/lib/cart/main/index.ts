export function total(): number {
  return 1;
}
