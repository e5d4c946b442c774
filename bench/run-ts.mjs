// Runs a TypeScript benchmark in plain Node: bundles it with rolldown (already a dependency of the
// page build) into a private temporary folder, imports it and calls its main().
// Usage: node bench/run-ts.mjs <benchmark.ts>
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { langTextsPlugin } from "../scripts/langTexts.mjs";

const input = process.argv[2];
if (!input) {
  console.error("usage: node bench/run-ts.mjs <benchmark.ts>");
  process.exit(2);
}
const dir = mkdtempSync(join(tmpdir(), "toravel-bench-"));
try {
  await build({
    input: resolve(input),
    platform: "node",
    logLevel: "warn",
    // The pages' texts modules resolve as in the page build (a benchmark loads none unless it asks).
    plugins: [langTextsPlugin()],
    output: { dir, format: "esm", entryFileNames: "bench.mjs" },
  });
  const mod = await import(pathToFileURL(join(dir, "bench.mjs")).href);
  await mod.main();
} finally {
  rmSync(dir, { recursive: true, force: true });
}
