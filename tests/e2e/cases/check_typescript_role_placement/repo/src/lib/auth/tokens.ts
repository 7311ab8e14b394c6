export function token(): string {
    return "t";
}
