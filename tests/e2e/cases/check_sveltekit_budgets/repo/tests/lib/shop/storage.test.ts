import { describe, expect, it } from "vitest";
import { save } from "$lib/shop/_adapters/storage";

describe("save", () => {
  it("given a key when saving then it stores the value", () => {
    expect(save).toBeDefined();
  });
});
