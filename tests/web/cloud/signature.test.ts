import { describe, expect, it } from "vitest";
import { canonicalSignature, compactSnapshot, cyrb53, hasUserContent, syncSignature } from "../../../lib/cloud/signature";

describe("signatures", () => {
  it("hashes the text abc to the known cyrb53 value", () => {
    expect(cyrb53("abc")).toBe("1dtlchkfkb1");
  });

  it("writes the compact form with short keys in fixed order and fills missing fields", () => {
    const c = compactSnapshot({ sheets: [{ id: "s" }] } as never);
    expect(Object.keys(c).slice(0, 4)).toEqual(["g", "c", "s", "m"]);
    expect(Object.keys(c).at(-1)).toBe("t");
    expect(Object.keys(c)).toHaveLength(36);
    expect(c.g).toEqual([]);
    expect(c.m).toEqual({});
  });

  it("ignores device-local and bookkeeping settings but not synced ones", () => {
    const base = { sheets: [], settings: { lang: "en" } };
    const sig = syncSignature(base as never);
    expect(syncSignature({ ...base, settings: { lang: "en", recentOpponents: ["x"], settingsUpdatedAt: "2026", autoScan: true } } as never)).toBe(sig);
    expect(syncSignature({ ...base, settings: { lang: "ko" } } as never)).not.toBe(sig);
  });

  it("tells key order apart in the plain signature but not in the canonical one", () => {
    const a = { sheets: [{ id: "s", touched: true }] };
    const b = { sheets: [{ touched: true, id: "s" }] };
    expect(syncSignature(a as never)).not.toBe(syncSignature(b as never));
    expect(canonicalSignature(a as never)).toBe(canonicalSignature(b as never));
  });

  it.each([
    [{}, false],
    [{ eventAttend: { e: "x" }, played: { a: "x" } }, false],
    [{ sheets: [{ id: "s" }] }, true],
    [{ matchLogs: [{ id: "l" }] }, true],
    [{ moveNotes: { k: [] } }, true],
    [{ combos: [{ id: "c" }] }, true],
    [{ clips: [{ id: "c" }] }, true],
    [{ opponents: { "name:a": { names: [] } } }, false],
    [{ opponents: { "name:a": { charLines: { c: [{ id: "l", text: "x" }] } } } }, true],
    [{ opponents: { "name:a": { memo: "  " } } }, false],
  ])("user content of %j is %s", (doc, want) => {
    expect(hasUserContent(doc as never)).toBe(want);
  });
});
