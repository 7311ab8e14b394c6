export function save(key: string, value: string): void {
  localStorage.setItem(key, value);
}
