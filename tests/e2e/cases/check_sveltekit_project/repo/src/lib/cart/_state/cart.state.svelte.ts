export function createCartState(): { readonly count: number } {
  let count = $state(0);
  return {
    get count(): number {
      return count;
    },
  };
}
