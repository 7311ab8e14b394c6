export const App = ({ name }: { name: string }) => (
  <div className="app" data-x="1" {...props}>
    Hello, {name}! &amp; more
    <Foo.Bar x={1} y="s" />
    <>fragment</>
    {/* c */}
    {list.map((i) => <li key={i}>{i}</li>)}
  </div>
);
const g = <T,>(x: T) => x;
