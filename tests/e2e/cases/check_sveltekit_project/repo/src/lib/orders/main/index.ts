export function order(): number {
  return 2;
}
