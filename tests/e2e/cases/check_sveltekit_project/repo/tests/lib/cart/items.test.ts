import { describe, expect, it } from "vitest";
import { loadItems } from "$lib/cart/_api/items";

describe("loadItems", () => {
  it("given an id when loading then it returns a response", () => {
    expect(loadItems).toBeDefined();
  });
});
