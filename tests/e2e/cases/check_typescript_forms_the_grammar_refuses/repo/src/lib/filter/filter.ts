export interface Filter<in E> {
  readonly run: (input: E) => boolean
}

export const makeFilter: <E>(run: (input: E) => boolean) => Filter<E> = class<in E> {
  constructor(readonly run: (input: E) => boolean) {}
} as never
