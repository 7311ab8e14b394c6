export async function loadItems(id: string): Promise<Response> {
  return fetch(`/api/items/${id}`);
}
