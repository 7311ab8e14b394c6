export function round(value: number, digits: number, mode: string): number {
  return mode === 'up' ? Math.ceil(value * 10 ** digits) : Math.round(value);
}
