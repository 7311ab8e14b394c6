export const dual: {
  /**
   * Data-last.
   */
  <A, B>(f: (a: A) => B): (self: A) => B
  /**
   * Data-first.
   */
  <A, B>(self: A, f: (a: A) => B): B
} = (...args: Array<any>): any => (args.length === 1 ? (self: any) => args[0](self) : args[1](args[0]))
