export function login(): void {}
