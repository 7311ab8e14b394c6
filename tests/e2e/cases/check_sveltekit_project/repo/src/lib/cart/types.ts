export interface CartLine {
  readonly id: string;
}
