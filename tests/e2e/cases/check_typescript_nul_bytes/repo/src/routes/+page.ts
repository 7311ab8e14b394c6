import { login } from "$lib/auth/main/index.js";

export const load = (): string => login("guest").name;
