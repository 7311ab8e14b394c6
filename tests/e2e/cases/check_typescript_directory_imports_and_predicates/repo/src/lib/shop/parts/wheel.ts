import { shop } from "..";

export const wheel = shop;
