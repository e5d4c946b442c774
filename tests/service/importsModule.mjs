// The online-results import bundled for Node once per process; every importsPage() is a fresh
// module instance with its own memory storage, wired to a signed-in page client of the test service.
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { signedInPage } from "./helpers.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
let bundled = null;
let instance = 0;

async function bundle() {
  const dir = mkdtempSync(join(tmpdir(), "toravel-imports-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  await build({
    input: join(root, "tests", "service", "importsEntry.ts"),
    platform: "node",
    logLevel: "silent",
    cwd: root,
    transform: { define: { __TORAVEL_GAME_BUILD__: '"tekken8"', __TORAVEL_SERVICE_URL__: '""', __TORAVEL_SERVICE_ANON_KEY__: '""' } },
    output: { dir, format: "esm", entryFileNames: "imports.mjs" },
  });
  return pathToFileURL(join(dir, "imports.mjs")).href;
}

/** { mod, client, user, urls, clock, storage } for a signed-in user with games/characters seeded. */
export async function importsPage(svc, email, seed = {}) {
  bundled ??= bundle();
  const mod = await import(`${await bundled}?instance=${++instance}`);
  const page = await signedInPage(svc, email);
  const urls = [];
  page.mod.setServiceFetch((input, init) => {
    urls.push({ url: decodeURIComponent(String(input)), method: init?.method ?? "GET" });
    return fetch(input, init);
  });
  const storage = new mod.MemoryStorage(Infinity, {
    "toravel.games.v1": JSON.stringify([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]),
    ...seed,
  });
  const clock = { now: Date.now() };
  let n = 0;
  mod.configureStore({ storage, now: () => clock.now, events: null, hasUserAgentData: () => false, randomUUID: () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}` });
  const tracked = [];
  let uid = page.user.id;
  mod.configureResultsImport({ client: async () => page.client, userId: async () => uid, now: () => clock.now, track: (name, props) => tracked.push([name, props]) });
  mod.configureImportApply({ installationId: () => "inst0001", readsHere: () => false, reportsAllowed: () => false, cloudSettled: () => true });
  return { mod, client: page.client, user: page.user, token: page.token, urls, clock, storage, tracked, signOutAs: (id) => (uid = id) };
}
