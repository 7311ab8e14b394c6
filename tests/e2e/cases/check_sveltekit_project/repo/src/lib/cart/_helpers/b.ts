import type { A } from "./c";
export const b = (): number => 2;
