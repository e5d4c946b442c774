// The public page's data module bundled for Node once per process; every publicPageDevice() is a
// fresh module instance (one device) with its own local storage and clock, signed in as the page's
// user, reading other players' pages through the given loopback web API.
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
let bundled = null;
let instance = 0;

async function bundle() {
  const dir = mkdtempSync(join(tmpdir(), "toravel-publicpage-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  await build({
    input: join(root, "tests", "service", "publicPageEntry.ts"),
    platform: "node",
    logLevel: "silent",
    cwd: root,
    output: { dir, format: "esm", entryFileNames: "publicPage.mjs" },
  });
  return pathToFileURL(join(dir, "publicPage.mjs")).href;
}

/** A device: { mod, storage, clock, input } — `input` is what the statistics are built from. */
export async function publicPageDevice(page, api, { anonymous = false } = {}) {
  bundled ??= bundle();
  const mod = await import(`${await bundled}?instance=${++instance}`);
  const storage = new mod.MemoryStorage();
  const clock = { now: Date.now() };
  mod.configureStore({ storage, now: () => clock.now });
  mod.configureWebApiForTests({ base: api.url });
  const input = { logs: [], charName: (id) => id.toUpperCase(), wavuName: () => undefined, play: new Map() };
  mod.configurePublicPages({
    client: async () => page.client,
    userId: async () => (anonymous ? null : page.user.id),
    now: () => clock.now,
    statsInput: () => input,
  });
  return { mod, storage, clock, input };
}
