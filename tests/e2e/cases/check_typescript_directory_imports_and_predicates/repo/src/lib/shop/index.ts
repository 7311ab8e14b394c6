import { wheel } from "./parts/wheel";
import { cart } from "./cart";

export const shop = wheel + cart;
