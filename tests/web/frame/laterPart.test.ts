// A part fetched after the first render: one fetch for every caller, the module kept once in, and a
// failed fetch (a chunk that could not load) tried again rather than remembered as failed.
import { describe, expect, it } from "vitest";
import { laterPart } from "../../../lib/frame/laterPart";

describe("laterPart", () => {
  it("fetches once for callers that ask at the same time and keeps the module", async () => {
    let fetches = 0;
    const part = laterPart(async () => {
      fetches++;
      return { name: "panel" };
    });
    expect(part.loaded()).toBeNull();
    const [a, b] = await Promise.all([part.load(), part.load()]);
    expect(a).toBe(b);
    expect(part.loaded()).toBe(a);
    expect(await part.load()).toBe(a);
    expect(fetches).toBe(1);
  });

  it("tries a failed fetch again on the next call", async () => {
    let fetches = 0;
    const part = laterPart(async () => {
      if (++fetches === 1) throw new Error("chunk did not load");
      return { name: "panel" };
    });
    await expect(part.load()).rejects.toThrow("chunk did not load");
    expect(part.loaded()).toBeNull();
    expect(await part.load()).toEqual({ name: "panel" });
    expect(fetches).toBe(2);
  });
});
