// Runs a data-service benchmark: starts the throw-away service (PostgreSQL + the loopback
// gateway, tests/service/harness.mjs), bundles the TypeScript benchmark with rolldown into a
// private temporary folder and calls its main({ service }). The service is stopped at the end.
// Usage: node bench/service/run.mjs <benchmark.ts>
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startService } from "../../tests/service/harness.mjs";

const SERVICE_DIR = fileURLToPath(new URL("../../tests/service/", import.meta.url));
const input = process.argv[2];
if (!input) {
  console.error("usage: node bench/service/run.mjs <benchmark.ts>");
  process.exit(2);
}
const dir = mkdtempSync(join(tmpdir(), "toravel-bench-"));
let service = null;
try {
  await build({
    input: resolve(input),
    platform: "node",
    logLevel: "warn",
    output: { dir, format: "esm", entryFileNames: "bench.mjs" },
    // The service harness stays where it is (imported by its own path, not copied into the
    // bundle): the gateway starts its worker threads from files next to it.
    plugins: [
      {
        name: "service-harness-in-place",
        resolveId(source, importer) {
          if (!importer || !source.startsWith(".")) return null;
          const file = resolve(dirname(importer), source);
          return file.startsWith(SERVICE_DIR) ? { id: pathToFileURL(file).href, external: true } : null;
        },
      },
    ],
  });
  service = await startService();
  const mod = await import(pathToFileURL(join(dir, "bench.mjs")).href);
  await mod.main({ service });
} finally {
  await service?.stop();
  rmSync(dir, { recursive: true, force: true });
}
