/* leading */ // and a line
'use strict'; /* after a statement */
export /* between keyword and declaration */ const a = 1; // trailing
function f(/* no parameters */) {
  g(/* first */ 1, /* second */ 2 /* last */);
  return; /* at the block's end */
}
const p = <p>// not a comment /* nor this */ {/* a child */ x}</p>;
const t = `a /* text */ ${b /* in a substitution */} // text`;
const r = /[/*]/ /* after a regex */;
const s = "/* in a string */"; /** doc */
class C /* before the body */ {
  m() {} /* after a member */
}
if (a) { b(); } /* between */ else { c(); } // at the end
/* last */
