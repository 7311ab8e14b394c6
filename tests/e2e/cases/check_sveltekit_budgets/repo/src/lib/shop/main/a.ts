export const cart = { count: 0 };
