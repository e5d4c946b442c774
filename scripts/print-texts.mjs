// Prints the whole text table for translators and checks: {"<key>": {ja, en, ko}, "sf6": {overrides}}.
// A language with no text is left out of its key's object.
import { readFileSync, readdirSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const dir = join(dirname(fileURLToPath(import.meta.url)), "..", "lib", "texts");
const read = (name) => JSON.parse(readFileSync(join(dir, name), "utf8"));
const main = read("table.json");
const authored = read("authored.json");
for (const name of readdirSync(join(dir, "areas")).filter((n) => n.endsWith(".json")).sort()) {
  for (const [key, e] of Object.entries(read(join("areas", name)))) if (!(key in authored)) authored[key] = e;
}
const overrides = read("sf6Overrides.json");

const out = {};
const pick = (e) => {
  const o = {};
  for (const lang of ["ja", "en", "ko"]) if (typeof e?.[lang] === "string") o[lang] = e[lang];
  return o;
};
for (const [key, e] of Object.entries(main)) out[key] = pick({ ...(authored[key] ?? {}), ...e });
for (const [key, e] of Object.entries(authored)) if (!(key in out)) out[key] = pick(e);
const sf6 = {};
for (const [key, e] of Object.entries(overrides)) sf6[key] = pick(e);
out.sf6 = sf6;
process.stdout.on("error", (e) => {
  if (e.code === "EPIPE") process.exit(0);
  throw e;
});
process.stdout.write(JSON.stringify(out) + "\n");
