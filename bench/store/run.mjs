// Bundles the TypeScript benchmark with rolldown (already a dependency of the page build) into a
// private temporary folder and runs it in plain Node.
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const dir = mkdtempSync(join(tmpdir(), "toravel-bench-"));
try {
  await build({
    input: join(here, "mergeBench.ts"),
    platform: "node",
    logLevel: "warn",
    output: { dir, format: "esm", entryFileNames: "bench.mjs" },
  });
  const mod = await import(pathToFileURL(join(dir, "bench.mjs")).href);
  mod.main();
} finally {
  rmSync(dir, { recursive: true, force: true });
}
