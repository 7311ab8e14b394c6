export async function load({ fetch }: { fetch: typeof globalThis.fetch }): Promise<{ items: Response }> {
  return { items: await fetch("/api/items") };
}
