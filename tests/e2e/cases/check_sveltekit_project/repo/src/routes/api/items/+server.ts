import { readFile } from "node:fs/promises";
import CartView from "$lib/cart/components/CartView.svelte";
export async function GET(): Promise<Response> {
  return new Response(await readFile("items.json"));
}
