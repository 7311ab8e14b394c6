export interface Item {
  price: number;
  quantity: number;
  discount: number;
}

export function orderTotal(items: Item[], rate: number): number {
  let subtotal = 0;
  for (const item of items) {
    if (item.quantity <= 0) {
      continue;
    }
    let price: number = item.price * item.quantity;
    if (item.discount) {
      price = price - price * item.discount;
    }
    subtotal = subtotal + price;
  }
  const tax = subtotal * rate;
  const total = Math.round((subtotal + tax) * 100) / 100;
  logTotal(total, items.length);
  return total;
}

function logTotal(total: number, count: number): void {}
