import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { takeReloadScroll } from "../../../lib/frame/routeEffects";

function sources(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) sources(full, out);
    else if (/\.(tsx?|mjs)$/.test(name)) out.push(full);
  }
  return out;
}

describe("texts from outside", () => {
  it("are never handed to the page as markup", () => {
    const offenders = ["app", "lib"].flatMap((d) => sources(d)).filter((f) => /dangerouslySetInnerHTML|\.innerHTML\s*=|insertAdjacentHTML/.test(readFileSync(f, "utf8")));
    expect(offenders).toEqual([]);
  });
});

describe("pictographs", () => {
  // A bare machine has no colour emoji font: such a glyph in a page's own text is drawn as an empty box.
  it("are drawn with the icon set, never as emoji characters", () => {
    const emoji = /[\u{1F300}-\u{1FAFF}\u{1F000}-\u{1F2FF}]/u;
    const offenders = ["app", "lib"].flatMap((d) => sources(d)).filter((f) => emoji.test(readFileSync(f, "utf8")));
    expect(offenders).toEqual([]);
  });
});

describe("reload scroll memory", () => {
  const store = new Map<string, string>();
  (globalThis as Record<string, unknown>).sessionStorage = {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
    removeItem: (k: string) => void store.delete(k),
  };
  afterEach(() => store.clear());
  const save = (e: object) => store.set("toravel.reloadScroll", JSON.stringify(e));

  it.each([
    [{ href: "/log?x=1", y: 900, at: 1_000_000 }, "/log?x=1", 1_020_000, 900],
    [{ href: "/log?x=1", y: 900, at: 1_000_000 }, "/log?x=1", 1_031_000, null],
    [{ href: "/log?x=2", y: 900, at: 1_000_000 }, "/log?x=1", 1_001_000, null],
    [{ href: "/log", y: "900", at: 1_000_000 }, "/log", 1_001_000, null],
  ])("takes %j at %s (now %i) as %j, and removes it", (entry, href, now, want) => {
    save(entry);
    expect(takeReloadScroll(href, now)).toBe(want);
    expect(store.has("toravel.reloadScroll")).toBe(false);
  });

  it("ignores an entry that is not JSON", () => {
    store.set("toravel.reloadScroll", "{");
    expect(takeReloadScroll("/", 0)).toBeNull();
  });
});
