export function startTicker(tick: () => void): number {
  return setInterval(tick, 1000);
}
