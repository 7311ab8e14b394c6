const v = f(g(h(1, /* deep in a call */ 2)), [3, [4, /* deep in an array */ 5]]);
const w = (a + b) /* between operands */ * c;
call(/*touching*/b);
function k(): { a: number[] } {
  const inner = { a: [1, 2, { b: 3 /* last in an object */ }] };
  return inner; // after the last statement
} // on the closing line
class D {
  m() { return [1, [2, [3]]]; } /* after a member */
  n = () => ({ x: 1 }) // after a field
}
if (x) { y([1, 2]); } /* before else */ else { z(); }
const t = `${[1, [2]]} /* in a template */ ${{ a: 1 }}`;
/* between statements */ export const e = 1;
let deep = [[[[[/* at the bottom */]]]]], after = [[[[1]]]];
// the last line, with no newline after it