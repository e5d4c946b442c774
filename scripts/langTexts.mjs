// One language's texts read from lib/texts, as the build's module of that language holds them:
// the main table, then the written texts, then each area's file (an earlier table's text is kept).
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const dir = join(dirname(fileURLToPath(import.meta.url)), "..", "lib", "texts");
const read = (name) => JSON.parse(readFileSync(join(dir, name), "utf8"));

/** @returns {{ texts: Record<string, string>, sf6: Record<string, string> }} */
export function langTableFromFiles(lang) {
  const areas = readdirSync(join(dir, "areas")).filter((n) => n.endsWith(".json")).sort();
  const texts = {};
  for (const table of [read("table.json"), read("authored.json"), ...areas.map((n) => read(join("areas", n)))]) {
    for (const [key, e] of Object.entries(table)) {
      if (!Object.hasOwn(texts, key) && typeof e[lang] === "string") texts[key] = e[lang];
    }
  }
  const sf6 = {};
  for (const [key, e] of Object.entries(read("sf6Overrides.json"))) if (typeof e[lang] === "string") sf6[key] = e[lang];
  return { texts, sf6 };
}

const ID = "virtual:toravel-texts/";

/** The Vite plugin behind `import("virtual:toravel-texts/<lang>")`: one module a language, holding only its texts. */
export function langTextsPlugin() {
  return {
    name: "toravel-texts",
    resolveId(id) {
      return id.startsWith(ID) ? "\0" + id : null;
    },
    load(id) {
      if (!id.startsWith("\0" + ID)) return null;
      const lang = id.slice(ID.length + 1);
      if (lang !== "ja" && lang !== "en" && lang !== "ko") throw new Error(`no texts for ${lang}`);
      return `export default ${JSON.stringify(langTableFromFiles(lang))};`;
    },
  };
}
