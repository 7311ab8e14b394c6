export function submit(): void {}
