export default class Foo<T extends object = {}> extends Base<T> implements I, J {
  private readonly x: number = 1;
  static y?: string;
  @dec() method(a: string, b?: number, ...r: any[]): void { return; }
  get z(): number { return this.x; }
  constructor(public p: string) { super(); }
  abstract m(): void;
  [key: string]: any;
}
