// TypeScript syntax in a JavaScript file does not parse as JavaScript.
export function quoteTotal(lines: Line[], vat: number) {
  let base = 0;
  for (const line of lines) {
    base = base + line.price * line.quantity;
  }
  return base * (1 + vat);
}
