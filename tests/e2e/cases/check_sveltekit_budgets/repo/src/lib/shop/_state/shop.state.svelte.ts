export function createShopState(): { readonly items: number; readonly total: number } {
  let items: number = $state(0);
  let total: number = $state(0);
  const doubled: number = $derived(items * 2);
  return {
    items,
    total: total + doubled,
  };
}
export function createUserState(): number {
  return 0;
}
function helper(): number {
  return 1;
}
