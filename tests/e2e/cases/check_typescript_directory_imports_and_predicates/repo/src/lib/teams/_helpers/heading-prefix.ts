export interface Team {
  name: string;
}

export function isTeam(m: unknown): m is Team {
  return typeof m === "object" && m !== null && "name" in m;
}

export function assertsTeam(m: unknown): asserts m is Team {
  if (!isTeam(m)) throw new TypeError("not a team");
}

export function isEmpty(text: string): number {
  return text.length;
}
