import type { Session } from "../types";

export function login(name: string): Session {
    return { name };
}
