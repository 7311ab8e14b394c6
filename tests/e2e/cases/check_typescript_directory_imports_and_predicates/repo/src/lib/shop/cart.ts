import { shop } from ".";

export const cart = shop;
