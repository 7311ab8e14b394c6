import { a } from "./a";
export type A = typeof a;
