import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SF6_OVERRIDES, TEXT_TABLE } from "../../../lib/texts/langTables";

function files(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) files(full, out);
    else if (/\.tsx?$/.test(name)) out.push(full);
  }
  return out;
}

// Keys the frame and its placeholder pages show: t("key"), titleKey="key", lookupText("key", …).
function keysShownBy(dirs: string[]): Set<string> {
  const keys = new Set<string>();
  const patterns = [/\bt\(\s*"([a-zA-Z0-9]+\.[a-zA-Z0-9.]+)"/g, /titleKey="([^"]+)"/g, /lookupText\(\s*"([^"]+)"/g, /"((?:sync|share|keys|tip|playtime|streams|howto|shared)\.[a-zA-Z0-9.]+)"/g];
  for (const f of dirs.flatMap((d) => files(d))) {
    const src = readFileSync(f, "utf8");
    for (const re of patterns) for (const m of src.matchAll(re)) keys.add(m[1]);
  }
  return keys;
}

describe("texts of the frame", () => {
  const shown = keysShownBy(["lib/frame", "app"]);

  it("finds the keys it checks", () => {
    expect(shown.size).toBeGreaterThan(40);
    expect(shown).toContain("toast.noBackWhileEditing");
  });

  it("has all three languages for every key the frame shows, in both builds", () => {
    const missing: string[] = [];
    for (const key of shown) {
      for (const table of [TEXT_TABLE, SF6_OVERRIDES]) {
        const e = table === TEXT_TABLE ? TEXT_TABLE[key] : SF6_OVERRIDES[key];
        if (table === SF6_OVERRIDES && !e) continue;
        for (const lang of ["ja", "en", "ko"] as const) if (typeof e?.[lang] !== "string") missing.push(`${key}.${lang}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

// Every string in the sheet page's sources that names a text of the table (t("…"), titles handed
// down as keys, key tables), and the keys passed to t() that the table lacks altogether.
function sheetPageKeys(dirs: string[]): { known: Set<string>; unknown: Set<string> } {
  const known = new Set<string>();
  const unknown = new Set<string>();
  for (const f of dirs.flatMap((d) => files(d))) {
    const src = readFileSync(f, "utf8");
    for (const m of src.matchAll(/"([a-zA-Z0-9]+\.[a-zA-Z0-9.]+)"/g)) if (TEXT_TABLE[m[1]]) known.add(m[1]);
    for (const m of src.matchAll(/\bt\(\s*"([a-zA-Z0-9]+\.[a-zA-Z0-9.]+)"/g)) if (!TEXT_TABLE[m[1]]) unknown.add(m[1]);
  }
  return { known, unknown };
}

describe("texts of the sheet page", () => {
  const { known, unknown } = sheetPageKeys(["lib/sheetpage", "app/sheet"]);

  it("finds the keys it checks", () => {
    expect(known.size).toBeGreaterThan(150);
    for (const k of ["tip.dragReorder", "qc.title", "focus.archiveHead", "notes.addPlaceholder", "pick.banner", "help.undo"]) expect(known).toContain(k);
  });

  it("has Japanese, English and Korean for every key it shows, in both builds", () => {
    const missing: string[] = [...unknown].map((k) => `${k} (no entry)`);
    for (const key of known) {
      for (const [name, e] of [["", TEXT_TABLE[key]], ["sf6 ", SF6_OVERRIDES[key]]] as const) {
        if (!e) continue;
        for (const lang of ["ja", "en", "ko"] as const) if (typeof e[lang] !== "string" || !e[lang]) missing.push(`${name}${key}.${lang}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

describe("texts of the clip pages", () => {
  const { known, unknown } = sheetPageKeys(["lib/clips", "app/clips", "app/addclip"]);

  it("finds the keys it checks", () => {
    expect(known.size).toBeGreaterThan(50);
    for (const k of ["clip.badUrl", "cclip.loadFailed", "clipx.cantShow", "addclip.already", "clpage.adopted", "feedclip.adoptTip"]) expect(known).toContain(k);
  });

  it("has Japanese, English and Korean for every key it shows, in both builds", () => {
    const missing: string[] = [...unknown].map((k) => `${k} (no entry)`);
    for (const key of known) {
      for (const [name, e] of [["", TEXT_TABLE[key]], ["sf6 ", SF6_OVERRIDES[key]]] as const) {
        if (!e) continue;
        for (const lang of ["ja", "en", "ko"] as const) if (typeof e[lang] !== "string" || !e[lang]) missing.push(`${name}${key}.${lang}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

describe("texts of the broadcast page", () => {
  const { known, unknown } = sheetPageKeys(["lib/broadcast", "app/broadcast"]);

  it("has Japanese, English and Korean for every key it shows, in both builds", () => {
    for (const k of ["bc.layoutTitle", "bc.gameWidth", "bc.toggleComment", "bc.tagSf6", "sheetpage.oppSide"]) expect(known).toContain(k);
    const missing = [...unknown].map((k) => `${k} (no entry)`);
    for (const key of known) {
      for (const lang of ["ja", "en", "ko"] as const) if (!TEXT_TABLE[key]?.[lang]) missing.push(`${key}.${lang}`);
      for (const lang of ["ja", "en", "ko"] as const) if (SF6_OVERRIDES[key] && !SF6_OVERRIDES[key][lang]) missing.push(`sf6 ${key}.${lang}`);
    }
    expect(missing).toEqual([]);
  });
});
