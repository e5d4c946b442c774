// Loads a TypeScript module of the pages in plain Node (bundled with rolldown, as the benchmarks
// do), so a browser test can compare what a page shows with the module's own figures.
import { build } from "rolldown";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { langTextsPlugin } from "../../../scripts/langTexts.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");

export async function loadTs(path) {
  const dir = mkdtempSync(join(tmpdir(), "toravel-e2e-ts-"));
  await build({
    input: resolve(root, path),
    platform: "node",
    logLevel: "warn",
    plugins: [langTextsPlugin()],
    output: { dir, format: "esm", entryFileNames: "m.mjs" },
  });
  const m = await import(pathToFileURL(join(dir, "m.mjs")).href);
  // The texts module holds no language until one is loaded: a test compares with every language.
  if (typeof m.loadTexts === "function") for (const lang of m.LANGS) await m.loadTexts(lang);
  return m;
}

/** Where the browser tests keep their screenshots. */
export function shotDir() {
  return process.env.TORAVEL_TEST_OUTPUT ? join(process.env.TORAVEL_TEST_OUTPUT, "log") : join(root, "build", "test-output", "log");
}
