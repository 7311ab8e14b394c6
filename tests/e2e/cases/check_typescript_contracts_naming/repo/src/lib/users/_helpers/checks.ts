export function isReady(flag: boolean): Promise<boolean> {
  return Promise.resolve(flag);
}

export function isActive(flag: boolean): boolean {
  return flag;
}

export function island(size: number): number {
  return size;
}

export function validateUser(user: unknown): void {
  const seen = new Set([user]);
  const known: Set<unknown> = new Set();
  if (seen.size > known.size) return;
}
