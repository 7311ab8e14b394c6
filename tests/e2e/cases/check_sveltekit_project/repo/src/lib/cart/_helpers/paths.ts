import { join } from "node:path";
export const cartPath = (name: string): string => join("cart", name);
