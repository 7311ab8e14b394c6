import { useState } from "preact/hooks";

export function App() {
  const [count, setCount] = useState(0);
  return (
    <div class="card">
      <label for="count" class={count > 0 ? "on" : "off"}>
        count is {count}
      </label>
      <button id="count" onClick={() => setCount(count + 1)}>+</button>
    </div>
  );
}
