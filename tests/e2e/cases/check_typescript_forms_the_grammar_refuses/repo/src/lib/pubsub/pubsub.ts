export const takeAll = <A>(pending: Array<A>, polled: () => Array<A>): Array<A> => {
  let as = pending.length === 0 ? polled() : []
  if (as.length === 0) {
    as = pending.concat(as)
  }
  return as
}
